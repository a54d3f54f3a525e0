// XmlIniKey: one named, typed value of a settings section. The value is
// held as text or as bytes, whichever was set last; the other form is made
// on demand (bytes read as text in the system code page, or a binary value
// as "?BASE64?" and its Base64 text).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/base/DateTime.h"

namespace qgx {

enum TXmlIniDataType : int {
  xidtUnknow,
  xidtText,
  xidtInteger,
  xidtFloat,
  xidtBool,
  xidtDateTime,
  xidtDate,
  xidtTime,
  xidtBinary,
};

// The prefix that marks the text form of a binary value.
inline constexpr std::string_view kXmlIniBase64Prefix = "?BASE64?";

class TXmlIniSection;

class TXmlIniKey {
 public:
  // A key without owner (Index -1). Keys of a section are made by the section.
  explicit TXmlIniKey(std::string_view AName = {}, std::string_view AText = {});
  TXmlIniKey(const TXmlIniKey&) = delete;
  TXmlIniKey& operator=(const TXmlIniKey&) = delete;

  const std::string& Name() const { return FName; }
  // Trims the name; raises 'Key "<name>" already exists.' when the owner
  // holds another key of that name.
  void SetName(std::string_view AName);
  // Position in the owner's insertion order, -1 without owner.
  int Index() const;

  std::string Text() const;
  void SetText(std::string_view AText);
  // The value's bytes; setting them makes the key binary (empty bytes: text).
  std::string AsStream() const;
  void SetAsStream(std::string_view AValue);

  std::int32_t AsInteger() const;
  void SetAsInteger(std::int32_t AValue);
  double AsFloat() const;
  void SetAsFloat(double AValue);
  bool AsBool() const;
  void SetAsBool(bool AValue);
  TDateTime AsDateTime() const;
  void SetAsDateTime(TDateTime AValue);
  TDateTime AsDate() const;
  void SetAsDate(TDateTime AValue);
  TDateTime AsTime() const;
  void SetAsTime(TDateTime AValue);

  // The type; an unknown type is detected from the text and kept.
  TXmlIniDataType DataType() const;
  // Converts the value to the new type ("12abc" to integer becomes "0").
  void SetDataType(TXmlIniDataType AValue);

  bool RaiseException() const { return FRaiseException; }
  void SetRaiseException(bool AValue) { FRaiseException = AValue; }

  // Empties text and bytes; the type becomes text.
  void Clear();

  // Reads the value from a file (a bare name is taken from the program
  // folder): its bytes with `Binary`, else its text in the system code page.
  void ValueLoadFromFile(std::string_view AFileName, bool Binary);
  // Writes the text (system code page) or, for a binary key, the bytes.
  void ValueSaveToFile(std::string_view AFileName) const;

 private:
  friend class TXmlIniSection;
  TXmlIniKey(std::string_view AName, std::string_view AText, TXmlIniSection* AOwner);

  void UpdateTextFromStream() const;
  void UpdateStreamFromText() const;

  TXmlIniSection* FOwner = nullptr;
  std::string FName;
  // Text and bytes are two views of one value, each filled lazily from the other.
  mutable std::string FText;
  mutable std::string FStream;
  mutable TXmlIniDataType FDataType = xidtText;
  bool FRaiseException = false;
};

// The type a text reads as when none was set: binary, integer, boolean,
// float, date-time (also for dates, times and the empty text) or text.
TXmlIniDataType DetectXmlIniDataType(std::string_view text);

}  // namespace qgx
