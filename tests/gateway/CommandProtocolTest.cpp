/*
 * Checks how /qgx requests and replies are read and written. ParseRequestParams turns a form text,
 * or a whole request, into name=value lines, and NameValueList looks those lines up, sets them and
 * writes them back with quoting. Helpers strip unsafe characters, escape HTML and cut
 * program-folder paths to file names. The one-pass request reader is compared with a reference
 * built from the plain steps over thousands of generated texts.
 */
#include "gateway/commands/CommandProtocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/requests/URLEncodeUtils.h"

namespace qgx::gateway {
namespace {

TEST(CommandProtocolTest, ParseRequestParamsReadsPiecesInOrder) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  };
  // Pieces split on '&'. A '+' becomes a blank before decoding, so only an encoded %2B stays a
  // plus. Raw quote, backslash, < and > are stripped before decoding, so only their encoded forms
  // survive.
  const Case cases[] = {
      {"cmd=query_kemu5&address_1=a+b&x=1", {"cmd=query_kemu5", "address_1=a b", "x=1"}},
      {"a=%22q%22&b=\"raw\"", {"a=\"q\"", "b=raw"}},  // encoded survives, raw is stripped
      {"v=%5C%3C%3E%26", {"v=\\<>&"}},                // encoded \ < > & survive
      {"v=a\\b<c>d", {"v=abcd"}},                     // raw ones do not
      {"v=%E4%B8%AD%2B+", {"v=中+ "}},                // UTF-8, encoded plus, plus as blank
      {"a=1&&b=2", {"a=1", "", "b=2"}},               // empty piece, empty line
      {"a=1&", {"a=1"}},                              // no line after a final "&"
      {"&", {""}},
      {"", {}},
      {"noequals", {"noequals"}},
      {"v=%zz1", {"v=1"}},  // bad escape dropped with its two characters
      {"address_1=%E8%87%BA%00%E5%8C%97&x=%00", {"address_1=臺北", "x="}},  // NUL dropped, the rest kept
  };
  for (const auto& c : cases) {
    NameValueList list;
    // The stale line is in no expected list, which shows that a parse replaces what the list held.
    list.Add("stale");
    ParseRequestParams(list, c.text);
    EXPECT_EQ(list.Lines(), c.lines) << c.text;
  }
}

TEST(CommandProtocolTest, ParameterLookupIgnoresCaseAndTheFirstLineWins) {
  NameValueList list;
  // noname has no '=' and =empty has an empty name; a lookup of noname still answers an empty
  // value.
  ParseRequestParams(list, "CMD=first&cmd=second&noname&=empty");
  EXPECT_EQ(list.Values("cmd"), "first");
  EXPECT_EQ(list.Values("Cmd"), "first");
  EXPECT_EQ(list.Values("noname"), "");
  EXPECT_EQ(list.IndexOfName("missing"), -1);
}

// The one-pass read of numbered items answers as a lookup of each name would.
TEST(CommandProtocolTest, NumberedValuesAnswerAsTheirLookupsWould) {
  NameValueList list;
  ParseRequestParams(list,
                     "cmd=x&address_01=zero&ADDRESS_2=b&address_1=a&address_2=late&address_3x=no&address_=none&"
                     "address_4=&address_5=e&address_99=far&address_-6=neg&address_6");
  // The list has twelve lines, so asking for 200 numbers yields twelve values, and 0 yields none.
  for (const int last : {0, 1, 3, 6, 12, 200}) {
    SCOPED_TRACE(last);
    const std::vector<std::string> values = list.NumberedValues("Address_", last);
    ASSERT_EQ(values.size(), static_cast<std::size_t>(std::min<int>(last, static_cast<int>(list.Count()))));
    for (int i = 1; i <= static_cast<int>(values.size()); ++i)
      EXPECT_EQ(values[i - 1], list.Values("address_" + std::to_string(i))) << i;
  }
  // address_2 answers b because ADDRESS_2 comes first and matches without regard to case.
  // address_3 is absent, since address_3x is another name, and it answers empty like the empty
  // address_4.
  EXPECT_EQ(list.NumberedValues("address_", 5), (std::vector<std::string>{"a", "b", "", "", "e"}));
}

TEST(CommandProtocolTest, RequestParamTextPutsTheBodyBeforeTheQuery) {
  // No '&' is added when either side is empty.
  EXPECT_EQ(RequestParamText("cmd=a&address_1=x+y", "extra=1"), "cmd=a&address_1=x+y&extra=1");
  EXPECT_EQ(RequestParamText("", "cmd=a"), "cmd=a");
  EXPECT_EQ(RequestParamText("cmd=a", ""), "cmd=a");
  NameValueList list;
  ParseRequestParams(list, RequestParamText("cmd=query_kemu5&address_1=a+b", "extra=1"));
  EXPECT_EQ(list.Lines(), (std::vector<std::string>{"cmd=query_kemu5", "address_1=a b", "extra=1"}));
}

// The lines of a text as the protocol defines them, piece by piece through
// the plain steps: "+" a blank, the unsafe characters stripped, UrlDecode,
// NUL dropped.
std::vector<std::string> ReferenceLines(const std::string& text) {
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  std::size_t start = 0;
  for (;;) {
    const auto amp = text.find('&', start);
    std::string piece = text.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    // Blanks come from '+' before decoding, so %2B decodes to a plus that stays.
    std::replace(piece.begin(), piece.end(), '+', ' ');
    // Stripping before decoding keeps encoded quotes and brackets that the raw text would lose.
    std::string line = UrlDecode(StripUnsafeChars(piece));
    // NUL is dropped after decoding, so %00 vanishes while the bytes around it stay.
    line.erase(std::remove(line.begin(), line.end(), '\0'), line.end());
    lines.push_back(line);
    // A final '&' adds no trailing line: for "a=1&" the loop stops once amp + 1 equals the size,
    // yet "&" alone still gives one empty line.
    if (amp == std::string::npos || amp + 1 == text.size()) break;
    start = amp + 1;
  }
  return lines;
}

// The one-pass reader of a request (body and query where they are, each
// piece decoded without copies beside it) gives what the plain steps give
// on the joined parameter text, for texts made of the characters that
// matter: separators, escapes, stripped characters, broken UTF-8 and NUL.
TEST(CommandProtocolTest, ARequestIsReadAsItsParameterTextWouldBe) {
  const std::string alphabet[] = {"a",  "=", "&", "+",   "%",   "2",   "F",   "%22",          "\"",
                                  "\\", "<", ">", "%00", "%E8", "%87", "%BA", "\xE8\x87\xBA", "\xE8",
                                  "z",  "%2"};
  // A fixed-seed linear congruential generator makes every run test the same 3000 requests; each
  // draw keeps 15 bits.
  std::uint32_t seed = 12345;
  const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  const auto text = [&] {
    std::string t;
    // Each text has 0 to 11 tokens, so broken escapes and split UTF-8 sequences arise.
    for (std::uint32_t n = next() % 12; n > 0; --n) t += alphabet[next() % std::size(alphabet)];
    return t;
  };
  for (int i = 0; i < 3000; ++i) {
    platform::HttpRequest request;
    request.body = text();
    const std::string query = text();
    // An empty query sometimes leaves no '?' and sometimes a bare '?', so both targets are
    // compared.
    request.target = "/qgx" + (query.empty() && next() % 2 == 0 ? std::string() : "?" + query);
    // About one request in four goes without the form content type; the joined text of that same
    // request is still the reference for both parsers.
    if (next() % 4 != 0) request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    const std::string joined = RequestParamText(request);
    NameValueList fromRequest;
    NameValueList fromText;
    ParseRequestParams(fromRequest, request);
    ParseRequestParams(fromText, joined);
    EXPECT_EQ(fromRequest.Lines(), ReferenceLines(joined)) << joined;
    EXPECT_EQ(fromText.Lines(), ReferenceLines(joined)) << joined;
    // The count read without building lines must match the lines parsed.
    EXPECT_EQ(RequestParamCount(request), fromRequest.Count()) << joined;
  }
}

TEST(CommandProtocolTest, ReplyListSetsInPlaceAppendsAndRemoves) {
  NameValueList reply;
  reply.Add("status=ERROR");
  reply.Add("kemu5_1=");
  // SetValue of an absent name appends a line. For a name already present, matched without regard
  // to case, it rewrites that line in place with the name as given. An empty value removes the
  // line.
  reply.SetValue("kemu5_2", "B");
  reply.SetValue("STATUS", "OK");
  reply.SetValue("kemu5_1", "A");
  EXPECT_EQ(reply.Lines(), (std::vector<std::string>{"STATUS=OK", "kemu5_1=A", "kemu5_2=B"}));
  reply.SetValue("kemu5_1", "");
  EXPECT_EQ(reply.Lines(), (std::vector<std::string>{"STATUS=OK", "kemu5_2=B"}));
}

TEST(CommandProtocolTest, ReplyWriterQuotesWhatWouldBreakTheList) {
  struct Case {
    std::vector<std::string> lines;
    const char* amp;
    const char* comma;
  };
  // A line is quoted when it holds a blank, a tab, a quote or the writer's own delimiter, with
  // inner quotes doubled. A lone empty line comes out as two quotes, while an empty line among
  // others stays bare.
  const Case cases[] = {
      {{"status=OK", "a=1"}, "status=OK&a=1", "status=OK,a=1"},
      {{"status=OK", "m=a b"}, "status=OK&\"m=a b\"", "status=OK,\"m=a b\""},
      {{"j={\"Code\":\"A\"}"}, "\"j={\"\"Code\"\":\"\"A\"\"}\"", "\"j={\"\"Code\"\":\"\"A\"\"}\""},
      {{"x=a&b"}, "\"x=a&b\"", "x=a&b"},
      {{"x=a,b"}, "x=a,b", "\"x=a,b\""},
      {{"x=tab\there"}, "\"x=tab\there\"", "\"x=tab\there\""},
      {{"x=中文"}, "x=中文", "x=中文"},
      {{""}, "\"\"", "\"\""},
      {{"a=1", "", "b=2"}, "a=1&&b=2", "a=1,,b=2"},
      {{}, "", ""},
  };
  for (const auto& c : cases) {
    NameValueList list;
    for (const auto& l : c.lines) list.Add(l);
    EXPECT_EQ(list.DelimitedText(), c.amp);
    EXPECT_EQ(list.CommaText(), c.comma);
  }
}

TEST(CommandProtocolTest, PathsBelowTheProgramFolderAreCutToTheirFileNames) {
  struct Case {
    const char* text;
    const char* shown;
  };
  // A path starting with the folder is cut to what follows its last slash, so a folder path
  // becomes empty; /opt/qgxother does not start with /opt/qgx/ and stays.
  const Case cases[] = {
      {"Cannot load template /opt/qgx/waybill_label.fr3: no root", "Cannot load template waybill_label.fr3: no root"},
      {"Open \"/opt/qgx/Data/qgx.sqlite\" fail, \"/opt/qgx/Log/\"", "Open \"qgx.sqlite\" fail, \"\""},
      {"/opt/qgx/a b /opt/qgx/sub/c,d", "a b c,d"},
      {"/opt/qgxother/x is not below it", "/opt/qgxother/x is not below it"},
      {"no path at all", "no path at all"},
  };
  for (const auto& c : cases) EXPECT_EQ(FileNamesOnly(c.text, "/opt/qgx/"), c.shown) << c.text;
  EXPECT_EQ(FileNamesOnly("/opt/qgx/x", ""), "/opt/qgx/x");
}

TEST(CommandProtocolTest, StripUnsafeCharsAndHtmlEscape) {
  // The apostrophe passes the strip but is escaped as &#39; in HTML.
  EXPECT_EQ(StripUnsafeChars("a\"b\\c<d>e&f'g"), "abcdef'g");
  EXPECT_EQ(HtmlEscape("<a href=\"x\">&'</a>"), "&lt;a href=&quot;x&quot;&gt;&amp;&#39;&lt;/a&gt;");
}

}  // namespace
}  // namespace qgx::gateway
