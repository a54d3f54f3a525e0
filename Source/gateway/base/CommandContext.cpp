/*
 * Turns a system config tag, read through the context's virtual GetSystemConfigTag, into a signed
 * 32-bit integer, or raises.
 */
#include "gateway/base/CommandContext.h"

#include "foundation/base/Exception.h"
#include "foundation/base/NumberText.h"

namespace qgx::gateway {

std::int32_t CommandContext::GetSystemConfigInteger(const std::string& customerId, const std::string& type,
                                                    const std::string& tag) const {
  std::string text;
  GetSystemConfigTag(customerId, type, tag, text);
  // An empty optional means the text did not parse, so the exception carries the text exactly as
  // read.
  const auto value = TryStrToInt(text);
  if (!value)
    throw qgx::Exception("'" + text + "' is not a valid integer value (" + customerId + type + " " + tag + ")");
  return *value;
}

}  // namespace qgx::gateway
