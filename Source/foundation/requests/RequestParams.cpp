#include "foundation/requests/RequestParams.h"

#include <algorithm>
#include <initializer_list>

#include "platform/CodePage.h"
#include "platform/Text.h"

namespace qgx {

std::string StripUnsafeChars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '"' && c != '\\' && c != '<' && c != '>' && c != '&') out += c;
  return out;
}

namespace {

// The form body counts only for a form-encoded POST.
std::string_view FormBody(const platform::HttpRequest& request) {
  const std::string type = platform::LowerCase(request.Header("Content-Type"));
  return type.starts_with("application/x-www-form-urlencoded") ? std::string_view(request.body) : std::string_view();
}

bool IsUnsafe(char c) { return c == '"' || c == '\\' || c == '<' || c == '>' || c == '&'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The characters of a piece as the decoder sees them: "+" made a blank and
// the unsafe characters gone.
class PieceReader {
 public:
  explicit PieceReader(std::string_view piece) : piece_(piece) {}
  bool Next(char& c) {
    while (at_ < piece_.size()) {
      const char raw = piece_[at_++];
      if (IsUnsafe(raw)) continue;
      c = raw == '+' ? ' ' : raw;
      return true;
    }
    return false;
  }

 private:
  std::string_view piece_;
  std::size_t at_ = 0;
};

// The text with every broken UTF-8 sequence replaced, as reading it into
// UTF-16 and back does; a text that is well-formed already (the usual case)
// is not copied.
std::string RepairUtf8(std::string text) {
  for (std::size_t i = 0; i < text.size();)
    if (platform::DecodeUtf8(text, i) < 0) return platform::Utf16ToUtf8(platform::Utf8ToUtf16(text));
  return text;
}

// One piece as a line, in one pass over it: "+" a blank, the unsafe
// characters stripped, then percent-decoded (a "%" takes the next two
// characters, or the one that is left, and gives nothing when they are no
// hex digits) and read as UTF-8. A piece may be megabytes long: no copy of
// it is made beside the line.
std::string DecodePiece(std::string_view piece) {
  std::string out;
  out.reserve(piece.size());
  PieceReader in(piece);
  for (char c; in.Next(c);) {
    if (c != '%') {
      out += c;
      continue;
    }
    char digits[2];
    int count = 0;
    while (count < 2 && in.Next(digits[count])) ++count;
    int value = 0;
    bool valid = count > 0;
    for (int k = 0; k < count; ++k) {
      const int v = HexDigit(digits[k]);
      valid = valid && v >= 0;
      value = value * 16 + v;
    }
    if (valid) out += static_cast<char>(value);
  }
  out = RepairUtf8(std::move(out));
  // A NUL (%00) would cut a value short wherever it meets a C text (the
  // address parser), while the log shows it whole: it is dropped like the
  // stripped characters.
  out.erase(std::remove(out.begin(), out.end(), '\0'), out.end());
  if (out.capacity() > 2 * out.size() + 64) out.shrink_to_fit();  // %XX took three bytes for one
  return out;
}

// Appends the lines of the "&"-separated pieces of the texts joined by "&"
// (the empty texts left out), without joining them.
void AddPieces(NameValueList& list, std::initializer_list<std::string_view> texts) {
  std::string_view last;
  for (std::string_view text : texts) {
    if (text.empty()) continue;
    last = text;
    for (std::size_t start = 0;;) {
      const auto amp = text.find('&', start);
      if (amp == std::string_view::npos) {
        list.Add(DecodePiece(text.substr(start)));
        break;
      }
      list.Add(DecodePiece(text.substr(start, amp - start)));
      start = amp + 1;
    }
  }
  // A text that ends with "&" gives no extra line.
  if (!last.empty() && last.back() == '&') list.RemoveLast();
}

}  // namespace

void ParseRequestParams(NameValueList& list, std::string_view text) {
  list.Clear();
  AddPieces(list, {text});
}

void ParseRequestParams(NameValueList& list, const platform::HttpRequest& request) {
  list.Clear();
  const std::string query = request.Query();
  AddPieces(list, {FormBody(request), query});
}

std::string RequestParamText(std::string_view formBody, std::string_view query) {
  if (formBody.empty()) return std::string(query);
  if (query.empty()) return std::string(formBody);
  return std::string(formBody) + "&" + std::string(query);
}

std::string RequestParamText(const platform::HttpRequest& request) {
  return RequestParamText(FormBody(request), request.Query());
}

// One line per "&"-separated piece, none after a final "&".
std::size_t RequestParamCount(const platform::HttpRequest& request) {
  const std::string_view body = FormBody(request);
  const std::string query = request.Query();
  if (body.empty() && query.empty()) return 0;
  const auto amps = [](std::string_view text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '&'));
  };
  const std::size_t joins = amps(body) + amps(query) + (!body.empty() && !query.empty() ? 1 : 0);
  const char last = query.empty() ? body.back() : query.back();
  return last == '&' ? joins : joins + 1;
}

}  // namespace qgx
