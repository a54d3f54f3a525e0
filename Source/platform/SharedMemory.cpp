// SharedMemory: POSIX shared memory objects; names are encoded like the lock
// files of NamedMutex so that any text is a valid object name.
#include "platform/SharedMemory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/FileHandle.h"
#include "platform/NamedMutex.h"

namespace qgx::platform {
namespace {

std::string ObjectName(std::string_view name) { return "/" + EncodeObjectName(name); }

[[noreturn]] void Fail(const std::string& what, std::string_view name) {
  // errno must still hold the failing call's code, so each caller calls Fail right after that
  // call.
  throw std::system_error(errno, std::generic_category(), what + " " + std::string(name));
}

}  // namespace

SharedMemory SharedMemory::OpenForWrite(std::string_view name, std::size_t size) {
  // The owner's alone, like the lock files that guard the blocks.
  UniqueFd fd(::shm_open(ObjectName(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (fd.get() < 0) Fail("shm_open", name);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) Fail("fstat", name);
  // An existing block is mapped whole and never shrunk: with 4096 bytes there and size 100, all
  // 4096 are mapped; with size 8192 it is first grown to 8192.
  std::size_t mapped = static_cast<std::size_t>(st.st_size);
  if (mapped < size) {
    if (::ftruncate(fd.get(), static_cast<off_t>(size)) != 0) Fail("ftruncate", name);
    mapped = size;
  }
  // mmap rejects a length of zero, so an empty block gives an object with no view: data() is null
  // and size() is 0.
  if (mapped == 0) return SharedMemory(nullptr, 0);
  // The mapping stays valid after the descriptor is closed on return.
  void* view = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
  if (view == MAP_FAILED) Fail("mmap", name);
  return SharedMemory(static_cast<unsigned char*>(view), mapped);
}

std::optional<SharedMemory> SharedMemory::OpenForRead(std::string_view name) {
  UniqueFd fd(::shm_open(ObjectName(name).c_str(), O_RDONLY | O_CLOEXEC, 0));
  if (fd.get() < 0) {
    // A missing block is an expected answer rather than an error.
    if (errno == ENOENT) return std::nullopt;
    Fail("shm_open", name);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) Fail("fstat", name);
  // The view covers the block's size at this moment; a later growth by a writer is not part of it.
  const auto mapped = static_cast<std::size_t>(st.st_size);
  if (mapped == 0) return SharedMemory(nullptr, 0);
  void* view = ::mmap(nullptr, mapped, PROT_READ, MAP_SHARED, fd.get(), 0);
  if (view == MAP_FAILED) Fail("mmap", name);
  return SharedMemory(static_cast<unsigned char*>(view), mapped);
}

bool SharedMemory::Remove(std::string_view name) { return ::shm_unlink(ObjectName(name).c_str()) == 0; }

// The moved-from object is left with a null view, so its destructor unmaps nothing.
SharedMemory::SharedMemory(SharedMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
  if (this != &other) {
    // This object's own view is unmapped before it takes the other's, so no view is leaked.
    if (data_ != nullptr) ::munmap(data_, size_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

SharedMemory::~SharedMemory() {
  if (data_ != nullptr) ::munmap(data_, size_);
}

}  // namespace qgx::platform
