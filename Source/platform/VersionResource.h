// VersionResource: reads the version block that the build embeds in each of
// our programs and shared libraries (cmake/QgxVersion.cmake), from any file,
// without loading or running it.
//
// The block is a fixed record of thirteen 32-bit words, the same fields as a
// Windows fixed file version record, kept in the ELF section ".qgx_version".
// A file that is not ELF, has no such section or is damaged has no record;
// nothing here throws for the file's content. Safe for concurrent use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qgx::platform {

inline constexpr std::uint32_t kVersionBlockSignature = 0xFEEF04BDu;

struct FixedVersionRecord {
  std::uint32_t Signature = 0;
  std::uint32_t StructureVersion = 0;
  std::uint32_t FileVersionMS = 0;
  std::uint32_t FileVersionLS = 0;
  std::uint32_t ProductVersionMS = 0;
  std::uint32_t ProductVersionLS = 0;
  std::uint32_t FileFlagsMask = 0;
  std::uint32_t FileFlags = 0;
  std::uint32_t FileOS = 0;
  std::uint32_t FileType = 0;
  std::uint32_t FileSubtype = 0;
  std::uint32_t FileDateMS = 0;
  std::uint32_t FileDateLS = 0;
};

// The first version record in the file's ".qgx_version" section, or nothing
// when the file cannot be read or carries none.
std::optional<FixedVersionRecord> ReadVersionRecord(const std::string& fileName);

}  // namespace qgx::platform
