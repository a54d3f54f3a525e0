// The settings commands: each applies its request value to section Admin of
// the settings and saves the settings file in one update under the file's
// mutex, on a fresh load, so that a change the control panel saved meanwhile
// is kept (the running core module keeps its values until the next start).
#include "gateway/commands/SettingsCommands.h"

#include "foundation/base/Exception.h"
#include "foundation/base/NumberText.h"
#include "foundation/log/LogFunc.h"
#include "gateway/base/CommandContext.h"
#include "gateway/base/CoreSettings.h"
#include "gateway/base/LogScope.h"
#include "platform/Text.h"

namespace qgx::gateway {
namespace {

// Decimal digits only (no sign, no blank), a value from 1 to the largest
// 32-bit number.
bool IsPositiveCount(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const std::optional<std::int32_t> value = TryStrToInt(text);
  return value && *value > 0;
}

}  // namespace

void ProcessCmd_SetqbQGX(const CommandContext& ctx, NameValueList& params, NameValueList& reply) {
  const LogScope scope("TdmQGX_SERVICE_Core.ProcessCmd_SetqbQGX()", LogScope::EndOn::Return);
  const std::string value = platform::LowerCase(platform::Trim(params.Values("qbqgx")));
  std::vector<TConfigChange> changes;
  if (value == "true") {
    changes = {{"Admin", "OBTActive", "true"}, {"Admin", "qbQGX", "true"}};
  } else if (value == "false") {
    changes = {{"Admin", "qbQGX", "false"}};
  }
  ctx.Config().Update(changes);
  reply.SetValue("status", "OK");
}

void ProcessCmd_GetqbQGX(const CommandContext& ctx, NameValueList&, NameValueList& reply) {
  const LogScope scope("TdmQGX_SERVICE_Core.ProcessCmd_GetqbQGX()", LogScope::EndOn::Return);
  const std::string value = ctx.Config().Text("Admin", "qbQGX");
  reply.SetValue("status", "OK");
  reply.SetValue("qbqgx", platform::LowerCase(value));
}

void ProcessCmd_SetOBTmask(const CommandContext& ctx, NameValueList& params, NameValueList& reply) {
  const LogScope scope("TdmQGX_SERVICE_Core.ProcessCmd_SetOBTmask()", LogScope::EndOn::Return);
  const std::string value = platform::LowerCase(platform::Trim(params.Values("obtmask")));
  std::vector<TConfigChange> changes;
  if (value == "true" || value == "false") changes = {{"Admin", "OBTmask", value}};
  ctx.Config().Update(changes);
  reply.SetValue("status", "OK");
}

void ProcessCmd_SetUploadOBT(const CommandContext& ctx, NameValueList& params, NameValueList& reply) {
  const LogScope scope("TdmQGX_SERVICE_Core.ProcessCmd_SetUploadOBT()");
  const std::string count = platform::Trim(params.Values("count"));
  // The next start reads the key as the number of waybills per upload run
  // (the LIMIT of its query): a text that is no number would read as 0,
  // which uploads nothing at all, and a negative count lifts the limit.
  // Only a plain positive number is stored.
  if (!count.empty() && !IsPositiveCount(count)) throw qgx::Exception("[count]必須是數字.");
  std::vector<TConfigChange> changes;
  if (!count.empty()) changes = {{"Admin", "UploadOBT", count}};
  ctx.Config().Update(changes);
  reply.SetValue("status", "OK");
}

}  // namespace qgx::gateway
