// The gateway against what one misbehaving client or a failing disk brings:
// oversized requests, requests of countless parameters, a log folder that
// takes no more writes, and address databases that are none.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "AddressFixture.h"
#include "DirectPrintRequest.h"
#include "foundation/log/LogFunc.h"
#include "foundation/requests/URLEncodeUtils.h"
#include "gateway/commands/CommandProtocol.h"
#include "platform/AppDir.h"
#include "platform/Text.h"
#include "support/FileText.h"
#include "support/LoopbackHttp.h"
#include "support/PeakRss.h"

namespace qgx::gateway::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::uintmax_t LogBytes(const fs::path& folder) {
  std::uintmax_t total = 0;
  for (const auto& e : fs::directory_iterator(folder)) total += e.file_size();
  return total;
}

// Sends head, then (when the server has not answered yet) the body in
// pieces; the status line of whatever answer comes back ("" for none).
std::string PostInPieces(int port, const std::string& head, std::size_t bodyBytes) {
  qgx::test::LoopbackConnection c(port);
  if (!c.connected()) return "";
  (void)c.Send(head);
  const std::string piece(64 * 1024, 'a');
  for (std::size_t sent = 0; sent < bodyBytes; sent += piece.size()) {
    if (!c.Send(std::string_view(piece).substr(0, bodyBytes - sent))) break;
  }
  return qgx::test::StatusLine(c.ReadAll());
}

class HostileRequestsTest : public AddressGatewayTest {
 protected:
  // Posts the form to the command path and answers the request's log line
  // ("Http Request=...", without its line end); "" when none was logged.
  std::string LoggedRequestLine(const std::string& form) const {
    EXPECT_EQ(HttpExchange(port_, "POST", "/qgx", form, "application/x-www-form-urlencoded").status, 200);
    // The last request line: Log/ also holds the parse log, which an address
    // command grows (and which a renewal of the binding before 03:00 creates),
    // so an offset into the whole folder read before the request does not
    // mark where the service log ended.
    const std::string log = LogText();
    const auto at = log.rfind("Http Request=");
    if (at == std::string::npos) return "";
    return log.substr(at, log.find("\r\n", at) - at);
  }
};

// A 20 MB request is refused before its body is read: the process does not
// grow by it and the log by a line.
TEST_F(HostileRequestsTest, AHugeRequestIsRefusedWithoutGrowingMemoryOrTheLog) {
  auto core = Start();
  const long peak = qgx::test::PeakRssKb();
  const auto logBefore = LogBytes(dir_.path() / "Log");
  constexpr std::size_t kBody = 20 * 1024 * 1024;
  const std::string head =
      "POST /qgx HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
      "Content-Length: " +
      std::to_string(kBody) + "\r\n\r\ncmd=query_kemu5&address_1=";
  const std::string status = PostInPieces(port_, head, kBody);
  EXPECT_TRUE(status.empty() || status == "HTTP/1.1 413 Payload Too Large") << status;
  EXPECT_LT(qgx::test::PeakRssKb() - peak, 16L * 1024) << "kB more at the peak";
  EXPECT_LT(LogBytes(dir_.path() / "Log") - logBefore, 8u * 1024);
  // The server goes on.
  EXPECT_EQ(HttpExchange(port_, "GET", "/qgx?cmd=query_qgx_info").status, 200);
}

// A request of more parameters than any real one is refused, and a long one
// that is taken is logged cut to a few KB with its length.
TEST_F(HostileRequestsTest, CountlessParametersAreRefusedAndLongRequestsLoggedCut) {
  auto core = Start();
  std::string many = "cmd=query_qgx_info";
  for (std::size_t i = 0; i < kMaxRequestParams; ++i) many += "&a";
  const auto logBefore = LogBytes(dir_.path() / "Log");
  const Reply refused = HttpExchange(port_, "POST", "/qgx", many, "application/x-www-form-urlencoded");
  EXPECT_EQ(refused.status, 413);
  EXPECT_LT(LogBytes(dir_.path() / "Log") - logBefore, 8u * 1024);

  const std::string longValue(200 * 1024, 'x');
  const std::size_t from = LogText().size();
  EXPECT_EQ(
      HttpExchange(port_, "POST", "/qgx", "cmd=query_qgx_info&memo=" + longValue, "application/x-www-form-urlencoded")
          .status,
      200);
  const std::string log = LogText().substr(from);
  EXPECT_LT(log.size(), 16u * 1024);
  EXPECT_NE(log.find(" bytes)"), std::string::npos) << log;
}

// A value of control characters, which the log writes five bytes each, is
// cut to the size of a log line after its escape, not before.
TEST_F(HostileRequestsTest, ARequestOfControlCharactersIsCutAfterItsEscape) {
  auto core = Start();
  std::string controls;
  for (int i = 0; i < 60000; ++i) controls += "%01";
  const std::string line = LoggedRequestLine("cmd=query_qgx_info&memo=" + controls);
  ASSERT_FALSE(line.empty());
  EXPECT_LT(line.size(), kLogCutBytes + 64) << line.substr(0, 80);
  EXPECT_TRUE(line.ends_with("bytes)")) << line.substr(line.size() - 40);
}

// A long address of three- and four-byte characters is logged cut at the
// last whole character before the line's limit, wherever the limit falls
// within a character; the line stays valid UTF-8.
TEST_F(HostileRequestsTest, ALongMultiByteAddressIsLoggedCutAtAWholeCharacter) {
  auto core = Start();
  const auto wellFormed = [](std::string_view text) {
    for (std::size_t i = 0; i < text.size();)
      if (platform::DecodeUtf8(text, i) < 0) return false;
    return true;
  };
  for (const std::string& character : {std::string("臺"), std::string("\xF0\x9F\x93\xA6")}) {
    for (const std::string& pad : {std::string(), std::string("a"), std::string("ab"), std::string("abc")}) {
      SCOPED_TRACE(std::to_string(character.size()) + "-byte characters after " + std::to_string(pad.size()));
      const std::string encoded = UrlEncodeAnsi(character);  // its bytes all percent-coded
      std::string address;
      for (int i = 0; i < 3000; ++i) address += encoded;
      const std::string line = LoggedRequestLine("cmd=query_kemu5&address_1=" + pad + address);
      ASSERT_FALSE(line.empty());
      EXPECT_TRUE(wellFormed(line)) << line.substr(line.size() - 40);
      const std::string tail = " ... (" + std::to_string(26 + pad.size() + 3000 * character.size()) + " bytes)";
      EXPECT_TRUE(line.ends_with(character + tail)) << line.substr(line.size() - 40);
      EXPECT_LE(line.size(), std::string("Http Request=").size() + kLogCutBytes + tail.size());
    }
  }
}

// The parameter cap counts the lines the request makes: as many real
// parameters as it allows are taken, and "&" in a body that is no form
// count for nothing.
TEST_F(HostileRequestsTest, TheParameterCapCountsThePiecesOfAFormOnly) {
  auto core = Start();
  std::string most = "cmd=query_qgx_info";
  for (std::size_t i = 1; i < kMaxRequestParams; ++i) most += "&a";
  EXPECT_EQ(HttpExchange(port_, "POST", "/qgx", most, "application/x-www-form-urlencoded").status, 200);
  EXPECT_EQ(
      HttpExchange(port_, "POST", "/qgx?cmd=query_qgx_info", std::string(2 * kMaxRequestParams, '&'), "text/plain")
          .status,
      200);
}

// The status page's address look-up of 8 MiB: the log line is cut, the page
// echoes a little of it, and with Admin.OBTmask on the address is masked
// as the command path masks address_N.
TEST_F(HostileRequestsTest, TheStatusPageCutsAndMasksWhatItLogsAndEchoes) {
  (*file_)[{"Admin", "OBTmask"}] = "true";
  auto core = Start();
  const std::string address = "台北市中山區一江街" + std::string(kMaxRequestBodyBytes - 1024, '9');
  const auto logBefore = LogBytes(dir_.path() / "Log");
  qgx::test::ResetPeakRss();
  const long peak = qgx::test::PeakRssKb();
  const Reply page = HttpExchange(port_, "POST", "/", "address=" + address, "application/x-www-form-urlencoded");
  const long grown = qgx::test::PeakRssKb() - peak;
  EXPECT_EQ(page.status, 200);
  EXPECT_LT(page.body.size(), 64u * 1024);
  EXPECT_NE(page.body.find("value=\"台北市中山區一江街999"), std::string::npos);
  EXPECT_LT(LogBytes(dir_.path() / "Log") - logBefore, 16u * 1024);
  // The test's own copies of the request are about 24 MB of it; the page
  // that echoed the address twice took 150 MB.
  if (qgx::test::kPeakRssBoundsHold) {
    EXPECT_LT(grown, 112L * 1024) << "kB more at the peak";
  }

  // The service's own log (the parse log beside it records addresses by design).
  const auto serviceLog = [&] {
    std::string text;
    for (const auto& e : fs::directory_iterator(dir_.path() / "Log"))
      if (e.path().filename().string().starts_with(platform::ProgramFileName() + "_"))
        text += qgx::test::ReadFile(e.path());
    return text;
  };
  const std::size_t from = serviceLog().size();
  EXPECT_EQ(HttpExchange(port_, "GET", "/?address=%E5%8F%B0%E5%8C%97%E5%B8%82").status, 200);
  const std::string log = serviceLog().substr(from);
  EXPECT_NE(log.find("Http Request=address=***"), std::string::npos) << log;
  EXPECT_EQ(log.find("台北市"), std::string::npos) << log;
}

// A log that takes no more writes (a full disk) costs each request nothing:
// the entries are dropped at once, not retried for seconds.
TEST_F(HostileRequestsTest, AFullLogFolderLeavesRequestTimesAlone) {
  auto core = Start();
  // The log's daily file (named after this program), not the parse log
  // that a binding renewed before 03:00 adds beside it.
  const std::vector<fs::path> logs = ServiceLogFiles(dir_.path(), fs::path(platform::ProgramPath()).stem().string());
  ASSERT_FALSE(logs.empty());
  const fs::path daily = logs.back();
  fs::remove(daily);
  fs::create_symlink("/dev/full", daily);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(HttpExchange(port_, "GET", "/qgx?cmd=query_qgx_info").status, 200);
  const auto took = std::chrono::steady_clock::now() - start;
  fs::remove(daily);  // before anything reads the log folder
  EXPECT_LT(took, 2500ms) << "one retry of a failed write alone takes 3 s";
}

// A file that holds no address tables, empty or garbage, is no address
// database: the library's prepare fails and the address commands answer
// their error instead of OK with empty codes.
// A command that fails on a file of the program folder names the file, not
// the folder, to the network; the log keeps the whole text.
TEST_F(HostileRequestsTest, AnErrorReplyNamesTheFileButNotTheProgramFolder) {
  auto core = Start();
  std::ofstream(dir_.path() / "broken.fr3") << "<TfrxReport><TfrxReportPage";
  const std::string body = DirectPrintBody({{1, SamplePageKeys("905123456781")}}, "QGX_PDF", "broken.fr3", "N");
  const Reply r = HttpExchange(port_, "POST", "/qgx", body, "application/x-www-form-urlencoded");
  EXPECT_EQ(r.body.rfind("status=ERROR&message=", 0), 0u) << r.body;
  EXPECT_NE(r.body.find("broken.fr3"), std::string::npos) << r.body;
  EXPECT_EQ(r.body.find(EncodeReplyMessage(Dir())), std::string::npos) << r.body;
  EXPECT_EQ(r.body.find(Dir()), std::string::npos) << r.body;
  EXPECT_NE(LogText().find(Dir() + "broken.fr3"), std::string::npos);
}

TEST_F(HostileRequestsTest, AnEmptyOrGarbageAddressDatabaseAnswersTheAddressCommandsError) {
  for (const std::string& content : {std::string(), std::string(8192, '\x5A')}) {
    SCOPED_TRACE(content.empty() ? "empty" : "garbage");
    std::ofstream(AddressDbPath(), std::ios::binary | std::ios::trunc) << content;
    auto core = Start();
    const std::string reply = Command(Form({{"cmd", "query_kemu5"}, {"address_1", "台北市中山區一江街19號"}}));
    EXPECT_TRUE(reply.starts_with("status=ERROR&message=")) << reply;
  }
}

}  // namespace
}  // namespace qgx::gateway::test
