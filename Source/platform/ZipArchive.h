// ZipArchive: reading and writing zip archives (libzip), for the program
// packages of the self-update and the tool that builds them, and the control
// panel's packages and backups (whose files are streamed in, not held).
//
// Extraction trusts nothing in the archive: an entry whose name is absolute
// or has a ".." part, a link, a device or any other special file is refused
// before anything of it is written; files are created anew (never through
// an existing name or link) below the target folder only, and the bytes
// written are bounded: by the sizes the entries declare, before anything is
// written, and by the bytes as they are written. A failed extraction may leave the entries written
// before the fault; the caller removes the folder.
//
// The functions hold no state and are safe on any thread for different files.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qgx::platform {

// Any failure to read, write or extract an archive; what() says which entry
// and why, in the archive library's words where it reports the fault.
class ZipError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ZipExtractLimits {
  // Upper bound of the bytes written for all entries together, and of the
  // sizes the files to be written declare (a small archive may claim to
  // unpack to any size).
  std::uint64_t maxTotalBytes = std::uint64_t{2} << 30;
  std::uint64_t maxEntries = 100000;
};

// Extracts every entry of archive into folder, which must exist, or only
// the files whose relative name ("a/b.txt") wanted accepts (then no folder
// is made but those the files need). Every entry's name is checked first,
// wanted or not. Folders are made 0700; a file is 0755 when the archive
// marks it executable, else 0644. Returns the relative names of the files
// written, in the archive's order. Raises ZipError.
std::vector<std::string> ExtractZipArchive(const std::string& archive, const std::string& folder,
                                           const ZipExtractLimits& limits = {},
                                           const std::function<bool(const std::string&)>& wanted = {});

// Extracts, of the archive's entries, only the plain files stored under
// exactly one of names (top-level names, no "/"), each into folder under its
// name; no other entry is checked, read or counted. A file is written up to
// the size its entry declares and not one byte more, so that what the
// archive's directory promises bounds what lands on disk. Returns the names
// written, in the order of names. Raises ZipError.
std::vector<std::string> ExtractZipFiles(const std::string& archive, const std::string& folder,
                                         const std::vector<std::string>& names);

// The names of the archive's entries as stored, in the archive's order.
// Raises ZipError.
std::vector<std::string> ZipEntryNames(const std::string& archive);

// The bytes of the file entry stored under exactly name, read into memory
// without anything written to disk. Raises ZipError when there is no such
// entry, it is no plain file, or it holds more than maxBytes.
std::string ReadZipEntry(const std::string& archive, const std::string& name, std::uint64_t maxBytes);

struct ZipWriteEntry {
  std::string name;  // as stored, taken as given ("sub/file", "dir/")
  std::string data;  // the file's bytes, or the target of a link
  // The Unix mode with its file type: 0100644 a file, 0100755 a program,
  // 040755 a folder, 0120777 a link.
  std::uint32_t mode = 0100644;
  // When set, the entry's bytes are read from this file while the archive
  // is written, a piece at a time, instead of from data.
  std::string sourceFile;
};

// Writes a new archive (replacing one of that name) holding entries in
// their order, compressed with deflate. Raises ZipError, also when a
// sourceFile cannot be read (naming it where it is found missing early).
void WriteZipArchive(const std::string& archive, const std::vector<ZipWriteEntry>& entries);

}  // namespace qgx::platform
