// XmlIniSection: keys are owned by FList (insertion order); FSortedList holds
// the same keys ordered by name for binary search.
#include "foundation/settings/XmlIniSection.h"

#include <utility>

#include "foundation/base/Exception.h"
#include "foundation/settings/XmlIni.h"
#include "foundation/settings/XmlIniCollate.h"
#include "foundation/settings/XmlIniNameIndex.h"
#include "platform/Text.h"

namespace qgx {

TXmlIniSection::TXmlIniSection(std::string_view AName) : TXmlIniSection(AName, nullptr) {}

TXmlIniSection::TXmlIniSection(std::string_view AName, TXmlIni* AOwner) : FName(platform::Trim(AName)), FOwner(AOwner) {
  if (AOwner != nullptr) {
    FRaiseException = AOwner->RaiseException();
    FCaseSensitive = AOwner->CaseSensitive();
    FCompressed = AOwner->Compressed();
  }
}

TXmlIniSection::~TXmlIniSection() = default;

void TXmlIniSection::SetName(std::string_view AName) {
  const std::string name = platform::Trim(AName);
  if (name == FName) return;
  if (FOwner != nullptr) {
    FOwner->RenameSection(this, name);
  } else {
    FName = name;
  }
}

int TXmlIniSection::Index() const {
  if (FOwner == nullptr) return -1;
  for (int i = 0; i < FOwner->Count(); ++i) {
    if (FOwner->FList[static_cast<std::size_t>(i)].get() == this) return i;
  }
  return -1;
}

bool TXmlIniSection::FindKey(std::string_view AName, int& AIndex) const {
  const std::string name = platform::Trim(AName);
  return FindInNameIndex(FSortedList, name, FCaseSensitive, AIndex);
}

// Each key goes in at the position of the first equal name, so a later key whose name equals an
// earlier one's is found ahead of it by FindKey.
void TXmlIniSection::RegisterKey(TXmlIniKey* AKey) {
  int index = 0;
  FindKey(AKey->Name(), index);
  FSortedList.insert(FSortedList.begin() + index, AKey);
}

// Names need not be unique (NewKey does not look).
void TXmlIniSection::UnregisterKey(TXmlIniKey* AKey) { RemoveFromNameIndex(FSortedList, AKey); }

// Only a different key already holding the name is refused. The name changes between unregistering
// and registering, so that RegisterKey files the key under its new position.
void TXmlIniSection::RenameKey(TXmlIniKey* AKey, std::string_view ANewName) {
  int index = 0;
  if (FindKey(ANewName, index) && FSortedList[static_cast<std::size_t>(index)] != AKey) {
    throw Exception("Key \"" + std::string(ANewName) + "\" already exists.");
  }
  UnregisterKey(AKey);
  AKey->FName = ANewName;
  RegisterKey(AKey);
}

// No lookup happens here, so duplicates are possible. FList owns the key, while FSortedList keeps
// only a raw pointer to it.
TXmlIniKey& TXmlIniSection::NewKey(std::string_view AName) {
  std::unique_ptr<TXmlIniKey> key(new TXmlIniKey(AName, {}, this));
  TXmlIniKey* raw = key.get();
  FList.push_back(std::move(key));
  RegisterKey(raw);
  return *raw;
}

// AIndex counts in insertion order and must be in range. The key is unregistered before the erase
// destroys it, so FSortedList never holds a pointer to a freed key.
void TXmlIniSection::FreeKey(int AIndex) {
  UnregisterKey(FList[static_cast<std::size_t>(AIndex)].get());
  FList.erase(FList.begin() + AIndex);
}

// An out-of-range index falls back to Items(""), which creates a key with an empty name when none
// exists. For example, Keys(5) on a section of three keys adds a fourth.
TXmlIniKey& TXmlIniSection::Keys(int AIndex) {
  if (AIndex < 0 || AIndex >= Count()) return Items("");
  return *FList[static_cast<std::size_t>(AIndex)];
}

// Looking a key up by name here creates it when it is missing, so even a read adds a key.
TXmlIniKey& TXmlIniSection::Items(std::string_view AKeyName) {
  int index = 0;
  if (FindKey(AKeyName, index)) return *FSortedList[static_cast<std::size_t>(index)];
  return NewKey(AKeyName);
}

// Unlike Items, this never creates a key and gives "" for a missing name.
std::string TXmlIniSection::Values(std::string_view AKeyName) const {
  int index = 0;
  if (FindKey(AKeyName, index)) return FSortedList[static_cast<std::size_t>(index)]->Text();
  return "";
}

std::string TXmlIniSection::Values(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) return Values(std::string_view());
  return FList[static_cast<std::size_t>(AIndex)]->Text();
}

void TXmlIniSection::SetValues(std::string_view AKeyName, std::string_view AValue) { Items(AKeyName).SetText(AValue); }

void TXmlIniSection::SetValues(int AIndex, std::string_view AValue) { Keys(AIndex).SetText(AValue); }

bool TXmlIniSection::Exists(std::string_view AKeyName) const {
  int index = 0;
  return FindKey(AKeyName, index);
}

// Keys are freed from the last one down, so the indices still to be freed stay valid. The encoding
// is reset as well.
void TXmlIniSection::Clear() {
  for (int i = Count() - 1; i >= 0; --i) FreeKey(i);
  FXmlEncoding = xetUTF_16;
}

// Drops every key with empty text, walking backwards for the same reason as Clear.
void TXmlIniSection::Collation() {
  for (int i = Count() - 1; i >= 0; --i) {
    if (FList[static_cast<std::size_t>(i)]->Text().empty()) FreeKey(i);
  }
}

// Both sections lose their empty keys first. The check runs one way only: a Dest with extra keys
// still compares equal.
bool TXmlIniSection::Equals(TXmlIniSection& Dest) {
  Collation();
  Dest.Collation();
  for (const auto& key : FList) {
    if (!Dest.Exists(key->Name()) || Dest.Values(key->Name()) != key->Text()) return false;
  }
  return true;
}

namespace {

// Splits "name=value" at the first "="; a line without one is a name with an empty value.
std::pair<std::string_view, std::string_view> SplitLine(std::string_view line) {
  // For example, "a=b=c" splits into name "a" and value "b=c", and the value is not trimmed.
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return {line, {}};
  return {line.substr(0, eq), line.substr(eq + 1)};
}

}  // namespace

// Names match without regard to case, whatever FCaseSensitive says, and the first matching line
// decides. Values must match exactly. Like the other overload, this only checks that the keys of
// this section appear in Dest.
bool TXmlIniSection::Equals(const std::vector<std::string>& Dest) const {
  for (const auto& key : FList) {
    bool found = false;
    for (const auto& line : Dest) {
      const auto [name, value] = SplitLine(line);
      if (CompareNames(platform::Trim(name), key->Name(), false) == 0) {
        found = value == key->Text();
        break;
      }
    }
    if (!found) return false;
  }
  return true;
}

void TXmlIniSection::CopyFrom(const TXmlIniSection& Source) {
  // Without this guard, Clear would empty Source before Append could read it.
  if (&Source == this) return;
  Clear();
  Append(Source);
}

void TXmlIniSection::CopyFrom(const std::vector<std::string>& Source) {
  Clear();
  Append(Source);
}

void TXmlIniSection::Append(const TXmlIniSection& Source) {
  if (&Source == this) return;
  // SetValues overwrites keys whose names exist already and adds the rest.
  for (const auto& key : Source.FList) SetValues(key->Name(), key->Text());
}

void TXmlIniSection::Append(const std::vector<std::string>& Source) {
  for (const auto& line : Source) {
    const auto [name, value] = SplitLine(line);
    SetValues(name, value);
  }
}

// The sort order depends on case sensitivity, so the index is rebuilt from insertion order.
void TXmlIniSection::SetCaseSensitive(bool AValue) {
  if (AValue == FCaseSensitive) return;
  FCaseSensitive = AValue;
  FSortedList.clear();
  for (const auto& key : FList) RegisterKey(key.get());
}

void TXmlIniSection::SetRaiseException(bool AValue) {
  FRaiseException = AValue;
  for (const auto& key : FList) key->SetRaiseException(AValue);
}

}  // namespace qgx
