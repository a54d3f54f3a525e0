// XmlIniKey: typed accessors read and write the text form, then set the type.
#include "foundation/settings/XmlIniKey.h"

#include "foundation/base/NumberText.h"
#include "foundation/crypto/Base64.h"
#include "foundation/settings/XmlIniSection.h"
#include "foundation/settings/XmlIniText.h"
#include "platform/CodePage.h"
#include "platform/Text.h"

namespace qgx {

// With no owner, the key never raises and Index is -1.
TXmlIniKey::TXmlIniKey(std::string_view AName, std::string_view AText) : TXmlIniKey(AName, AText, nullptr) {}

// The name is trimmed. FText starts empty, so an empty AText makes SetText return at once and the
// type stays xidtText. Any other text leaves the type unknown until DataType is asked.
TXmlIniKey::TXmlIniKey(std::string_view AName, std::string_view AText, TXmlIniSection* AOwner)
    : FOwner(AOwner), FName(platform::Trim(AName)), FRaiseException(AOwner != nullptr && AOwner->RaiseException()) {
  SetText(AText);
}

// A name that trims to the current one does nothing. An owned key is renamed by its owner, which
// compares the name with its other keys.
void TXmlIniKey::SetName(std::string_view AName) {
  const std::string name = platform::Trim(AName);
  if (name == FName) return;
  if (FOwner != nullptr) {
    FOwner->RenameKey(this, name);
  } else {
    FName = name;
  }
}

// A linear scan of the owner's list, so each call costs time in proportion to the section size.
int TXmlIniKey::Index() const {
  if (FOwner == nullptr) return -1;
  for (int i = 0; i < FOwner->Count(); ++i) {
    if (FOwner->FList[static_cast<std::size_t>(i)].get() == this) return i;
  }
  return -1;
}

// Binary bytes become the prefix plus their Base64; other bytes are read as code-page text and
// converted to UTF-8.
void TXmlIniKey::UpdateTextFromStream() const {
  if (FDataType != xidtBinary) {
    FText = platform::AnsiToUtf8(FStream);
  } else {
    FText = std::string(kXmlIniBase64Prefix) + Base64EncodeStream(FStream);
  }
}

// Text that starts with the prefix is trimmed, decoded from Base64 and makes the key binary,
// whatever type was set; any other text becomes code-page bytes.
void TXmlIniKey::UpdateStreamFromText() const {
  if (FText.rfind(kXmlIniBase64Prefix, 0) != 0) {
    FStream = platform::Utf8ToAnsi(FText);
    return;
  }
  const std::string trimmed = platform::Trim(FText);
  FStream = Base64DecodeStream(trimmed.substr(kXmlIniBase64Prefix.size()));
  FDataType = xidtBinary;
}

// Text is made from the bytes only when it is empty; when both are empty the result is "".
std::string TXmlIniKey::Text() const {
  if (FText.empty() && !FStream.empty()) UpdateTextFromStream();
  return FText;
}

// Setting the same text again keeps the type. Any change drops the bytes and leaves the type to be
// detected.
void TXmlIniKey::SetText(std::string_view AText) {
  if (AText == FText) return;
  FStream.clear();
  FText = AText;
  FDataType = xidtUnknow;
}

std::string TXmlIniKey::AsStream() const {
  if (FStream.empty() && !FText.empty()) UpdateStreamFromText();
  return FStream;
}

// Empty bytes make a text key, not a binary one.
void TXmlIniKey::SetAsStream(std::string_view AValue) {
  FText.clear();
  FStream = AValue;
  FDataType = AValue.empty() ? xidtText : xidtBinary;
}

// Text that does not parse reads as 0.
std::int32_t TXmlIniKey::AsInteger() const { return TryStrToInt(Text()).value_or(0); }

// SetText resets the type to unknown, so the type must be set after it.
void TXmlIniKey::SetAsInteger(std::int32_t AValue) {
  SetText(IntToStr(AValue));
  FDataType = xidtInteger;
}

double TXmlIniKey::AsFloat() const { return TryStrToFloat(Text()).value_or(0); }

void TXmlIniKey::SetAsFloat(double AValue) {
  SetText(FloatToStr(AValue));
  FDataType = xidtFloat;
}

bool TXmlIniKey::AsBool() const { return XmlStrToBool(Text()); }

void TXmlIniKey::SetAsBool(bool AValue) {
  SetText(XmlBoolToStr(AValue));
  FDataType = xidtBool;
}

TDateTime TXmlIniKey::AsDateTime() const { return XmlStrToDateTime(Text()); }

void TXmlIniKey::SetAsDateTime(TDateTime AValue) {
  SetText(XmlDateTimeToStr(AValue));
  FDataType = xidtDateTime;
}

TDateTime TXmlIniKey::AsDate() const { return XmlStrToDate(Text()); }

void TXmlIniKey::SetAsDate(TDateTime AValue) {
  SetText(XmlDateToStr(AValue));
  FDataType = xidtDate;
}

TDateTime TXmlIniKey::AsTime() const { return XmlStrToTime(Text()); }

void TXmlIniKey::SetAsTime(TDateTime AValue) {
  SetText(XmlTimeToStr(AValue));
  FDataType = xidtTime;
}

// Each test is a round trip: "007" parses as 7 but prints as "7", so it is not an integer. The
// boolean words are tested before float, and date-time before plain text.
TXmlIniDataType DetectXmlIniDataType(std::string_view text) {
  if (text.rfind(kXmlIniBase64Prefix, 0) == 0) return xidtBinary;
  if (IntToStr(TryStrToInt(text).value_or(0)) == text) return xidtInteger;
  if (IsXmlTrueWord(text) || IsXmlFalseWord(text)) return xidtBool;
  if (FloatToStr(TryStrToFloat(text).value_or(0)) == text) return xidtFloat;
  if (XmlDateTimeToStr(XmlStrToDateTime(text)) == text) return xidtDateTime;
  return xidtText;
}

// The detected type is cached in the mutable field, so detection runs once per text change.
TXmlIniDataType TXmlIniKey::DataType() const {
  if (FDataType == xidtUnknow) FDataType = DetectXmlIniDataType(Text());
  return FDataType;
}

// Leaving binary turns the bytes back into text first, and entering binary makes the bytes from
// the text. Each typed setter then reprints the parsed value, so "12abc" becomes "0". The binary
// case passes a copy so that SetAsStream does not assign FStream from a view of itself.
void TXmlIniKey::SetDataType(TXmlIniDataType AValue) {
  const TXmlIniDataType current = DataType();
  if (AValue == current) return;
  if (AValue != xidtBinary && current == xidtBinary) {
    FText = platform::AnsiToUtf8(FStream);
    FStream.clear();
  }
  if (AValue == xidtBinary) FStream = platform::Utf8ToAnsi(Text());
  FDataType = AValue;
  switch (AValue) {
    case xidtInteger: SetAsInteger(AsInteger()); break;
    case xidtFloat: SetAsFloat(AsFloat()); break;
    case xidtBool: SetAsBool(AsBool()); break;
    case xidtDateTime: SetAsDateTime(AsDateTime()); break;
    case xidtDate: SetAsDate(AsDate()); break;
    case xidtTime: SetAsTime(AsTime()); break;
    case xidtBinary: SetAsStream(std::string(FStream)); break;
    case xidtUnknow:
    case xidtText: break;
  }
}

void TXmlIniKey::Clear() {
  FText.clear();
  FStream.clear();
  FDataType = xidtText;
}

}  // namespace qgx
