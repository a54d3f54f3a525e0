#include "foundation/RequestParams.h"

#include <algorithm>

#include "foundation/URLEncodeUtils.h"
#include "platform/Text.h"

namespace qgx {

std::string StripUnsafeChars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '"' && c != '\\' && c != '<' && c != '>' && c != '&') out += c;
  return out;
}

void ParseRequestParams(NameValueList& list, std::string_view text) {
  list.Clear();
  std::size_t start = 0;
  while (start < text.size()) {
    const auto amp = text.find('&', start);
    const std::size_t end = amp == std::string_view::npos ? text.size() : amp;
    std::string piece(text.substr(start, end - start));
    for (char& c : piece)
      if (c == '+') c = ' ';
    // A NUL (%00) would cut a value short wherever it meets a C text (the
    // address parser), while the log shows it whole: it is dropped like
    // the stripped characters.
    std::string line = UrlDecode(StripUnsafeChars(piece));
    line.erase(std::remove(line.begin(), line.end(), '\0'), line.end());
    list.Add(std::move(line));
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
}

std::string RequestParamText(std::string_view formBody, std::string_view query) {
  if (formBody.empty()) return std::string(query);
  if (query.empty()) return std::string(formBody);
  return std::string(formBody) + "&" + std::string(query);
}

// The form body counts only for a form-encoded POST.
std::string RequestParamText(const platform::HttpRequest& request) {
  const std::string type = platform::LowerCase(request.Header("Content-Type"));
  const bool form = type.starts_with("application/x-www-form-urlencoded");
  return RequestParamText(form ? std::string_view(request.body) : std::string_view(), request.Query());
}

}  // namespace qgx
