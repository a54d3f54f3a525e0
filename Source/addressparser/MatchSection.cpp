// MatchSection: finds the section (一段, 二段, ...) of the roads found in the
// unconsumed text, searched with Arabic numbers as Chinese numerals (2段 is
// found as 二段).
//
// Of several sections in the text the longest name wins (十一段 over 一段);
// several sections of that length (one section name on several of the road
// numbers) all go to SectionNoList and leave codes and district as they are.
#include <string>

#include "AddressParser.h"
#include "AddressRows.h"
#include "AdoStages.h"
#include "SqliteAddressConnection.h"
#include "StreetStage.h"

namespace qgx::addressparser {
namespace {

// Columns of every section query.
enum SectionColumn { kName = 0, kNo = 1, kEnglish = 2, kZip = 3, kPost = 4, kArea = 5 };

constexpr std::string_view kLike = " AND ? like '%%' || SectionName || '%%'";

class SectionStage {
 public:
  SectionStage(AddressParser& parser, AddressRows& db, ParseResult& record,
               const DivisionKeys& keys, const std::string& roads)
      : parser_(parser), db_(db), r_(record), keys_(keys), roads_(roads) {
    conditions_ = keys.city + " AND ";
    if (!keys.area.empty()) conditions_ += "CityAreaNo = " + keys.area + " AND ";
    conditions_ += "RoadNo IN (" + roads + ")";
  }

  bool Run() {
    const std::u16string search = NumeralSearchText(UnconsumedText(r_));
    const std::string candidates =
        "Select SectionName, SectionNo, EnglishSentence, ZipCode, PostCode, CityAreaNo From "
        "[Section] Left Join [Translation] TL ON [Section].SectionName = TL.ChineseSentence "
        "Where CityNo = " +
        conditions_ + std::string(kLike);
    const QueryRows rows =
        db_.Query(Request(StreetQuery::Candidates, search), candidates, {search});
    if (rows.empty()) return false;
    if (rows.size() == 1) return Fill(rows);

    // The candidates whose name is the longest.
    const std::string longest =
        candidates +
        " AND Length(RTrim(SectionName)) = (Select Max(A.NameLen) From "
        "(Select Length(RTrim(SectionName)) As NameLen From Section Where CityNo =  " +
        conditions_ + std::string(kLike) + " Group By SectionName) A)";
    const QueryRows longestRows =
        db_.Query(Request(StreetQuery::Longest, search), longest, {search, search});
    if (longestRows.empty()) return false;
    if (longestRows.size() == 1) return Fill(longestRows);

    SetField(r_.SectionName, longestRows.Text(0, kName));
    SetUnlessNull(r_.SectionEnglish, longestRows, 0, kEnglish);
    KeyListBuilder list(FieldCapacity(r_.SectionNoList));
    for (std::size_t i = 0; i < longestRows.size(); ++i) list.Add(longestRows.Int(i, kNo));
    SetField(r_.SectionNoList, list.Text());
    ApplyPositionRule();
    return true;
  }

 private:
  // The query of the statement beside it, as values.
  StreetRequest Request(StreetQuery query, std::u16string_view text) const {
    return {.table = StreetTable::Section,
            .query = query,
            .city = keys_.city,
            .area = keys_.area,
            .roads = roads_,
            .text = text};
  }

  bool Fill(const QueryRows& rows) {
    SetField(r_.SectionName, rows.Text(0, kName));
    SetField(r_.SectionNoList, RowKey(rows, 0, kNo));
    SetUnlessNull(r_.SectionEnglish, rows, 0, kEnglish);
    SetUnlessNull(r_.ZipCode, rows, 0, kZip);
    SetUnlessNull(r_.PostCode, rows, 0, kPost);
    if (IsEmpty(r_.CityAreaNo)) TakeDistrict(parser_, r_, rows, 0, kArea);
    ApplyPositionRule();
    return true;
  }

  // Position goes just after the first occurrence in the whole working text
  // of the section name's last character (normally 段); otherwise it stays.
  void ApplyPositionRule() {
    const auto after =
        IndexAfter(FieldText(r_.WorkAddress), LastCharacter(FieldText(r_.SectionName)));
    if (after) r_.Position = *after;
  }

  AddressParser& parser_;
  AddressRows& db_;
  ParseResult& r_;
  const DivisionKeys& keys_;
  const std::string& roads_;
  std::string conditions_;  // from the city number up to the road list
};

}  // namespace

bool AddressParser::MatchSection(ParseResult& record) {
  if (ado_ != nullptr) return MatchSectionAdo(*this, *ado_, record);
  if (kind_ != DatabaseKind::SQLite || rows_ == nullptr) return false;
  if (UnconsumedText(record).find(u'段') == std::u16string_view::npos) return false;
  if (IsEmpty(record.RoadNoList)) return false;
  const std::optional<DivisionKeys> keys = ReadDivisionKeys(record);
  const std::optional<std::string> roads = KeyListSql(FieldText(record.RoadNoList));
  if (!keys || !roads) return false;
  return SectionStage(*this, *rows_, record, *keys, *roads).Run();
}

}  // namespace qgx::addressparser
