// The cut of a file that its writer keeps open, made on another thread:
// the copies are held here until the test runs them, so that the test
// decides what the writer has written meanwhile.
#include "platform/BackgroundLogCut.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <string>

#include "support/FileText.h"
#include "support/HeldCuts.h"
#include "support/TempDir.h"

namespace qgx::platform {
namespace {

// Numbered lines of about 40 bytes up to bytes in all.
std::string Lines(const std::string& name, std::size_t bytes) {
  std::string text;
  for (int i = 0; text.size() < bytes; ++i) text += name + " " + std::to_string(i) + std::string(30, '.') + "\r\n";
  return text;
}

// Lines that came after the copier's last round (a long sync of the copy,
// a burst) are more than the writer should copy while its lines wait: the
// copier catches up once more, and the writer then puts the cut file in
// place with only what is left.
TEST(BackgroundLogCut, MuchWrittenAfterTheCopyGoesBackToTheCopierBeforeTheFileIsPutInPlace) {
  const test::TempDir dir("qgx_log_cut");
  const std::string path = dir / "log.txt";
  const std::string old = Lines("old", 200 * 1024);
  test::WriteFile(path, old);
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
  ASSERT_TRUE(fd.valid());
  test::HeldCuts cuts;
  BackgroundLogCut cut(cuts.Runner());
  constexpr std::int64_t kKept = 100 * 1024;
  cut.Start(path, fd.get(), static_cast<std::int64_t>(old.size()), kKept, "", 0600);
  cuts.Run();  // the copy is done before the lines below come

  const std::string later = Lines("new", 2 * 1024 * 1024);
  ASSERT_TRUE(WriteAll(fd.get(), later));
  cut.Written(static_cast<std::int64_t>(old.size() + later.size()));
  EXPECT_FALSE(cut.Finish(fd));
  EXPECT_FALSE(cut.failed());
  EXPECT_TRUE(cut.Pending());
  EXPECT_EQ(cuts.Started(), 2u) << "the writer did not hand the catching up back";
  EXPECT_TRUE(test::ReadFile(path) == old + later) << "not the old file";  // (a diff of megabytes takes ages)

  cuts.Run();
  const std::optional<std::int64_t> size = cut.Finish(fd);
  ASSERT_TRUE(size);
  const std::string kept = old.substr(old.find('\n', old.size() - kKept - 1) + 1);
  EXPECT_TRUE(test::ReadFile(path) == kept + later) << "not the kept lines and the later ones";
  EXPECT_EQ(*size, static_cast<std::int64_t>(kept.size() + later.size()));
  EXPECT_FALSE(cut.Pending());
  EXPECT_EQ(cuts.Started(), 2u);
}

}  // namespace
}  // namespace qgx::platform
