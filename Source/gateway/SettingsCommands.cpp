// The settings commands: each applies its request value to section Admin of
// the settings document and saves the settings file in one step (the running
// core module keeps its values until the next start).
#include <charconv>

#include "foundation/Exception.h"
#include "foundation/LogFunc.h"
#include "foundation/Trim.h"
#include "gateway/InfoCommands.h"
#include "gateway/QGX_SERVICE_Core.h"
#include "gateway/TextCase.h"

namespace qgx::gateway {
namespace {

// A whole decimal number within 32 bits, optionally signed: what the next
// start reads back as the same integer.
bool IsInteger(const std::string& text) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') ++first;
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(first, last, value);
  return first != last && error == std::errc() && end == last;
}

}  // namespace

void ProcessCmd_SetqbQGX(TdmQGX_SERVICE_Core& core, NameValueList& params, NameValueList& reply) {
  LogRec("TdmQGX_SERVICE_Core.ProcessCmd_SetqbQGX() Begin.");
  const std::string value = LowerCase(Trim(params.Values("qbqgx")));
  core.FConfigXI->ChangeAndSave([&](CoreSettings& s) {
    if (value == "true") {
      s.SetText("Admin", "OBTActive", "true");
      s.SetText("Admin", "qbQGX", "true");
    } else if (value == "false") {
      s.SetText("Admin", "qbQGX", "false");
    }
  });
  LogRec("TdmQGX_SERVICE_Core.ProcessCmd_SetqbQGX() End.");
  reply.SetValue("status", "OK");
}

void ProcessCmd_GetqbQGX(TdmQGX_SERVICE_Core& core, NameValueList&, NameValueList& reply) {
  LogRec("TdmQGX_SERVICE_Core.ProcessCmd_GetqbQGX() Begin.");
  const std::string value = core.FConfigXI->Text("Admin", "qbQGX");
  LogRec("TdmQGX_SERVICE_Core.ProcessCmd_GetqbQGX() End.");
  reply.SetValue("status", "OK");
  reply.SetValue("qbqgx", LowerCase(value));
}

void ProcessCmd_SetOBTmask(TdmQGX_SERVICE_Core& core, NameValueList& params, NameValueList& reply) {
  LogRec("TdmQGX_SERVICE_Core.ProcessCmd_SetOBTmask() Begin.");
  const std::string value = LowerCase(Trim(params.Values("obtmask")));
  core.FConfigXI->ChangeAndSave([&](CoreSettings& s) {
    if (value == "true" || value == "false") s.SetText("Admin", "OBTmask", value);
  });
  LogRec("TdmQGX_SERVICE_Core.ProcessCmd_SetOBTmask() End.");
  reply.SetValue("status", "OK");
}

void ProcessCmd_SetUploadOBT(TdmQGX_SERVICE_Core& core, NameValueList& params, NameValueList& reply) {
  LogRec("TdmQGX_SERVICE_Core.ProcessCmd_SetUploadOBT() Begin.");
  const std::string count = Trim(params.Values("count"));
  // The next start reads the key as an integer: a text that is none would
  // become 0 waybills per upload run, so it is refused, not stored.
  if (!count.empty() && !IsInteger(count)) throw qgx::Exception("[count]必須是數字.");
  core.FConfigXI->ChangeAndSave([&](CoreSettings& s) {
    if (!count.empty()) s.SetText("Admin", "UploadOBT", count);
  });
  LogRec("TdmQGX_SERVICE_Core.ProcessCmd_SetUploadOBT() End.");
  reply.SetValue("status", "OK");
}

}  // namespace qgx::gateway
