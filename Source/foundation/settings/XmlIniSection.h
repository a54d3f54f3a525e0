// XmlIniSection: a named section of a settings document, holding its keys in
// insertion order (which every output keeps) with a name index for look-ups.
// A section may stand alone (Owner null, Index -1) or belong to a TXmlIni.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/settings/XmlIniKey.h"
#include "foundation/settings/XmlIniText.h"
#include "platform/Registry.h"

namespace qgx {

class TXmlIni;

class TXmlIniSection {
 public:
  explicit TXmlIniSection(std::string_view AName = {});
  ~TXmlIniSection();
  TXmlIniSection(const TXmlIniSection&) = delete;
  TXmlIniSection& operator=(const TXmlIniSection&) = delete;

  const std::string& Name() const { return FName; }
  // Trims the name; raises 'Section "<name>" already exists.' when the owner
  // holds another section of that name.
  void SetName(std::string_view AName);
  int Count() const { return static_cast<int>(FList.size()); }
  // Position in the owner's insertion order, -1 without owner.
  int Index() const;

  // The key at that position; out of range gives Items("").
  TXmlIniKey& Keys(int AIndex);
  // The key of that name, created with empty text when missing.
  TXmlIniKey& Items(std::string_view AKeyName);
  TXmlIniKey& operator[](std::string_view AKeyName) { return Items(AKeyName); }
  // The text of a key by name or position; a missing key reads as "" and is not created.
  std::string Values(std::string_view AKeyName) const;
  std::string Values(int AIndex) const;
  // Sets the text of a key by name (created when missing) or position (out of range: Items("")).
  void SetValues(std::string_view AKeyName, std::string_view AValue);
  void SetValues(int AIndex, std::string_view AValue);

  bool Exists(std::string_view AKeyName) const;
  // Frees all keys and resets XmlEncoding to UTF-16.
  void Clear();
  // Frees the keys whose text is empty.
  void Collation();

  // Both sections tidied, then: every key here exists in Dest with exactly this text.
  bool Equals(TXmlIniSection& Dest);
  // Every key here has a "name=value" line in Dest with exactly this text.
  bool Equals(const std::vector<std::string>& Dest) const;
  void CopyFrom(const TXmlIniSection& Source);
  void CopyFrom(const std::vector<std::string>& Source);
  // Writes every key's text of Source under its name (binary keys as "?BASE64?" text).
  void Append(const TXmlIniSection& Source);
  // Writes every "name=value" line under its name.
  void Append(const std::vector<std::string>& Source);

  // Binary search of the name index: true when found; AIndex receives the
  // position of the first equal name or where the name belongs.
  bool FindKey(std::string_view AName, int& AIndex) const;
  // A new key of that name at the end, without looking for an existing one.
  TXmlIniKey& NewKey(std::string_view AName);

  TXmlEncodingType XmlEncoding() const { return FXmlEncoding; }
  void SetXmlEncoding(TXmlEncodingType AValue) { FXmlEncoding = AValue; }
  bool CaseSensitive() const { return FCaseSensitive; }
  // Rebuilds the key index under the new comparison.
  void SetCaseSensitive(bool AValue);
  bool Compressed() const { return FCompressed; }
  void SetCompressed(bool AValue) { FCompressed = AValue; }
  bool RaiseException() const { return FRaiseException; }
  // Passed on to every key.
  void SetRaiseException(bool AValue);

  // Media of one section, each through a temporary document with default
  // settings. A load takes the section named ASectionName (when empty: the
  // section of the empty name, else this section's name, else the first)
  // and takes its name; a save writes a document holding this section only,
  // named ASectionName or this section's name.
  bool LoadFromStream(std::string_view AStream, std::string_view ASectionName = {});
  std::string SaveToStream(std::string_view ASectionName = {});
  bool LoadFromString(std::string_view AValue, std::string_view ASectionName = {});
  std::string SaveToString(std::string_view ASectionName = {});
  bool LoadFromBase64String(std::string_view AValue, std::string_view ASectionName = {});
  std::string SaveToBase64String(std::string_view ASectionName = {});
  bool LoadFromFile(std::string_view AFileName, std::string_view ASectionName = {});
  bool SaveToFile(std::string_view AFileName, std::string_view ASectionName = {});
  // Replaces the file's section of that name by this section, keeping the rest.
  bool UpdateToFile(std::string_view AFileName, std::string_view ASectionName = {});
  bool LoadFromIni(std::string_view AFileName, std::string_view ASectionName = {});
  bool SaveToIni(std::string_view AFileName, std::string_view ASectionName = {});

  // Registry: the key Path\SectionName (this section's name when empty).
  void LoadFromRegistry(std::string_view APath, platform::RegistryRoot ARootKey, std::string_view ASectionName = {});
  void SaveToRegistry(std::string_view APath, platform::RegistryRoot ARootKey, std::string_view ASectionName = {},
                      bool UseOldDataType = false);
  void UpdateToRegistry(std::string_view APath, platform::RegistryRoot ARootKey, std::string_view ASectionName = {},
                        bool UseOldDataType = false);

 private:
  friend class TXmlIni;
  friend class TXmlIniKey;
  TXmlIniSection(std::string_view AName, TXmlIni* AOwner);

  void RegisterKey(TXmlIniKey* AKey);
  void UnregisterKey(TXmlIniKey* AKey);
  void RenameKey(TXmlIniKey* AKey, std::string_view ANewName);
  void FreeKey(int AIndex);
  void TakeFromTemporary(TXmlIni& ATemp, std::string_view ASectionName);
  void PutIntoTemporary(TXmlIni& ATemp, std::string_view ASectionName) const;
  void WriteRegistry(std::string_view APath, platform::RegistryRoot ARootKey, std::string_view ASectionName,
                     bool UseOldDataType, bool ADeleteOld);

  std::string FName;
  TXmlIni* FOwner = nullptr;
  std::vector<std::unique_ptr<TXmlIniKey>> FList;
  std::vector<TXmlIniKey*> FSortedList;
  TXmlEncodingType FXmlEncoding = xetUTF_16;
  bool FCaseSensitive = false;
  bool FCompressed = false;
  bool FRaiseException = false;
};

}  // namespace qgx
