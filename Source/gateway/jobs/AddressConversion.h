// AddressConversion: what the back end's /address_conversions/latest.json
// announces, whether the gateway should download it, and the URL it is
// downloaded from. Plain functions without state; safe on any thread.
#pragma once

#include <string>

namespace qgx::gateway {

struct AddressConversion {
  std::string dbversion;  // version of the newest address database; "" when absent
  std::string path;       // server path of its file; "" when absent
};

// The reply read as the jobs read it: blanks removed, reduced to ASCII, the
// first top-level member named "conversion" whose value is an object, and in
// it the last "dbversion" and "path" (a repeated key: the later one counts).
// Raises qgx::Exception when the reply is not a JSON object.
AddressConversion ParseAddressConversion(const std::string& reply);

// Whether to download: there is a path, and either the last integrity check
// of the address database failed or current sorts before latest (character
// codes left to right, a prefix first: "9" is newer than "11053112").
bool AddressDBDownloadDue(const AddressConversion& latest, const std::string& current, bool integrityCheckFail);

// "http://" + host + path. The path comes from the reply and must not be
// able to name another host ("@other.host/x" would): it has to start with
// "/" and hold only visible ASCII characters, so the host part of the URL
// always ends where the configured host ends. Raises qgx::Exception
// otherwise.
std::string AddressDBDownloadUrl(const std::string& host, const std::string& path);

}  // namespace qgx::gateway
