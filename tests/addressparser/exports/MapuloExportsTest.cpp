// The library as the gateway uses it: loaded from the program folder,
// bound by name, prepared on the fixture address database.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "addressparser/MapuloLibrary.h"
#include "addressparser/record/ParseResult.h"
#include "platform/CodePage.h"
#include "support/FixtureAddressDb.h"

namespace qgx::test {
namespace {

namespace fs = std::filesystem;
using addressparser::FieldText;
using addressparser::ParseResult;
using platform::Utf8ToAnsi;

// An address whose city no database knows: every stage finds nothing.
constexpr char16_t kUnknownCity[] = u"火星市奧林帕斯路1號";

// Fills the bytes around the library's output buffers, so any byte written outside the expected
// text shows up as a changed value.
constexpr unsigned char kCanary = 0xA5;

// The narrow exports take and return text in the ANSI code page, so addresses are converted before
// each call.
std::string Ansi(std::u16string_view text) { return platform::Utf16ToAnsi(text); }

// Every test shares the single library from MapuloLibrary::Get() and gets a fresh fixture
// database. The parser held by the library is process-wide, so TearDown closes it whether or not
// the test prepared one.
class MapuloExportsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(lib.handle(), nullptr) << dlerror(); }
  void TearDown() override {
    // Leave the process-wide parser closed for the next test.
    lib.Kemu5CloseW();
  }

  // Prepares on the fixture with its log folder and daily file name. It returns 1 on success and
  // -1 on failure.
  int Prepare() { return lib.Kemu5PrepareW(db.DbPath().c_str(), db.LogFolder().c_str(), "Address20240102.txt"); }

  // The folder text and the file name are joined as they stand, without adding a separator.
  std::string LogFile() const { return db.LogFolder() + "Address20240102.txt"; }

  MapuloLibrary& lib = MapuloLibrary::Get();
  FixtureAddressDb db;
};

// The library must export these 23 names and nothing else.
TEST(MapuloLibraryTest, ExportsExactlyTheInterface) {
  // clang-format off
  const std::set<std::string> expected = {
      "ConnectDatabase",          "DisconnectDatabase",         "ParseAddress",
      "ParseAddressRetSegmentInfo", "ParseAddressRetErrMsg",    "ParseAddressRetPostCode",
      "ParseString",              "Kemu5GetAddressDBVerW",      "Kemu5DeliveryTimezoneW",
      "Kemu5GetBaseNameW",        "Kemu5GetLibVerW",            "Kemu5GetBasePostCodeW",
      "Kemu5GetNoticePost",       "Kemu5PrepareW",              "Kemu5CloseW",
      "Kemu5GetBaseDistanceW",    "Kemu5GetDashPostCodeW",      "Kemu5IsSpecialZip",
      "ParseAddressUTF8",         "ParseAddressRetPostCodeUTF8", "Kemu5GetBasePostCodeWUTF8",
      "ParseAddressRetErrMsgUTF8", "ParseAddressRetSegmentInfoUTF8"};
  // clang-format on
  ASSERT_EQ(expected.size(), 23u);

  // The path is quoted for the shell. Each output line of nm is address, symbol kind, name.
  const std::string command = "nm -D --defined-only '" + MapuloLibrary::Path() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> exported;
  std::vector<std::string> lines;
  char line[512];
  while (fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream fields(line);
    std::string address, kind, name;
    // A line with fewer than three fields leaves the name empty. The empty name then enters the
    // set and breaks the equality below.
    fields >> address >> kind >> name;
    lines.push_back(line);
    exported.insert(name);
  }
  // pclose gives the exit status of nm, so a failed listing stops the test here.
  ASSERT_EQ(pclose(pipe), 0);
  EXPECT_EQ(exported, expected);
  // The set would hide a name listed twice. Requiring 23 lines as well rules that out.
  EXPECT_EQ(lines.size(), 23u);
}

// The library version must equal the build's project version both before and after preparing. The
// database version comes from the fixture's version row.
TEST_F(MapuloExportsTest, PreparesOnTheFixtureAndAnswersVersions) {
  // The host reads the library's version before it prepares.
  EXPECT_STREQ(lib.Kemu5GetLibVerW(), QGX_PROJECT_VERSION);
  ASSERT_EQ(Prepare(), 1);
  EXPECT_STREQ(lib.Kemu5GetAddressDBVerW(), "11053112");
  EXPECT_STREQ(lib.Kemu5GetLibVerW(), QGX_PROJECT_VERSION);
  // Closing an open parser answers 1. The second Prepare shows that the closed parser leaves
  // nothing that blocks a new one.
  EXPECT_EQ(lib.Kemu5CloseW(), 1);
  // Closed, then prepared again.
  ASSERT_EQ(Prepare(), 1);
  EXPECT_STREQ(lib.Kemu5GetAddressDBVerW(), "11053112");
}

TEST_F(MapuloExportsTest, DatabaseVersionIsTheLastRowNotTheHighest) {
  // The fixture's row stays and two rows are appended, the lower one last. The answer is
  // '11012001', the last row inserted, even though '11101001' is higher.
  db.Exec("INSERT INTO DBVersion (Version) VALUES ('11101001'), ('11012001');");
  ASSERT_EQ(Prepare(), 1);
  EXPECT_STREQ(lib.Kemu5GetAddressDBVerW(), "11012001");
  EXPECT_STREQ(lib.Kemu5GetAddressDBVerW(), "11012001");  // the statement restarts
}

TEST_F(MapuloExportsTest, LookupsAnswerFromTheDatabase) {
  ASSERT_EQ(Prepare(), 1);
  // Two rows for 10048: base name and distance from the last row.
  EXPECT_STREQ(lib.Kemu5GetBaseNameW("10048"), "A02");
  EXPECT_STREQ(lib.Kemu5GetBaseDistanceW("10048"), "02");
  EXPECT_EQ(std::string(lib.Kemu5GetBaseNameW("40641")), Utf8ToAnsi("中一"));
  EXPECT_STREQ(lib.Kemu5GetBaseNameW("99999"), "");
  EXPECT_STREQ(lib.Kemu5GetBaseDistanceW("99999"), "");
  // A code carrying quotes and an OR clause answers empty, like the unknown 99999, instead of
  // matching rows.
  EXPECT_STREQ(lib.Kemu5GetBaseNameW("10048' OR '1'='1"), "");

  // Each case gives a post code, a zone and the text Kemu5DeliveryTimezoneW must answer. The zone
  // comes back when it is held, a substitute otherwise, or empty when there is neither.
  struct Case {
    const char* code;
    const char* zone;
    const char* expected;
  };
  const Case cases[] = {
      {"10048", "4", "4"},  // the first row's service type 1234 holds it
      {"10048", "", ""},    // an empty zone is always held: answered as itself
      {"40641", "4", "2"},  // not held by 1: its substitute
      {"40641", "9", ""},   // not held, no substitute
      {"99999", "3", "2"},  // unknown code: no service type, the substitute
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(lib.Kemu5DeliveryTimezoneW(c.code, c.zone), c.expected) << c.code << " / " << c.zone;
  }

  // Answers are the texts "true" and "false". An empty code answers "false".
  EXPECT_STREQ(lib.Kemu5IsSpecialZip("951"), "true");
  EXPECT_STREQ(lib.Kemu5IsSpecialZip("100"), "false");
  EXPECT_STREQ(lib.Kemu5IsSpecialZip(""), "false");

  // Notice rows are joined with a backslash, and the fields within each row with '^', all in the
  // ANSI code page.
  EXPECT_EQ(std::string(lib.Kemu5GetNoticePost()),
            Utf8ToAnsi("颱風停止收送^受颱風影響，花蓮、臺東地區暫停收送。^300^200\\"
                       "春節公告^春節期間暫停配送，初五恢復。^320^240"));
}

TEST_F(MapuloExportsTest, LongLookupTextsAreCutToTheirBuffers) {
  // Inserts a 300-character base name (200 'x' then 100 'y') with a NULL distance, and a
  // 5000-character notice.
  db.Exec("INSERT INTO Base_Mapping (MappingCode, BaseName, Distance) VALUES ('777', '" + std::string(200, 'x') +
          std::string(100, 'y') +
          "', NULL);"
          "UPDATE Board_Setting SET CONTENT = '" +
          std::string(5000, 'z') + "' WHERE FLAG = 1;");
  ASSERT_EQ(Prepare(), 1);
  // The name comes back as 255 characters: all 200 'x' and the first 55 'y'. The NULL distance
  // answers empty, and the notice is cut to 4095 bytes.
  EXPECT_EQ(std::string(lib.Kemu5GetBaseNameW("777")), std::string(200, 'x') + std::string(55, 'y'));
  EXPECT_STREQ(lib.Kemu5GetBaseDistanceW("777"), "");
  EXPECT_EQ(std::strlen(lib.Kemu5GetNoticePost()), 4095u);
}

TEST_F(MapuloExportsTest, ParseAddressWritesExactlyTheRecord) {
  ASSERT_EQ(Prepare(), 1);
  const std::string address = Ansi(kUnknownCity);
  // One byte off alignment, canary after the record.
  std::vector<unsigned char> buffer(1 + sizeof(ParseResult) + 64, kCanary);
  EXPECT_EQ(lib.ParseAddress(address.c_str(), buffer.data() + 1), -1);
  EXPECT_EQ(buffer[0], kCanary);
  for (std::size_t i = 1 + sizeof(ParseResult); i < buffer.size(); ++i) {
    ASSERT_EQ(buffer[i], kCanary) << "byte " << i - 1 << " after the start";
  }
  ParseResult record;
  std::memcpy(&record, buffer.data() + 1, sizeof record);
  EXPECT_EQ(FieldText(record.InputAddress), kUnknownCity);
  EXPECT_EQ(FieldText(record.ErrorCode), u"C");
  EXPECT_EQ(FieldText(record.PostCode), u"");
  // Even with no city found, FullAddress still carries the trailing 號.
  EXPECT_EQ(FieldText(record.FullAddress), u"號");

  std::fill(buffer.begin(), buffer.end(), kCanary);
  // This export takes the UTF-16 text directly. Only the byte right after the record is checked
  // this time.
  EXPECT_EQ(lib.ParseAddressUTF8(kUnknownCity, buffer.data() + 1), -1);
  std::memcpy(&record, buffer.data() + 1, sizeof record);
  EXPECT_EQ(FieldText(record.InputAddress), kUnknownCity);
  EXPECT_EQ(FieldText(record.ErrorCode), u"C");
  EXPECT_EQ(buffer[sizeof(ParseResult) + 1], kCanary);
}

TEST_F(MapuloExportsTest, ParseNormalisesAndCutsTheAddress) {
  ASSERT_EQ(Prepare(), 1);
  ParseResult record;
  // 台 becomes 臺, then the province prefix goes; blanks before 號 go, after it stay.
  EXPECT_EQ(lib.ParseAddressUTF8(u"台灣省火星市 奧林帕斯路 １ 號 5 樓", &record), -1);
  EXPECT_EQ(FieldText(record.WorkAddress), u"火星市奧林帕斯路1號 5 樓");
  // Without 號 the blanks stay.
  EXPECT_EQ(lib.ParseAddressUTF8(u"火星市 奧林帕斯路", &record), -1);
  EXPECT_EQ(FieldText(record.WorkAddress), u"火星市 奧林帕斯路");

  // A 200-character address (three for the city, 197 for the road). Both the input and the working
  // text keep only its first 127 characters.
  const std::u16string longAddress = std::u16string(u"火星市") + std::u16string(197, u'路');
  EXPECT_EQ(lib.ParseAddressUTF8(longAddress.c_str(), &record), -1);
  EXPECT_EQ(FieldText(record.InputAddress), longAddress.substr(0, 127));
  EXPECT_EQ(FieldText(record.WorkAddress), longAddress.substr(0, 127));
}

TEST_F(MapuloExportsTest, SegmentOutputsHoldOnlyTheirTexts) {
  ASSERT_EQ(Prepare(), 1);
  const std::string address = Ansi(kUnknownCity);
  std::array<std::array<char, 1024>, 16> out;
  for (auto& b : out) b.fill('#');
  // The address has no city. The first fifteen outputs must get only a terminator, and the
  // sixteenth gets the error code "C".
  EXPECT_EQ(lib.ParseAddressRetSegmentInfo(address.c_str(), out[0].data(), out[1].data(), out[2].data(), out[3].data(),
                                           out[4].data(), out[5].data(), out[6].data(), out[7].data(), out[8].data(),
                                           out[9].data(), out[10].data(), out[11].data(), out[12].data(),
                                           out[13].data(), out[14].data(), out[15].data()),
            -1);
  for (std::size_t i = 0; i < 15; ++i) {
    // Position 1 still holding '#' shows the export wrote the terminator and nothing after it.
    EXPECT_EQ(out[i][0], '\0') << "output " << i + 1;
    EXPECT_EQ(out[i][1], '#') << "output " << i + 1 << " written past its text";
  }
  EXPECT_STREQ(out[15].data(), "C");
  EXPECT_EQ(out[15][2], '#');

  // Each UTF-16 output holds 130 units and is prefilled with '#' to catch writes past the text.
  std::array<std::array<char16_t, 130>, 16> wide;
  for (auto& b : wide) b.fill(u'#');
  EXPECT_EQ(lib.ParseAddressRetSegmentInfoUTF8(
                kUnknownCity, wide[0].data(), wide[1].data(), wide[2].data(), wide[3].data(), wide[4].data(),
                wide[5].data(), wide[6].data(), wide[7].data(), wide[8].data(), wide[9].data(), wide[10].data(),
                wide[11].data(), wide[12].data(), wide[13].data(), wide[14].data(), wide[15].data()),
            -1);
  for (std::size_t i = 0; i < 15; ++i) {
    EXPECT_EQ(wide[i][0], u'\0') << "output " << i + 1;
    EXPECT_EQ(wide[i][1], u'#') << "output " << i + 1;
  }
  EXPECT_EQ(std::u16string_view(wide[15].data()), u"C");
  EXPECT_EQ(wide[15][2], u'#');
}

TEST_F(MapuloExportsTest, CodeOutputsFitTwentyBytes) {
  ASSERT_EQ(Prepare(), 1);
  const std::string address = Ansi(kUnknownCity);
  // Buffers of 24 bytes filled with '#'. Only each text and its terminator may change: one byte
  // for the empty post code, two for "C".
  char post[24], zip[24], error[24];
  std::memset(post, '#', sizeof post);
  std::memset(zip, '#', sizeof zip);
  std::memset(error, '#', sizeof error);
  EXPECT_EQ(lib.ParseAddressRetErrMsg(address.c_str(), post, zip, error), -1);
  EXPECT_STREQ(post, "");
  EXPECT_STREQ(zip, "");
  EXPECT_STREQ(error, "C");
  EXPECT_EQ(post[1], '#');
  EXPECT_EQ(error[2], '#');
  // The same buffers are reused. The post code must be rewritten as empty, not left over from the
  // previous call.
  EXPECT_EQ(lib.ParseAddressRetPostCode(address.c_str(), post, zip), -1);
  EXPECT_STREQ(post, "");

  char16_t wpost[32], wzip[32], werror[128];
  EXPECT_EQ(lib.ParseAddressRetErrMsgUTF8(kUnknownCity, wpost, wzip, werror), -1);
  EXPECT_EQ(std::u16string_view(werror), u"C");
  EXPECT_EQ(lib.ParseAddressRetPostCodeUTF8(kUnknownCity, wpost, wzip), -1);
  EXPECT_EQ(std::u16string_view(wpost), u"");

  // Routing texts of an address without a post code are empty.
  EXPECT_STREQ(lib.Kemu5GetBasePostCodeW(address.c_str()), "");
  EXPECT_STREQ(lib.Kemu5GetDashPostCodeW(address.c_str()), "");
  EXPECT_STREQ(lib.Kemu5GetBasePostCodeWUTF8(kUnknownCity), "");
}

// No Prepare is needed here. The copy keeps at most 1023 characters plus a terminator: 2000 'x'
// come back as 1023, and byte 1024 stays '#'. A null source answers -1.
TEST_F(MapuloExportsTest, ParseStringCopiesBoundedText) {
  char destination[1100];
  std::memset(destination, '#', sizeof destination);
  EXPECT_EQ(lib.ParseString("10048", destination), 1);
  EXPECT_STREQ(destination, "10048");
  EXPECT_EQ(destination[6], '#');
  const std::string longText(2000, 'x');
  EXPECT_EQ(lib.ParseString(longText.c_str(), destination), 1);
  EXPECT_EQ(std::strlen(destination), 1023u);
  EXPECT_EQ(destination[1024], '#');
  EXPECT_EQ(lib.ParseString(nullptr, destination), -1);
}

TEST_F(MapuloExportsTest, FailedPrepareFindsNoCityAndAnswersEmptyTexts) {
  // The path names a file that does not exist inside the fixture's folder.
  const std::string missing = db.Dir() / "missing.sqlite";
  EXPECT_EQ(lib.Kemu5PrepareW(missing.c_str(), db.LogFolder().c_str(), "Address20240102.txt"), -1);
  EXPECT_FALSE(fs::exists(missing));  // opened without create
  const std::string address = Ansi(kUnknownCity);
  char post[64], zip[64], error[256];
  // A failed Prepare still parses, giving error code "C" for no city. Every lookup answers empty,
  // and the special-zip check answers "false".
  EXPECT_EQ(lib.ParseAddressRetErrMsg(address.c_str(), post, zip, error), -1);
  EXPECT_STREQ(error, "C");
  EXPECT_STREQ(lib.Kemu5GetAddressDBVerW(), "");
  EXPECT_STREQ(lib.Kemu5GetBaseNameW("10048"), "");
  EXPECT_STREQ(lib.Kemu5GetBaseDistanceW("10048"), "");
  EXPECT_STREQ(lib.Kemu5DeliveryTimezoneW("10048", "4"), "");
  EXPECT_STREQ(lib.Kemu5GetNoticePost(), "");
  EXPECT_STREQ(lib.Kemu5IsSpecialZip("951"), "false");
  // The failed parser is still the current one: close it, then prepare works.
  EXPECT_EQ(lib.Kemu5CloseW(), 1);
  EXPECT_EQ(Prepare(), 1);
}

TEST_F(MapuloExportsTest, WithoutAParserCallsFailCleanly) {
  // Closing with no parser answers -1.
  ASSERT_EQ(lib.Kemu5CloseW(), -1);  // nothing to close
  const std::string address = Ansi(kUnknownCity);
  ParseResult record;
  EXPECT_EQ(lib.ParseAddress(address.c_str(), &record), -1);
  // With no parser at all, the error code is "D" rather than the "C" of a parser that found no
  // city.
  EXPECT_EQ(FieldText(record.ErrorCode), u"D");
  char post[64] = "stale", zip[64] = "stale", error[256] = "stale";
  EXPECT_EQ(lib.ParseAddressRetErrMsg(address.c_str(), post, zip, error), -1);
  // The "stale" texts must be overwritten: the post code with empty, the error with "D".
  EXPECT_STREQ(post, "");
  EXPECT_STREQ(error, "D");
  EXPECT_STREQ(lib.Kemu5GetAddressDBVerW(), "");
  EXPECT_STREQ(lib.Kemu5GetBaseNameW("10048"), "");
  EXPECT_STREQ(lib.Kemu5IsSpecialZip("951"), "false");
  EXPECT_STREQ(lib.Kemu5GetNoticePost(), "");
  EXPECT_STREQ(lib.Kemu5GetBasePostCodeW(address.c_str()), "");
  EXPECT_EQ(lib.DisconnectDatabase(), -1);
}

TEST_F(MapuloExportsTest, PrepareWhileAParserIsCurrentFailsAndKeepsIt) {
  ASSERT_EQ(Prepare(), 1);
  FixtureAddressDb other;
  // The second fixture gets a different version, so the check below can tell which database is
  // current.
  other.Exec("UPDATE DBVersion SET Version = '99999999';");
  EXPECT_EQ(lib.Kemu5PrepareW(other.DbPath().c_str(), other.LogFolder().c_str(), "x.txt"), -1);
  // ConnectDatabase is refused as well while a parser is current.
  EXPECT_EQ(lib.ConnectDatabase("DSN=none", "SQL"), -1);
  EXPECT_STREQ(lib.Kemu5GetAddressDBVerW(), "11053112");  // still the first database
  EXPECT_EQ(lib.Kemu5CloseW(), 1);
  // Only the first database was open, so the second close finds nothing.
  EXPECT_EQ(lib.Kemu5CloseW(), -1);
}

TEST_F(MapuloExportsTest, ConnectWithoutAServerFailsAndDisconnects) {
  // No server answers, so the connect fails.
  EXPECT_EQ(lib.ConnectDatabase("Provider=none;User ID=sa;Pwd=secret", "SQL"), -1);
  ParseResult record;
  EXPECT_EQ(lib.ParseAddressUTF8(kUnknownCity, &record), -1);
  // The failed connect still leaves a parser in place. The error is "C", not the "D" given with no
  // parser, and DisconnectDatabase answers 1 once, then -1.
  EXPECT_EQ(FieldText(record.ErrorCode), u"C");
  EXPECT_STREQ(lib.Kemu5GetBaseNameW("10048"), "");
  EXPECT_STREQ(lib.Kemu5IsSpecialZip("951"), "false");
  EXPECT_EQ(lib.DisconnectDatabase(), 1);
  EXPECT_EQ(lib.DisconnectDatabase(), -1);
}

// The parse log: one line per parse in the daily file of the log folder.
std::vector<std::string> ReadLines(const std::string& path) {
  // Read in binary so that CR bytes stay and each line can be split on CRLF exactly.
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  const std::string text = content.str();
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  // Text after the last CRLF counts as a partial line and fails this check.
  EXPECT_EQ(start, text.size()) << "text after the last line end";
  return lines;
}

// Splits a line of quoted, comma-separated fields (inner quotes doubled).
std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] != '"') return {};
    std::string field;
    ++i;
    for (;;) {
      if (i >= line.size()) return {};
      if (line[i] == '"') {
        if (i + 1 < line.size() && line[i + 1] == '"') {
          field += '"';
          i += 2;
          continue;
        }
        ++i;
        break;
      }
      field += line[i++];
    }
    fields.push_back(field);
    if (i < line.size()) {
      if (line[i] != ',') return {};
      ++i;
    }
  }
  return fields;
}

TEST_F(MapuloExportsTest, EveryParseAppendsOneLogLine) {
  ASSERT_EQ(Prepare(), 1);
  // The log folder does not exist until the first parse creates it.
  EXPECT_FALSE(fs::exists(db.LogFolder()));  // created by the first parse
  const std::u16string longAddress = std::u16string(u"火星市") + std::u16string(197, u'路');
  // Quotes, CR, LF, a tab and a U+0085 inside one address.
  const std::u16string forged = u"火星市\",\"10048\",\"x\r\n\"假\",\"行\t\x85號";
  ParseResult record;
  lib.ParseAddressUTF8(kUnknownCity, &record);
  lib.ParseAddressUTF8(longAddress.c_str(), &record);
  lib.ParseAddressUTF8(forged.c_str(), &record);
  const std::string ansi = Ansi(kUnknownCity);
  char post[64], zip[64];
  // Besides the three ParseAddressUTF8 calls, these two exports also log, giving five lines in
  // all.
  lib.ParseAddressRetPostCode(ansi.c_str(), post, zip);
  lib.Kemu5GetBasePostCodeW(ansi.c_str());
  ASSERT_EQ(lib.Kemu5CloseW(), 1);  // a closed log has written every line

  std::ifstream in(LogFile(), std::ios::binary);
  char bom[3] = {};
  // The file starts with a UTF-8 byte order mark. It is removed from the first line before that
  // line is split.
  in.read(bom, 3);
  EXPECT_EQ(std::string(bom, 3), "\xEF\xBB\xBF");
  const std::vector<std::string> lines = ReadLines(LogFile());
  ASSERT_EQ(lines.size(), 5u);
  std::vector<std::vector<std::string>> rows;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string line = i == 0 ? lines[i].substr(3) : lines[i];
    rows.push_back(SplitFields(line));
    ASSERT_EQ(rows.back().size(), 19u) << "line " << i + 1 << ": " << line;
    // Every line has 19 fields. Field 3 holds the database version and field 4 the library
    // version.
    EXPECT_EQ(rows.back()[3], "11053112");
    EXPECT_EQ(rows.back()[4], QGX_PROJECT_VERSION);
  }
  EXPECT_EQ(rows[0][0], "火星市奧林帕斯路1號");
  EXPECT_EQ(rows[0][1], "號");
  EXPECT_EQ(rows[1][0], platform::Utf16ToUtf8(longAddress.substr(0, 127)));
  // The quotes stay in the address field; the line breaks and tab are blanks.
  EXPECT_EQ(rows[2][0], "火星市\",\"10048\",\"x  \"假\",\"行  號");
}

TEST_F(MapuloExportsTest, NoParseLogWithoutAUsableLogFolder) {
  // An empty log folder text writes no log, neither in the fixture folder nor in the working
  // directory.
  ASSERT_EQ(lib.Kemu5PrepareW(db.DbPath().c_str(), "", "Address20240102.txt"), 1);
  ParseResult record;
  EXPECT_EQ(lib.ParseAddressUTF8(kUnknownCity, &record), -1);
  EXPECT_FALSE(fs::exists(db.LogFolder()));
  EXPECT_FALSE(fs::exists("Address20240102.txt"));
  ASSERT_EQ(lib.Kemu5CloseW(), 1);

  // Only one missing level is created: two missing levels leave no log.
  const std::string deep = db.Dir() / "a/b/";
  // The folder "a/b/" lacks both levels. The parse still answers normally, with "C", but no folder
  // is created.
  ASSERT_EQ(lib.Kemu5PrepareW(db.DbPath().c_str(), deep.c_str(), "Address20240102.txt"), 1);
  EXPECT_EQ(lib.ParseAddressUTF8(kUnknownCity, &record), -1);
  EXPECT_EQ(FieldText(record.ErrorCode), u"C");
  EXPECT_FALSE(fs::exists(db.Dir() / "a"));
}

}  // namespace
}  // namespace qgx::test
