/*
 * Tests named shared memory blocks. A block written by a forked child is read by the parent, a new
 * block gets mode 0600, reopening for write grows a block but never shrinks it and keeps its
 * bytes, and any text works as a name. UniqueName appends the process id so that test runs going
 * on at the same time use different names.
 */
#include "platform/SharedMemory.h"

#include "platform/NamedMutex.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace qgx::platform {
namespace {

std::string UniqueName(const char* what) { return std::string("qgx_test_") + what + "_" + std::to_string(getpid()); }

TEST(SharedMemory, ABlockWrittenByOneProcessIsReadByAnother) {
  const std::string name = UniqueName("cross");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto block = SharedMemory::OpenForWrite(name, 16);
    // _exit skips destructors, yet the named block remains for the parent to open.
    std::memcpy(block.data(), "hello, shm", 10);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  auto read = SharedMemory::OpenForRead(name);
  ASSERT_TRUE(read.has_value());
  // The size read back is the size asked for at creation.
  EXPECT_EQ(read->size(), 16u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(read->data()), 10), "hello, shm");
  EXPECT_TRUE(SharedMemory::Remove(name));
  // After Remove the name opens to nothing, and a second Remove returns false.
  EXPECT_FALSE(SharedMemory::OpenForRead(name).has_value());
  EXPECT_FALSE(SharedMemory::Remove(name));
}

TEST(SharedMemory, ABlockIsTheOwnersAlone) {
  const std::string name = UniqueName("mode");
  { auto block = SharedMemory::OpenForWrite(name, 8); }
  struct stat st {};
  // The block is found under /dev/shm by its encoded name, not by the raw one.
  ASSERT_EQ(::stat(("/dev/shm/" + EncodeObjectName(name)).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(SharedMemory::Remove(name));
}

TEST(SharedMemory, GrowsButNeverShrinksAndKeepsItsBytes) {
  const std::string name = UniqueName("grow");
  {
    auto block = SharedMemory::OpenForWrite(name, 8);
    std::memcpy(block.data(), "12345678", 8);
  }
  {
    // Asking for 4 bytes of an 8-byte block leaves it at 8.
    auto block = SharedMemory::OpenForWrite(name, 4);
    EXPECT_EQ(block.size(), 8u);
  }
  {
    auto block = SharedMemory::OpenForWrite(name, 32);
    ASSERT_EQ(block.size(), 32u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data()), 8), "12345678");
    // The newly grown bytes read as zero.
    EXPECT_EQ(block.data()[31], 0);
  }
  SharedMemory::Remove(name);
}

TEST(SharedMemory, AnyTextIsAName) {
  // Slashes, dots and a space are kept in the name; the encoding maps it to a single block.
  const std::string name = "../weird/name " + std::to_string(getpid());
  {
    auto block = SharedMemory::OpenForWrite(name, 4);
    block.data()[0] = 7;
  }
  auto read = SharedMemory::OpenForRead(name);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->data()[0], 7);
  SharedMemory::Remove(name);
}

}  // namespace
}  // namespace qgx::platform
