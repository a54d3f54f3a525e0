/*
 * Reads a file's fixed version record through platform::ReadVersionRecord and turns its raw fields
 * into the flag sets, operating-system flags and file type. TFixedFileVersionInfo reads the record
 * once in its constructor. Every accessor works from the stored record and gives empty results
 * when there is none. GetFileVersionText formats the file version as four 16-bit parts, and the
 * version-text functions pack "a.b.c.d" into a 64-bit number so two texts compare as integers.
 */
#include "foundation/programs/FileResInfo.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/AppDir.h"

namespace qgx {
namespace {

// Each set bit of the table adds its flag, and any other bit is ignored: 0x03 gives ffDebug and
// ffPreRelease.
TFixedFileInfoFlags FlagsOf(std::uint32_t bits) {
  static constexpr std::pair<std::uint32_t, TFixedFileInfoFlag> kBits[] = {
      {0x01, TFixedFileInfoFlag::ffDebug},        {0x02, TFixedFileInfoFlag::ffPreRelease},
      {0x04, TFixedFileInfoFlag::ffPatched},      {0x08, TFixedFileInfoFlag::ffPrivateBuild},
      {0x10, TFixedFileInfoFlag::ffInfoInferred}, {0x20, TFixedFileInfoFlag::ffSpecialBuild},
  };
  TFixedFileInfoFlags flags;
  for (const auto& [bit, flag] : kBits) {
    if (bits & bit) flags.insert(flag);
  }
  return flags;
}

}  // namespace

TFixedFileVersionInfo::TFixedFileVersionInfo(const std::string& FileName) : FFileName(FileName) {
  // A file without a record leaves FData empty and the creation date at the epoch.
  FData = platform::ReadVersionRecord(FileName);
  if (!FData) return;
  std::error_code ec;
  const auto written = std::filesystem::last_write_time(FileName, ec);
  // A failed time lookup keeps the epoch; file_clock::to_sys converts the filesystem clock's time
  // to system_clock.
  if (!ec) FCreationDate = std::chrono::file_clock::to_sys(written);
}

TFixedFileInfoFlags TFixedFileVersionInfo::ValidFlags() const {
  return FData ? FlagsOf(FData->FileFlagsMask) : TFixedFileInfoFlags{};
}

TFixedFileInfoFlags TFixedFileVersionInfo::Flags() const {
  return FData ? FlagsOf(FData->FileFlags) : TFixedFileInfoFlags{};
}

TVersionOperatingSystemFlags TFixedFileVersionInfo::FileOperatingSystem() const {
  using enum TVersionOperatingSystemFlag;
  if (!FData) return {};
  TVersionOperatingSystemFlags os;
  // The high 16 bits choose the first flag and the low 16 bits the second; 0x00040004 gives vosNT
  // and vosWindows32. When both halves are unknown, the set holds vosUnknown only once.
  switch (FData->FileOS >> 16) {
    case 1: os.insert(vosDOS); break;
    case 2: os.insert(vosOS2_16); break;
    case 3: os.insert(vosOS2_32); break;
    case 4: os.insert(vosNT); break;
    default: os.insert(vosUnknown); break;
  }
  switch (FData->FileOS & 0xFFFF) {
    case 1: os.insert(vosWindows16); break;
    case 2: os.insert(vosPresentationManager16); break;
    case 3: os.insert(vosPresentationManager32); break;
    case 4: os.insert(vosWindows32); break;
    default: os.insert(vosUnknown); break;
  }
  return os;
}

TVersionFileType TFixedFileVersionInfo::FileType() const {
  using enum TVersionFileType;
  // Without data the switch sees 0 and gives vftUnknown; 6 is not mapped either.
  switch (FData ? FData->FileType : 0) {
    case 1: return vftApplication;
    case 2: return vftDLL;
    case 3: return vftDriver;
    case 4: return vftFont;
    case 5: return vftVXD;
    case 7: return vftStaticLib;
    default: return vftUnknown;
  }
}

namespace {

std::string ReadFileVersionText(const std::string& FileName) {
  const TFixedFileVersionInfo info(FileName);
  if (!info.HasData()) return {};
  return std::to_string(info.FileVersionMS() >> 16) + "." + std::to_string(info.FileVersionMS() & 0xFFFF) + "." +
         std::to_string(info.FileVersionLS() >> 16) + "." + std::to_string(info.FileVersionLS() & 0xFFFF);
}

}  // namespace

std::string GetFileVersionText(const std::string& FileName) {
  if (FileName.empty()) {
    // The running program's version cannot change: it is read once (at
    // start, by the log's start line), so that neither busy commands nor a
    // process out of descriptors read the program file again.
    static const std::string running = ReadFileVersionText(platform::ProgramPath());
    // The local static is initialized once even when several threads call this first; an empty
    // result is kept as well.
    return running;
  }
  return ReadFileVersionText(FileName);
}

// "+7" gives 7 and "70000" clamps to 65535, while "-3", "" and "1a" give 0.
std::uint16_t VersionPartToWord(std::string_view Part) {
  // A decimal integer with an optional sign, as the platform's integer reading takes it.
  std::string_view digits = Part;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    // Clamping on every digit keeps the value small, so a long run of digits cannot overflow.
    value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(c - '0'), 65535);
  }
  if (negative) return 0;
  return static_cast<std::uint16_t>(value);
}

std::int64_t VersionTextToInt64(std::string_view Text) {
  std::uint64_t number = 0;
  for (int shift : {48, 32, 16}) {
    const auto dot = Text.find('.');
    if (dot == std::string_view::npos) break;
    number |= static_cast<std::uint64_t>(VersionPartToWord(Text.substr(0, dot))) << shift;
    Text.remove_prefix(dot + 1);
  }
  number |= VersionPartToWord(Text);
  return static_cast<std::int64_t>(number);
}

int CompareVersionText(std::string_view A, std::string_view B) {
  const std::int64_t a = VersionTextToInt64(A);
  const std::int64_t b = VersionTextToInt64(B);
  return a > b ? 1 : (a < b ? -1 : 0);
}

}  // namespace qgx
