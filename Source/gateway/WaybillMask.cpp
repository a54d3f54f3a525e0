#include "gateway/WaybillMask.h"

#include <algorithm>
#include <cctype>

namespace qgx::gateway {
namespace {

// Byte length of the UTF-8 sequence that starts with lead (1 for a stray byte).
std::size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  return 1;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

}  // namespace

std::string MaskReceiverName(std::string_view name) {
  if (name.empty()) return {};
  const std::size_t first = std::min(SequenceLength(static_cast<unsigned char>(name.front())), name.size());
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
    if (StartsWithNoCase(name, "receiver_name")) {
      hidden = MaskReceiverName(value);
    } else {
      for (std::string_view prefix : {"receiver_phone", "receiver_mobile", "receiver_address", "address_"})
        if (StartsWithNoCase(name, prefix)) hidden = MaskReceiverPhone(value);
    }
    shown.Add(std::string(name) + "=" + hidden);
  }
  return shown.CommaText();
}

}  // namespace qgx::gateway
