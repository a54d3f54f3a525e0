/*
 * Builds the SQL text and bound values of each street and neighbourhood request. For a street
 * request, StatementOf takes its values from SearchParams and its text from the builder for the
 * table: RoadText, SectionText, or LevelText with the lane or alley level's column and table
 * words. Only the searched text binds; city, area and key lists are pasted into the text as they
 * stand. The neighbourhood statement binds every value, the number once for each of the five
 * placeholders of kNumberRule. In every statement the order of the ? placeholders must match the
 * order of params.
 */
#include "addressparser/queries/RowStatements.h"

#include <cstdint>

#include "addressparser/text/LaneAlleyLevel.h"

namespace qgx::addressparser {
namespace {

// The text binds text once, or twice for Longest (its sub-select searches
// too); the numbered lanes and alleys bind nothing.
std::vector<SqlParam> SearchParams(const StreetRequest& r) {
  // The numbered lane and alley text has no LIKE clause, so it has no placeholder.
  if (r.query == StreetQuery::Numbered) return {};
  // The outer LIKE and the sub-select's LIKE each hold one ?, both filled by the same text.
  if (r.query == StreetQuery::Longest) return {r.text, r.text};
  return {r.text};
}

std::string RoadText(const StreetRequest& r) {
  // The bound text is matched against a pattern built from the row's name, so a row matches when
  // its name occurs anywhere in the text.
  constexpr std::string_view kLike = " AND ? like '%%' || RoadName || '%%' ";
  std::string sql =
      "Select RoadName, RoadNo, EnglishSentence, ZipCode, PostCode, CityAreaNo From Road Left "
      "Join [Translation] TL ON Road.RoadName = TL.ChineseSentence Where CityNo =" +
      std::string(r.city) + " AND ";
  // An empty area adds no condition.
  if (!r.area.empty()) sql += "CityAreaNo =" + std::string(r.area) + " AND ";
  // 1=1 closes the chain of trailing " AND " pieces, so the text stays valid whether or not the
  // area was added.
  sql += " 1=1 ";
  // OtherLength drops rows whose name has the given length as SQLite's Length counts it.
  if (r.query == StreetQuery::OtherLength) sql += " AND Length(RoadName) <> " + std::to_string(r.length);
  sql += kLike;
  // Group By follows the LIKE, so Grouped gives one row per road name.
  if (r.query == StreetQuery::Grouped) sql += " Group By RoadName ";
  return sql;
}

std::string SectionText(const StreetRequest& r) {
  constexpr std::string_view kLike = " AND ? like '%%' || SectionName || '%%'";
  // conditions starts with the bare city value because the text written before it ends in "CityNo
  // = ". The same string is reused in the sub-select, so both filter the same rows.
  std::string conditions = std::string(r.city) + " AND ";
  if (!r.area.empty()) conditions += "CityAreaNo = " + std::string(r.area) + " AND ";
  conditions += "RoadNo IN (" + std::string(r.roads) + ")";
  std::string sql =
      "Select SectionName, SectionNo, EnglishSentence, ZipCode, PostCode, CityAreaNo From "
      "[Section] Left Join [Translation] TL ON [Section].SectionName = TL.ChineseSentence "
      "Where CityNo = " +
      conditions + std::string(kLike);
  // Only the rows whose trimmed name is as long as the longest matching trimmed name stay: if the
  // text matches names of 2 and 3 characters, only the 3-character rows remain.
  if (r.query == StreetQuery::Longest) {
    sql +=
        " AND Length(RTrim(SectionName)) = (Select Max(A.NameLen) From "
        "(Select Length(RTrim(SectionName)) As NameLen From Section Where CityNo =  " +
        conditions + std::string(kLike) + " Group By SectionName) A)";
  }
  return sql;
}

// The lane and alley texts, in the words of their level.
class LevelText {
 public:
  // Holds the request and the level by reference. In StatementOf it is a temporary used within one
  // expression. from_ ends in "CityNo =" so the city value follows it directly.
  LevelText(const StreetRequest& r, const lane_alley::Level& level)
      : r_(r),
        level_(level),
        name_(level.name),
        city_(r.city),
        like_(" AND ? like '%%' || " + name_ + " || '%%'"),
        from_(std::string(" From ") + level.table + " Left Join [Translation] TL ON " + level.table + "." + name_ +
              "=TL.ChineseSentence Where CityNo =") {}

  std::string Text() const {
    switch (r_.query) {
      // The number is pasted as decimal digits. NumberedConditions ends each piece with a space,
      // so the "AND" that follows joins cleanly.
      case StreetQuery::Numbered:
        return std::string("SELECT ") + level_.no + ", PostCode, ZipCode, CityAreaNo FROM " + level_.table +
               " WHERE CityNo=" + city_ + " " + NumberedConditions() + "AND " + level_.number + " = " +
               std::to_string(r_.number);
      case StreetQuery::OtherLength:
        return CandidatesHead() + " AND Length(" + name_ + ") <> " + std::to_string(r_.length) + like_;
      // The conditions are built once and used in both the outer select and the sub-select, so the
      // maximum is taken over the same filtered rows.
      case StreetQuery::Longest: {
        const std::string conditions = NamedConditions();
        return "Select " + name_ + ", " + level_.no + ", EnglishSentence, ZipCode, PostCode, CityAreaNo" + from_ + " " +
               city_ + " " + conditions + like_ + " AND Length(RTrim(" + name_ +
               ")) = (Select Max(A.NameLen) From (Select Length(RTrim(" + name_ + ")) As NameLen From " + level_.table +
               " Where CityNo = " + city_ + " " + conditions + like_ + "Group By " + name_ + ") A)";
      }
      // For lanes and alleys, Grouped gives the same text as Candidates, with no Group By.
      case StreetQuery::Candidates:
      case StreetQuery::Grouped: break;
    }
    return CandidatesHead() + like_;
  }

 private:
  // The order of the pieces differs by level: at a level under lanes the sections come before the
  // roads and a lane list may follow; otherwise the roads come first and no lane condition is
  // added. Any empty list adds nothing.
  std::string NumberedConditions() const {
    std::string sql;
    if (!r_.area.empty()) sql += "AND CityAreaNo=" + std::string(r_.area) + " ";
    const std::string roads = r_.roads.empty() ? "" : "AND RoadNo IN (" + std::string(r_.roads) + ") ";
    const std::string sections = r_.sections.empty() ? "" : "AND SectionNo IN ( " + std::string(r_.sections) + ") ";
    if (level_.underLanes) {
      sql += sections + roads;
      if (!r_.lanes.empty()) sql += "AND LaneNo IN (" + std::string(r_.lanes) + ") ";
    } else {
      sql += roads + sections;
    }
    return sql;
  }

  // The pieces come in a fixed order (area, roads, sections, then lanes only under lanes); each
  // ends with a space.
  std::string NamedConditions() const {
    std::string sql;
    if (!r_.area.empty()) sql += "AND CityAreaNo =" + std::string(r_.area) + " ";
    if (!r_.roads.empty()) sql += "AND RoadNo IN (" + std::string(r_.roads) + ") ";
    if (!r_.sections.empty()) sql += "AND SectionNo IN (" + std::string(r_.sections) + ") ";
    if (level_.underLanes && !r_.lanes.empty()) sql += "AND LaneNo IN (" + std::string(r_.lanes) + ") ";
    return sql;
  }

  // Columns: name, number, English name, zip code, post code, city, district.
  std::string CandidatesHead() const {
    // Unlike Longest, this head also selects CityNo.
    return "Select " + name_ + ", " + level_.no + ", EnglishSentence, ZipCode, PostCode, CityNo, CityAreaNo" + from_ +
           city_ + " " + NamedConditions();
  }

  const StreetRequest& r_;
  const lane_alley::Level& level_;
  const std::string name_;
  const std::string city_;
  const std::string like_;
  const std::string from_;
};

// A row admits N when both parts of its Flag do: Flag % 16 the range (0 and
// 8 any number, 1 up to Number1, 2 from Number1, 4 from Number1 to Number2),
// Flag / 16 the parity (0 any, 1 odd, 2 even). N is bound once per use.
constexpr std::string_view kNumberRule =
    "(Flag%16 = 0 or Flag%16 = 1 AND ? <= number1 or Flag%16 = 2 and ? >= Number1 or "
    "Flag%16 = 4 and ? Between Number1 AND Number2 or Flag%16 = 8) AND (Flag/16 = 0 or "
    "Flag/16 = 1 and ? % 2 = 1 or Flag/16=2 and ? %2 = 0) ";
// Must equal the number of ? in kNumberRule, since that many copies of the number are appended.
// For example, Flag 36 gives 36%16 = 4 and 36/16 = 2: an even number between Number1 and Number2,
// so with 10 to 20, 12 is admitted and 13 is not.
constexpr int kNumberRuleUses = 5;

}  // namespace

RowStatement StatementOf(const StreetRequest& request) {
  // Params are fixed before the text, because they depend only on the query kind.
  RowStatement statement{.text = {}, .params = SearchParams(request)};
  switch (request.table) {
    case StreetTable::Road: statement.text = RoadText(request); break;
    case StreetTable::Section: statement.text = SectionText(request); break;
    case StreetTable::Lane: statement.text = LevelText(request, lane_alley::kLane).Text(); break;
    case StreetTable::Alley: statement.text = LevelText(request, lane_alley::kAlley).Text(); break;
  }
  return statement;
}

// The city's ? always comes first; the area and village each add a ? and a value in the same
// order, only when not empty. With an area and no village, for example, the values are city, area,
// then the number five times: seven in all.
RowStatement StatementOf(const NeighborRequest& request) {
  RowStatement statement{.text = "Select NeighborNo, PostCode, ZipCode From Neighbor Where CityNo = ? AND ",
                         .params = {request.city}};
  if (!request.area.empty()) {
    statement.text += "CityAreaNo = ? AND ";
    statement.params.emplace_back(request.area);
  }
  if (!request.village.empty()) {
    statement.text += "VillageNo = ? AND ";
    statement.params.emplace_back(request.village);
  }
  statement.text += kNumberRule;
  statement.params.insert(statement.params.end(), kNumberRuleUses, SqlParam(std::int64_t{request.number}));
  return statement;
}

}  // namespace qgx::addressparser
