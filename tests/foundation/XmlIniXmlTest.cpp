/*
 * Tests how a TXmlIni document is written to and read from XML. It covers the default UTF-16
 * output with its byte-order mark and indented layout, and the round trip of markup characters and
 * line breaks. It also checks that forbidden characters are dropped, that each named encoding
 * works both ways, and the reading rules. Utf16Le builds expected UTF-16 bytes from UTF-8 text so
 * the default output can be compared byte for byte.
 */
#include <gtest/gtest.h>

#include "foundation/base/Exception.h"
#include "foundation/settings/XmlIni.h"
#include "platform/CodePage.h"

namespace qgx {
namespace {

// Each UTF-16 unit is written low byte first. For example, '<' (0x003C) becomes 3C 00, and a
// character outside the basic plane becomes two units.
std::string Utf16Le(const std::string& utf8) {
  std::string out;
  for (char16_t u : platform::Utf8ToUtf16(utf8)) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  }
  return out;
}

TEST(XmlIniXml, DefaultOutputIsUtf16WithTheDeclarationAndIndentedElements) {
  TXmlIni doc;
  doc["Admin"]["QGXPort"].SetText("8800");
  doc["Admin"]["Empty"];  // dropped by the tidy-up that writing runs first
  // An empty section is dropped as well, which is why Count() below is 1.
  doc["Nothing"];
  const std::string xml = doc.WriteXml();
  // FF FE is the little-endian byte-order mark, and the UTF-16LE text follows it.
  const std::string expected = "\xFF\xFE" + Utf16Le(
                                                "<?xml version=\"1.0\" encoding=\"UTF-16\" standalone=\"yes\"?>\n"
                                                "<xmlini>\n"
                                                "  <section name=\"Admin\">\n"
                                                "    <key name=\"QGXPort\">8800</key>\n"
                                                "  </section>\n"
                                                "</xmlini>\n");
  EXPECT_EQ(xml, expected);
  EXPECT_EQ(doc.Count(), 1);
  EXPECT_EQ(doc.WriteXml(true), expected.substr(2));  // the text form has no byte-order mark
}

TEST(XmlIniXml, ValuesSurviveTheRoundTripAndForbiddenCharactersAreDropped) {
  // The values cover CJK text, all three line-break styles, leading and trailing blanks, tabs, XML
  // markup characters, text of blanks only, and a four-byte character that needs a surrogate pair
  // in UTF-16.
  const std::string values[] = {
      "臺北市中正區重慶南路一段122號", "line1\r\nline2\rline3\nend",
      "  leading and trailing  ",      "\ttab\t",
      "<tag attr=\"q\"> & 'apos' ]]>", "   ",
      "emoji \xF0\x9F\x98\x80",
  };
  TXmlIni doc;
  // The section name carries a quote, an ampersand and angle brackets, so attribute escaping is
  // tested too.
  for (std::size_t i = 0; i < std::size(values); ++i) doc["S \"&<>"]["k" + std::to_string(i)].SetText(values[i]);
  doc["S \"&<>"]["name\r\nwith\tbreaks"].SetText("v");
  // The literal has 11 bytes, so the length 12 also takes its terminating NUL. Two control
  // characters, a three-byte sequence, a lone 0xFF byte and that NUL must all vanish, leaving
  // "abcde".
  doc["S \"&<>"]["bad"].SetText(
      std::string("a\x01"
                  "b\x1f"
                  "c\xEF\xBF\xBE"
                  "d\xFF"
                  "e",
                  12));

  TXmlIni back;
  back.SetRaiseException(true);
  // With exceptions raised, any parse error fails the test instead of leaving an empty document.
  back.ParseXml(doc.WriteXml());
  for (std::size_t i = 0; i < std::size(values); ++i) {
    EXPECT_EQ(back["S \"&<>"]["k" + std::to_string(i)].Text(), values[i]) << i;
  }
  EXPECT_EQ(back["S \"&<>"]["name\r\nwith\tbreaks"].Text(), "v");
  EXPECT_EQ(back["S \"&<>"]["bad"].Text(), "abcde");
}

TEST(XmlIniXml, EachNamedEncodingIsWrittenAndRead) {
  struct Case {
    TXmlEncodingType encoding;
    std::string text;
    std::string bytes;  // how the text must appear in the output, when checked
  };
  // An empty bytes field means only the declaration and the round trip are checked, not the exact
  // output bytes.
  const Case cases[] = {
      {xetUTF_8, "臺北", "臺北"}, {xetBIG5, "臺北", "\xbb\x4f\xa5\x5f"},
      {xetGB2312, "北京", ""},    {xetS_JIS, "東京", ""},
      {xetEUC_KR, "서울", ""},    {xetIS0_8859_1, "café", "caf\xe9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(XmlEncodingNames[c.encoding]);
    TXmlIni doc;
    doc.SetXmlEncoding(c.encoding);
    doc["S"]["k"].SetText(c.text);
    const std::string xml = doc.WriteXml();
    EXPECT_NE(xml.find(std::string("encoding=\"") + XmlEncodingNames[c.encoding] + "\""), std::string::npos);
    if (!c.bytes.empty()) {
      EXPECT_NE(xml.find(c.bytes), std::string::npos);
    }
    TXmlIni back;
    back.SetRaiseException(true);
    back.ParseXml(xml);
    // The encoding is read back from the declaration and set on the document.
    EXPECT_EQ(back.XmlEncoding(), c.encoding);
    EXPECT_EQ(back["S"]["k"].Text(), c.text);
  }
  TXmlIni unknown;
  unknown.SetXmlEncoding(xetUnknow);
  unknown["S"]["k"].SetText("x");
  // Writing replaces xetUnknow with a concrete encoding and stores it on the document.
  unknown.WriteXml();
  EXPECT_EQ(unknown.XmlEncoding(), xetBIG5);  // the system code page is CP950
}

TEST(XmlIniXml, ReadingRules) {
  TXmlIni doc;
  doc.SetRaiseException(true);
  // The section name " A " is trimmed to "A". The empty key and the unknown element are skipped,
  // and section B, holding only an empty self-closing key, is dropped, so one section remains.
  doc.ParseXml(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
      "<xmlini><section name=\" A \"><key name=\"k\">v</key><key name=\"empty\"></key>"
      "<other name=\"x\">ignored</other></section><section name=\"B\"><key name=\"e\"/></section></xmlini>");
  EXPECT_EQ(doc.XmlEncoding(), xetUTF_8);  // encoding names ignore letter case
  EXPECT_EQ(doc.Count(), 1);
  EXPECT_EQ(doc["A"]["k"].Text(), "v");
  EXPECT_FALSE(doc["A"].Exists("empty"));

  // A successful parse replaces the previous contents.
  doc.ParseXml(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><xmlini><section name=\"A\"><key name=\"k\">"
      "中文é</key></section></xmlini>");
  EXPECT_EQ(doc["A"]["k"].Text(), "中文é");
  const std::string again = doc.WriteXml();
  EXPECT_NE(again.find("encoding=\"UTF-8\""), std::string::npos);  // written back as UTF-8, not BIG5
  EXPECT_NE(again.find("中文é"), std::string::npos);

  // The root must be xmlini; any other root yields a document with no sections.
  doc.ParseXml("<root><section name=\"A\"><key name=\"k\">v</key></section></root>");
  EXPECT_EQ(doc.Count(), 0);

  doc["Kept"]["k"].SetText("v");
  // With exceptions raised, truncated or empty input throws.
  EXPECT_THROW(doc.ParseXml("<xmlini><section"), Exception);
  EXPECT_THROW(doc.ParseXml(""), Exception);
  EXPECT_EQ(doc["Kept"]["k"].Text(), "v");  // a failed parse changes nothing
}

}  // namespace
}  // namespace qgx
