// XmlIniText: the text forms that the settings store writes and reads for
// booleans, dates, times and date-times (XML-schema style, with the local
// zone offset), and the names of the encodings an XML declaration may carry.
// Plain functions over constant tables; the readers never throw.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "foundation/base/DateTime.h"
#include "platform/Text.h"

namespace qgx {

enum TXmlEncodingType : int {
  xetUnknow,
  xetUTF_8,
  xetUTF_16,
  xetBIG5,
  xetGB2312,
  xetS_JIS,
  xetEUC_KR,
  xetIS0_8859_1,
};

// Indexed by TXmlEncodingType; written into and matched (exactly) against
// the encoding of the XML declaration.
extern const std::array<const char*, 8> XmlEncodingNames;

// The first word of each list is the one a boolean is written as.
extern const std::array<const char*, 15> XmlTrueWords;
extern const std::array<const char*, 18> XmlFalseWords;

// True when `text` (not trimmed) is one of the true words, or of the false words.
bool IsXmlTrueWord(std::string_view text);
bool IsXmlFalseWord(std::string_view text);

std::string XmlBoolToStr(bool value);
// True when the trimmed text is a true word; false for anything else.
bool XmlStrToBool(std::string_view text);

// Empty text for the value 0. Dates "YYYY-MM-DD"; times
// "HH:NN:SS.ZZZ" followed by the local zone offset ("+08:00"; "-" when the
// local time is not ahead of UTC, so UTC itself is "-00:00").
std::string XmlDateToStr(TDateTime value);
std::string XmlTimeToStr(TDateTime value);
// The date text alone for a value without time, the time text alone for a
// value on 1899-12-30, otherwise date "T" time.
std::string XmlDateTimeToStr(TDateTime value);

// 0 for an empty or unreadable text. Times are returned in local time.
TDateTime XmlStrToDate(std::string_view text);
TDateTime XmlStrToTime(std::string_view text);
TDateTime XmlStrToDateTime(std::string_view text);

// Minutes to add to local time to obtain UTC at this moment (-480 at UTC+08:00).
int LocalTimeBias();

}  // namespace qgx
