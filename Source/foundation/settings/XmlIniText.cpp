// XmlIniText: the normalisers first rewrite loose texts ("2024/1/5",
// "8.30") into the strict XML-schema form, which is then read strictly.
#include "foundation/settings/XmlIniText.h"

#include <cstdio>
#include <ctime>
#include <optional>

#include "platform/Text.h"

namespace qgx {

// Entries follow the order of TXmlEncodingType, so an enum value indexes its name directly; keep
// both in step.
const std::array<const char*, 8> XmlEncodingNames = {"Unknow", "UTF-8", "UTF-16", "BIG5",
                                                     "GB2312", "S-JIS", "EUC-KR", "IS0-8859-1"};

const std::array<const char*, 15> XmlTrueWords = {"true", "T",  "Yes",   "Y",  "Just", "Right", "Correct", "OK",
                                                  "1",    "On", "Agree", "是", "對",   "好",    "正確"};

// XmlStrToBool consults only the true list, so these words matter to IsXmlFalseWord callers, not
// to reading a boolean.
const std::array<const char*, 18> XmlFalseWords = {"false",     "F",      "No", "N",    "Unjust",   "Wrong",
                                                   "Incorrect", "Cancel", "0",  "Off",  "Disagree", "否",
                                                   "不對",      "錯",     "不", "不好", "不正確",   "錯誤"};

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string TwoDigits(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

// "+08:00" / "-05:00" / "-00:00" for the current local offset.
std::string LocalZoneText() {
  // Example: at UTC+08:00 LocalTimeBias gives -480, so offset is 480 and the text is "+08:00"; at
  // UTC-05:00 it gives "-05:00".
  const int offset = -LocalTimeBias();  // minutes local time is ahead of UTC
  const int magnitude = offset < 0 ? -offset : offset;
  return std::string(offset > 0 ? "+" : "-") + TwoDigits(magnitude / 60) + ":" + TwoDigits(magnitude % 60);
}

void ReplaceChars(std::string& text, std::string_view from, char to) {
  for (char& c : text) {
    if (from.find(c) != std::string_view::npos) c = to;
  }
}

// Takes the first run of digits from the text, dropping what precedes it.
// The run is read as a whole number; a run too long to be a sensible field
// reads as -1 so that the strict reader refuses it.
long TakeNumber(std::string& text) {
  std::size_t start = 0;
  while (start < text.size() && !IsDigit(text[start])) ++start;
  // With no digit left the text is emptied, so later calls also give 0 and nothing trails into the
  // result.
  if (start == text.size()) {
    text.clear();
    return 0;
  }
  std::size_t end = start;
  while (end < text.size() && IsDigit(text[end])) ++end;
  long value = 0;
  for (std::size_t i = start; i < end; ++i) {
    value = value * 10 + (text[i] - '0');
    // Eight digits is also the widest year ReadSchemaDate accepts; the -1 prints with a minus
    // sign, which the strict readers reject.
    if (value > 99999999) {
      value = -1;
      break;
    }
  }
  // The whole run is erased even after the cap. Example: "2024-1-5" gives 2024 and leaves "-1-5".
  text.erase(0, end);
  return value;
}

std::string Number(long v, int width) {
  char buf[32];
  // Zero-pads to width; a negative value keeps its sign inside the width, so -1 at width 4 prints
  // "-001".
  std::snprintf(buf, sizeof buf, "%0*ld", width, v);
  return buf;
}

std::string NormaliseDate(std::string_view raw) {
  std::string text = platform::UpperCase(platform::Trim(raw));
  // After this, slash, dot, comma and blank all separate fields; upper-casing turns a trailing "z"
  // zone into "Z".
  ReplaceChars(text, "/., ", '-');
  const long year = TakeNumber(text);
  const long month = TakeNumber(text);
  const long day = TakeNumber(text);
  // Whatever follows the day, such as a zone, is kept for ReadSchemaDate to check. Example:
  // "2024/1/5" becomes "2024-01-05".
  return Number(year, 4) + "-" + Number(month, 2) + "-" + Number(day, 2) + text;
}

std::string NormaliseTime(std::string_view raw) {
  std::string text = platform::UpperCase(platform::Trim(raw));
  // The dot becomes a colon too, which is why a fraction is recognised below by a leading colon.
  ReplaceChars(text, "-. ", ':');
  const long hours = TakeNumber(text);
  const long minutes = TakeNumber(text);
  const long seconds = TakeNumber(text);
  long ms = 0;
  // After the seconds, a run starting with a separator or digit is read as whole milliseconds; a
  // leading "+" or "Z" is left as the zone.
  if (!text.empty() && (text[0] == '.' || text[0] == '/' || text[0] == ':' || IsDigit(text[0]))) {
    ms = TakeNumber(text);
  }
  // Any other tail is replaced by the current local offset. Example at UTC+08:00: "8.30" gives
  // "08:30:00.000+08:00".
  if (text.empty() || (text[0] != '+' && text[0] != 'Z')) text = LocalZoneText();
  return Number(hours, 2) + ":" + Number(minutes, 2) + ":" + Number(seconds, 2) + "." + Number(ms, 3) + text;
}

// Reads exactly `width` digits at `pos`.
bool ReadDigits(std::string_view s, std::size_t& pos, std::size_t width, int& out) {
  if (s.size() - pos < width) return false;
  int v = 0;
  for (std::size_t i = 0; i < width; ++i) {
    if (!IsDigit(s[pos + i])) return false;
    v = v * 10 + (s[pos + i] - '0');
  }
  pos += width;
  out = v;
  return true;
}

// An XML-schema zone at `pos` that must end the text: "Z" or "+HH:MM"/"-HH:MM".
// Gives the zone's offset in minutes (east of UTC positive).
bool ReadZone(std::string_view s, std::size_t pos, int& minutes) {
  if (pos == s.size()) return false;
  if (s[pos] == 'Z') {
    minutes = 0;
    return pos + 1 == s.size();
  }
  if (s[pos] != '+' && s[pos] != '-') return false;
  const int sign = s[pos] == '-' ? -1 : 1;
  ++pos;
  int h = 0;
  int m = 0;
  if (!ReadDigits(s, pos, 2, h) || pos >= s.size() || s[pos] != ':') return false;
  ++pos;
  // Hours up to 14, minutes up to 59, and nothing after the minutes. Example: "-05:30" gives -330.
  if (!ReadDigits(s, pos, 2, m) || pos != s.size() || h > 14 || m > 59) return false;
  minutes = sign * (h * 60 + m);
  return true;
}

// XML-schema date, optionally with a zone (which a date does not use).
std::optional<TDateTime> ReadSchemaDate(std::string_view s) {
  std::size_t pos = 0;
  std::size_t digits = 0;
  while (pos + digits < s.size() && IsDigit(s[pos + digits])) ++digits;
  // The year is the whole leading digit run, four to eight digits, read at that full width.
  if (digits < 4 || digits > 8) return std::nullopt;
  int year = 0;
  int month = 0;
  int day = 0;
  if (!ReadDigits(s, pos, digits, year)) return std::nullopt;
  if (pos >= s.size() || s[pos++] != '-' || !ReadDigits(s, pos, 2, month)) return std::nullopt;
  if (pos >= s.size() || s[pos++] != '-' || !ReadDigits(s, pos, 2, day)) return std::nullopt;
  int zone = 0;
  // The zone's form is checked but its offset is dropped, so a date never shifts with its zone.
  if (pos != s.size() && !ReadZone(s, pos, zone)) return std::nullopt;
  if (!IsValidDate(year, month, day)) return std::nullopt;
  return EncodeDate(year, month, day);
}

// XML-schema time "HH:MM:SS[.fff...]" with a zone; returns the local time.
std::optional<TDateTime> ReadSchemaTime(std::string_view s) {
  std::size_t pos = 0;
  int h = 0;
  int m = 0;
  int sec = 0;
  if (!ReadDigits(s, pos, 2, h) || pos >= s.size() || s[pos++] != ':') return std::nullopt;
  if (!ReadDigits(s, pos, 2, m) || pos >= s.size() || s[pos++] != ':') return std::nullopt;
  if (!ReadDigits(s, pos, 2, sec)) return std::nullopt;
  double fraction = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    double scale = 0.1;
    const std::size_t first = pos;
    while (pos < s.size() && IsDigit(s[pos])) {
      fraction += (s[pos] - '0') * scale;
      scale /= 10;
      ++pos;
    }
    if (pos == first) return std::nullopt;
  }
  int zone = 0;
  if (!ReadZone(s, pos, zone)) return std::nullopt;
  if (!IsValidTime(h, m, sec, 0)) return std::nullopt;
  const double written = EncodeTime(h, m, sec, 0) + fraction / 86400.0;
  const int local_offset = -LocalTimeBias();
  // Shifts from the written zone to the local one, in days. Example: "10:00:00.000+00:00" at
  // UTC+08:00 gives 18:00; a shift across midnight goes below 0 or past 1.
  return written + (local_offset - zone) / 1440.0;
}

}  // namespace

bool IsXmlTrueWord(std::string_view text) {
  for (const char* w : XmlTrueWords) {
    if (platform::SameText(text, w)) return true;
  }
  return false;
}

bool IsXmlFalseWord(std::string_view text) {
  for (const char* w : XmlFalseWords) {
    if (platform::SameText(text, w)) return true;
  }
  return false;
}

std::string XmlBoolToStr(bool value) { return value ? XmlTrueWords[0] : XmlFalseWords[0]; }

// Trimmed here, unlike IsXmlTrueWord; every other text, false words included, reads as false.
bool XmlStrToBool(std::string_view text) { return IsXmlTrueWord(platform::Trim(text)); }

std::string XmlDateToStr(TDateTime value) {
  // Zero is 1899-12-30 at midnight, so that exact moment is written as empty text.
  if (value == 0) return "";
  const TDateParts d = DecodeDate(value);
  return Number(d.year, 4) + "-" + Number(d.month, 2) + "-" + Number(d.day, 2);
}

std::string XmlTimeToStr(TDateTime value) {
  if (value == 0) return "";
  const TTimeParts t = DecodeTime(value);
  // The zone is the offset in force when this runs, not the one on the value's date.
  return Number(t.hour, 2) + ":" + Number(t.minute, 2) + ":" + Number(t.second, 2) + "." + Number(t.millisecond, 3) +
         LocalZoneText();
}

std::string XmlDateTimeToStr(TDateTime value) {
  if (value == 0) return "";
  const TTimeParts t = DecodeTime(value);
  const bool no_time = t.hour == 0 && t.minute == 0 && t.second == 0 && t.millisecond == 0;
  if (no_time) return XmlDateToStr(value);
  const TDateParts d = DecodeDate(value);
  if (d.year == 1899 && d.month == 12 && d.day == 30) return XmlTimeToStr(value);
  return XmlDateToStr(value) + "T" + XmlTimeToStr(value);
}

TDateTime XmlStrToDate(std::string_view text) {
  if (platform::Trim(text).empty()) return 0;
  return ReadSchemaDate(NormaliseDate(text)).value_or(0);
}

TDateTime XmlStrToTime(std::string_view text) {
  const std::size_t t = text.find('T');
  // Everything up to and including the first "T" is dropped, leaving the time of a date-time text.
  if (t != std::string_view::npos) text.remove_prefix(t + 1);
  if (platform::Trim(text).empty()) return 0;
  return ReadSchemaTime(NormaliseTime(text)).value_or(0);
}

TDateTime XmlStrToDateTime(std::string_view raw) {
  std::string text(platform::Trim(raw));
  if (text.empty()) return 0;
  const std::size_t blank = text.find(' ');
  // Only the first blank becomes the separator. Example: "2024/1/5 8:30" splits into "2024/1/5"
  // and "8:30".
  if (blank != std::string::npos) text[blank] = 'T';
  const std::size_t t = text.find('T');
  if (t != std::string::npos) {
    // Each part falls back to 0 on its own, so an unreadable time leaves the date at midnight; a
    // zone shift can carry the sum into the next or previous day.
    return XmlStrToDate(std::string_view(text).substr(0, t)) + XmlStrToTime(std::string_view(text).substr(t + 1));
  }
  if (text.find(':') == std::string::npos) return XmlStrToDate(text);
  return XmlStrToTime(text);
}

int LocalTimeBias() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return 0;
  // tm_gmtoff is in seconds east of UTC: 28800 at UTC+08:00 gives -480.
  return static_cast<int>(-local.tm_gmtoff / 60);
}

}  // namespace qgx
