// The kept part of a rolled-over log, read and written in pieces: line ends
// of every kind, a start inside a line, and line ends split between pieces.
#include "foundation/log/LogTail.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/FileText.h"
#include "support/TempDir.h"

namespace qgx {
namespace {

std::string KeptTail(const test::TempDir& dir, const std::string& text, std::int64_t cap) {
  const std::string path = dir / "log";
  test::WriteFile(path, text);
  const int fd = ::open(path.c_str(), O_RDONLY);
  std::string out;
  EXPECT_TRUE(WriteKeptLogTail(fd, static_cast<std::int64_t>(text.size()), cap, [&](std::string_view piece) {
    out += piece;
    return true;
  }));
  ::close(fd);
  return out;
}

TEST(LogTailTest, KeepsTheNewestWholeLinesThatFitEachEndedByCrLf) {
  const std::string longLine(70 * 1024, 'x');  // longer than a piece read at once
  struct Case {
    const char* name;
    std::string text;
    std::int64_t cap;
    std::string kept;
  };
  const Case cases[] = {
      {"all fit", "one\ntwo\r\nthree\rfour", 100, "one\r\ntwo\r\nthree\r\nfour\r\n"},
      {"the oldest go, counted with CR LF", "one\r\ntwo\r\nthree\r\n", 14, "two\r\nthree\r\n"},
      {"a start inside a line drops that line", "one\ntwo\r\nthree\rfour", 12, "four\r\n"},
      {"CR, CR LF and empty lines", "a\r\r\nb\n\nc", 100, "a\r\n\r\nb\r\n\r\nc\r\n"},
      {"no whole line in the window", "abcdefghij", 4, ""},
      {"a CR LF split between pieces", longLine + "\r\n" + longLine.substr(0, 10), 1 << 20,
       longLine + "\r\n" + longLine.substr(0, 10) + "\r\n"},
  };
  test::TempDir dir;
  for (const Case& c : cases) EXPECT_EQ(KeptTail(dir, c.text, c.cap), c.kept) << c.name;
}

}  // namespace
}  // namespace qgx
