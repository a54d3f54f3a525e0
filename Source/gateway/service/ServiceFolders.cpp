/*
 * Prepares the service's folders before anything in them is opened. All three folders come from
 * Folders, so the private-mode pass and the planted-entry scan cover the same set. Leftover
 * removal looks only at Log/, and only at names that IsCutLeftover accepts.
 */
#include "gateway/service/ServiceFolders.h"

#include <cctype>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "foundation/base/FileExt.h"
#include "platform/AppDir.h"
#include "platform/NamedMutex.h"

namespace qgx::gateway {
namespace {

std::vector<std::string> Folders() {
  // Data/, the lock folder and Log/, in that order. Making them private stops at the first one
  // that fails.
  return {GetAppDir() + "Data", platform::NamedMutex::LockFolder().string(), GetAppDir() + "Log"};
}

bool Digits(std::string_view text, std::size_t count) {
  if (text.size() != count) return false;
  for (const char c : text)
    if (std::isdigit(static_cast<unsigned char>(c)) == 0) return false;
  return true;
}

// "<log>.XXXXXX" as mkostemp fills it in, where <log> is the service's
// daily log ("QGX_SERVICE_YYYYMMDD.log") or parse log ("AddressYYYYMMDD.txt").
bool IsCutLeftover(std::string_view name) {
  constexpr std::size_t kSuffix = 7;  // ".XXXXXX"
  // The name must be longer than the seven-character suffix and have '.' where the suffix starts.
  // The six characters after the dot must be letters or digits.
  if (name.size() <= kSuffix || name[name.size() - kSuffix] != '.') return false;
  for (const char c : name.substr(name.size() - kSuffix + 1))
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) return false;
  const std::string_view log = name.substr(0, name.size() - kSuffix);
  const std::string program = platform::ProgramFileName() + "_";
  if (log.starts_with(program) && log.ends_with(".log"))
    return Digits(log.substr(program.size(), log.size() - program.size() - 4), 8);
  // 7 is the length of "Address" and 11 adds ".txt". For "Address12345678.txt" (19 characters)
  // this leaves exactly the eight digits.
  if (log.starts_with("Address") && log.ends_with(".txt")) return Digits(log.substr(7, log.size() - 11), 8);
  return false;
}

}  // namespace

std::string MakePrivateFolders() {
  for (const std::string& folder : Folders())
    if (std::string why = platform::MakeOwnPrivateFolder(folder); !why.empty()) return why;
  return {};
}

std::vector<std::string> RemoveCutLeftovers() {
  std::vector<std::string> removed;
  const std::string log = GetAppDir() + "Log";
  for (const std::string& name : platform::OwnFileNames(log)) {
    if (!IsCutLeftover(name)) continue;
    const std::string path = log + "/" + name;
    std::error_code ec;
    // A file that cannot be removed is skipped without a report; only removed paths are returned.
    if (std::filesystem::remove(path, ec)) removed.push_back(path);
  }
  return removed;
}

std::vector<platform::ForeignEntry> PlantedEntries() {
  std::vector<platform::ForeignEntry> planted;
  for (const std::string& folder : Folders())
    for (platform::ForeignEntry& e : platform::ForeignEntries(folder)) planted.push_back(std::move(e));
  return planted;
}

std::string PlantedEntryText(const platform::ForeignEntry& entry) {
  return entry.path + " is " + entry.why +
         ", not a file of the service's own: it was put there while the folder stood open to others. "
         "The service does not start until it is removed.";
}

}  // namespace qgx::gateway
