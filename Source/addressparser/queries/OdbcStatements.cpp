/*
 * Renders street, neighbour and division statements in the ODBC dialects by building each
 * statement's text and its bound values side by side, so the n-th "?" in the text always meets the
 * n-th entry of params. OdbcStatementOf sends a street request by its table to RoadStatement,
 * SectionStatement or a one-use LevelStatement for lanes and alleys. A neighbour statement appends
 * the fixed number rule of its kind, whose five "?" all take the house number. Division texts are
 * derived once per kind from the SQLite texts by swapping their like pattern for the kind's
 * containment test. OdbcDivisionParams turns their leading city and district texts into numbers.
 */
#include "addressparser/queries/OdbcStatements.h"

#include <array>
#include <charconv>

#include "addressparser/db/OdbcDialect.h"
#include "addressparser/text/LaneAlleyLevel.h"

namespace qgx::addressparser {
namespace {

// 18 decimal digits always fit in std::int64_t, whose largest value has 19 digits, so no key
// accepted by OdbcBindsKeys can overflow in KeyNumber.
constexpr std::size_t kMaxKeyDigits = 18;

// Splits a key list in statement form ("1001,1002") at its commas.
template <typename Each>
bool ForEachKey(std::string_view list, Each each) {
  // An empty list calls each zero times and counts as passing, so OdbcBindsKeys accepts requests
  // without roads, sections or lanes.
  if (list.empty()) return true;
  for (;;) {
    // For "1001,1002", each gets "1001", the prefix up to and including the comma is dropped, then
    // each gets "1002" and the loop ends at npos; a doubled or trailing comma hands each an empty
    // key.
    const std::size_t comma = list.find(',');
    if (!each(list.substr(0, comma))) return false;
    if (comma == std::string_view::npos) return true;
    list.remove_prefix(comma + 1);
  }
}

std::int64_t KeyNumber(std::string_view key) {
  std::int64_t value = 0;
  // The parse result is not checked: a key with no leading digits leaves value at 0.
  std::from_chars(key.data(), key.data() + key.size(), value);
  return value;
}

std::vector<std::int64_t> KeyNumbers(std::string_view list) {
  std::vector<std::int64_t> keys;
  ForEachKey(list, [&](std::string_view key) {
    keys.push_back(KeyNumber(key));
    return true;
  });
  return keys;
}

// "IN (?,?)" for the keys of list, their values appended to params.
std::string InList(std::string_view list, std::vector<SqlParam>& params) {
  // Values are appended in list order while the placeholders are counted from the same vector, so
  // text and params stay in step.
  const std::vector<std::int64_t> keys = KeyNumbers(list);
  for (std::int64_t key : keys) params.emplace_back(key);
  return "IN (" + Placeholders(keys.size()) + ")";
}

// The road statements: the longest names are one query, whether the city
// keeps its district or not.
RowStatement RoadStatement(const StreetRequest& r, DatabaseKind kind) {
  constexpr std::string_view kSelect =
      "Select RoadName, RoadNo, EnglishSentence, ZipCode, PostCode, CityAreaNo From Road Left Join "
      "[Translation] TL ON Road.RoadName = TL.ChineseSentence Where CityNo =";
  const std::string contains = ContainmentTest(kind, "RoadName");
  RowStatement s;
  // Longest repeats the division in the outer query and in its sub-select; each division() call
  // appends its own city, district and name values, giving the order city, [district], text, city,
  // [district], text.
  if (r.query == StreetQuery::Longest) {
    auto division = [&] {
      std::string sql = "? ";
      s.params.emplace_back(KeyNumber(r.city));
      if (!r.area.empty()) {
        sql += "AND CityAreaNo=? ";
        s.params.emplace_back(KeyNumber(r.area));
      }
      sql += "AND " + contains + " ";
      s.params.emplace_back(r.text);
      return sql;
    };
    s.text = std::string(kSelect) + " " + division();
    s.text +=
        "AND Len(RTrim(RoadName)) = (Select Max(A.NameLen) From (Select Len(RTrim(RoadName)) As "
        "NameLen From Road Where CityNo = " +
        division() + "Group By RoadName) A)";
    return s;
  }
  // Values follow the text: city, district when known, the excluded length for OtherLength, then
  // the name.
  s.text = std::string(kSelect) + "? AND ";
  s.params.emplace_back(KeyNumber(r.city));
  if (!r.area.empty()) {
    s.text += "CityAreaNo =? AND ";
    s.params.emplace_back(KeyNumber(r.area));
  }
  if (r.query == StreetQuery::OtherLength) {
    s.text += "Len(RoadName) <> ? AND ";
    s.params.emplace_back(static_cast<std::int64_t>(r.length));
  }
  s.text += contains;
  s.params.emplace_back(r.text);
  return s;
}

// The section statements: SQL Server finds the longest names with a
// sub-select, Access compares with the greatest length of the candidates.
RowStatement SectionStatement(const StreetRequest& r, DatabaseKind kind) {
  const std::string contains = ContainmentTest(kind, "SectionName");
  // From the city number to the name test, its values appended to params.
  auto conditions = [&](std::vector<SqlParam>& params, std::string_view areaColumn) {
    std::string sql = "? AND ";
    params.emplace_back(KeyNumber(r.city));
    if (!r.area.empty()) {
      sql += std::string(areaColumn) + "? AND ";
      params.emplace_back(KeyNumber(r.area));
    }
    sql += "RoadNo " + InList(r.roads, params) + " AND " + contains;
    params.emplace_back(r.text);
    return sql;
  };
  RowStatement s;
  s.text =
      "Select SectionName, SectionNo, EnglishSentence, ZipCode, PostCode, CityAreaNo From "
      "[Section] Left Join [Translation] TL ON [Section].SectionName = TL.ChineseSentence "
      "Where CityNo =" +
      conditions(s.params, "CityAreaNo =");
  if (r.query != StreetQuery::Longest) return s;
  // Access binds the single greatest trimmed length that the caller placed in request.length
  // instead of using a sub-select.
  if (kind == DatabaseKind::Access) {
    s.text += " AND Len(RTrim(SectionName)) = ?";
    s.params.emplace_back(static_cast<std::int64_t>(r.length));
    return s;
  }
  // The sub-select calls conditions again, which binds a second copy of city, district, roads and
  // name after the first.
  s.text +=
      " AND Len(RTrim(SectionName)) = (Select Max(A.NameLen) From "
      "(Select Len(RTrim(SectionName)) As NameLen From Section Where CityNo = " +
      conditions(s.params, "CityAreaNo = ") + " Group By SectionName) A) ";
  return s;
}

// The lane and alley statements, in the words of their level.
class LevelStatement {
 public:
  // Holds references to the request and the level, so the object must not outlive them;
  // OdbcStatementOf uses it only as a temporary.
  LevelStatement(const StreetRequest& r, const lane_alley::Level& level, DatabaseKind kind)
      : r_(r),
        level_(level),
        name_(level.name),
        table_(level.table),
        contains_(" AND " + ContainmentTest(kind, level.name) + " "),
        from_(" From " + table_ + " Left Join [Translation] TL ON " + table_ + "." + name_ +
              "=TL.ChineseSentence Where CityNo =") {}

  RowStatement Statement() {
    switch (r_.query) {
      case StreetQuery::Numbered:
        // The city is pushed before NumberedConditions runs in the next statement, because that
        // call appends its own values while the text is being built.
        s_.params.emplace_back(KeyNumber(r_.city));
        s_.text =
            "SELECT " + std::string(level_.no) + ", PostCode, ZipCode, CityAreaNo FROM " + table_ + " WHERE CityNo=? ";
        s_.text += NumberedConditions() + "AND " + std::string(level_.number) + " = ?";
        s_.params.emplace_back(r_.number);
        break;
      case StreetQuery::OtherLength:
        s_.text = Head();
        // Head has already bound the city and the named conditions; the length comes before the
        // name because "Len(...) <> ?" precedes contains_ in the text.
        s_.params.emplace_back(static_cast<std::int64_t>(r_.length));
        s_.params.emplace_back(r_.text);
        s_.text += "AND Len(" + name_ + ") <> ?" + contains_;
        break;
      case StreetQuery::Longest:
        // The city must be bound before the next statement, since NamedConditions pushes the
        // district and list keys as that expression is built; the sub-select repeats the same
        // sequence.
        s_.params.emplace_back(KeyNumber(r_.city));
        s_.text = "Select " + name_ + ", " + std::string(level_.no) +
                  ", EnglishSentence, ZipCode, PostCode, CityAreaNo" + from_ + " ? " + NamedConditions() + contains_;
        s_.params.emplace_back(r_.text);
        s_.params.emplace_back(KeyNumber(r_.city));
        s_.text += "AND Len(RTrim(" + name_ + ")) = (Select Max(A.NameLen) From (Select Len(RTrim(" + name_ +
                   ")) As NameLen From " + table_ + " Where CityNo = ? " + NamedConditions() + contains_;
        s_.params.emplace_back(r_.text);
        s_.text += "Group By " + name_ + ") A)";
        break;
      // Candidates and Grouped yield the same statement.
      case StreetQuery::Candidates:
      case StreetQuery::Grouped:
        s_.text = Head();
        s_.params.emplace_back(r_.text);
        s_.text += contains_;
        break;
    }
    // s_ is moved out, so each object yields exactly one statement.
    return std::move(s_);
  }

 private:
  // The district, road, section (and lane) conditions of the numbered
  // query, in the level's order.
  std::string NumberedConditions() {
    std::string sql;
    if (!r_.area.empty()) {
      sql += "AND CityAreaNo=? ";
      s_.params.emplace_back(KeyNumber(r_.area));
    }
    auto roads = [&] {
      if (!r_.roads.empty()) sql += "AND RoadNo " + InList(r_.roads, s_.params) + " ";
    };
    auto sections = [&] {
      if (r_.sections.empty()) return;
      const std::vector<std::int64_t> keys = KeyNumbers(r_.sections);
      for (std::int64_t key : keys) s_.params.emplace_back(key);
      // Written out instead of using InList because this text has a space after "(", and the texts
      // are fixed byte for byte.
      sql += "AND SectionNo IN ( " + Placeholders(keys.size()) + ") ";
    };
    // For a level under lanes, sections come before roads and lanes follow; otherwise roads come
    // first. Each helper binds as it writes, so the values keep this order.
    if (level_.underLanes) {
      sections();
      roads();
      if (!r_.lanes.empty()) sql += "AND LaneNo " + InList(r_.lanes, s_.params) + " ";
    } else {
      roads();
      sections();
    }
    return sql;
  }

  std::string NamedConditions() {
    std::string sql;
    if (!r_.area.empty()) {
      sql += "AND CityAreaNo =? ";
      s_.params.emplace_back(KeyNumber(r_.area));
    }
    if (!r_.roads.empty()) sql += "AND RoadNo " + InList(r_.roads, s_.params) + " ";
    if (!r_.sections.empty()) sql += "AND SectionNo " + InList(r_.sections, s_.params) + " ";
    // Lane keys restrict only a level that lies under lanes.
    if (level_.underLanes && !r_.lanes.empty()) sql += "AND LaneNo " + InList(r_.lanes, s_.params) + " ";
    return sql;
  }

  // The candidates' statement up to the name test; columns: name, number,
  // English name, zip code, post code, city, district.
  std::string Head() {
    // Binding the city before calling NamedConditions keeps the city first among the values,
    // matching the "?" that follows from_.
    s_.params.emplace_back(KeyNumber(r_.city));
    return "Select " + name_ + ", " + std::string(level_.no) +
           ", EnglishSentence, ZipCode, PostCode, CityNo, CityAreaNo" + from_ + "? " + NamedConditions();
  }

  const StreetRequest& r_;
  const lane_alley::Level& level_;
  const std::string name_;
  const std::string table_;
  const std::string contains_;  // " AND <test> "
  const std::string from_;
  RowStatement s_;
};

// Flag % 16 the range (0 and 8 any number, 1 up to Number1, 2 from Number1,
// 4 from Number1 to Number2), Flag / 16 the side (0 both, 1 odd, 2 even);
// every "?" is the number.
constexpr std::string_view kSqlServerNumberRule =
    "(Flag%16 = 0 or Flag%16 = 1 AND ? <= number1 or Flag%16 = 2 and ? >= Number1 or "
    "Flag%16 = 4 and ? Between Number1 AND Number2 or Flag%16 = 8) AND (Flag/16 = 0 or "
    "Flag/16 = 1 and ? % 2 = 1 or Flag/16=2 and ? %2 = 0) ";
constexpr std::string_view kAccessNumberRule =
    "(Flag Mod 16 = 0 or Flag Mod 16 = 1 AND ? <= number1 or Flag Mod 16 = 2 and ? >= Number1 or "
    "Flag Mod 16 = 4 and ? Between Number1 AND Number2 or Flag Mod 16 = 8) AND (Flag\\16 = 0 or "
    "Flag\\16 = 1 and ?  Mod  2 = 1 or Flag\\16=2 and ?  Mod 2 = 0) ";
// The count of "?" in each rule: three for the range tests and two for the parity tests.
constexpr int kNumberRuleUses = 5;

// A key bound as the number the column holds; a text that is no key stays
// text and matches no row.
SqlParam KeyParam(std::u16string_view text) {
  // A text that KeyValue accepts is bound as its integer; any other text is bound unchanged.
  if (const auto key = KeyValue(text)) return *key;
  return text;
}

using DivisionTexts = std::array<std::string, kStatementCount>;

DivisionTexts DialectTexts(DatabaseKind kind) {
  // The pattern is written "%%" here as it appears in kStatementTexts.
  constexpr std::string_view kLikeHead = "? like '%%' || ";
  constexpr std::string_view kLikeTail = " || '%%'";
  DivisionTexts texts;
  for (int i = 0; i < kStatementCount; ++i) {
    std::string text(kStatementTexts[i]);
    const std::size_t head = text.find(kLikeHead);
    // A text without the pattern is kept as it is; only its first occurrence is replaced. The
    // whole span from "? like" through the closing "|| '%%'" becomes ContainmentTest(kind, name),
    // with name being the column between them.
    if (head != std::string::npos) {
      const std::size_t nameAt = head + kLikeHead.size();
      const std::size_t tail = text.find(kLikeTail, nameAt);
      const std::string name = text.substr(nameAt, tail - nameAt);
      text.replace(head, tail + kLikeTail.size() - head, ContainmentTest(kind, name));
    }
    texts[static_cast<std::size_t>(i)] = std::move(text);
  }
  return texts;
}

// How many of a statement's first parameters are city or district numbers.
int LeadingKeys(StatementId id) {
  // The count of leading parameters that OdbcDivisionParams turns from text into numbers; 2 means
  // city then district.
  switch (id) {
    case StatementId::CityAreaByNo:
    case StatementId::VillageInArea: return 2;
    case StatementId::CityAreaInCity:
    case StatementId::CityByNo:
    case StatementId::CityAreaInKnownCity:
    case StatementId::CityAreaByAltName:
    case StatementId::VillageInCity: return 1;
    default: return 0;
  }
}

}  // namespace

bool OdbcBindsKeys(const StreetRequest& request) {
  // Checks only the length, one list entry at a time, and stops at the first entry that is too
  // long.
  auto fits = [](std::string_view key) { return key.size() <= kMaxKeyDigits; };
  return fits(request.city) && fits(request.area) && ForEachKey(request.roads, fits) &&
         ForEachKey(request.sections, fits) && ForEachKey(request.lanes, fits);
}

RowStatement OdbcStatementOf(const StreetRequest& request, DatabaseKind kind) {
  switch (request.table) {
    case StreetTable::Road: return RoadStatement(request, kind);
    case StreetTable::Section: return SectionStatement(request, kind);
    case StreetTable::Lane: return LevelStatement(request, lane_alley::kLane, kind).Statement();
    // Alley breaks out to the final return, which also receives any table value the switch does
    // not list.
    case StreetTable::Alley: break;
  }
  return LevelStatement(request, lane_alley::kAlley, kind).Statement();
}

RowStatement OdbcStatementOf(const NeighborRequest& request, DatabaseKind kind) {
  RowStatement s{.text = "Select NeighborNo, PostCode, ZipCode From Neighbor Where CityNo = ? AND ",
                 .params = {KeyParam(request.city)}};
  if (!request.area.empty()) {
    s.text += "CityAreaNo =? AND ";
    s.params.push_back(KeyParam(request.area));
  }
  if (!request.village.empty()) {
    s.text += "VillageNo =? AND ";
    // Keeps the position after city and district, so the five number values appended below fill
    // the rule's "?" in order.
    s.params.emplace_back(request.village);  // a village number is text
  }
  s.text += kind == DatabaseKind::Access ? kAccessNumberRule : kSqlServerNumberRule;
  // Five copies of the number, one for each "?" of the rule.
  s.params.insert(s.params.end(), kNumberRuleUses, SqlParam(std::int64_t{request.number}));
  return s;
}

const std::string& OdbcDivisionText(DatabaseKind kind, StatementId id) {
  // Built once on first use; any kind other than Access uses the SQL Server texts.
  static const DivisionTexts sqlServer = DialectTexts(DatabaseKind::SqlServer);
  static const DivisionTexts access = DialectTexts(DatabaseKind::Access);
  const DivisionTexts& texts = kind == DatabaseKind::Access ? access : sqlServer;
  return texts[static_cast<std::size_t>(id)];
}

std::vector<SqlParam> OdbcDivisionParams(StatementId id, std::initializer_list<SqlParam> params) {
  std::vector<SqlParam> bound(params);
  // Converts only the first LeadingKeys(id) values, and stops early when fewer values were passed;
  // only values held as u16string_view that KeyValue accepts are replaced.
  for (int i = 0; i < LeadingKeys(id) && i < static_cast<int>(bound.size()); ++i) {
    if (const auto* text = std::get_if<std::u16string_view>(&bound[static_cast<std::size_t>(i)])) {
      if (const auto key = KeyValue(*text)) bound[static_cast<std::size_t>(i)] = *key;
    }
  }
  return bound;
}

}  // namespace qgx::addressparser
