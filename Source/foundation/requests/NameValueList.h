// NameValueList: the ordered "name=value" lines of a request's parameter
// list and of a command's reply list, with the two written forms the
// gateway uses: the reply body (lines joined by "&") and the comma text of
// the request log. The desktop client reads the gateway's replies back into
// the same list, so both sides share one quoting rule.
//
// Names compare without regard to ASCII letter case; the first line with a
// name wins. A line without "=" has no name. Not safe for concurrent use;
// each request owns its own lists.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qgx {

class NameValueList {
 public:
  void Clear() { lines_.clear(); }
  void Add(std::string line) { lines_.push_back(std::move(line)); }
  void RemoveLast() { lines_.pop_back(); }
  std::size_t Count() const { return lines_.size(); }
  const std::vector<std::string>& Lines() const { return lines_; }

  // Index of the first line named name, or -1.
  int IndexOfName(std::string_view name) const;
  // Value of the first line named name; "" when there is none.
  std::string Values(std::string_view name) const;
  // Values(prefix + "1"), Values(prefix + "2"), ... up to prefix + last, read
  // in one pass over the lines; the list ends after min(last, Count())
  // entries, since a run of numbered lines from 1 cannot be longer.
  std::vector<std::string> NumberedValues(std::string_view prefix, int last) const;
  // Replaces the value of the first line named name in place, or appends
  // "name=value"; an empty value removes that line.
  void SetValue(std::string_view name, std::string_view value);

  // The lines joined by delimiter. A line holding a character from 0 to 32,
  // a double quote or the delimiter is enclosed in double quotes with inner
  // quotes doubled; a list of one empty line is written as two quotes.
  std::string DelimitedText(char delimiter = '&') const;
  // Hands DelimitedText(delimiter) to sink (called with std::string_view
  // pieces) without building it, so that a caller can keep only its start.
  template <class Sink>
  void WriteDelimited(char delimiter, Sink&& sink) const;
  // One line as an item of DelimitedText(delimiter), through sink.
  template <class Sink>
  static void WriteDelimitedItem(std::string_view line, char delimiter, Sink&& sink);
  std::string CommaText() const { return DelimitedText(','); }
  // The reverse of DelimitedText: replaces the lines by the items of text.
  // Outside double quotes, blanks and control characters also end an item
  // and are skipped; an item that starts with a quote runs to its closing
  // quote, a doubled quote inside standing for one.
  void SetDelimitedText(std::string_view text, char delimiter = '&');
  // The lines joined by CR LF.
  std::string Text(std::string_view separator = "\r\n") const;

 private:
  std::vector<std::string> lines_;
};

template <class Sink>
void NameValueList::WriteDelimitedItem(std::string_view line, char delimiter, Sink&& sink) {
  bool quote = false;
  for (char c : line) quote = quote || static_cast<unsigned char>(c) <= 32 || c == '"' || c == delimiter;
  if (!quote) return sink(line);
  sink("\"");
  for (std::size_t from = 0;;) {
    const std::size_t q = line.find('"', from);
    if (q == std::string_view::npos) {
      sink(line.substr(from));
      break;
    }
    sink(line.substr(from, q + 1 - from));  // the quote, then its double
    sink("\"");
    from = q + 1;
  }
  sink("\"");
}

template <class Sink>
void NameValueList::WriteDelimited(char delimiter, Sink&& sink) const {
  if (lines_.size() == 1 && lines_[0].empty()) return sink("\"\"");
  const char separator[] = {delimiter, '\0'};
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (i > 0) sink(std::string_view(separator, 1));
    WriteDelimitedItem(lines_[i], delimiter, sink);
  }
}

}  // namespace qgx
