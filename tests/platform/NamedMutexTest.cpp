/*
 * Tests a named mutex that is shared across threads and processes and kept as lock files in a
 * folder. The fixture points QGX_LOCK_DIR at a temporary folder; without that variable the files
 * go under QGX_APP_DIR's Data/.locks. The thread tests show that one thread re-enters through any
 * object of the same name while other threads wait or time out. A forked child shows that a killed
 * holder's lock is taken over, and EncodeObjectName keeps each name inside a single file name.
 */
#include "platform/NamedMutex.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/TempDir.h"

namespace qgx::platform {
namespace {

using std::chrono::milliseconds;

class NamedMutexTest : public ::testing::Test {
 protected:
  // Each NamedMutex in these tests keeps its lock file in dir_, so the tests share no lock with
  // one another.
  void SetUp() override { setenv("QGX_LOCK_DIR", dir_.path().c_str(), 1); }
  void TearDown() override { unsetenv("QGX_LOCK_DIR"); }
  test::TempDir dir_{"qgx_mutex"};
};

TEST_F(NamedMutexTest, RecursiveForTheHolderAndExclusiveForOtherThreads) {
  NamedMutex a("XMLINI_MUTEX_LOCK__data_x.xi");
  NamedMutex b("XMLINI_MUTEX_LOCK__data_x.xi");
  ASSERT_TRUE(a.Lock(milliseconds(100)));
  // b counts as a second hold by the same thread, so the lock stays held until both a and b are
  // unlocked.
  ASSERT_TRUE(b.Lock(milliseconds(100)));  // same thread, another object: re-entered

  std::atomic<bool> other_got{true};
  std::thread([&] {
    NamedMutex c("XMLINI_MUTEX_LOCK__data_x.xi");
    other_got = c.Lock(milliseconds(50));
  }).join();
  EXPECT_FALSE(other_got);

  EXPECT_TRUE(a.Unlock());
  std::thread([&] {
    NamedMutex c("XMLINI_MUTEX_LOCK__data_x.xi");
    other_got = c.Lock(milliseconds(50));  // still held once through b
  }).join();
  EXPECT_FALSE(other_got);

  EXPECT_TRUE(b.Unlock());
  // b gave up its only hold, so a second Unlock finds nothing to release.
  EXPECT_FALSE(b.Unlock());
  std::thread([&] {
    NamedMutex c("XMLINI_MUTEX_LOCK__data_x.xi");
    other_got = c.Lock(milliseconds(50));
    if (other_got) c.Unlock();
  }).join();
  EXPECT_TRUE(other_got);
}

TEST_F(NamedMutexTest, WaitingThreadGetsTheMutexWhenReleased) {
  NamedMutex a("m");
  // A zero wait takes the free mutex at once.
  ASSERT_TRUE(a.Lock(milliseconds(0)));
  std::atomic<bool> got{false};
  std::thread waiter([&] {
    NamedMutex c("m");
    got = c.Lock(milliseconds(5000));
    if (got) c.Unlock();
  });
  // The sleep lets the waiter block inside Lock before the release; its 5000 ms bound keeps a lost
  // wake-up from hanging the test.
  std::this_thread::sleep_for(milliseconds(50));
  a.Unlock();
  waiter.join();
  EXPECT_TRUE(got);
}

// A child holds the mutex; the parent's bounded wait fails, then succeeds at
// once after the child is killed without releasing it.
TEST_F(NamedMutexTest, AHolderThatDiesDoesNotBlockTheNext) {
  // The pipe tells the parent that the child holds the lock. pause keeps the child holding it
  // until SIGKILL, and _exit leaves the child without running the parent's test teardown.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    NamedMutex m("XMLINI_MUTEX_LOCK_dying");
    const bool ok = m.Lock(milliseconds(2000));
    const char c = ok ? '1' : '0';
    if (write(ready[1], &c, 1) != 1) _exit(2);
    pause();
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, '1');

  NamedMutex m("XMLINI_MUTEX_LOCK_dying");
  EXPECT_FALSE(m.Lock(milliseconds(100)));
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  // Taken over from the dead owner, not had after waiting out the time-out.
  const auto start = std::chrono::steady_clock::now();
  // Finishing in well under 20 s of the 60 s bound shows the lock was taken over from the dead
  // owner, not had after the wait ran out.
  EXPECT_TRUE(m.Lock(milliseconds(60000)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(20000));
  m.Unlock();
  close(ready[0]);
  close(ready[1]);
}

// Without the override the lock files live under the program folder, and
// neither they nor their folder can be opened by another user.
TEST(NamedMutexFolder, LocksAreTheOwnersAloneUnderTheProgramFolder) {
  test::TempDir app("qgx_mutex_app");
  // The override is saved and set again at the end, so tests that run later see the same
  // environment.
  const char* old = std::getenv("QGX_LOCK_DIR");
  const std::string saved = old != nullptr ? old : "";
  unsetenv("QGX_LOCK_DIR");
  setenv("QGX_APP_DIR", app.path().c_str(), 1);
  {
    NamedMutex m("XMLINI_MUTEX_LOCK_mode");
    ASSERT_TRUE(m.Lock(milliseconds(100)));
    EXPECT_EQ(m.path().parent_path(), app.path() / "Data" / ".locks");
    struct stat st {};
    ASSERT_EQ(::stat(m.path().c_str(), &st), 0);
    // The file is the owner's alone, and its folder has no group or other bits.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(m.path().parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u);
    m.Unlock();
  }
  unsetenv("QGX_APP_DIR");
  if (old != nullptr) setenv("QGX_LOCK_DIR", saved.c_str(), 1);
}

// '/', '%' and the first dot of ".." are percent-encoded, and an empty name becomes "%". A
// 300-character name shrinks to at most 200 bytes, yet stays distinct from one that differs only
// in its last character.
TEST(EncodeObjectName, KeepsEveryNameInsideOneFileName) {
  EXPECT_EQ(EncodeObjectName("XMLINI_MUTEX_LOCK__work_a.xi"), "XMLINI_MUTEX_LOCK__work_a.xi");
  EXPECT_EQ(EncodeObjectName(".."), "%2E.");
  EXPECT_EQ(EncodeObjectName("a/b"), "a%2Fb");
  EXPECT_EQ(EncodeObjectName("%"), "%25");
  EXPECT_EQ(EncodeObjectName(""), "%");
  const std::string long_a(300, 'a');
  const std::string long_b = std::string(299, 'a') + "b";
  EXPECT_LE(EncodeObjectName(long_a).size(), 200u);
  EXPECT_NE(EncodeObjectName(long_a), EncodeObjectName(long_b));
}

}  // namespace
}  // namespace qgx::platform
