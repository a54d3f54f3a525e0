// SharedMemory: a named block of memory that every process of the machine can
// map, made of shm_open() and mmap().
//
// A block lives until Remove() (or a reboot), not only while its creator runs;
// it can grow but never shrinks, so callers keep the length of their data
// inside the block. Callers serialise access themselves (a NamedMutex).
// One object maps one view; it is not copyable, and it may be moved.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qgx::platform {

class SharedMemory {
 public:
  // Opens the block `name` for reading and writing, creating it, or growing
  // it, so that it holds at least `size` bytes (new bytes are zero).
  // Throws std::system_error when the system refuses.
  static SharedMemory OpenForWrite(std::string_view name, std::size_t size);
  // Maps the whole existing block `name` read-only; nullopt when none exists.
  // Throws std::system_error for other failures.
  static std::optional<SharedMemory> OpenForRead(std::string_view name);
  // Deletes the block; mappings that are open stay valid. False when none existed.
  static bool Remove(std::string_view name);

  SharedMemory(SharedMemory&& other) noexcept;
  SharedMemory& operator=(SharedMemory&& other) noexcept;
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;
  ~SharedMemory();

  // The mapped bytes (writable only for OpenForWrite) and their count.
  unsigned char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  SharedMemory(unsigned char* data, std::size_t size) : data_(data), size_(size) {}
  unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace qgx::platform
