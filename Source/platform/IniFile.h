// IniFile: Windows profile files ("ini" files) such as debug.ini, package.inf
// and API.ini, read and written by the rules of the Windows profile
// functions:
//  - "[name]" starts a section; "key=value" lines belong to the section
//    above them; lines whose first non-blank character is ";" are comments;
//  - section and key names compare ignoring letter case; the first matching
//    section, and in it the first matching key, wins;
//  - names and values are trimmed of blanks; a value enclosed in matching
//    double or single quotes loses the quotes when read;
//  - a write changes only the line of its key (or adds one at the end of the
//    section, or a new section at the end of the file) and keeps every other
//    line of the file byte for byte.
//
// Like the profile functions, every call reads the file anew, and every
// write saves it at once (through a temporary file renamed over it, so a
// reader never sees half a file). Text is UTF-8; a leading byte-order mark
// is skipped. An IniFile object is only a name: distinct objects, even on
// one file, may be used from different threads, but concurrent writers of
// one file may lose each other's changes.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qgx::platform {

class IniFile {
 public:
  explicit IniFile(std::string path) : path_(std::move(path)) {}

  const std::string& Path() const { return path_; }
  bool Exists() const;

  bool SectionExists(const std::string& section) const;
  bool ValueExists(const std::string& section, const std::string& key) const;

  // The value, or def when the file, the section or the key is missing.
  std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
  // The value read as a decimal integer (or hexadecimal with "0x"), or def
  // when it is missing, not a number or out of range.
  int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def) const;

  // Section names in file order (first spelling of each).
  std::vector<std::string> ReadSections() const;
  // The keys of the section with their values, in file order.
  std::vector<std::pair<std::string, std::string>> ReadSectionValues(const std::string& section) const;

  // Sets the key's value, creating the file, section or key as needed.
  // Returns false when the file cannot be written.
  bool WriteString(const std::string& section, const std::string& key, const std::string& value);

  struct Entry {
    std::string section;
    std::string key;
    std::string value;
  };
  // Applies the entries in order as WriteString would, to an empty file
  // (replace) or to the file as it is, and saves the result once: a crash
  // leaves the old file or the new one, never a part of the entries.
  bool WriteStrings(const std::vector<Entry>& entries, bool replace);

  // Removes one key line / a whole section (its header up to the next one).
  bool DeleteKey(const std::string& section, const std::string& key);
  bool EraseSection(const std::string& section);

 private:
  std::string path_;
};

}  // namespace qgx::platform
