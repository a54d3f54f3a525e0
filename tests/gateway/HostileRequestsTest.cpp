// The gateway against what one misbehaving client or a failing disk brings:
// oversized requests, requests of countless parameters, a log folder that
// takes no more writes, and address databases that are none.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "AddressFixture.h"
#include "DirectPrintRequest.h"
#include "gateway/CommandProtocol.h"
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
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return "";
  }
  (void)!::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
  const std::string piece(64 * 1024, 'a');
  for (std::size_t sent = 0; sent < bodyBytes; sent += piece.size()) {
    if (::send(fd, piece.data(), std::min(piece.size(), bodyBytes - sent), MSG_NOSIGNAL) <= 0) break;
  }
  std::string raw;
  char buf[4096];
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) raw.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return raw.substr(0, raw.find("\r\n"));
}

class HostileRequestsTest : public AddressGatewayTest {};

// A 20 MB request is refused before its body is read: the process does not
// grow by it and the log by a line.
TEST_F(HostileRequestsTest, AHugeRequestIsRefusedWithoutGrowingMemoryOrTheLog) {
  auto core = Start();
  const long peak = qgx::test::PeakRssKb();
  const auto logBefore = LogBytes(dir_.path() / "Log");
  constexpr std::size_t kBody = 20 * 1024 * 1024;
  const std::string head = "POST /qgx HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                           "Content-Length: " + std::to_string(kBody) + "\r\n\r\ncmd=query_kemu5&address_1=";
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
  EXPECT_EQ(HttpExchange(port_, "POST", "/qgx", "cmd=query_qgx_info&memo=" + longValue,
                         "application/x-www-form-urlencoded")
                .status,
            200);
  const std::string log = LogText().substr(from);
  EXPECT_LT(log.size(), 16u * 1024);
  EXPECT_NE(log.find(" bytes)"), std::string::npos) << log;
}

// A log that takes no more writes (a full disk) costs each request nothing:
// the entries are dropped at once, not retried for seconds.
TEST_F(HostileRequestsTest, AFullLogFolderLeavesRequestTimesAlone) {
  auto core = Start();
  std::string daily;
  for (const auto& e : fs::directory_iterator(dir_.path() / "Log")) daily = e.path().string();
  ASSERT_FALSE(daily.empty());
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
