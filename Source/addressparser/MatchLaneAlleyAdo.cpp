// The lane and alley stages of the "SQL" and "Access" kinds: the steps of
// the SQLite kind (MatchLaneAlley.cpp) with the kind's own statements. A
// name is tested with CharIndex or Instr instead of LIKE and measured with
// Len; whether some candidate has another length is asked of a forward-only
// cursor; every key and number is bound.
#include <algorithm>
#include <string>
#include <vector>

#include "AddressParser.h"
#include "AdoConnection.h"
#include "AdoStages.h"
#include "AdoStreetStage.h"

namespace qgx::addressparser {
namespace {

// A leading number beyond this is no lane or alley of any database; digit
// runs stop growing here, so the value always fits the number fields.
constexpr std::int64_t kMaxLeadingNumber = 999'999'999;

// A writable text field of the record, of either width.
class FieldRef {
 public:
  template <std::size_t N>
  FieldRef(char16_t (&field)[N]) : data_(field), width_(N) {}

  void Set(std::u16string_view text) const {
    const std::size_t n = std::min(text.size(), width_ - 1);
    std::char_traits<char16_t>::move(data_, text.data(), n);
    std::fill(data_ + n, data_ + width_, u'\0');
  }
  std::u16string_view Text() const {
    return std::u16string_view(data_, std::char_traits<char16_t>::length(data_));
  }
  std::size_t Capacity() const { return width_ - 1; }

 private:
  char16_t* data_;
  std::size_t width_;
};

// The words and record fields of one level.
struct Level {
  char16_t marker;
  bool readsTen;            // 十 belongs to the leading number
  std::string_view table;   // Lane, Alley
  std::string_view name;    // LaneName, AlleyName
  std::string_view no;      // LaneNo, AlleyNo
  std::string_view number;  // LaneNumber, AlleyNumber
  bool underLanes;          // the alley's rows are narrowed to the lanes found
};

constexpr Level kLane{u'巷', true, "Lane", "LaneName", "LaneNo", "LaneNumber", false};
constexpr Level kAlley{u'弄', false, "Alley", "AlleyName", "AlleyNo", "AlleyNumber", true};

struct LevelFields {
  FieldRef number;
  FieldRef name;
  FieldRef noList;
  FieldRef english;
};

struct LeadingNumber {
  std::int64_t value = 0;
  std::size_t length = 0;  // characters read
};

// The value of a digit character (ASCII, or Chinese with 十 as ten); -1 for others.
int DigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  const std::size_t at = AddressParser::kDigitsWithTen.find(c);
  return at == std::u16string_view::npos ? -1 : static_cast<int>(at);
}

LeadingNumber ReadLeadingNumber(std::u16string_view u, const Level& level) {
  LeadingNumber n;
  for (; n.length < u.size(); ++n.length) {
    const char16_t c = u[n.length];
    if (level.readsTen && c == u'十') continue;
    const bool ascii = c >= u'0' && c <= u'9';
    const std::size_t chinese = AddressParser::kDigits.find(c);
    if (!ascii && chinese == std::u16string_view::npos) break;
    const int digit = ascii ? c - u'0' : static_cast<int>(chinese);
    n.value = std::min(n.value * 10 + digit, kMaxLeadingNumber);
  }
  if (!level.readsTen || n.length == 0) return n;
  const std::size_t marker = u.find(level.marker);
  if (u.front() == u'十' && (marker == 1 || marker == 2)) {
    // 十巷 is ten and 十五巷 fifteen: a leading 十 counts as the tens.
    n.value = marker == 1 ? 10 : 10 + std::max(DigitValue(u[1]), 0);
  } else if (n.length >= 2 && u[n.length - 1] == u'十' && n.length == marker) {
    // 二十巷 is twenty: a 十 that ends the number multiplies the digits before it.
    n.value = std::min(n.value * 10, kMaxLeadingNumber);
  }
  return n;
}

std::u16string Decimal(std::int64_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// The keys that narrow a level's rows.
struct LevelKeys {
  AdoDivisionKeys division;
  std::vector<std::int64_t> roads;
  std::vector<std::int64_t> sections;
  std::vector<std::int64_t> lanes;  // the alley level only
};

class LevelStageAdo {
 public:
  LevelStageAdo(AddressParser& parser, AdoConnection& db, ParseResult& record,
                const Level& level, LevelFields fields, LevelKeys keys)
      : parser_(parser), db_(db), r_(record), level_(level), f_(fields), keys_(std::move(keys)),
        contains_(" AND " + ContainmentTest(parser.Kind(), level.name) + " ") {}

  bool Run() {
    const std::u16string_view u = UnconsumedText(r_);
    const LeadingNumber n = ReadLeadingNumber(u, level_);
    if (n.length < u.size() && u[n.length] == level_.marker) {
      return Numbered(n, static_cast<std::int32_t>(FieldText(r_.WorkAddress).size() - u.size()));
    }
    return Named(NumeralSearchText(u));
  }

 private:
  // The district, road, section (and lane) conditions of the numbered query,
  // in the level's order.
  std::string NumberedConditions(std::vector<SqlParam>& params) const {
    std::string sql;
    if (keys_.division.area) {
      sql += "AND CityAreaNo=? ";
      params.emplace_back(*keys_.division.area);
    }
    auto roads = [&] {
      if (!keys_.roads.empty()) sql += "AND RoadNo " + InList(keys_.roads, params) + " ";
    };
    auto sections = [&] {
      if (keys_.sections.empty()) return;
      for (std::int64_t key : keys_.sections) params.emplace_back(key);
      sql += "AND SectionNo IN ( " + Placeholders(keys_.sections.size()) + ") ";
    };
    if (level_.underLanes) {
      sections();
      roads();
      if (!keys_.lanes.empty()) sql += "AND LaneNo " + InList(keys_.lanes, params) + " ";
    } else {
      roads();
      sections();
    }
    return sql;
  }

  std::string NamedConditions(std::vector<SqlParam>& params) const {
    std::string sql;
    if (keys_.division.area) {
      sql += "AND CityAreaNo =? ";
      params.emplace_back(*keys_.division.area);
    }
    if (!keys_.roads.empty()) sql += "AND RoadNo " + InList(keys_.roads, params) + " ";
    if (!keys_.sections.empty()) sql += "AND SectionNo " + InList(keys_.sections, params) + " ";
    if (level_.underLanes && !keys_.lanes.empty()) {
      sql += "AND LaneNo " + InList(keys_.lanes, params) + " ";
    }
    return sql;
  }

  // A numbered lane or alley: its number and name are recorded and the text
  // consumed whether or not a row is found.
  bool Numbered(const LeadingNumber& n, std::int32_t start) {
    const std::u16string number = Decimal(n.value);
    f_.name.Set(number + level_.marker);
    f_.number.Set(number);
    r_.Position = start + static_cast<std::int32_t>(n.length) + 1;

    // Columns: number, post code, zip code, district.
    std::vector<SqlParam> params{keys_.division.city};
    std::string sql = "SELECT " + std::string(level_.no) + ", PostCode, ZipCode, CityAreaNo FROM " +
                      std::string(level_.table) + " WHERE CityNo=? ";
    sql += NumberedConditions(params) + "AND " + std::string(level_.number) + " = ?";
    params.emplace_back(n.value);
    const QueryRows rows = db_.Query(sql, params);
    if (rows.empty()) return false;
    if (rows.size() == 1) {
      SetUnlessNull(r_.PostCode, rows, 0, 1);
      SetUnlessNull(r_.ZipCode, rows, 0, 2);
      f_.noList.Set(RowKey(rows, 0, 0));
      if (IsEmpty(r_.CityAreaNo)) TakeDistrict(parser_, r_, rows, 0, 3);
      return true;
    }
    SetList(rows, 0);
    return true;
  }

  // A named lane or alley: the names of the level's rows in the search text,
  // the longest winning; several equally long ones all go to the list.
  bool Named(const std::u16string& search) {
    const std::string name(level_.name);
    const std::string table(level_.table);
    const std::string from = " From " + table + " Left Join [Translation] TL ON " + table + "." +
                             name + "=TL.ChineseSentence Where CityNo =";
    // Columns: name, number, English name, zip code, post code, city, district.
    std::vector<SqlParam> headParams{keys_.division.city};
    const std::string head = "Select " + name + ", " + std::string(level_.no) +
                             ", EnglishSentence, ZipCode, PostCode, CityNo, CityAreaNo" + from +
                             "? " + NamedConditions(headParams);
    std::vector<SqlParam> params = headParams;
    params.emplace_back(search);
    const QueryRows rows = db_.Query(head + contains_, params);
    if (rows.empty()) return false;
    if (rows.size() == 1) return FillNamed(rows, 6);

    std::vector<SqlParam> otherParams = headParams;
    otherParams.emplace_back(static_cast<std::int64_t>(TrimmedNameLength(rows.Text(0, 0))));
    otherParams.emplace_back(search);
    if (!db_.HasRows(head + "AND Len(" + name + ") <> ?" + contains_, otherParams)) {
      f_.name.Set(rows.Text(0, 0));
      if (!rows.IsNull(0, 2)) f_.english.Set(rows.Text(0, 2));
      SetList(rows, 1);
      ApplyNamePositionRule();
      return true;
    }

    // Columns: name, number, English name, zip code, post code, district.
    std::vector<SqlParam> longestParams{keys_.division.city};
    std::string longest = "Select " + name + ", " + std::string(level_.no) +
                          ", EnglishSentence, ZipCode, PostCode, CityAreaNo" + from + " ? " +
                          NamedConditions(longestParams) + contains_;
    longestParams.emplace_back(search);
    longestParams.emplace_back(keys_.division.city);
    longest += "AND Len(RTrim(" + name + ")) = (Select Max(A.NameLen) From (Select Len(RTrim(" +
               name + ")) As NameLen From " + table + " Where CityNo = ? " +
               NamedConditions(longestParams) + contains_;
    longestParams.emplace_back(search);
    longest += "Group By " + name + ") A)";
    const QueryRows longestRows = db_.Query(longest, longestParams);
    if (longestRows.empty()) return false;
    if (longestRows.size() == 1) return FillNamed(longestRows, 5);
    f_.name.Set(longestRows.Text(0, 0));
    if (!longestRows.IsNull(0, 2)) f_.english.Set(longestRows.Text(0, 2));
    SetList(longestRows, 1);
    ApplyNamePositionRule();
    return true;
  }

  bool FillNamed(const QueryRows& rows, int areaColumn) {
    f_.name.Set(rows.Text(0, 0));
    f_.noList.Set(RowKey(rows, 0, 1));
    if (!rows.IsNull(0, 2)) f_.english.Set(rows.Text(0, 2));
    SetUnlessNull(r_.ZipCode, rows, 0, 3);
    SetUnlessNull(r_.PostCode, rows, 0, 4);
    ApplyNamePositionRule();
    if (IsEmpty(r_.CityAreaNo)) TakeDistrict(parser_, r_, rows, 0, areaColumn);
    return true;
  }

  // The numbers of every row, replacing what the list held.
  void SetList(const QueryRows& rows, int column) {
    KeyListBuilder list(f_.noList.Capacity());
    for (std::size_t i = 0; i < rows.size(); ++i) list.Add(rows.Int(i, column));
    f_.noList.Set(list.Text());
  }

  // Position goes just after the name's first occurrence in the whole
  // working text, else after the first occurrence of its last character,
  // else to the start.
  void ApplyNamePositionRule() {
    const std::u16string_view work = FieldText(r_.WorkAddress);
    const std::u16string_view name = f_.name.Text();
    if (const auto after = IndexAfter(work, name)) {
      r_.Position = *after;
    } else if (const auto afterLast = IndexAfter(work, LastCharacter(name))) {
      r_.Position = *afterLast;
    } else {
      r_.Position = 0;
    }
  }

  AddressParser& parser_;
  AdoConnection& db_;
  ParseResult& r_;
  const Level& level_;
  LevelFields f_;
  LevelKeys keys_;
  std::string contains_;  // " AND <test> "
};

bool RunLevel(AddressParser& parser, AdoConnection& db, ParseResult& record, const Level& level,
              LevelFields fields) {
  if (!IsAdoDialect(parser.Kind())) return false;
  const std::u16string_view u = UnconsumedText(record);
  if (u.empty() || u.find(level.marker) == std::u16string_view::npos) return false;
  const std::optional<AdoDivisionKeys> division = ReadAdoDivisionKeys(record);
  const auto roads = ReadKeyList(FieldText(record.RoadNoList));
  const auto sections = ReadKeyList(FieldText(record.SectionNoList));
  const auto lanes = level.underLanes ? ReadKeyList(FieldText(record.LaneNoList))
                                      : std::optional<std::vector<std::int64_t>>(std::in_place);
  if (!division || !roads || !sections || !lanes) return false;
  return LevelStageAdo(parser, db, record, level, fields,
                       {*division, std::move(*roads), std::move(*sections), std::move(*lanes)})
      .Run();
}

}  // namespace

bool MatchLaneAdo(AddressParser& parser, AdoConnection& db, ParseResult& record) {
  return RunLevel(parser, db, record, kLane,
                  {record.LaneNumber, record.LaneName, record.LaneNoList, record.LaneEnglish});
}

bool MatchAlleyAdo(AddressParser& parser, AdoConnection& db, ParseResult& record) {
  return RunLevel(parser, db, record, kAlley,
                  {record.AlleyNumber, record.AlleyName, record.AlleyNoList, record.AlleyEnglish});
}

}  // namespace qgx::addressparser
