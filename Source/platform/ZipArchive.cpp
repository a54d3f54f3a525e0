// libzip stays in this file. Extraction walks the target folder with
// openat() from a descriptor of the folder, one name part at a time and
// never following a link, so that nothing an entry names can reach outside
// the folder even if something else changed the folder meanwhile.
#include "platform/ZipArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/FileHandle.h"

namespace qgx::platform {
namespace {

// zip_discard frees the archive without writing changes, so an archive dropped by an exception is
// never written out.
struct ArchiveDiscard {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveDiscard>;

struct EntryClose {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using EntryPtr = std::unique_ptr<zip_file_t, EntryClose>;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string SystemError(int code) { return std::strerror(code); }

ArchivePtr OpenForReading(const std::string& archive) {
  int code = 0;
  // A failed open reports only a code; it is turned into text through a temporary zip_error_t.
  zip_t* raw = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (raw == nullptr) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string reason = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw ZipError("Cannot open archive " + Quoted(archive) + ": " + reason);
  }
  return ArchivePtr(raw);
}

enum class EntryKind { File, Folder };

struct EntryInfo {
  std::vector<std::string> parts;  // the name split at "/", empty and "." parts dropped
  EntryKind kind = EntryKind::File;
  // Stays 0644 unless a Unix entry has an execute bit.
  mode_t mode = 0644;
};

// The entry's place below the folder and its kind, or ZipError when it would
// leave the folder or is no plain file or folder.
EntryInfo InspectEntry(zip_t* archive, zip_uint64_t index, const std::string& name) {
  if (name.empty()) throw ZipError("Archive entry " + std::to_string(index) + " has no name.");
  // A leading slash would make the name absolute, and a backslash may be a separator elsewhere, so
  // both are refused outright.
  if (name.front() == '/' || name.find('\\') != std::string::npos)
    throw ZipError("Archive entry " + Quoted(name) + " leaves the extraction folder.");

  EntryInfo info;
  std::size_t start = 0;
  // Uses <= so that the part after the last slash is read too. "a//./b/" gives the parts a and b;
  // the empty and "." parts are dropped.
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(start, end - start);
    // ".." is refused anywhere, even in "a/../b", which would stay inside the folder.
    if (part == "..") throw ZipError("Archive entry " + Quoted(name) + " leaves the extraction folder.");
    if (!part.empty() && part != ".") info.parts.push_back(part);
    start = end + 1;
  }
  // A name such as "./" is left with no parts.
  if (info.parts.empty()) throw ZipError("Archive entry " + Quoted(name) + " names no file.");

  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) {
    throw ZipError("Archive entry " + Quoted(name) + ": " + zip_strerror(archive));
  }
  const bool slash = name.back() == '/';
  if (system == ZIP_OPSYS_UNIX) {
    // Unix entries keep st_mode in the high 16 bits of the external attributes. A type of 0 means
    // no file type was recorded, and the trailing slash then decides.
    const mode_t unixMode = attributes >> 16;
    const mode_t type = unixMode & S_IFMT;
    if (type == S_IFLNK) throw ZipError("Archive entry " + Quoted(name) + " is a link.");
    if (type != 0 && type != S_IFREG && type != S_IFDIR)
      throw ZipError("Archive entry " + Quoted(name) + " is no plain file or folder.");
    info.kind = (type == S_IFDIR || slash) ? EntryKind::Folder : EntryKind::File;
    // Only the presence of an execute bit is kept; every other permission bit, setuid and the
    // sticky bit from the archive are dropped.
    info.mode = (unixMode & 0111) != 0 ? 0755 : 0644;
  } else {
    info.kind = slash ? EntryKind::Folder : EntryKind::File;
  }
  return info;
}

// A descriptor of the folder part below parent, made when missing; never a link.
UniqueFd EnterFolder(int parent, const std::string& part, const std::string& entryName) {
  // EEXIST is accepted, so a folder that already exists or is shared by several entries is reused.
  // The openat below still refuses it if it is a link or not a folder.
  if (::mkdirat(parent, part.c_str(), 0700) != 0 && errno != EEXIST) {
    throw ZipError("Archive entry " + Quoted(entryName) + ": " + SystemError(errno));
  }
  UniqueFd folder(::openat(parent, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.valid()) throw ZipError("Archive entry " + Quoted(entryName) + ": " + SystemError(errno));
  return folder;
}

void ExtractFile(zip_t* archive, zip_uint64_t index, const std::string& name, const EntryInfo& info, int parent,
                 std::uint64_t& written, const ZipExtractLimits& limits) {
  EntryPtr entry(zip_fopen_index(archive, index, 0));
  if (!entry) throw ZipError("Archive entry " + Quoted(name) + ": " + zip_strerror(archive));
  // O_EXCL fails on any existing name. No file is overwritten, no link planted under the name is
  // followed, and a second entry with the same path fails here.
  UniqueFd out(
      ::openat(parent, info.parts.back().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, info.mode));
  if (!out.valid()) throw ZipError("Archive entry " + Quoted(name) + ": " + SystemError(errno));

  char buffer[65536];
  for (;;) {
    const zip_int64_t n = zip_fread(entry.get(), buffer, sizeof buffer);
    if (n < 0) throw ZipError("Archive entry " + Quoted(name) + ": " + zip_file_strerror(entry.get()));
    if (n == 0) break;
    // written runs across all files of one extraction, so the limit holds for their total. It is
    // checked before the chunk that crosses the limit is written.
    written += static_cast<std::uint64_t>(n);
    if (written > limits.maxTotalBytes) throw ZipError("Archive unpacks to more than the allowed size.");
    if (!WriteAll(out.get(), std::string_view(buffer, static_cast<std::size_t>(n)))) {
      throw ZipError("Archive entry " + Quoted(name) + ": " + SystemError(errno));
    }
  }
  // The mode asked for at creation is narrowed by the umask; set it as meant.
  if (::fchmod(out.get(), info.mode) != 0 || !out.Close()) {
    throw ZipError("Archive entry " + Quoted(name) + ": " + SystemError(errno));
  }
}

}  // namespace

std::vector<std::string> ExtractZipArchive(const std::string& archive, const std::string& folder,
                                           const ZipExtractLimits& limits,
                                           const std::function<bool(const std::string&)>& wanted) {
  ArchivePtr zip = OpenForReading(archive);
  // Only the root folder is opened by path; every folder below it is reached from it with openat.
  UniqueFd root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root.valid()) throw ZipError("Cannot open folder " + Quoted(folder) + ": " + SystemError(errno));

  const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  // A negative count means libzip failed, and it raises the same error as too many entries.
  if (count < 0 || static_cast<std::uint64_t>(count) > limits.maxEntries)
    throw ZipError("Archive " + Quoted(archive) + " holds too many entries.");

  // Every name is checked before the first byte is written.
  std::vector<std::pair<std::string, EntryInfo>> entries;
  // Every entry is inspected first, so an archive with even one bad name writes nothing.
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    const char* name = zip_get_name(zip.get(), i, 0);
    if (name == nullptr) throw ZipError("Archive entry " + std::to_string(i) + ": " + zip_strerror(zip.get()));
    entries.emplace_back(name, InspectEntry(zip.get(), i, name));
  }

  // The files to write, by their relative names; what their entries declare
  // must fit the limit before the first byte is written (the bytes written
  // are still counted, since a declared size may lie).
  std::vector<std::string> relatives(entries.size());
  std::uint64_t declared = 0;
  for (zip_uint64_t i = 0; i < entries.size(); ++i) {
    const auto& [name, info] = entries[i];
    // Rebuilt from the cleaned parts, so "./a//b" becomes "a/b". This is the name wanted sees and
    // the name returned.
    for (const auto& part : info.parts) relatives[i] += (relatives[i].empty() ? "" : "/") + part;
    if (info.kind == EntryKind::Folder || (wanted && !wanted(relatives[i]))) continue;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(zip.get(), i, 0, &stat) != 0)
      throw ZipError("Archive entry " + Quoted(name) + ": " + zip_strerror(zip.get()));
    // Each declared size is capped at limit + 1 before it is added, so the sum cannot wrap. An
    // entry that claims 2^64-1 bytes lands just past the limit and fails the check below. Entries
    // with no known size add nothing and are caught only as their bytes are written.
    if ((stat.valid & ZIP_STAT_SIZE) != 0) declared += std::min<std::uint64_t>(stat.size, limits.maxTotalBytes + 1);
    if (declared > limits.maxTotalBytes)
      throw ZipError("Archive entry " + Quoted(name) + " unpacks to more than the allowed size.");
  }

  std::vector<std::string> files;
  std::uint64_t written = 0;
  for (zip_uint64_t i = 0; i < entries.size(); ++i) {
    const auto& [name, info] = entries[i];
    std::string& relative = relatives[i];
    // With a filter, folder entries are skipped, and folders are made only as parents of wanted
    // files. Without one, folder entries make their folders, empty ones included.
    if (wanted && (info.kind == EntryKind::Folder || !wanted(relative))) continue;
    // A file's last part is its own name, not a folder to enter.
    const std::size_t folderParts = info.kind == EntryKind::Folder ? info.parts.size() : info.parts.size() - 1;
    UniqueFd parent;
    int at = root.get();
    // Each step opens the next folder from the previous descriptor. Reassigning parent closes the
    // one before, so the descriptors held stay bounded however deep the path goes.
    for (std::size_t p = 0; p < folderParts; ++p) {
      parent = EnterFolder(at, info.parts[p], name);
      at = parent.get();
    }
    if (info.kind == EntryKind::Folder) continue;
    ExtractFile(zip.get(), i, name, info, at, written, limits);
    files.push_back(std::move(relative));
  }
  return files;
}

// Writes only the named top-level entries; each one is bounded by its own declared size rather
// than by shared limits.
std::vector<std::string> ExtractZipFiles(const std::string& archive, const std::string& folder,
                                         const std::vector<std::string>& names) {
  ArchivePtr zip = OpenForReading(archive);
  UniqueFd root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root.valid()) throw ZipError("Cannot open folder " + Quoted(folder) + ": " + SystemError(errno));
  std::vector<std::string> files;
  for (const std::string& name : names) {
    // Names with a slash are refused, so each file lands directly in the folder with no parent
    // folders to enter.
    if (name.empty() || name.find('/') != std::string::npos)
      throw ZipError("Archive entry " + Quoted(name) + " is no top-level name.");
    const zip_int64_t index = zip_name_locate(zip.get(), name.c_str(), 0);
    // Names missing from the archive, and folder entries, are skipped silently; the result lists
    // only what was written.
    if (index < 0) continue;
    const auto at = static_cast<zip_uint64_t>(index);
    const EntryInfo info = InspectEntry(zip.get(), at, name);
    if (info.kind != EntryKind::File) continue;
    zip_stat_t st;
    zip_stat_init(&st);
    // An entry must declare its size here, since that size becomes its write limit.
    if (zip_stat_index(zip.get(), at, 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0)
      throw ZipError("Archive entry " + Quoted(name) + ": " + zip_strerror(zip.get()));
    std::uint64_t written = 0;
    // With its declared size as the cap, an entry that unpacks to more bytes than it declared
    // fails instead of growing past it.
    ExtractFile(zip.get(), at, name, info, root.get(), written, {.maxTotalBytes = st.size});
    files.push_back(name);
  }
  return files;
}

// Returns the names exactly as stored, without the checks InspectEntry applies.
std::vector<std::string> ZipEntryNames(const std::string& archive) {
  ArchivePtr zip = OpenForReading(archive);
  const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  if (count < 0) throw ZipError("Archive " + Quoted(archive) + ": " + zip_strerror(zip.get()));
  std::vector<std::string> names;
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    const char* name = zip_get_name(zip.get(), i, 0);
    if (name == nullptr) throw ZipError("Archive entry " + std::to_string(i) + ": " + zip_strerror(zip.get()));
    names.emplace_back(name);
  }
  return names;
}

std::string ReadZipEntry(const std::string& archive, const std::string& name, std::uint64_t maxBytes) {
  ArchivePtr zip = OpenForReading(archive);
  const zip_int64_t index = zip_name_locate(zip.get(), name.c_str(), 0);
  if (index < 0) throw ZipError("Archive " + Quoted(archive) + " holds no entry " + Quoted(name) + ".");
  // The name is still inspected, so a link or special entry is refused before any of its bytes are
  // read.
  const EntryInfo info = InspectEntry(zip.get(), static_cast<zip_uint64_t>(index), name);
  if (info.kind != EntryKind::File) throw ZipError("Archive entry " + Quoted(name) + " is no file.");
  EntryPtr entry(zip_fopen_index(zip.get(), static_cast<zip_uint64_t>(index), 0));
  if (!entry) throw ZipError("Archive entry " + Quoted(name) + ": " + zip_strerror(zip.get()));
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const zip_int64_t n = zip_fread(entry.get(), buffer, sizeof buffer);
    if (n < 0) throw ZipError("Archive entry " + Quoted(name) + ": " + zip_file_strerror(entry.get()));
    if (n == 0) break;
    // Checked before appending, so the result never holds more than maxBytes.
    if (bytes.size() + static_cast<std::uint64_t>(n) > maxBytes)
      throw ZipError("Archive entry " + Quoted(name) + " is larger than " + std::to_string(maxBytes) + " bytes.");
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

// Builds the archive at the path, truncating any existing one. Entries are only staged until
// zip_close; an exception before it lets ArchivePtr discard the archive without writing it.
void WriteZipArchive(const std::string& archive, const std::vector<ZipWriteEntry>& entries) {
  int code = 0;
  ArchivePtr zip(zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
  if (!zip) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string reason = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw ZipError("Cannot create archive " + Quoted(archive) + ": " + reason);
  }
  for (const auto& entry : entries) {
    zip_int64_t index = -1;
    // The file-type bits of mode decide the kind, and a folder entry carries no data.
    if ((entry.mode & S_IFMT) == S_IFDIR) {
      index = zip_dir_add(zip.get(), entry.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      // The entry's bytes stay with the caller, or in its file (read to its
      // end: length -1), until zip_close below has run.
      zip_source_t* source = entry.sourceFile.empty()
                                 ? zip_source_buffer(zip.get(), entry.data.data(), entry.data.size(), 0)
                                 : zip_source_file(zip.get(), entry.sourceFile.c_str(), 0, -1);
      if (source == nullptr && !entry.sourceFile.empty())
        throw ZipError("Cannot read " + Quoted(entry.sourceFile) + ": " + zip_strerror(zip.get()));
      if (source == nullptr) throw ZipError("Archive entry " + Quoted(entry.name) + ": " + zip_strerror(zip.get()));
      index = zip_file_add(zip.get(), entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
      // zip_file_add takes ownership of the source only when it succeeds, so a failed add frees
      // the source here.
      if (index < 0) zip_source_free(source);
    }
    // Stores mode in the high 16 bits with the Unix system tag, the form InspectEntry reads back.
    if (index < 0 || zip_file_set_external_attributes(zip.get(), static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                                      static_cast<zip_uint32_t>(entry.mode) << 16) != 0) {
      throw ZipError("Archive entry " + Quoted(entry.name) + ": " + zip_strerror(zip.get()));
    }
  }
  // The archive is written only here. On failure it is still owned by ArchivePtr, which discards
  // it.
  if (zip_close(zip.get()) != 0) {
    throw ZipError("Cannot write archive " + Quoted(archive) + ": " + zip_strerror(zip.get()));
  }
  (void)zip.release();  // zip_close has freed it
}

}  // namespace qgx::platform
