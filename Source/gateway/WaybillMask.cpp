/*
 * Hides receiver details in name=value lists before they are shown. A receiver name keeps its
 * first UTF-8 character plus "**"; phones, mobiles, addresses and the address look-up become
 * "***". Other values, and lines without '=', pass unchanged.
 */
#include "gateway/WaybillMask.h"

#include <algorithm>

#include "platform/Text.h"

namespace qgx::gateway {
namespace {

}  // namespace

std::string MaskReceiverName(std::string_view name) {
  if (name.empty()) return {};
  // The first character's byte length is capped at the text size, so a truncated sequence never
  // reads past the end.
  const std::size_t first = std::min(platform::Utf8SequenceLength(static_cast<unsigned char>(name.front())), name.size());
  // A name of one character is shown whole, unmasked.
  if (first == name.size()) return std::string(name);
  return std::string(name.substr(0, first)) + "**";
}

std::string MaskReceiverPhone(std::string_view phone) { return phone.empty() ? std::string() : "***"; }

std::string MaskedCommaText(const NameValueList& list, bool mask) {
  if (!mask) return list.CommaText();
  NameValueList shown;
  for (const std::string& line : list.Lines()) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) {
      shown.Add(line);
      continue;
    }
    const std::string_view name(line.data(), eq);
    const std::string_view value(line.data() + eq + 1, line.size() - eq - 1);
    std::string hidden(value);
    if (platform::StartsWithText(name, "receiver_name")) {
      hidden = MaskReceiverName(value);
    } else if (platform::SameText(name, "address")) {  // the status page's look-up
      hidden = MaskReceiverPhone(value);
    } else {
      // Any matching prefix masks the value; an empty value stays empty rather than becoming
      // "***".
      for (std::string_view prefix : {"receiver_phone", "receiver_mobile", "receiver_address", "address_"})
        if (platform::StartsWithText(name, prefix)) hidden = MaskReceiverPhone(value);
    }
    shown.Add(std::string(name) + "=" + hidden);
  }
  return shown.CommaText();
}

}  // namespace qgx::gateway
