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
    // "+" becomes a blank and the unsafe characters go in one pass (a piece
    // may be megabytes long).
    std::string piece;
    piece.reserve(end - start);
    for (char c : text.substr(start, end - start)) {
      if (c == '+')
        piece += ' ';
      else if (c != '"' && c != '\\' && c != '<' && c != '>' && c != '&')
        piece += c;
    }
    // A NUL (%00) would cut a value short wherever it meets a C text (the
    // address parser), while the log shows it whole: it is dropped like
    // the stripped characters.
    std::string line = UrlDecode(piece);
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

namespace {

// The form body counts only for a form-encoded POST.
std::string_view FormBody(const platform::HttpRequest& request) {
  const std::string type = platform::LowerCase(request.Header("Content-Type"));
  return type.starts_with("application/x-www-form-urlencoded") ? std::string_view(request.body) : std::string_view();
}

}  // namespace

std::string RequestParamText(const platform::HttpRequest& request) {
  return RequestParamText(FormBody(request), request.Query());
}

// One line per "&"-separated piece, none after a final "&".
std::size_t RequestParamCount(const platform::HttpRequest& request) {
  const std::string_view body = FormBody(request);
  const std::string query = request.Query();
  if (body.empty() && query.empty()) return 0;
  const auto amps = [](std::string_view text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '&')); };
  const std::size_t joins = amps(body) + amps(query) + (!body.empty() && !query.empty() ? 1 : 0);
  const char last = query.empty() ? body.back() : query.back();
  return last == '&' ? joins : joins + 1;
}

}  // namespace qgx
