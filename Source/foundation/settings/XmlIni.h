// XmlIni: the settings document. Named sections of named, typed keys, kept
// in insertion order with a name index, stored as XML inside a container
// (plain, zlib, AES or RSA+AES, optionally signed) in a file, a string, the
// registry, an ini file or shared memory.
//
// Programs reach a value as doc["Admin"]["QGXPort"].AsInteger(); a missing
// section or key is created empty on that path (and dropped again by the
// next Collation), so reading counts as writing for thread safety.
//
// A document is not synchronised internally. Threads sharing one bracket
// each sequence of operations with Lock/Unlock (or a TXmlIniLock), which is
// recursive. Files and shared memory are guarded across processes by named
// mutexes that every load and save takes on its own.
//
// Loads and saves report failure by their result (false) or, with
// RaiseException set, by throwing qgx::Exception with the store's message.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/settings/XmlIniSection.h"

namespace qgx {

enum TXmlIniEncryptMode : int {
  xiemAuto,
  xiemPlain,
  xiemAES,
  xiemAES_E1,
  xiemAES_E2,
  xiemRSA,
  xiemRSA_E1,
  xiemRSA_E2,
  xiemRSA_E3,
};

enum TXmlIniMediaType : int {
  ximtString,
  ximtBase64String,
  ximtFile,
  ximtRegistry,
  ximtIni,
  ximtShareMem,
};

inline constexpr platform::RegistryRoot HKEY_CLASSES_ROOT = platform::RegistryRoot::ClassesRoot;
inline constexpr platform::RegistryRoot HKEY_CURRENT_USER = platform::RegistryRoot::CurrentUser;
inline constexpr platform::RegistryRoot HKEY_LOCAL_MACHINE = platform::RegistryRoot::LocalMachine;
inline constexpr platform::RegistryRoot HKEY_USERS = platform::RegistryRoot::Users;
inline constexpr platform::RegistryRoot HKEY_CURRENT_CONFIG = platform::RegistryRoot::CurrentConfig;

class TXmlIni {
 public:
  TXmlIni();
  // A document that loads the file at once (when it exists) and keeps its name.
  explicit TXmlIni(std::string_view AFileName);
  // Saves first when AutoSave is set (failures are dropped).
  ~TXmlIni();
  TXmlIni(const TXmlIni&) = delete;
  TXmlIni& operator=(const TXmlIni&) = delete;

  // ---- properties
  const std::string& GlobalID() const { return FGlobalID; }
  void SetGlobalID(std::string_view AValue);
  const std::string& FileName() const { return FFileName; }
  // Saves under the old name first when AutoSave is set, follows the
  // identifier, and loads the new file when it exists.
  void SetFileName(std::string_view AValue);
  bool AutoSave() const { return FAutoSave; }
  void SetAutoSave(bool AValue);
  TXmlEncodingType XmlEncoding() const { return FXmlEncoding; }
  void SetXmlEncoding(TXmlEncodingType AValue) { FXmlEncoding = AValue; }
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool AValue);
  bool Compressed() const { return FCompressed; }
  void SetCompressed(bool AValue);
  TXmlIniEncryptMode EncryptMode() const { return FEncryptMode; }
  void SetEncryptMode(TXmlIniEncryptMode AValue) { FEncryptMode = AValue; }
  const std::string& Password() const { return FPassword; }
  void SetPassword(std::string_view AValue);
  // RSA key texts, one list each; a list's lines together form the text.
  const std::vector<std::string>& PrivateKey() const { return FPrivateKey; }
  void SetPrivateKey(std::vector<std::string> AValue) { FPrivateKey = std::move(AValue); }
  const std::vector<std::string>& PublicKey() const { return FPublicKey; }
  void SetPublicKey(std::vector<std::string> AValue) { FPublicKey = std::move(AValue); }
  const std::vector<std::string>& SignPrivateKey() const { return FSignPrivateKey; }
  void SetSignPrivateKey(std::vector<std::string> AValue) { FSignPrivateKey = std::move(AValue); }
  const std::vector<std::string>& VerifySignPublicKey() const { return FVerifySignPublicKey; }
  void SetVerifySignPublicKey(std::vector<std::string> AValue) { FVerifySignPublicKey = std::move(AValue); }
  bool RaiseException() const { return FRaiseException; }
  void SetRaiseException(bool AValue);

  // ---- sections
  int Count() const { return static_cast<int>(FList.size()); }
  // The section at that position; out of range gives Add("").
  TXmlIniSection& Sections(int AIndex);
  TXmlIniSection& Items(int AIndex) { return Sections(AIndex); }
  // The section of that name, created when missing.
  TXmlIniSection& Items(std::string_view ASection) { return Add(ASection); }
  TXmlIniSection& operator[](std::string_view ASection) { return Add(ASection); }
  TXmlIniSection& operator[](int AIndex) { return Sections(AIndex); }

  TXmlIniSection& Add(std::string_view ASectionName);
  void Delete(std::string_view ASectionName);
  // The section exists and, when AKeyName is not empty, holds that key. Creates nothing.
  bool Exists(std::string_view ASectionName, std::string_view AKeyName = {}) const;
  bool SectionExists(std::string_view ASection) const { return Exists(ASection, {}); }
  // Frees all sections; XmlEncoding back to UTF-16, EncryptMode to xiemAuto.
  void Clear();
  // Drops keys with empty text, then sections without keys.
  void Collation();
  // Every section here exists in Dest and equals it (one-directional).
  bool Equals(TXmlIni& Dest);
  void CopyFrom(TXmlIni& Source);
  // Tidies Source, writes its keys into this document's sections, tidies this.
  void Append(TXmlIni& Source);
  bool FindSection(std::string_view AName, int& AIndex) const;
  TXmlIniSection& NewSection(std::string_view AName);

  // ---- typed access; reads create the section, never the key
  std::string ReadString(std::string_view Section, std::string_view Ident, std::string_view Default);
  void WriteString(std::string_view Section, std::string_view Ident, std::string_view Value);
  std::int32_t ReadInteger(std::string_view Section, std::string_view Ident, std::int32_t Default);
  void WriteInteger(std::string_view Section, std::string_view Ident, std::int32_t Value);
  double ReadFloat(std::string_view Section, std::string_view Ident, double Default);
  void WriteFloat(std::string_view Section, std::string_view Ident, double Value);
  bool ReadBool(std::string_view Section, std::string_view Ident, bool Default);
  void WriteBool(std::string_view Section, std::string_view Ident, bool Value);
  TDateTime ReadDateTime(std::string_view Section, std::string_view Ident, TDateTime Default);
  void WriteDateTime(std::string_view Section, std::string_view Ident, TDateTime Value);
  TDateTime ReadDate(std::string_view Section, std::string_view Ident, TDateTime Default);
  void WriteDate(std::string_view Section, std::string_view Ident, TDateTime Value);
  TDateTime ReadTime(std::string_view Section, std::string_view Ident, TDateTime Default);
  void WriteTime(std::string_view Section, std::string_view Ident, TDateTime Value);
  // Copies the key's bytes into Value (when there are any) and returns their count; creates the key.
  std::size_t ReadBinaryStream(std::string_view Section, std::string_view Ident, std::string& Value);
  void WriteBinaryStream(std::string_view Section, std::string_view Ident, std::string_view Value);
  void ReadSection(std::string_view Section, std::vector<std::string>& Strings);
  void ReadSections(std::vector<std::string>& Strings) const;
  // One "name=text" line per key.
  void ReadSectionValues(std::string_view Section, std::vector<std::string>& Strings);
  void EraseSection(std::string_view Section) { Delete(Section); }
  // Empties the key (it disappears at the next Collation).
  void DeleteKey(std::string_view Section, std::string_view Ident);
  bool ValueExists(std::string_view Section, std::string_view Ident) const { return Exists(Section, Ident); }

  // ---- the document lock (recursive)
  void Lock() { FLockCriSec.lock(); }
  void Unlock() { FLockCriSec.unlock(); }

  // ---- XML text (the innermost layer of every container)
  // Parses XML bytes; only a successful parse replaces the contents.
  void ParseXml(std::string_view AStream);
  // Tidies the document, then writes it in XmlEncoding (UTF-16 with a
  // byte-order mark; AsText: UTF-16 without one, for string media).
  std::string WriteXml(bool AsText = false);

  // ---- containers (see XmlIniContainer.h for the byte layouts)
  bool LoadFromStream(std::string_view AStream);
  // The container chosen by EncryptMode and Compressed; "" when building it
  // failed and RaiseException is not set.
  std::string SaveToStream();

  // ---- media
  bool LoadFromString(std::string_view AValue);
  std::string SaveToString();
  bool LoadFromBase64String(std::string_view AValue);
  std::string SaveToBase64String();
  bool LoadFromFile(std::string_view AFileName = {});
  bool SaveToFile(std::string_view AFileName = {});
  // Merges this document into the stored file; writes only when that changes it.
  bool UpdateToFile(std::string_view AFileName = {});
  void LoadFromRegistry(std::string_view APath, platform::RegistryRoot ARootKey);
  void SaveToRegistry(std::string_view APath, platform::RegistryRoot ARootKey);
  void UpdateToRegistry(std::string_view APath, platform::RegistryRoot ARootKey);
  bool LoadFromIni(std::string_view AIniFileName = {});
  bool SaveToIni(std::string_view AIniFileName = {});
  bool UpdateToIni(std::string_view AIniFileName = {});
  bool LoadFromShareMem(std::string_view AShareMemID = {});
  bool SaveToShareMem(std::string_view AShareMemID = {});
  bool UpdateToShareMem(std::string_view AShareMemID = {});
  // Texts are UTF-8 here; the string media carry them as system code page bytes.
  void LoadFromMedia(TXmlIniMediaType AMediaType, std::string_view AMediaID);
  std::string SaveToMedia(TXmlIniMediaType AMediaType, std::string_view AMediaID);
  std::string UpdateToMedia(TXmlIniMediaType AMediaType, std::string_view AMediaID);

  // ---- keys
  void GenerateNewKey();
  void GenerateNewEncryptKey();
  void GenerateNewSignKey();

  // ---- names
  // The name a file or ini operation uses for AFileName (see the media).
  std::string ResolveFileName(std::string_view AFileName, std::string_view ADefaultExt) const;
  // The cross-process mutex that guards the file at that full path.
  static std::string FileMutexName(std::string_view AFullPath);
  // Registry path resolution: GlobalID or program name when empty, "\\"
  // collapsed, trailing "\", and a leading root key name cut off into ARootKey.
  void SplitRegistryPath(std::string& APath, platform::RegistryRoot& ARootKey) const;

 private:
  friend class TXmlIniSection;

  void RegisterSection(TXmlIniSection* ASection);
  void UnregisterSection(TXmlIniSection* ASection);
  void RenameSection(TXmlIniSection* ASection, std::string_view ANewName);
  void FreeSection(int AIndex);
  TXmlIniSection* Find(std::string_view AName) const;

  std::string ReadFileLocked(const std::string& AFileName);
  void WriteFileLocked(const std::string& AFileName, std::string_view ABytes);
  std::string BuildContainer(bool AXmlAsText);
  void DecodeContainer(std::string_view AStream);
  void CopySettingsTo(TXmlIni& ADest) const;
  void WriteShareMemUnlocked(const std::string& AID);
  std::string ShareMemID(std::string_view AShareMemID) const;
  bool WriteIni(std::string_view AIniFileName, bool ADeleteFirst);
  void WriteRegistry(std::string_view APath, platform::RegistryRoot ARootKey, bool AUpdate);
  bool Fail(const std::exception& AError) const;

  std::vector<std::unique_ptr<TXmlIniSection>> FList;
  std::vector<TXmlIniSection*> FSortedList;
  TXmlEncodingType FXmlEncoding = xetUTF_16;
  std::string FGlobalID;
  std::string FFileName;
  bool FAutoSave = false;
  bool FCaseSensitive = false;
  bool FCompressed = false;
  TXmlIniEncryptMode FEncryptMode = xiemAuto;
  std::string FPassword;
  std::vector<std::string> FPrivateKey;
  std::vector<std::string> FPublicKey;
  std::vector<std::string> FSignPrivateKey;
  std::vector<std::string> FVerifySignPublicKey;
  bool FRaiseException = false;
  std::recursive_mutex FLockCriSec;
};

// Holds the document lock for a scope.
class TXmlIniLock {
 public:
  explicit TXmlIniLock(TXmlIni& ADoc) : FDoc(ADoc) { FDoc.Lock(); }
  ~TXmlIniLock() { FDoc.Unlock(); }
  TXmlIniLock(const TXmlIniLock&) = delete;
  TXmlIniLock& operator=(const TXmlIniLock&) = delete;

 private:
  TXmlIni& FDoc;
};

// The whole text of a key list (its lines joined by line breaks).
std::string XmlIniKeyText(const std::vector<std::string>& AList);

}  // namespace qgx
