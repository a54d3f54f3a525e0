// Profile files of any content: reading never fails, and a write changes
// its own key only, every other section reading as before.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/IniFile.h"

namespace {

// Builds the path once per process, in TMPDIR or in /tmp when TMPDIR is unset or empty; the
// process id in the name keeps parallel fuzzing processes from writing the same file.
const std::string& FuzzFile() {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qgx_ini_fuzz_" + std::to_string(::getpid()) +
           ".ini";
  }();
  return path;
}

// Matches "fz" in any letter case, because the check below writes "fz" and reads it back as "FZ";
// only such sections may change.
bool IsOwnSection(const std::string& name) {
  return name.size() == 2 && (name[0] == 'f' || name[0] == 'F') && (name[1] == 'z' || name[1] == 'Z');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = FuzzFile();
  // The temporary stream truncates the file and closes at the end of this statement, so the input
  // is on disk before IniFile opens it.
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  qgx::platform::IniFile ini(path);

  std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> before;
  for (const std::string& section : ini.ReadSections()) {
    before.emplace_back(section, ini.ReadSectionValues(section));
    ini.ReadInteger(section, "LogLevel", 1);
  }
  if (!ini.WriteString("fz", "Key", "value 值")) std::abort();
  if (ini.ReadString("FZ", "key", "") != "value 值") std::abort();
  // Every other section must read exactly as in the snapshot taken before the write.
  for (const auto& [section, values] : before)
    if (!IsOwnSection(section) && ini.ReadSectionValues(section) != values) std::abort();
  ::unlink(path.c_str());
  return 0;
}
