// Two processes on one settings file: the service and the control panel do this.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "foundation/base/Exception.h"
#include "foundation/settings/XmlIni.h"
#include "foundation/settings/XmlIniMutex.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace qgx {
namespace {

constexpr int kKeys = 200;

void FillGeneration(TXmlIni& doc, int generation) {
  doc.SetPassword("tor@wn");
  doc.SetEncryptMode(xiemAES);
  for (int k = 0; k < kKeys; ++k) {
    doc["Admin"]["Key" + std::to_string(k)].SetText("第" + std::to_string(generation) + "代 " + std::string(40, 'x'));
  }
}

class XmlIniProcessTest : public ::testing::Test {
 protected:
  test::TempDir dir_{"qgx_two"};
  test::ScopedEnv locks_{"QGX_LOCK_DIR", (dir_.path() / "locks").string()};
  std::string file_ = dir_ / "QGX_Config.xi";
};

TEST_F(XmlIniProcessTest, EveryLoadSeesAWholeDocumentWhileAnotherProcessSaves) {
  TXmlIni first;
  FillGeneration(first, 0);
  ASSERT_TRUE(first.SaveToFile(file_));

  const pid_t saver = fork();
  ASSERT_GE(saver, 0);
  if (saver == 0) {
    bool ok = true;
    for (int g = 1; g <= 100 && ok; ++g) {
      TXmlIni doc;
      FillGeneration(doc, g);
      ok = doc.SaveToFile(file_);
    }
    _exit(ok ? 0 : 1);
  }

  int loads = 0;
  int torn = 0;
  int failed = 0;
  int status = 0;
  bool saver_done = false;
  while (!saver_done || loads < 5) {
    saver_done = saver_done || waitpid(saver, &status, WNOHANG) == saver;
    TXmlIni doc;
    doc.SetPassword("tor@wn");
    if (!doc.LoadFromFile(file_)) {
      ++failed;
      continue;
    }
    ++loads;
    const std::string value = doc["Admin"]["Key0"].Text();
    for (int k = 1; k < kKeys; ++k) {
      if (doc["Admin"]["Key" + std::to_string(k)].Text() != value) {
        ++torn;
        break;
      }
    }
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(torn, 0);
  EXPECT_GE(loads, 5);
}

TEST_F(XmlIniProcessTest, AProcessThatDiesHoldingTheFileMutexDoesNotBlockTheNext) {
  TXmlIni doc;
  FillGeneration(doc, 1);
  ASSERT_TRUE(doc.SaveToFile(file_));

  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    TMutex mutex(TXmlIni::FileMutexName(file_));
    const char c = mutex.Get(2000) ? '1' : '0';
    if (write(ready[1], &c, 1) != 1) _exit(2);
    pause();
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, '1');
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  close(ready[0]);
  close(ready[1]);

  // The dead holder's lock is taken over, not waited out.
  SetXmlIniMutexTimeout(std::chrono::seconds(60));
  const auto start = std::chrono::steady_clock::now();
  TXmlIni back;
  back.SetPassword("tor@wn");
  back.SetRaiseException(true);
  EXPECT_TRUE(back.LoadFromFile(file_));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  SetXmlIniMutexTimeout(std::chrono::seconds(10));
  EXPECT_EQ(back["Admin"].Count(), kKeys);
}

}  // namespace
}  // namespace qgx
