// XmlIniMedia: the file, string, Base64, shared-memory and registry media
// of settings documents and sections, the key file operations, and the
// default names derived from the program. The ini medium is in XmlIniIni.cpp.
//
// Files are read and written whole under the file's named mutex, and a save
// replaces the file atomically (temporary file, flush, rename), so neither a
// reader in another process nor a crash half-way ever leaves a half-written
// settings file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "foundation/base/Exception.h"
#include "foundation/crypto/Base64.h"
#include "foundation/settings/XmlIni.h"
#include "foundation/settings/XmlIniMutex.h"
#include "platform/AppDir.h"
#include "platform/AtomicFile.h"
#include "platform/Charset.h"
#include "platform/CodePage.h"
#include "platform/FileHandle.h"
#include "platform/SharedMemory.h"
#include "platform/Text.h"

namespace qgx {
namespace {

namespace fs = std::filesystem;

// Followed by either a path (FileMutexName) or the shared-memory prefix and an ID, so file locks
// and block locks use different names.
constexpr const char* kMutexPrefix = "XMLINI_MUTEX_LOCK_";
constexpr const char* kShareMemPrefix = "XMLINI_SHARED_MEM_";
// Owner read and write only.
constexpr mode_t kSettingsFileMode = 0600;

// The program folder with a trailing "/" (QGX_APP_DIR when set).
std::string ProgramFolder() { return platform::ProgramDir(); }

// The program file name without its extension, e.g. "QGX_SERVICE".
std::string ProgramBaseName() { return fs::path(platform::ProgramFileName()).stem().string(); }

// Only '/' counts as a folder part, so a name with just backslashes is placed in the program
// folder.
bool HasFolderPart(std::string_view name) { return name.find('/') != std::string_view::npos; }

// No link is followed and only a regular file is read: a settings file is
// a file of the program folder, never a name pointing elsewhere.
std::string ReadWholeFile(const std::string& name) {
  // O_NOFOLLOW refuses a symbolic link as the last path part. O_NONBLOCK keeps the open from
  // waiting on a FIFO, which the S_ISREG test then rejects.
  const platform::UniqueFd in(::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (!in.valid() || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
    throw Exception("Cannot read file \"" + name + "\".");
  std::string bytes;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
    // A read interrupted by a signal is retried rather than reported.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Exception("Cannot read file \"" + name + "\".");
    if (n == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

// A settings document holds the back end's keys and customers' codes: its
// file is the owner's alone (0600), new or rewritten. Other files (a key's
// value saved to a file) get the usual mode.
void WriteWholeFile(const std::string& name, std::string_view bytes, std::optional<mode_t> mode = std::nullopt) {
  // An OS write error becomes a qgx::Exception that carries the system's message.
  try {
    platform::WriteFileAtomically(name, bytes, mode);
  } catch (const std::system_error& e) {
    throw Exception("Cannot write file \"" + name + "\": " + e.code().message());
  }
}

// std::filesystem follows links here, so a link to a regular file counts as existing, though
// ReadWholeFile then refuses to open it.
bool FileExists(const std::string& name) {
  std::error_code ec;
  return fs::is_regular_file(name, ec);
}

[[noreturn]] void NotExists(const std::string& name) { throw Exception("File \"" + name + "\" not exists."); }

// Skips every byte up to 32 (spaces and control bytes) and returns the first byte left as a
// one-character string, or "" for blank input. Callers use it to look for '<'.
std::string SkipBlanks(std::string_view value) {
  std::size_t i = 0;
  while (i < value.size() && static_cast<unsigned char>(value[i]) <= 32) ++i;
  return std::string(value.substr(i, 1));
}

}  // namespace

// ---- names

std::string TXmlIni::ResolveFileName(std::string_view AFileName, std::string_view ADefaultExt) const {
  // Order: the trimmed argument, then FFileName, then FGlobalID as it is, and only then the
  // program name with ADefaultExt. With no names set and a program QGX_SERVICE, a load becomes the
  // program folder plus "QGX_SERVICE.xi".
  std::string name(platform::Trim(AFileName));
  if (name.empty()) name = FFileName;
  if (name.empty()) name = FGlobalID.empty() ? ProgramBaseName() + std::string(ADefaultExt) : FGlobalID;
  if (!HasFolderPart(name)) name = ProgramFolder() + name;
  return name;
}

// Both '/' and '\' become '_', so "/opt/a.xi" gives the prefix plus "_opt_a.xi".
std::string TXmlIni::FileMutexName(std::string_view AFullPath) {
  std::string name = kMutexPrefix;
  for (char c : AFullPath) name.push_back(c == '/' || c == '\\' ? '_' : c);
  return name;
}

// ---- files

std::string TXmlIni::ReadFileLocked(const std::string& AFileName) {
  // The document is emptied before the lock and the read, so it stays empty if the read throws.
  Clear();
  // The absolute path makes relative and full spellings of one file share one mutex.
  TXmlIniMutexLock lock(FileMutexName(fs::absolute(AFileName).string()));
  return ReadWholeFile(AFileName);
}

void TXmlIni::WriteFileLocked(const std::string& AFileName, std::string_view ABytes) {
  TXmlIniMutexLock lock(FileMutexName(fs::absolute(AFileName).string()));
  WriteWholeFile(AFileName, ABytes, kSettingsFileMode);
}

bool TXmlIni::LoadFromFile(std::string_view AFileName) {
  std::string name;
  try {
    name = ResolveFileName(AFileName, ".xi");
    if (!FileExists(name)) NotExists(name);
  } catch (const std::exception& e) {
    // Nothing was read: the document, its container kind included, stays as
    // it was, so the next save still writes what it wrote before.
    return Fail(e);
  }
  try {
    // The name is remembered before the read, so a failed load still changes FFileName.
    FFileName = name;
    DecodeContainer(ReadFileLocked(name));
    return true;
  } catch (const std::exception& e) {
    FEncryptMode = xiemPlain;
    return Fail(e);
  }
}

bool TXmlIni::SaveToFile(std::string_view AFileName) {
  try {
    const std::string name = ResolveFileName(AFileName, ".xi");
    FFileName = name;
    // Built before the file is touched: a failure leaves the old file whole.
    const std::string bytes = BuildContainer(false);
    WriteFileLocked(name, bytes);
    return true;
  } catch (const std::exception& e) {
    return Fail(e);
  }
}

// Copies keys, mode, flags, encoding and case rule, but no sections, file name or exception
// setting.
void TXmlIni::CopySettingsTo(TXmlIni& ADest) const {
  ADest.FPassword = FPassword;
  ADest.FPrivateKey = FPrivateKey;
  ADest.FPublicKey = FPublicKey;
  ADest.FSignPrivateKey = FSignPrivateKey;
  ADest.FVerifySignPublicKey = FVerifySignPublicKey;
  ADest.FEncryptMode = FEncryptMode;
  ADest.FCompressed = FCompressed;
  ADest.FXmlEncoding = FXmlEncoding;
  ADest.SetCaseSensitive(FCaseSensitive);
}

// The stored file is read with this document's password and keys (so an
// encrypted file can be merged), this document is appended to it, and the
// result is written in this document's container kind, all under the file's
// mutex so that no other process writes in between. A stored file that
// cannot be read is never overwritten.
bool TXmlIni::UpdateToFile(std::string_view AFileName) {
  try {
    const std::string name = ResolveFileName(AFileName, ".xi");
    // The lock spans the whole read, merge and write.
    TXmlIniMutexLock lock(FileMutexName(fs::absolute(name).string()));
    TXmlIni stored;
    CopySettingsTo(stored);
    // With exceptions on, a stored file that fails to load throws before anything is written.
    stored.SetRaiseException(true);
    const bool existed = FileExists(name);
    if (existed) stored.LoadFromFile(name);
    TXmlIni merged;
    CopySettingsTo(merged);
    merged.SetRaiseException(true);
    merged.CopyFrom(stored);
    merged.Append(*this);
    // Nothing is written when merging changed nothing, which leaves the file and its time stamp
    // untouched.
    if (existed && merged.Equals(stored) && stored.Equals(merged)) return true;
    WriteFileLocked(name, merged.BuildContainer(false));
    return true;
  } catch (const std::exception& e) {
    return Fail(e);
  }
}

// ---- strings

bool TXmlIni::LoadFromString(std::string_view AValue) {
  // A blank input gives an empty document and success; '<' means raw XML, and anything else is
  // taken as Base64.
  const std::string first = SkipBlanks(AValue);
  if (first.empty()) {
    Clear();
    return true;
  }
  if (first == "<") return LoadFromStream(AValue);
  return LoadFromBase64String(AValue);
}

// Only raw XML goes out as it is: an encrypted container is binary (and
// marks the document compressed), so it goes out as Base64 as a compressed
// one does, and LoadFromString reads either back.
std::string TXmlIni::SaveToString() {
  if (FCompressed) return SaveToBase64String();
  const TXmlEncodingType saved = FXmlEncoding;
  // The encoding is switched to UTF-16 only for this build and restored on both paths.
  FXmlEncoding = xetUTF_16;
  try {
    std::string out = BuildContainer(true);
    FXmlEncoding = saved;
    // An encrypted build sets FCompressed, so the result is built again as Base64; the random
    // filler and session key differ from those in out.
    return FCompressed ? SaveToBase64String() : out;
  } catch (const std::exception& e) {
    FXmlEncoding = saved;
    Fail(e);
    return "";
  }
}

// Blank input and '<' go back to LoadFromString, which handles both cases itself, so the two calls
// cannot loop.
bool TXmlIni::LoadFromBase64String(std::string_view AValue) {
  const std::string first = SkipBlanks(AValue);
  if (first.empty() || first == "<") return LoadFromString(AValue);
  return LoadFromStream(Base64DecodeStream(AValue));
}

std::string TXmlIni::SaveToBase64String() {
  try {
    return Base64EncodeStream(BuildContainer(false));
  } catch (const std::exception& e) {
    Fail(e);
    return "";
  }
}

// ---- shared memory: u32 length L, then L container bytes

std::string TXmlIni::ShareMemID(std::string_view AShareMemID) const {
  // IDs are upper-cased, so "myApp" and "MYAPP" name the same block.
  std::string id(platform::Trim(AShareMemID));
  if (id.empty()) id = FGlobalID.empty() ? ProgramBaseName() : FGlobalID;
  return platform::UpperCase(id);
}

void TXmlIni::WriteShareMemUnlocked(const std::string& AID) {
  // The limit leaves room for the 4-byte length in a 32-bit block size. The caller must hold the
  // block's mutex, as SaveToShareMem and UpdateToShareMem do.
  const std::string bytes = BuildContainer(false);
  if (bytes.size() > 0xFFFFFFFFu - 4) throw Exception("Settings data too large");
  auto block = platform::SharedMemory::OpenForWrite(kShareMemPrefix + AID, bytes.size() + 4);
  const auto length = static_cast<std::uint32_t>(bytes.size());
  // Little-endian length, the order LoadFromShareMem reassembles.
  for (int i = 0; i < 4; ++i) block.data()[i] = static_cast<unsigned char>((length >> (8 * i)) & 0xFF);
  std::copy(bytes.begin(), bytes.end(), block.data() + 4);
}

bool TXmlIni::SaveToShareMem(std::string_view AShareMemID) {
  try {
    const std::string id = ShareMemID(AShareMemID);
    if (id.empty()) throw Exception("ShareMemID is required.");
    TXmlIniMutexLock lock(std::string(kMutexPrefix) + kShareMemPrefix + id);
    WriteShareMemUnlocked(id);
    return true;
  } catch (const std::exception& e) {
    return Fail(e);
  }
}

bool TXmlIni::LoadFromShareMem(std::string_view AShareMemID) {
  try {
    const std::string id = ShareMemID(AShareMemID);
    if (id.empty()) throw Exception("ShareMemID is required.");
    TXmlIniMutexLock lock(std::string(kMutexPrefix) + kShareMemPrefix + id);
    const auto block = platform::SharedMemory::OpenForRead(kShareMemPrefix + id);
    std::uint32_t length = 0;
    // A missing block, or one shorter than 4 bytes, leaves length 0, which loads as an empty
    // document. A length past the block's end is damage.
    if (block && block->size() >= 4) {
      for (int i = 0; i < 4; ++i) length |= static_cast<std::uint32_t>(block->data()[i]) << (8 * i);
      if (length > block->size() - 4) throw Exception("Settings data damaged");
    }
    if (length == 0) {
      Clear();
      return true;
    }
    // A view into the mapped block, valid while block lives, which is until the end of this try.
    DecodeContainer(std::string_view(reinterpret_cast<const char*>(block->data() + 4), length));
    return true;
  } catch (const std::exception& e) {
    FEncryptMode = xiemPlain;
    return Fail(e);
  }
}

// The block is read, merged and written back with this document's password,
// keys and container kind, so an encrypted block stays encrypted.
bool TXmlIni::UpdateToShareMem(std::string_view AShareMemID) {
  try {
    const std::string id = ShareMemID(AShareMemID);
    if (id.empty()) throw Exception("ShareMemID is required.");
    TXmlIniMutexLock lock(std::string(kMutexPrefix) + kShareMemPrefix + id);
    TXmlIni merged;
    CopySettingsTo(merged);
    merged.SetRaiseException(true);
    // A missing block loads as empty; a damaged one throws, so nothing is written back.
    merged.LoadFromShareMem(id);
    merged.Append(*this);
    CopySettingsTo(merged);  // the load set the kind read; write this document's
    merged.WriteShareMemUnlocked(id);
    return true;
  } catch (const std::exception& e) {
    return Fail(e);
  }
}

// ---- registry

void TXmlIni::SplitRegistryPath(std::string& APath, platform::RegistryRoot& ARootKey) const {
  // Any run of backslashes collapses to one, and a trailing backslash is ensured.
  // "HKEY_CURRENT_USER\Software\App" gives the HKEY_CURRENT_USER root and the path
  // "Software\App\". A path without a known root prefix gets a leading backslash and keeps
  // ARootKey.
  if (APath.empty()) APath = FGlobalID.empty() ? ProgramBaseName() : FGlobalID;
  APath = std::string(platform::Trim(APath));
  for (std::size_t pos; (pos = APath.find("\\\\")) != std::string::npos;) APath.erase(pos, 1);
  if (APath.empty() || APath.back() != '\\') APath.push_back('\\');
  struct Root {
    const char* prefix;
    platform::RegistryRoot root;
  };
  static const Root kRoots[] = {
      {"HKEY_CLASSES_ROOT\\", HKEY_CLASSES_ROOT},     {"HKEY_CURRENT_USER\\", HKEY_CURRENT_USER},
      {"HKEY_LOCAL_MACHINE\\", HKEY_LOCAL_MACHINE},   {"HKEY_USERS\\", HKEY_USERS},
      {"HKEY_CURRENT_CONFIG\\", HKEY_CURRENT_CONFIG},
  };
  const std::string upper = platform::UpperCase(APath);
  // The match is case-insensitive on the upper-case copy, and the prefix's length is erased from
  // the original.
  if (upper.rfind("HKEY_", 0) == 0) {
    for (const Root& r : kRoots) {
      if (upper.rfind(r.prefix, 0) == 0) {
        APath.erase(0, std::char_traits<char>::length(r.prefix));
        ARootKey = r.root;
        return;
      }
    }
  }
  // APath cannot be empty here, because a backslash was appended above.
  if (APath.front() != '\\') APath.insert(0, 1, '\\');
}

void TXmlIni::LoadFromRegistry(std::string_view APath, platform::RegistryRoot ARootKey) {
  try {
    // A base key that does not exist leaves an empty document and no error.
    Clear();
    std::string path(APath);
    SplitRegistryPath(path, ARootKey);
    const auto base = platform::RegistryKey::Open(ARootKey, path, false);
    if (!base) return;
    // Each subkey loads into the section of its name, and the values directly under the base key
    // into the section named "".
    for (const std::string& name : base->SubKeyNames()) Items(name).LoadFromRegistry(path, ARootKey, name);
    Items("").LoadFromRegistry(path, ARootKey, "");
    Collation();
  } catch (const std::exception& e) {
    Fail(e);
  }
}

void TXmlIni::WriteRegistry(std::string_view APath, platform::RegistryRoot ARootKey, bool AUpdate) {
  try {
    Collation();
    std::string path(APath);
    SplitRegistryPath(path, ARootKey);
    // A save deletes every subkey first; an update leaves the sections it does not write in place.
    if (!AUpdate) {
      if (auto base = platform::RegistryKey::Open(ARootKey, path, false)) {
        for (const std::string& name : base->SubKeyNames()) base->DeleteSubKey(name);
      }
    }
    for (const auto& section : FList) {
      if (AUpdate) {
        section->UpdateToRegistry(path, ARootKey, section->Name(), false);
      } else {
        section->SaveToRegistry(path, ARootKey, section->Name(), false);
      }
    }
  } catch (const std::exception& e) {
    Fail(e);
  }
}

void TXmlIni::SaveToRegistry(std::string_view APath, platform::RegistryRoot ARootKey) {
  WriteRegistry(APath, ARootKey, false);
}

void TXmlIni::UpdateToRegistry(std::string_view APath, platform::RegistryRoot ARootKey) {
  WriteRegistry(APath, ARootKey, true);
}

namespace {

using platform::RegistryType;

constexpr std::uint32_t TypeCode(RegistryType t) { return static_cast<std::uint32_t>(t); }

// Multi-string and QWORD values are neither read nor written.
bool IsSkippedType(std::uint32_t type) {
  return type == TypeCode(RegistryType::MultiString) || type == TypeCode(RegistryType::QWord);
}

std::string KeyPath(std::string_view path, std::string_view name) {
  std::string out(path);
  if (out.empty() || out.back() != '\\') out.push_back('\\');
  return out + std::string(name);
}

// Two's complement, low byte first: -1 gives FF FF FF FF.
std::string DWordBytes(std::int32_t value) {
  std::string out;
  const auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return out;
}

}  // namespace

// The section is emptied first, and a blank section name means this section's own name.
void TXmlIniSection::LoadFromRegistry(std::string_view APath, platform::RegistryRoot ARootKey,
                                      std::string_view ASectionName) {
  Clear();
  const auto key =
      platform::RegistryKey::Open(ARootKey, KeyPath(APath, ASectionName.empty() ? FName : ASectionName), false);
  if (key) {
    for (const std::string& name : key->ValueNames()) {
      const auto value = key->ReadValue(name);
      if (!value) continue;
      if (value->type == TypeCode(RegistryType::String) || value->type == TypeCode(RegistryType::ExpandString)) {
        Items(name).SetText(value->data);
      } else if (value->type == TypeCode(RegistryType::DWord) && value->data.size() == 4) {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
          v |= static_cast<std::uint32_t>(static_cast<unsigned char>(value->data[i])) << (8 * i);
        Items(name).SetAsInteger(static_cast<std::int32_t>(v));
      } else if (!IsSkippedType(value->type)) {
        Items(name).SetAsStream(value->data);
      }
    }
  }
  Collation();
}

void TXmlIniSection::WriteRegistry(std::string_view APath, platform::RegistryRoot ARootKey,
                                   std::string_view ASectionName, bool UseOldDataType, bool ADeleteOld) {
  // The key is opened for writing, and if it cannot be opened nothing is written and no error is
  // raised.
  auto key = platform::RegistryKey::Open(ARootKey, KeyPath(APath, ASectionName.empty() ? FName : ASectionName), true);
  if (!key) return;
  if (ADeleteOld) {
    for (const std::string& name : key->ValueNames()) {
      // A value is kept only when the old types are used and this section holds a key of that
      // name.
      if (!(UseOldDataType && Exists(name))) key->DeleteValue(name);
    }
  }
  for (const auto& k : FList) {
    const auto old = UseOldDataType ? key->ReadValue(k->Name()) : std::nullopt;
    if (old) {
      const std::uint32_t type = old->type;
      if (type == TypeCode(RegistryType::String) || type == TypeCode(RegistryType::ExpandString)) {
        key->WriteValue(k->Name(), {type, k->Text()});
      } else if (type == TypeCode(RegistryType::DWord)) {
        key->WriteValue(k->Name(), {type, DWordBytes(k->AsInteger())});
      } else if (!IsSkippedType(type)) {
        key->WriteValue(k->Name(), {type, k->AsStream()});
      }
      // Skipped types also land here, so such a value stays as it was.
      continue;
    }
    if (k->DataType() == xidtBinary) {
      key->WriteValue(k->Name(), {TypeCode(RegistryType::Binary), k->AsStream()});
    } else {
      key->WriteValue(k->Name(), {TypeCode(RegistryType::String), k->Text()});
    }
  }
}

void TXmlIniSection::SaveToRegistry(std::string_view APath, platform::RegistryRoot ARootKey,
                                    std::string_view ASectionName, bool UseOldDataType) {
  WriteRegistry(APath, ARootKey, ASectionName, UseOldDataType, true);
}

void TXmlIniSection::UpdateToRegistry(std::string_view APath, platform::RegistryRoot ARootKey,
                                      std::string_view ASectionName, bool UseOldDataType) {
  WriteRegistry(APath, ARootKey, ASectionName, UseOldDataType, false);
}

// ---- any medium

// The two string media are texts (UTF-8, as every text here): raw XML in
// UTF-8, whatever its declaration names, or Base64. Neither passes through
// the code page, which would turn UTF-16 bytes and characters outside it
// into "?".
void TXmlIni::LoadFromMedia(TXmlIniMediaType AMediaType, std::string_view AMediaID) {
  switch (AMediaType) {
    case ximtString: LoadFromString(AMediaID); break;
    case ximtBase64String: LoadFromBase64String(AMediaID); break;
    case ximtFile: LoadFromFile(AMediaID); break;
    // The root defaults to HKEY_LOCAL_MACHINE unless the path starts with another root's name.
    case ximtRegistry: LoadFromRegistry(AMediaID, HKEY_LOCAL_MACHINE); break;
    case ximtIni: LoadFromIni(AMediaID); break;
    case ximtShareMem: LoadFromShareMem(AMediaID); break;
  }
}

std::string TXmlIni::SaveToMedia(TXmlIniMediaType AMediaType, std::string_view AMediaID) {
  switch (AMediaType) {
    case ximtString: {
      const std::string bytes = SaveToString();
      // UTF-16LE XML starting with '<' has NUL as its second byte; Base64 text never does.
      const bool wide = bytes.size() >= 2 && bytes[1] == '\0';  // UTF-16 XML, not Base64
      return wide ? platform::ConvertCharset(bytes, "UTF-16LE", "UTF-8") : bytes;
    }
    case ximtBase64String: return SaveToBase64String();
    case ximtFile: SaveToFile(AMediaID); break;
    case ximtRegistry: SaveToRegistry(AMediaID, HKEY_LOCAL_MACHINE); break;
    case ximtIni: SaveToIni(AMediaID); break;
    case ximtShareMem: SaveToShareMem(AMediaID); break;
  }
  return "";
}

std::string TXmlIni::UpdateToMedia(TXmlIniMediaType AMediaType, std::string_view AMediaID) {
  switch (AMediaType) {
    case ximtString:
    // A string has nothing to merge with, so an update is a save.
    case ximtBase64String: return SaveToMedia(AMediaType, AMediaID);
    case ximtFile: UpdateToFile(AMediaID); break;
    case ximtRegistry: UpdateToRegistry(AMediaID, HKEY_LOCAL_MACHINE); break;
    case ximtIni: UpdateToIni(AMediaID); break;
    case ximtShareMem: UpdateToShareMem(AMediaID); break;
  }
  return "";
}

// ---- sections through a temporary document

void TXmlIniSection::TakeFromTemporary(TXmlIni& ATemp, std::string_view ASectionName) {
  // With a blank name, the section is chosen in this order: the one named "", one with this
  // section's name, the first section, and otherwise "". This section then takes the chosen
  // section's content and name.
  std::string name(platform::Trim(ASectionName));
  if (name.empty()) {
    if (ATemp.SectionExists("")) {
      name = "";
    } else if (ATemp.SectionExists(FName)) {
      name = FName;
    } else if (ATemp.Count() > 0) {
      name = ATemp.Sections(0).Name();
    }
  }
  CopyFrom(ATemp.Add(name));
  SetName(name);
  FXmlEncoding = ATemp.XmlEncoding();
  FCompressed = ATemp.Compressed();
}

void TXmlIniSection::PutIntoTemporary(TXmlIni& ATemp, std::string_view ASectionName) const {
  // A name that is blank after trimming falls back to the section's own name; any other name is
  // passed untrimmed.
  const std::string_view name = platform::Trim(ASectionName).empty() ? std::string_view(FName) : ASectionName;
  ATemp.Add(name).CopyFrom(*this);
  ATemp.SetXmlEncoding(FXmlEncoding);
  ATemp.SetCompressed(FCompressed);
  ATemp.SetRaiseException(FRaiseException);
}

bool TXmlIniSection::LoadFromStream(std::string_view AStream, std::string_view ASectionName) {
  TXmlIni temp;
  temp.SetRaiseException(FRaiseException);
  // A failed load returns false before TakeFromTemporary, so the section keeps its contents.
  if (!temp.LoadFromStream(AStream)) return false;
  TakeFromTemporary(temp, ASectionName);
  return true;
}

std::string TXmlIniSection::SaveToStream(std::string_view ASectionName) {
  TXmlIni temp;
  PutIntoTemporary(temp, ASectionName);
  // The temporary document holds only this section, so only it is saved.
  return temp.SaveToStream();
}

bool TXmlIniSection::LoadFromString(std::string_view AValue, std::string_view ASectionName) {
  TXmlIni temp;
  temp.SetRaiseException(FRaiseException);
  if (!temp.LoadFromString(AValue)) return false;
  TakeFromTemporary(temp, ASectionName);
  return true;
}

std::string TXmlIniSection::SaveToString(std::string_view ASectionName) {
  TXmlIni temp;
  PutIntoTemporary(temp, ASectionName);
  return temp.SaveToString();
}

bool TXmlIniSection::LoadFromBase64String(std::string_view AValue, std::string_view ASectionName) {
  TXmlIni temp;
  temp.SetRaiseException(FRaiseException);
  if (!temp.LoadFromBase64String(AValue)) return false;
  TakeFromTemporary(temp, ASectionName);
  return true;
}

std::string TXmlIniSection::SaveToBase64String(std::string_view ASectionName) {
  TXmlIni temp;
  PutIntoTemporary(temp, ASectionName);
  return temp.SaveToBase64String();
}

bool TXmlIniSection::LoadFromFile(std::string_view AFileName, std::string_view ASectionName) {
  TXmlIni temp;
  temp.SetRaiseException(FRaiseException);
  if (!temp.LoadFromFile(AFileName)) return false;
  TakeFromTemporary(temp, ASectionName);
  return true;
}

bool TXmlIniSection::SaveToFile(std::string_view AFileName, std::string_view ASectionName) {
  TXmlIni temp;
  PutIntoTemporary(temp, ASectionName);
  return temp.SaveToFile(AFileName);
}

// A file that exists but cannot be read is left alone rather than replaced
// by a file holding this section only.
bool TXmlIniSection::UpdateToFile(std::string_view AFileName, std::string_view ASectionName) {
  TXmlIni temp;
  temp.SetRaiseException(FRaiseException);
  // The name is resolved by an empty document, so only the argument, FGlobalID (empty in a new
  // document) or the program name can supply it.
  const std::string name = temp.ResolveFileName(AFileName, ".xi");
  try {
    TXmlIniMutexLock lock(TXmlIni::FileMutexName(fs::absolute(name).string()));
    // With exceptions off, a file that exists but fails to load returns false before any write.
    if (FileExists(name) && !temp.LoadFromFile(name)) return false;
    const std::string_view section = platform::Trim(ASectionName).empty() ? std::string_view(FName) : ASectionName;
    temp.Add(section).CopyFrom(*this);
    return temp.SaveToFile(name);
  } catch (const std::exception&) {
    if (FRaiseException) throw;
    return false;
  }
}

// ---- key files

namespace {

// Unlike document files, a key file has no default name.
std::string KeyFileName(std::string_view AFileName, bool raise) {
  std::string name(platform::Trim(AFileName));
  if (name.empty()) {
    if (raise) throw Exception("File name is required.");
    return "";
  }
  if (!HasFolderPart(name)) name = ProgramFolder() + name;
  return name;
}

}  // namespace

void TXmlIniKey::ValueLoadFromFile(std::string_view AFileName, bool Binary) {
  // The key is emptied first, so a failed load leaves an empty text value.
  Clear();
  const std::string name = KeyFileName(AFileName, FRaiseException);
  if (name.empty()) return;
  if (!FileExists(name)) {
    if (FRaiseException) NotExists(name);
    return;
  }
  try {
    const std::string bytes = ReadWholeFile(name);
    if (Binary) {
      SetAsStream(bytes);
    } else {
      // Text files are read as code-page bytes and stored as UTF-8.
      SetText(platform::AnsiToUtf8(bytes));
    }
  } catch (const Exception&) {
    if (FRaiseException) throw;
  }
}

void TXmlIniKey::ValueSaveToFile(std::string_view AFileName) const {
  const std::string name = KeyFileName(AFileName, FRaiseException);
  if (name.empty()) return;
  try {
    if (DataType() != xidtBinary) {
      const std::string text = Text();
      // An empty value writes nothing, so an existing file stays as it was.
      if (!text.empty()) WriteWholeFile(name, platform::Utf8ToAnsi(text));
    } else {
      const std::string bytes = AsStream();
      if (!bytes.empty()) WriteWholeFile(name, bytes);
    }
  } catch (const Exception&) {
    if (FRaiseException) throw;
  }
}

}  // namespace qgx
