// XmlIni: the document's sections, its properties with their side effects,
// and typed access. XML, containers and media live in XmlIniXml.cpp,
// XmlIniContainer.cpp and XmlIniMedia.cpp.
#include "foundation/settings/XmlIni.h"

#include <filesystem>

#include "foundation/base/Exception.h"
#include "foundation/settings/XmlIniNameIndex.h"
#include "platform/Text.h"

namespace qgx {
namespace {

// The identifier a file name gives: its trimmed, upper-cased file-name part.
std::string IdentifierOf(std::string_view file_name) {
  // The whole name is trimmed before path parsing, then the file-name part is trimmed again. For
  // example, " Data/cfg.xi " gives "CFG.XI", the same form SetGlobalID produces, so the two can be
  // compared directly.
  const std::string trimmed(platform::Trim(file_name));
  return platform::UpperCase(platform::Trim(std::filesystem::path(trimmed).filename().string()));
}

// The key's value as read gives it when the section holds the key, else
// Default; reading creates the section, never the key.
template <class T>
T ReadKey(TXmlIni& ADoc, std::string_view Section, std::string_view Ident, T Default, T (TXmlIniKey::*read)() const) {
  // Items creates the section when it is missing. The key is only checked with Exists, never
  // created. A section created here stays empty, and the next Collation frees it.
  TXmlIniSection& s = ADoc.Items(Section);
  return s.Exists(Ident) ? (s.Items(Ident).*read)() : Default;
}

}  // namespace

std::string XmlIniKeyText(const std::vector<std::string>& AList) {
  // Lines are joined with CRLF and no break is added at the end: {"a","b"} gives "a\r\nb", and an
  // empty list gives "".
  std::string text;
  for (std::size_t i = 0; i < AList.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += AList[i];
  }
  return text;
}

TXmlIni::TXmlIni() = default;

TXmlIni::TXmlIni(std::string_view AFileName) {
  // The load runs before FFileName is set, so it gets the name explicitly. Its result is ignored,
  // and the resolved name is kept even when the file is missing.
  if (!AFileName.empty()) {
    LoadFromFile(AFileName);
    FFileName = ResolveFileName(AFileName, ".xi");
  }
}

TXmlIni::~TXmlIni() {
  if (FAutoSave) {
    try {
      SaveToFile({});
    } catch (...) {
      // A destructor cannot report; the caller chose AutoSave over checking.
    }
  }
}

// Stored trimmed and upper-cased so that SetFileName can compare it with IdentifierOf of a file
// name.
void TXmlIni::SetGlobalID(std::string_view AValue) { FGlobalID = platform::UpperCase(platform::Trim(AValue)); }

void TXmlIni::SetFileName(std::string_view AValue) {
  // Setting the same name neither saves nor reloads. The AutoSave write must come first, while
  // FFileName still names the old file.
  if (AValue == FFileName) return;
  if (FAutoSave) SaveToFile({});
  // GlobalID follows the file only when it is empty or was derived from the old name. Old "a.xi"
  // with GlobalID "A.XI" and new "b.xi" gives "B.XI", but an explicitly set "MYAPP" is kept.
  if (!AValue.empty() && (FGlobalID.empty() || FGlobalID == IdentifierOf(FFileName))) {
    FGlobalID = IdentifierOf(AValue);
  }
  FFileName = AValue;
  std::error_code ec;
  // The error_code form makes a filesystem error count as "not there" instead of throwing. When
  // nothing is loaded, the current sections stay as they are.
  if (std::filesystem::exists(ResolveFileName({}, ".xi"), ec)) LoadFromFile({});
}

void TXmlIni::SetAutoSave(bool AValue) {
  FAutoSave = AValue;
  // Turning AutoSave on writes the file at once; turning it off writes nothing.
  if (AValue) SaveToFile({});
}

void TXmlIni::SetCaseSensitive(bool AValue) {
  if (AValue == FCaseSensitive) return;
  FCaseSensitive = AValue;
  // The index order depends on how names compare, so it is emptied and rebuilt, each
  // RegisterSection inserting at the position the new comparison finds.
  FSortedList.clear();
  for (const auto& section : FList) RegisterSection(section.get());
  for (const auto& section : FList) section->SetCaseSensitive(AValue);
}

void TXmlIni::SetCompressed(bool AValue) {
  if (AValue == FCompressed) return;
  FCompressed = AValue;
  // With AutoSave, the file is rewritten at once, after FCompressed changes, so the stored
  // container follows the new setting.
  if (FAutoSave) SaveToFile({});
  for (const auto& section : FList) section->SetCompressed(AValue);
}

// " abc " becomes "abc"; blanks around a password are never kept.
void TXmlIni::SetPassword(std::string_view AValue) { FPassword = platform::Trim(AValue); }

void TXmlIni::SetRaiseException(bool AValue) {
  if (AValue == FRaiseException) return;
  FRaiseException = AValue;
  for (const auto& section : FList) section->SetRaiseException(AValue);
}

// ---- the name index

bool TXmlIni::FindSection(std::string_view AName, int& AIndex) const {
  // Names are trimmed, so " Admin " finds "Admin". RegisterSection uses AIndex even on a miss, as
  // the position to insert at.
  const std::string name = platform::Trim(AName);
  return FindInNameIndex(FSortedList, name, FCaseSensitive, AIndex);
}

TXmlIniSection* TXmlIni::Find(std::string_view AName) const {
  int index = 0;
  return FindSection(AName, index) ? FSortedList[static_cast<std::size_t>(index)] : nullptr;
}

void TXmlIni::RegisterSection(TXmlIniSection* ASection) {
  int index = 0;
  // The result is ignored: on a miss, index keeps FSortedList ordered; on a hit, a duplicate name
  // is inserted beside the existing entry.
  FindSection(ASection->Name(), index);
  FSortedList.insert(FSortedList.begin() + index, ASection);
}

void TXmlIni::UnregisterSection(TXmlIniSection* ASection) { RemoveFromNameIndex(FSortedList, ASection); }

void TXmlIni::RenameSection(TXmlIniSection* ASection, std::string_view ANewName) {
  int index = 0;
  // Renaming to the section's own name is allowed because the hit is the same section. It is
  // unregistered before FName changes and registered again afterwards, so it moves to its new
  // position in the index.
  if (FindSection(ANewName, index) && FSortedList[static_cast<std::size_t>(index)] != ASection) {
    throw Exception("Section \"" + std::string(ANewName) + "\" already exists.");
  }
  UnregisterSection(ASection);
  ASection->FName = ANewName;
  RegisterSection(ASection);
}

TXmlIniSection& TXmlIni::NewSection(std::string_view AName) {
  // FList owns the section; FSortedList only holds raw pointers into it. No duplicate check is
  // made here, unlike in Add.
  std::unique_ptr<TXmlIniSection> section(new TXmlIniSection(AName, this));
  TXmlIniSection* raw = section.get();
  FList.push_back(std::move(section));
  RegisterSection(raw);
  return *raw;
}

void TXmlIni::FreeSection(int AIndex) {
  // The section is unregistered first, because erase destroys it and the index would otherwise
  // keep a dangling pointer.
  UnregisterSection(FList[static_cast<std::size_t>(AIndex)].get());
  FList.erase(FList.begin() + AIndex);
}

// ---- sections

TXmlIniSection& TXmlIni::Sections(int AIndex) {
  // An out-of-range index does not throw: Sections(-1) gives the section named "", creating it
  // when needed.
  if (AIndex < 0 || AIndex >= Count()) return Add("");
  return *FList[static_cast<std::size_t>(AIndex)];
}

TXmlIniSection& TXmlIni::Add(std::string_view ASectionName) {
  // Returning the existing section keeps Items and operator[] from ever creating a second section
  // with the same name.
  if (TXmlIniSection* found = Find(ASectionName)) return *found;
  return NewSection(ASectionName);
}

void TXmlIni::Delete(std::string_view ASectionName) {
  TXmlIniSection* found = Find(ASectionName);
  if (found != nullptr) FreeSection(found->Index());
}

bool TXmlIni::Exists(std::string_view ASectionName, std::string_view AKeyName) const {
  const TXmlIniSection* found = Find(ASectionName);
  if (found == nullptr) return false;
  // An empty AKeyName tests only that the section exists.
  return AKeyName.empty() || found->Exists(AKeyName);
}

void TXmlIni::Clear() {
  // Sections are freed from the back so the remaining indexes stay valid. Password, keys, FileName
  // and the other flags are left as they are.
  for (int i = Count() - 1; i >= 0; --i) FreeSection(i);
  FXmlEncoding = xetUTF_16;
  FEncryptMode = xiemAuto;
}

void TXmlIni::Collation() {
  // Empty keys are dropped in every section first; only then can a section with no keys left be
  // found and freed. The loop runs backwards because FreeSection shifts later entries.
  for (int i = Count() - 1; i >= 0; --i) FList[static_cast<std::size_t>(i)]->Collation();
  for (int i = Count() - 1; i >= 0; --i) {
    if (FList[static_cast<std::size_t>(i)]->Count() == 0) FreeSection(i);
  }
}

bool TXmlIni::Equals(TXmlIni& Dest) {
  // Sections that exist only in Dest are ignored. Full equality needs a.Equals(b) and b.Equals(a).
  for (const auto& section : FList) {
    TXmlIniSection* other = Dest.Find(section->Name());
    if (other == nullptr || !section->Equals(*other)) return false;
  }
  return true;
}

void TXmlIni::CopyFrom(TXmlIni& Source) {
  // Without this guard, Clear would empty the source before it is copied.
  if (&Source == this) return;
  Clear();
  Append(Source);
}

void TXmlIni::Append(TXmlIni& Source) {
  if (&Source == this) return;
  // Source itself is changed: its empty keys and sections are dropped. The self guard above avoids
  // adding to FList while iterating over it.
  Source.Collation();
  for (const auto& section : Source.FList) Add(section->Name()).Append(*section);
  Collation();
}

// ---- typed access

std::string TXmlIni::ReadString(std::string_view Section, std::string_view Ident, std::string_view Default) {
  // A missing key returns Default, but the section remains created.
  return ReadKey(*this, Section, Ident, std::string(Default), &TXmlIniKey::Text);
}

void TXmlIni::WriteString(std::string_view Section, std::string_view Ident, std::string_view Value) {
  Items(Section).Items(Ident).SetText(Value);
}

std::int32_t TXmlIni::ReadInteger(std::string_view Section, std::string_view Ident, std::int32_t Default) {
  return ReadKey(*this, Section, Ident, Default, &TXmlIniKey::AsInteger);
}

void TXmlIni::WriteInteger(std::string_view Section, std::string_view Ident, std::int32_t Value) {
  Items(Section).Items(Ident).SetAsInteger(Value);
}

double TXmlIni::ReadFloat(std::string_view Section, std::string_view Ident, double Default) {
  return ReadKey(*this, Section, Ident, Default, &TXmlIniKey::AsFloat);
}

void TXmlIni::WriteFloat(std::string_view Section, std::string_view Ident, double Value) {
  Items(Section).Items(Ident).SetAsFloat(Value);
}

bool TXmlIni::ReadBool(std::string_view Section, std::string_view Ident, bool Default) {
  return ReadKey(*this, Section, Ident, Default, &TXmlIniKey::AsBool);
}

void TXmlIni::WriteBool(std::string_view Section, std::string_view Ident, bool Value) {
  Items(Section).Items(Ident).SetAsBool(Value);
}

TDateTime TXmlIni::ReadDateTime(std::string_view Section, std::string_view Ident, TDateTime Default) {
  return ReadKey(*this, Section, Ident, Default, &TXmlIniKey::AsDateTime);
}

void TXmlIni::WriteDateTime(std::string_view Section, std::string_view Ident, TDateTime Value) {
  Items(Section).Items(Ident).SetAsDateTime(Value);
}

TDateTime TXmlIni::ReadDate(std::string_view Section, std::string_view Ident, TDateTime Default) {
  return ReadKey(*this, Section, Ident, Default, &TXmlIniKey::AsDate);
}

void TXmlIni::WriteDate(std::string_view Section, std::string_view Ident, TDateTime Value) {
  Items(Section).Items(Ident).SetAsDate(Value);
}

TDateTime TXmlIni::ReadTime(std::string_view Section, std::string_view Ident, TDateTime Default) {
  return ReadKey(*this, Section, Ident, Default, &TXmlIniKey::AsTime);
}

void TXmlIni::WriteTime(std::string_view Section, std::string_view Ident, TDateTime Value) {
  Items(Section).Items(Ident).SetAsTime(Value);
}

std::size_t TXmlIni::ReadBinaryStream(std::string_view Section, std::string_view Ident, std::string& Value) {
  const std::string bytes = Items(Section).Items(Ident).AsStream();
  // Unlike the Read methods, this creates the key. When the key holds no bytes, Value is left
  // untouched and 0 is returned.
  if (!bytes.empty()) Value = bytes;
  return bytes.size();
}

void TXmlIni::WriteBinaryStream(std::string_view Section, std::string_view Ident, std::string_view Value) {
  Items(Section).Items(Ident).SetAsStream(Value);
}

void TXmlIni::ReadSections(std::vector<std::string>& Strings) const {
  Strings.clear();
  // Sections are listed in insertion order, not in index order.
  for (const auto& section : FList) Strings.push_back(section->Name());
}

void TXmlIni::ReadSectionValues(std::string_view Section, std::vector<std::string>& Strings) {
  Strings.clear();
  TXmlIniSection* found = Find(Section);
  if (found == nullptr) return;
  for (int i = 0; i < found->Count(); ++i) {
    const TXmlIniKey& key = found->Keys(i);
    // A key "QGXPort" with text "5000" gives the line "QGXPort=5000".
    Strings.push_back(key.Name() + "=" + key.Text());
  }
}

void TXmlIni::ReadSection(std::string_view Section, std::vector<std::string>& Strings) {
  // Lines come as "name=text", the same as ReadSectionValues, not bare key names.
  ReadSectionValues(Section, Strings);
}

void TXmlIni::DeleteKey(std::string_view Section, std::string_view Ident) {
  TXmlIniSection* found = Find(Section);
  // A missing section is not created, but Items creates a missing key; Clear empties it, and it
  // disappears at the next Collation.
  if (found != nullptr) found->Items(Ident).Clear();
}

}  // namespace qgx
