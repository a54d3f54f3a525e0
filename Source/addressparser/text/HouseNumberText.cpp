#include "addressparser/text/HouseNumberText.h"

#include <algorithm>
#include <array>
#include <utility>

#include "addressparser/text/ChineseNumerals.h"

namespace qgx::addressparser {
namespace {

constexpr std::size_t npos = std::u16string::npos;

bool IsAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

bool IsIdeograph(char16_t c) { return c >= u'\u4E00' && c <= u'\u9FA5'; }

// The value of a Chinese digit 零-九, or -1.
int ChineseDigit(char16_t c) {
  const std::size_t at = kChineseDigits.find(c);
  return at == npos ? -1 : static_cast<int>(at);
}

// The digit a multiplier (千, 百, 十) stands on: 1-9 written either way; a
// 零 or anything else is no digit, and the multiplier then counts once.
int MultiplierDigit(char16_t c) {
  if (c >= u'1' && c <= u'9') return c - u'0';
  const int digit = ChineseDigit(c);
  return digit > 0 ? digit : -1;
}

void AddDigit(std::int64_t& value, int digit) { value = std::min(value * 10 + digit, kNumberCap); }

// The value of the ASCII digits of text[from, to), saturated.
std::int64_t DigitRunValue(std::u16string_view text, std::size_t from, std::size_t to) {
  std::int64_t value = 0;
  for (std::size_t i = from; i < to; ++i) AddDigit(value, text[i] - u'0');
  return value;
}

// Where the run of ASCII digits that ends just before text[end] begins.
std::size_t DigitRunStart(std::u16string_view text, std::size_t end) {
  std::size_t start = end;
  while (start > 0 && IsAsciiDigit(text[start - 1])) --start;
  return start;
}

std::size_t FirstOf(std::size_t a, std::size_t b) { return std::min(a, b); }

char16_t PlainNumeral(char16_t c) {
  // clang-format off
  static constexpr std::array<std::pair<char16_t, char16_t>, 13> kFormal = {{
      {u'壹', u'一'}, {u'貳', u'二'}, {u'参', u'三'}, {u'肆', u'四'}, {u'伍', u'五'},
      {u'陸', u'六'}, {u'柒', u'七'}, {u'捌', u'八'}, {u'玖', u'九'}, {u'拾', u'十'},
      {u'佰', u'百'}, {u'仟', u'千'}, {u'-', u'之'},
  }};
  // clang-format on
  for (const auto& [formal, plain] : kFormal) {
    if (c == formal) return plain;
  }
  return c;
}

// A number written with the multipliers 千, 百 and 十 before 號 (at house).
std::int64_t ComposedNumber(std::u16string_view text, std::size_t house) {
  if (house == npos) return 0;
  const std::u16string_view before = text.substr(0, house);
  std::int64_t value = 0;
  bool multiplied = false;
  for (const auto& [mark, weight] : {std::pair{u'千', 1000}, {u'百', 100}, {u'十', 10}}) {
    const std::size_t at = before.find(mark);
    if (at == npos) continue;
    const int digit = at > 0 ? MultiplierDigit(before[at - 1]) : -1;
    value += static_cast<std::int64_t>(digit > 0 ? digit : 1) * weight;
    multiplied = true;
  }
  // The units: the digit after 十, or without 十 the digit just before 號,
  // written either way once a multiplier was read (二十5號 is 25). Without
  // one an ASCII digit is left to the caller, which reads the whole run
  // (蘆竹27號 is 27, not 7).
  const std::size_t ten = before.find(u'十');
  const std::size_t units = ten != npos ? ten + 1 : (before.empty() ? npos : before.size() - 1);
  if (units < before.size()) {
    const char16_t c = before[units];
    const int digit = multiplied && IsAsciiDigit(c) ? c - u'0' : ChineseDigit(c);
    value += std::max(digit, 0);
  }
  return value;
}

// The number after a 之 that stands just before text[from]: ASCII digits, or
// Chinese ones when the first character is one of them, 十 read as lane
// numbers read it (之十 is 10, 之十二 12, 之二十 20, 之二十三 23).
// length receives the number of characters read; nullopt when none is.
std::optional<std::int64_t> DashValue(std::u16string_view text, std::size_t from, std::size_t& length) {
  length = 0;
  if (from >= text.size()) return std::nullopt;
  std::int64_t value = 0;
  std::size_t i = from;
  if (IsAsciiDigit(text[i])) {
    for (; i < text.size() && IsAsciiDigit(text[i]); ++i) AddDigit(value, text[i] - u'0');
  } else if (kChineseDigitsWithTen.find(text[i]) != npos) {
    bool afterTen = false;  // the next digit is the units of a tens
    for (; i < text.size(); ++i) {
      const std::size_t digit = kChineseDigitsWithTen.find(text[i]);
      if (digit == npos) break;
      if (text[i] == u'十') {
        value = std::min((value == 0 ? 1 : value) * 10, kNumberCap);
        afterTen = true;
      } else if (afterTen) {
        value = std::min(value + static_cast<std::int64_t>(digit), kNumberCap);
        afterTen = false;
      } else {
        AddDigit(value, static_cast<int>(digit));
      }
    }
  } else {
    return std::nullopt;
  }
  length = i - from;
  return value;
}

// ---- The steps of ReadHouseNumberText, in its order. Each finds the marks
// it needs in the working text as that stands when it runs.

// text without its outer spaces, each formal numeral (and "-") in its plain form.
std::u16string PlainText(std::u16string_view text) {
  const std::size_t first = text.find_first_not_of(u' ');
  std::u16string t(first == npos ? std::u16string_view() : text.substr(first, text.find_last_not_of(u' ') - first + 1));
  std::transform(t.begin(), t.end(), t.begin(), PlainNumeral);
  return t;
}

// 段 or 棟 before 號 is a section or building the street stages did not
// take; nor is a text with other characters before 號 (or, without one,
// anywhere) than ASCII digits and ideographs a house number.
bool MayBeHouseNumber(std::u16string_view t) {
  const std::size_t house = t.find(u'號');
  const std::size_t unit = FirstOf(t.find(u'段'), t.find(u'棟'));
  if (unit != npos && unit >= 1 && house != npos && unit < house) return false;
  const std::u16string_view beforeHouse = t.substr(0, house);
  return std::all_of(beforeHouse.begin(), beforeHouse.end(),
                     [](char16_t c) { return IsAsciiDigit(c) || IsIdeograph(c); });
}

// A text with a 號 after its start and none of the multipliers 千, 百 and
// 十 has its Chinese digits written as ASCII ones (三號 reads as 3號).
void WriteDigitsAsAscii(std::u16string& t) {
  const std::size_t house = t.find(u'號');
  if (t.find_first_of(u"千百十") != npos || house == npos || house == 0) return;
  for (char16_t& c : t) {
    const int digit = ChineseDigit(c);
    if (digit >= 0) c = static_cast<char16_t>(u'0' + digit);
  }
}

// 12之3號... is read as 12號之3; what followed that 號 is dropped.
void MoveDashBehindHouseMark(std::u16string& t) {
  const std::size_t house = t.find(u'號');
  const std::size_t dash = t.find(u'之');
  if (dash != npos && house != npos && dash < house) {
    t = t.substr(0, dash) + u"號" + t.substr(dash, house - dash);
  }
}

// The digits just before the first 巷 that does not open t, else the first
// such 弄, else 號 (a lane or alley number standing for the house number);
// 0 when there are none.
std::int64_t DigitsBeforeLaneMark(std::u16string_view t) {
  const std::size_t lane = t.find(u'巷');
  const std::size_t alley = t.find(u'弄');
  const std::size_t anchor = lane != npos && lane >= 1 ? lane : (alley != npos && alley >= 1 ? alley : t.find(u'號'));
  return anchor == npos ? 0 : DigitRunValue(t, DigitRunStart(t, anchor), anchor);
}

// The house number: the ASCII digits before 號 (or before its 之), or a
// number composed with multipliers; failing these DigitsBeforeLaneMark.
std::int64_t NumberBeforeMarks(std::u16string_view t) {
  const std::size_t house = t.find(u'號');
  const std::u16string_view head = t.substr(0, FirstOf(house, t.find(u'之')));
  std::int64_t number = 0;
  if (!std::all_of(head.begin(), head.end(), IsAsciiDigit)) {
    number = ComposedNumber(t, house);
  } else if (house != npos) {
    number = DigitRunValue(head, 0, head.size());
  }
  return number != 0 ? number : DigitsBeforeLaneMark(t);
}

// The marks after the number, at their places in the rest of the text
// (from its 號 on): 號, a 之 close enough to its number with the number
// that follows it, and the floor (樓 or F).
struct MarksAfterNumber {
  std::size_t house = npos;
  std::size_t dash = npos;
  std::size_t floor = npos;
  std::optional<std::int64_t> dashValue;
  std::size_t dashLength = 0;  // the characters of dashValue
};

MarksAfterNumber FindMarks(std::u16string_view rest) {
  MarksAfterNumber marks;
  marks.house = rest.find(u'號');
  marks.dash = rest.find(u'之');
  marks.floor = FirstOf(rest.find(u'樓'), rest.find(u'F'));
  if (marks.dash == npos) return marks;
  const std::size_t after = marks.floor != npos ? marks.floor : marks.house;
  if (after != npos && marks.dash > after + 1) {  // too far from its number
    marks.dash = npos;
    return marks;
  }
  marks.dashValue = DashValue(rest, marks.dash + 1, marks.dashLength);
  return marks;
}

// What follows the last mark, and the number of a 之 when that is last.
std::u16string TextAfterMarks(std::u16string_view rest, const MarksAfterNumber& marks) {
  std::size_t last = npos;
  for (std::size_t mark : {marks.house, marks.dash, marks.floor}) {
    if (mark != npos && (last == npos || mark > last)) last = mark;
  }
  if (last == npos) return std::u16string(rest);
  return std::u16string(rest.substr(last + 1 + (last == marks.dash ? marks.dashLength : 0)));
}

// Behind a 號: the 之 of the house number or of the floor, and the floor.
void ReadDashAndFloor(std::u16string_view rest, const MarksAfterNumber& marks, HouseNumberText& result) {
  if (marks.dashValue) {
    if (marks.dash < marks.house || marks.dash == marks.house + 1) {
      result.numberDash = marks.dashValue;
    } else if (marks.floor != npos && (marks.dash == marks.floor + 1 || marks.dash < marks.floor)) {
      result.floorDash = marks.dashValue;
    }
  }
  if (marks.floor != npos) {
    const std::size_t start = DigitRunStart(rest, marks.floor);
    if (start < marks.floor) result.floor = DigitRunValue(rest, start, marks.floor);
  }
}

}  // namespace

std::optional<HouseNumberText> ReadHouseNumberText(std::u16string_view text, std::u16string_view laneNumber) {
  std::u16string t = PlainText(text);
  if (!MayBeHouseNumber(t)) return std::nullopt;
  WriteDigitsAsAscii(t);
  if (t.empty()) {
    if (laneNumber.empty()) return std::nullopt;
    t = std::u16string(laneNumber) + u"號";
  }
  MoveDashBehindHouseMark(t);

  HouseNumberText result;
  result.number = NumberBeforeMarks(t);
  const std::size_t house = t.find(u'號');
  const std::u16string_view rest = std::u16string_view(t).substr(house == npos ? 0 : house);
  const MarksAfterNumber marks = FindMarks(rest);
  result.rest = TextAfterMarks(rest, marks);
  result.houseMarkLeft = marks.house != npos;
  if (result.houseMarkLeft) ReadDashAndFloor(rest, marks, result);
  return result;
}

std::optional<std::int64_t> DecimalValue(std::u16string_view digits) {
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), IsAsciiDigit)) {
    return std::nullopt;
  }
  return DigitRunValue(digits, 0, digits.size());
}

std::u16string DecimalText(std::int64_t value) {
  const std::string ascii = std::to_string(value);
  return std::u16string(ascii.begin(), ascii.end());
}

}  // namespace qgx::addressparser
