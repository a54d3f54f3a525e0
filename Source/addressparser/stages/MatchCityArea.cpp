// MatchCityArea: the first stage; finds the city and the district in the
// working text, by official names, alternative names and the short forms of
// four cities, cuts away what stood before the city name, tidies the text
// after each name it matched and moves Position past it.
//
// Official names count only when exactly one row matches; of several
// alternative city names the first row wins, of several alternative district
// names the one standing earliest in the text. No name is preferred for
// being longer. The address text is always a bound parameter.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "addressparser/rows/StageRows.h"
#include "addressparser/stages/StageRecord.h"
#include "addressparser/stages/Stages.h"

namespace qgx::addressparser::stages {
namespace {

constexpr std::size_t kNotFound = std::u16string_view::npos;

bool IsAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsCjkIdeograph(char16_t c) { return c >= u'\u4E00' && c <= u'\u9FA5'; }

// Position rule: just after the first occurrence of matched, when it occurs.
void MovePastFirst(ParseResult& r, std::u16string_view matched) {
  const std::size_t at = FieldText(r.WorkAddress).find(matched);
  if (at != kNotFound) r.Position = static_cast<std::int32_t>(at + matched.size());
}

// Tidy rule: after Position, drop everything but ASCII digits up to the
// first ideograph, so that "臺北市 100 中正區" reads "臺北市100中正區".
void TidyAfterPosition(ParseResult& r) {
  const std::u16string work(FieldText(r.WorkAddress));
  const std::size_t keep = work.size() - UnconsumedText(r).size();
  std::u16string tidy = work.substr(0, keep);
  for (std::size_t i = keep; i < work.size(); ++i) {
    if (IsCjkIdeograph(work[i])) {
      tidy.append(work, i);
      break;
    }
    if (IsAsciiDigit(work[i])) tidy += work[i];
  }
  SetField(r.WorkAddress, tidy);
}

std::u16string_view TrimBlanks(std::u16string_view text) {
  const std::size_t first = text.find_first_not_of(u' ');
  if (first == kNotFound) return {};
  return text.substr(first, text.find_last_not_of(u' ') + 1 - first);
}

// Prefix rule: what stood before the city name (a post code written first)
// goes to CityText and out of the working text.
void CutBeforeCity(ParseResult& r, std::u16string_view matched) {
  const std::u16string work(FieldText(r.WorkAddress));
  const std::size_t at = work.find(matched);
  if (at == kNotFound || at == 0) return;
  const std::u16string_view before = TrimBlanks(std::u16string_view(work).substr(0, at));
  SetField(r.CityText, before);
  // As many units as the kept text has, which is all of the prefix unless
  // blanks surrounded it.
  if (!before.empty()) SetField(r.WorkAddress, std::u16string_view(work).substr(before.size()));
}

// Where the columns of a city or district row stand in a statement.
struct CityColumns {
  int name, no, english, postCode, noFix;
};
constexpr CityColumns kCityByName{0, 1, 2, 3, 4};     // CityByName, CityByShortForm
constexpr CityColumns kCityByAltName{0, 2, 3, 4, 5};  // CityByAltName; CityName1 is column 1
constexpr int kCityAltName = 1;

struct AreaColumns {
  int name, no, english, zipCode, postCode, cityNo;
};
// CityAreaInCity, CityAreaAnywhere, CityAreaInKnownCity:
constexpr AreaColumns kAreaByName{0, 1, 2, 3, 4, 5};
// CityAreaByAltName; CityAreaName1 is column 1:
constexpr AreaColumns kAreaByAltName{0, 2, 3, 4, 5, 6};
constexpr int kAreaAltName = 1;

// City fill. The city has no zip code of its own: its post code is both.
// An official-name row gives NoFix "Y" or "N"; an alternative-name row gives
// its NoFix as stored.
void FillCity(ParseResult& r, const QueryRows& rows, const CityColumns& c, bool officialName) {
  SetField(r.CityName, rows.Text(0, c.name));
  SetField(r.CityNo, rows.Text(0, c.no));
  SetFieldUnlessNull(r.CityEnglish, rows, 0, c.english);
  if (officialName) {
    SetField(r.NoFix, rows.Text(0, c.noFix) == u"Y" ? u"Y" : u"N");
  } else {
    SetField(r.NoFix, rows.Text(0, c.noFix));
  }
  SetFieldUnlessNull(r.PostCode, rows, 0, c.postCode);
  SetFieldUnlessNull(r.ZipCode, rows, 0, c.postCode);
}

void FillDistrict(ParseResult& r, const QueryRows& rows, std::size_t row, const AreaColumns& c,
                  std::u16string_view matched) {
  SetField(r.CityAreaText, matched);
  SetField(r.CityAreaName, rows.Text(row, c.name));
  SetField(r.CityAreaNo, rows.Text(row, c.no));
  SetFieldUnlessNull(r.CityAreaEnglish, rows, row, c.english);
  SetFieldUnlessNull(r.ZipCode, rows, row, c.zipCode);
  SetFieldUnlessNull(r.PostCode, rows, row, c.postCode);
}

// Inserts 市 after every occurrence of shortForm; the search goes on after
// the inserted text.
std::u16string SpellOut(std::u16string_view text, std::u16string_view shortForm) {
  std::u16string out;
  std::size_t from = 0;
  for (std::size_t at = text.find(shortForm); at != kNotFound; at = text.find(shortForm, from)) {
    const std::size_t end = at + shortForm.size();
    out.append(text.substr(from, end - from));
    out += u'市';
    from = end;
  }
  out.append(text.substr(from));
  return out;
}

bool Contains(std::u16string_view text, std::u16string_view part) { return text.find(part) != kNotFound; }

// The steps of the stage on one record; every query is a division statement
// of the database's rows.
class CityAreaMatch {
 public:
  CityAreaMatch(StageRows& rows, ParseResult& r) : rows_(rows), r_(r) {}

  void Run() {
    // Two official city names in one address: no city at all.
    if (!CityByName(StatementId::CityByName)) return;
    DistrictByName();
    if (IsEmpty(r_.CityNo) && IsEmpty(r_.CityAreaNo) && !CityByAltName()) CityByShortForm();
    if (IsEmpty(r_.CityNo) || !IsEmpty(r_.CityAreaNo)) return;
    if (!DistrictInCity()) DistrictByAltName();
  }

 private:
  // False when two or more cities match.
  bool CityByName(StatementId statement) {
    const QueryRows rows = Query(statement, {FieldText(r_.WorkAddress)});
    if (rows.size() > 1) return false;
    if (rows.size() == 1) {
      FillCity(r_, rows, kCityByName, true);
      const std::u16string name(rows.Text(0, kCityByName.name));
      CutBeforeCity(r_, name);
      MovePastFirst(r_, name);
      TidyAfterPosition(r_);
    }
    return true;
  }

  // A district named in the unconsumed text, of the known city or of any;
  // a district that exists in one city only also gives the city.
  void DistrictByName() {
    const std::u16string_view rest = UnconsumedText(r_);
    const QueryRows rows = IsEmpty(r_.CityNo) ? Query(StatementId::CityAreaAnywhere, {rest})
                                              : Query(StatementId::CityAreaInCity, {FieldText(r_.CityNo), rest});
    if (rows.size() != 1) return;
    const std::u16string name(rows.Text(0, kAreaByName.name));
    FillDistrict(r_, rows, 0, kAreaByName, name);
    MovePastFirst(r_, name);
    if (IsEmpty(r_.CityNo)) {
      SetField(r_.CityNo, rows.Text(0, kAreaByName.cityNo));
      // Columns: CityName, EnglishSentence, NoFix.
      const QueryRows city = Query(StatementId::CityByNo, {FieldText(r_.CityNo)});
      if (!city.empty()) {
        SetField(r_.CityName, city.Text(0, 0));
        SetFieldUnlessNull(r_.CityEnglish, city, 0, 1);
        SetField(r_.NoFix, city.Text(0, 2));
      }
    }
    TidyAfterPosition(r_);
  }

  // The first city whose alternative name occurs in the text.
  bool CityByAltName() {
    const QueryRows rows = Query(StatementId::CityByAltName, {FieldText(r_.WorkAddress)});
    if (rows.empty()) return false;
    FillCity(r_, rows, kCityByAltName, false);
    const std::u16string matched(rows.Text(0, kCityAltName));
    CutBeforeCity(r_, matched);
    MovePastFirst(r_, matched);
    TidyAfterPosition(r_);
    return true;
  }

  // 嘉義, 台南, 台中 and 高雄 written without 市; the spelled-out text stays
  // in WorkAddress whether a city is found or not. 台中港, 台中路 and
  // 高雄大學路 are names of their own, not the cities.
  void CityByShortForm() {
    std::u16string work(FieldText(r_.WorkAddress));
    work = SpellOut(work, u"嘉義");
    work = SpellOut(work, u"台南");
    if (!Contains(work, u"台中港") && !Contains(work, u"台中路")) work = SpellOut(work, u"台中");
    if (!Contains(work, u"高雄大學路")) work = SpellOut(work, u"高雄");
    SetField(r_.WorkAddress, work);  // cut to the field's 127 units
    CityByName(StatementId::CityByShortForm);
  }

  bool DistrictInCity() {
    const std::u16string_view rest = UnconsumedText(r_);
    const QueryRows rows = Query(StatementId::CityAreaInKnownCity, {FieldText(r_.CityNo), rest});
    if (rows.size() != 1) return false;
    const std::u16string name(rows.Text(0, kAreaByName.name));
    FillDistrict(r_, rows, 0, kAreaByName, name);
    MovePastFirst(r_, name);
    TidyAfterPosition(r_);
    return true;
  }

  // The alternative district name standing earliest in the text, unless 路
  // or 街 follows it within one character (or stands before its end): then
  // it is the start of a road name, as 大安 is in 大安路.
  void DistrictByAltName() {
    const std::u16string_view rest = UnconsumedText(r_);
    const QueryRows rows = Query(StatementId::CityAreaByAltName, {FieldText(r_.CityNo), rest});
    const std::u16string work(FieldText(r_.WorkAddress));
    std::size_t chosen = rows.size();
    std::size_t index = kNotFound;
    for (std::size_t row = 0; row < rows.size(); ++row) {
      // LIKE also admits what find does not (letter case, wildcards in the
      // name); such a row has no place in the text and is passed over.
      const std::size_t at = work.find(rows.Text(row, kAreaAltName));
      if (at < index) {
        index = at;
        chosen = row;
      }
    }
    if (chosen == rows.size()) return;
    const std::u16string matched(rows.Text(chosen, kAreaAltName));
    const std::size_t road = std::min(work.find(u'路'), work.find(u'街'));
    const auto end = static_cast<std::ptrdiff_t>(index + matched.size());
    if (road != kNotFound && static_cast<std::ptrdiff_t>(road) - end < 2) return;
    FillDistrict(r_, rows, chosen, kAreaByAltName, matched);
    r_.Position = static_cast<std::int32_t>(end);
    TidyAfterPosition(r_);
  }

  QueryRows Query(StatementId id, std::initializer_list<SqlParam> params) { return rows_.Division(id, params); }

  StageRows& rows_;
  ParseResult& r_;
};

}  // namespace

bool MatchCityArea(StageRows* rows, ParseResult& record) {
  if (rows == nullptr) return false;
  CityAreaMatch(*rows, record).Run();
  return true;
}

}  // namespace qgx::addressparser::stages
