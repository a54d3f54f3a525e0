#include "gateway/numbers/WaybillMask.h"

#include <algorithm>
#include <optional>
#include <string>

#include "foundation/log/LogFunc.h"
#include "platform/Text.h"

namespace qgx::gateway {

std::string MaskReceiverName(std::string_view name) {
  if (name.empty()) return {};
  const std::size_t first =
      std::min(platform::Utf8SequenceLength(static_cast<unsigned char>(name.front())), name.size());
  if (first == name.size()) return std::string(name);
  return std::string(name.substr(0, first)) + "**";
}

std::string MaskReceiverPhone(std::string_view phone) { return phone.empty() ? std::string() : "***"; }

namespace {

// The line as the log shows it under the mask: the receiver's data hidden.
// Lines that need no change are handed on as they are.
template <class Fn>
void WithShownLine(std::string_view line, Fn&& fn) {
  const auto eq = line.find('=');
  if (eq == std::string_view::npos) return fn(line);
  const std::string_view name = line.substr(0, eq);
  const std::string_view value = line.substr(eq + 1);
  std::optional<std::string> hidden;
  if (platform::StartsWithText(name, "receiver_name")) {
    hidden = MaskReceiverName(value);
  } else if (platform::SameText(name, "address")) {  // the status page's look-up
    hidden = MaskReceiverPhone(value);
  } else {
    for (std::string_view prefix : {"receiver_phone", "receiver_mobile", "receiver_address", "address_"})
      if (platform::StartsWithText(name, prefix)) hidden = MaskReceiverPhone(value);
  }
  if (!hidden) return fn(line);
  fn(std::string(name) + "=" + *hidden);
}

// The list as comma text through sink, masked when mask is on.
template <class Sink>
void WriteMaskedCommaText(const NameValueList& list, bool mask, Sink&& sink) {
  if (!mask) return list.WriteDelimited(',', sink);
  if (list.Count() == 1 && list.Lines()[0].empty()) return sink("\"\"");
  for (std::size_t i = 0; i < list.Count(); ++i) {
    if (i > 0) sink(",");
    WithShownLine(list.Lines()[i],
                  [&](std::string_view shown) { NameValueList::WriteDelimitedItem(shown, ',', sink); });
  }
}

}  // namespace

std::string MaskedCommaText(const NameValueList& list, bool mask) {
  std::string out;
  WriteMaskedCommaText(list, mask, [&out](std::string_view piece) { out.append(piece); });
  return out;
}

std::string MaskedCommaTextForLog(const NameValueList& list, bool mask) {
  LogTextCut cut;
  WriteMaskedCommaText(list, mask, cut);
  return cut.Text();
}

}  // namespace qgx::gateway
