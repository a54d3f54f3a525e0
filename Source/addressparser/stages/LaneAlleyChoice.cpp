#include "addressparser/stages/LaneAlleyChoice.h"

#include <string>

#include "addressparser/stages/KeyList.h"
#include "addressparser/stages/StreetStage.h"

namespace qgx::addressparser::lane_alley {
namespace {

class LevelChoice {
 public:
  LevelChoice(StageRows& rows, ParseResult& record, const Level& level, LevelFields fields,
              LevelRows& source)
      : rows_(rows), r_(record), level_(level), f_(fields), source_(source) {}

  bool Run() {
    const std::u16string_view u = UnconsumedText(r_);
    const LeadingNumber n = ReadLeadingNumber(u, level_);
    if (n.length < u.size() && u[n.length] == level_.marker) {
      return Numbered(n, static_cast<std::int32_t>(FieldText(r_.WorkAddress).size() - u.size()));
    }
    return Named(NumeralSearchText(u));
  }

 private:
  // A numbered lane or alley: its number and name are recorded and the text
  // consumed whether or not a row is found.
  bool Numbered(const LeadingNumber& n, std::int32_t start) {
    const std::u16string number = Decimal(n.value);
    f_.name.Set(number + level_.marker);
    f_.number.Set(number);
    r_.Position = start + static_cast<std::int32_t>(n.length) + 1;

    const QueryRows rows = source_.Numbered(n.value);
    if (rows.empty()) return false;
    if (rows.size() == 1) {
      SetUnlessNull(r_.PostCode, rows, 0, 1);
      SetUnlessNull(r_.ZipCode, rows, 0, 2);
      f_.noList.Set(RowKey(rows, 0, 0));
      if (IsEmpty(r_.CityAreaNo)) TakeDistrict(rows_, r_, rows, 0, 3);
      return true;
    }
    SetList(rows, 0);
    return true;
  }

  // A named lane or alley: the names of the level's rows in the search text,
  // the longest winning; several equally long ones all go to the list.
  bool Named(const std::u16string& search) {
    const QueryRows rows = source_.Candidates(search);
    if (rows.empty()) return false;
    if (rows.size() == 1) return FillNamed(rows, 6);

    if (!source_.AnyOtherLength(rows.Text(0, 0), search)) {
      f_.name.Set(rows.Text(0, 0));
      if (!rows.IsNull(0, 2)) f_.english.Set(rows.Text(0, 2));
      SetList(rows, 1);
      ApplyNamePositionRule();
      return true;
    }

    const QueryRows longestRows = source_.Longest(search);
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
    if (IsEmpty(r_.CityAreaNo)) TakeDistrict(rows_, r_, rows, 0, areaColumn);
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

  StageRows& rows_;
  ParseResult& r_;
  const Level& level_;
  LevelFields f_;
  LevelRows& source_;
};

}  // namespace

bool LevelStageApplies(const ParseResult& record, const Level& level) {
  const std::u16string_view u = UnconsumedText(record);
  return !u.empty() && u.find(level.marker) != std::u16string_view::npos;
}

bool ChooseLevel(StageRows& rows, ParseResult& record, const Level& level,
                 LevelFields fields, LevelRows& source) {
  return LevelChoice(rows, record, level, fields, source).Run();
}

}  // namespace qgx::addressparser::lane_alley
