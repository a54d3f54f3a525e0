// TServiceSettings: what the core module reads from section Admin of its
// settings, and the program's versions, once at Prepare. The values hold for
// the life of the module: the settings commands change the file, which the
// next start reads. So the module hands them out as one const value, and a
// handler or job reads them without a lock.
#pragma once

#include <cstdint>
#include <string>

namespace qgx::gateway {

struct TServiceSettings {
  bool FIsSandBoxMode = false;
  std::string FWebServiceHost;
  bool FInternetOnline = false;
  std::int32_t FScheduleIntervalMinutes = 0;
  // Never below FMaxCountWaybillAlloc.
  std::int32_t FWaybillRemainLow = 0;
  std::int32_t FMaxCountWaybillAlloc = 0;
  std::int32_t FMaxCountAddrParsing = 0;
  bool FqbQGX_Flag = false;
  bool FreView_Flag = false;
  std::int32_t FUploadOBT = 0;
  bool FqbOBTmask_Flag = false;
  std::string FQgxSqliteFileName;
  // "major.minor.release" of this program, the form update checks compare.
  std::string FQgxCheckVersion;
  // "a.b.c.d" of QGX_SERVICE in the program folder, read once at creation
  // for the status page (the file is tens of MB; reading it per request cost
  // a fifth of the page).
  std::string FQgxFileVersion;
};

}  // namespace qgx::gateway
