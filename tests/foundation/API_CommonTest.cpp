#include "foundation/base/API_Common.h"

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/base/ClientText.h"
#include "platform/HttpServer.h"
#include "support/FileText.h"
#include "support/TempDir.h"

namespace qgx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

using qgx::test::ReadFile;

TEST(API_Common, SplitTakesDelimitersBlanksAndQuotes) {
  struct Case {
    std::string text;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      {"a,b,c", {"a", "b", "c"}},
      {"臺北 市,b", {"臺北", "市", "b"}},  // a blank inside an item splits it
      {R"("臺北 市",b)", {"臺北 市", "b"}},
      {R"("say ""hi""",x)", {R"(say "hi")", "x"}},
      {"a,,b", {"a", "", "b"}},
      {"a,", {"a", ""}},
      {"  a , b  ", {"a", "b"}},
      {"", {}},
      {"a\tb\r\nc", {"a", "b", "c"}},
  };
  const TAPI_Common common;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> items = {"stale"};
    common.Split(',', c.text, items);
    EXPECT_EQ(items, c.items);
  }
}

TEST(API_Common, ReplaceIgnoresLetterCaseAndTrims) {
  const TAPI_Common common;
  EXPECT_EQ(common.Replace("  Abc aBC-abc ", "abc", "x"), "x x-x");
  EXPECT_EQ(common.Replace("臺北市 TAIPEI", "taipei", "臺北"), "臺北市 臺北");
  EXPECT_EQ(common.Replace(" same ", "", "x"), "same");
}

// A date a client sent is quoted in the error as it came, but only its
// first characters when it is long (whole characters, with its length).
TEST(API_Common, ARefusedDateIsQuotedCut) {
  const TAPI_Common common;
  const auto reason = [&](const std::string& date) {
    try {
      common.TransDate(date);
    } catch (const EConvertError& e) {
      return std::string(e.what());
    }
    return std::string("accepted");
  };
  EXPECT_EQ(reason("2024-01-05"), "'2024-01-05' is not a valid date");
  EXPECT_EQ(reason(std::string(64, '9')), "'" + std::string(64, '9') + "' is not a valid date");
  EXPECT_EQ(reason(std::string(65, '9')), "'" + std::string(64, '9') + " ... (65 bytes)' is not a valid date");
  std::string wide;
  for (int i = 0; i < 100; ++i) wide += "臺";
  EXPECT_EQ(reason(wide), "'" + wide.substr(0, 64 * 3) + " ... (300 bytes)' is not a valid date");
  EXPECT_EQ(QuoteClientText("ab", 1), "a ... (2 bytes)");
  EXPECT_EQ(QuoteClientText(""), "");
}

TEST(API_Common, TransDateOfBothForms) {
  const TAPI_Common common;
  EXPECT_EQ(common.TransDate("20240105"), year(2024) / January / 5);
  EXPECT_EQ(common.TransDate("2024/1/5"), year(2024) / January / 5);
  EXPECT_EQ(common.TransDate("2024-01-05", TAPI_Common::TTransDateForm::Client), year(2024) / January / 5);
  EXPECT_EQ(common.TransDate("24/01/05"), year(2024) / January / 5);
  // The gateway's form does not take dashes.
  EXPECT_THROW(common.TransDate("2024-01-05"), EConvertError);
  for (const char* bad : {"20240230", "2024/13/01", "abc", "", "2024/01", "2024/01/05/06"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(common.TransDate(bad), EConvertError);
  }
}

// A refused date is quoted as it came, not as the eight-digit form cut and
// joined it ("'2024/-0/1-'", "'//'"); an empty one names its field.
TEST(API_Common, ARefusedDateQuotesTheValueAsItCame) {
  const TAPI_Common common;
  const struct {
    const char* text;
    const char* key;
    const char* message;
  } cases[] = {{"2024013x", "", "'2024013x' is not a valid date"},
               {"2024-01-05", "Delivery_Date", "'2024-01-05' is not a valid date"},
               {"", "Delivery_Date", "'' is not a valid date (Delivery_Date is missing)"},
               {" ", "Send_Date", "' ' is not a valid date (Send_Date is missing)"},
               {"", "", "'' is not a valid date"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      common.TransDate(c.text, TAPI_Common::TTransDateForm::Gateway, c.key);
      ADD_FAILURE() << "accepted";
    } catch (const EConvertError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(API_Common, TextFileGetsOneByteOrderMark) {
  test::TempDir dir;
  const TAPI_Common common;
  const std::string file = dir / "export.txt";
  common.WrtieTXTFile(file, "第一行");
  common.WrtieTXTFile(file, "second");
  EXPECT_EQ(ReadFile(file), "\xEF\xBB\xBF第一行\r\nsecond\r\n");
  EXPECT_THROW(common.WrtieTXTFile(dir / "missing/x.txt", "a"), Exception);
}

TEST(API_Common, FoldersMovesAndTheNewestFile) {
  test::TempDir dir;
  const TAPI_Common common;

  // A file in the way of a folder goes.
  std::ofstream(dir / "bak") << "x";
  common.DirectoryCreate(dir / "bak");
  EXPECT_TRUE(fs::is_directory(dir / "bak"));

  std::ofstream(dir / "a.csv") << "a";
  std::ofstream(dir / "b.CSV") << "b";
  std::ofstream(dir / "c.txt") << "c";
  const auto now = fs::file_time_type::clock::now();
  fs::last_write_time(dir / "a.csv", now - hours(2));
  fs::last_write_time(dir / "b.CSV", now - hours(1));
  fs::last_write_time(dir / "c.txt", now);
  EXPECT_EQ(common.GetLastModifiedFileName(dir.path().string(), "*.csv"), "b.CSV");
  EXPECT_EQ(common.GetLastModifiedFileName(dir.path().string(), "*.xls"), "");

  // A move never replaces a file that is already there.
  EXPECT_TRUE(common.MoveDataFile(dir / "a.csv", dir / "bak/a.csv"));
  EXPECT_TRUE(fs::exists(dir / "bak/a.csv"));
  EXPECT_FALSE(fs::exists(dir / "a.csv"));
  EXPECT_FALSE(common.MoveDataFile(dir / "b.CSV", dir / "bak/a.csv"));
  EXPECT_EQ(ReadFile(dir / "bak/a.csv"), "a");
  EXPECT_TRUE(fs::exists(dir / "b.CSV"));
  // No target folder: the file stays, and the caller hears of it.
  EXPECT_FALSE(common.MoveDataFile(dir / "b.CSV", dir / "gone/b.CSV"));
  EXPECT_TRUE(fs::exists(dir / "b.CSV"));
}

TEST(API_Common, PortProbeLeavesNoSocketOpen) {
  const TAPI_Common common;
  platform::HttpServerOptions options;
  options.bindAddress = "127.0.0.1";
  platform::HttpServer server([](const platform::HttpRequest&, platform::HttpResponse&) {}, options);
  const std::uint16_t open = server.StartOnFreePort();
  EXPECT_TRUE(common.PortTCP_IsOpen(open, "127.0.0.1"));

  std::uint16_t closed = 0;
  {
    platform::HttpServer gone([](const platform::HttpRequest&, platform::HttpResponse&) {}, options);
    closed = gone.StartOnFreePort();
  }
  EXPECT_FALSE(common.PortTCP_IsOpen(closed, "127.0.0.1"));
  EXPECT_FALSE(common.PortTCP_IsOpen(open, "localhost"));  // names are not resolved

  const auto fds = [] { return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()); };
  const auto before = fds();
  for (int i = 0; i < 1000; ++i) ASSERT_FALSE(common.PortTCP_IsOpen(closed, "127.0.0.1"));
  // A leak would show as one descriptor per probe. The server may still be
  // closing its side of the first probe (fewer is fine), and a sanitizer
  // runtime may open a file of its own meanwhile.
  EXPECT_LE(fds(), before + 2);
}

}  // namespace
}  // namespace qgx
