// FileResInfo: program versions. Reads the version block that the build embeds
// in our programs and libraries (from any file, without running it) and
// compares version texts "a.b.c.d". Stateless; safe on any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/VersionResource.h"

namespace qgx {

enum class TFixedFileInfoFlag { ffDebug, ffInfoInferred, ffPatched, ffPreRelease, ffPrivateBuild, ffSpecialBuild };
using TFixedFileInfoFlags = std::set<TFixedFileInfoFlag>;

enum class TVersionOperatingSystemFlag {
  vosUnknown,
  vosDOS,
  vosOS2_16,
  vosOS2_32,
  vosNT,
  vosWindows16,
  vosPresentationManager16,
  vosPresentationManager32,
  vosWindows32
};
using TVersionOperatingSystemFlags = std::set<TVersionOperatingSystemFlag>;

enum class TVersionFileType { vftUnknown, vftApplication, vftDLL, vftDriver, vftFont, vftVXD, vftStaticLib };

// The fixed version record of one file. A file without a version block reads
// as zeros, empty sets and vftUnknown; construction never fails.
class TFixedFileVersionInfo {
 public:
  explicit TFixedFileVersionInfo(const std::string& FileName);

  const std::string& FileName() const { return FFileName; }
  bool HasData() const { return FData.has_value(); }
  std::uint32_t Signature() const { return FData ? FData->Signature : 0; }
  std::uint32_t StructureVersion() const { return FData ? FData->StructureVersion : 0; }
  std::uint32_t FileVersionMS() const { return FData ? FData->FileVersionMS : 0; }
  std::uint32_t FileVersionLS() const { return FData ? FData->FileVersionLS : 0; }
  std::uint32_t ProductVersionMS() const { return FData ? FData->ProductVersionMS : 0; }
  std::uint32_t ProductVersionLS() const { return FData ? FData->ProductVersionLS : 0; }
  TFixedFileInfoFlags ValidFlags() const;
  TFixedFileInfoFlags Flags() const;
  TVersionOperatingSystemFlags FileOperatingSystem() const;
  TVersionFileType FileType() const;
  std::uint32_t FileSubType() const { return FData ? FData->FileSubtype : 0; }
  // The file's last-write time; the epoch when it has no version record.
  std::chrono::system_clock::time_point CreationDate() const { return FCreationDate; }

 private:
  std::string FFileName;
  std::optional<platform::FixedVersionRecord> FData;
  std::chrono::system_clock::time_point FCreationDate{};
};

// "a.b.c.d" of the file's version block; the running program when FileName is
// empty (read once per process). Empty when the file has none or cannot be
// read.
std::string GetFileVersionText(const std::string& FileName = {});

// A decimal part clamped to 0..65535; a text that is not a number counts as 0.
std::uint16_t VersionPartToWord(std::string_view Part);

// a, b, c and d in the four 16-bit fields, a most significant. Missing dots
// shift the parts right: "1.2" reads as 1.0.0.2.
std::int64_t VersionTextToInt64(std::string_view Text);

// 1 when A is the higher version, -1 when lower, 0 when equal.
int CompareVersionText(std::string_view A, std::string_view B);

}  // namespace qgx
