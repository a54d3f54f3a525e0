/*
 * Tests the template text helpers: splitting memo text into literal and variable parts, reading a
 * barcode expression, padding numbers with a display format, checking that a template file name is
 * plain, and comparing names regardless of letter case. Show renders parts so that a whole parse
 * can be compared as one string.
 */
#include "report/TemplateText.h"

#include <gtest/gtest.h>

namespace qgx::report {
namespace {

// A variable shows in braces and a literal in single quotes, so "'Tel '{receiver_phone}" records
// both the order and the kind of each part.
std::string Show(const std::vector<TextPart>& parts) {
  std::string out;
  for (const TextPart& p : parts) out += p.variable ? "{" + p.text + "}" : "'" + p.text + "'";
  return out;
}

// The cases show that brackets around a space, a leading digit or nothing closing stay literal,
// that CR LF and a lone CR both become LF, and that multibyte text passes through.
TEST(TemplateText, MemoTextSplitsIntoLiteralsAndVariables) {
  struct Case {
    const char* text;
    const char* parts;
  } cases[] = {
      {"", ""},
      {"plain", "'plain'"},
      {"[tracking_number]", "{tracking_number}"},
      {"Tel [receiver_phone] / [receiver_mobile]", "'Tel '{receiver_phone}' / '{receiver_mobile}"},
      {"[a][B_2]", "{a}{B_2}"},
      {"[not a name] x", "'[not a name] x'"},
      {"[1abc]", "'[1abc]'"},
      {"open [ only", "'open [ only'"},
      {"line1\r\nline2\rline3", "'line1\nline2\nline3'"},
      {"收\r\n件 [name]", "'收\n件 '{name}"},
  };
  for (const Case& c : cases) EXPECT_EQ(Show(ParseMemoText(c.text)), c.parts) << c.text;
}

// Angle brackets, square brackets or surrounding blanks all yield one variable. A quoted value
// stays a literal with its quotes kept.
TEST(TemplateText, BarcodeExpressionNamesOneVariable) {
  EXPECT_EQ(Show(ParseExpression("<tracking_number_barcode>")), "{tracking_number_barcode}");
  EXPECT_EQ(Show(ParseExpression("[order_no]")), "{order_no}");
  EXPECT_EQ(Show(ParseExpression(" account_id ")), "{account_id}");
  EXPECT_EQ(Show(ParseExpression("'12345'")), "''12345''");
}

TEST(TemplateText, NumericDisplayFormatPadsNumbersAndLeavesTextAlone) {
  const DisplayFormat two{true, "%2.2d"};
  EXPECT_EQ(FormatValue(ReportValue(std::uint32_t{5}), two), "05");
  EXPECT_EQ(FormatValue(ReportValue(std::uint32_t{12}), two), "12");
  EXPECT_EQ(FormatValue(ReportValue(std::string("7")), DisplayFormat{true, "%.3d"}), "007");
  EXPECT_EQ(FormatValue(ReportValue(std::string("abc")), two), "abc");
  EXPECT_EQ(FormatValue(ReportValue(std::string("")), two), "");
  EXPECT_EQ(FormatValue(ReportValue(std::uint32_t{5}), DisplayFormat{false, "%2.2d"}), "5");
  // A format that is no single integer conversion shows the plain value.
  EXPECT_EQ(FormatValue(ReportValue(std::uint32_t{5}), DisplayFormat{true, "%s%s"}), "5");
}

// "..fr3" passes because only "." and ".." themselves are rejected. Any slash, backslash or drive
// colon fails.
TEST(TemplateText, PlainFileNamesOnly) {
  for (const char* good : {"waybill_label.fr3", "a.b.fr3", "..fr3"}) EXPECT_TRUE(IsPlainFileName(good)) << good;
  for (const char* bad : {"", ".", "..", "../waybill_label.fr3", "..\\waybill_label.fr3", "/etc/passwd", "sub/x.fr3",
                          "C:x.fr3", "c:\\x.fr3"})
    EXPECT_FALSE(IsPlainFileName(bad)) << bad;
}

// "abc" against "abcd" shows that a prefix alone is no match.
TEST(TemplateText, NamesCompareIgnoringCase) {
  EXPECT_TRUE(SameName("Masterdata1", "MASTERDATA1"));
  EXPECT_FALSE(SameName("Masterdata1", "Masterdata2"));
  EXPECT_FALSE(SameName("abc", "abcd"));
}

}  // namespace
}  // namespace qgx::report
