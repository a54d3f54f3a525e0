#include "addressparser/queries/NumberRangeQuery.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "addressparser/text/HouseNumberText.h"

namespace qgx::addressparser {
namespace {

constexpr std::string_view kWhere = "WHERE ";

bool IsKey(std::u16string_view text) {
  return !text.empty() && text.size() <= 18 &&
         std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// The texts of a dialect's conditions around their "?" (one value each),
// composed once per dialect: the query is built for every parse, also where
// its rows come from memory.
struct DialectTexts {
  std::string select;
  std::vector<std::string> plain, keyed, side;

  explicit DialectTexts(const RangeDialect& d) {
    const std::string m(d.range);
    const std::string s(d.side);
    const auto nullDefault = [&](const std::string& column, const std::string& value) {
      if (d.iif) return "IIf(" + column + " is null, " + value + ", " + column + ")";
      return "(Case When " + column + " is null Then " + value + " Else " + column + " End)";
    };
    select = "SELECT A.PostCode, A.ZipCode, " + m +
             " As Remainder, Number1, NumberDash1, A.CityAreaNo, C.CityAreaName,A.SectionNo FROM "
             "AddressNumber A INNER Join CityArea C ON A.CityAreaNo = C.CityAreaNo WHERE A.CityNo=";
    plain = {"AND (" + m + " = 0 or " + m + " = 1 AND ", " <= number1 or " + m + " = 2 and ",
             " >= Number1 or " + m + " = 4 and ", " Between Number1 AND Number2 or " + m + " = 8) "};
    keyed = {"AND (" + m + " = 0 or " + m + " = 1 AND ",
             " <= Number1*1000 + " + nullDefault("NumberDash1", "999") + " or " + m + " = 2 AND ",
             " >= Number1*1000 + " + nullDefault("NumberDash1", "0") + " or " + m + " = 4 AND ",
             " Between Number1*1000 + " + nullDefault("NumberDash1", "0") + " AND Number2*1000 + " +
                 nullDefault("NumberDash2", "999") + " or " + m + " = 8) "};
    side = {"AND (" + s + " = 0 or " + s + " = 1 and ", std::string(d.odd) + " or " + s + "=2 and ",
            std::string(d.even) + ") "};
  }
};

bool SameDialect(const RangeDialect& a, const RangeDialect& b) {
  return a.range == b.range && a.side == b.side && a.odd == b.odd && a.even == b.even && a.iif == b.iif;
}

const DialectTexts& TextsOf(const RangeDialect& d) {
  static const DialectTexts sql(kSqlRangeDialect);
  static const DialectTexts access(kAccessRangeDialect);
  if (SameDialect(d, kSqlRangeDialect)) return sql;
  if (SameDialect(d, kAccessRangeDialect)) return access;
  thread_local std::optional<DialectTexts> other;
  other.emplace(d);
  return *other;
}

}  // namespace

NumberRangeQuery::NumberRangeQuery(const ParseResult& r, const RangeDialect& d) {
  text_.reserve(1024);
  text_ = TextsOf(d).select;
  filter_.city = AddKey(FieldText(r.CityNo));
  text_ += " ";
  if (!IsEmpty(r.CityAreaNo)) {
    text_ += "AND A.CityAreaNo=";
    filter_.area = AddKey(FieldText(r.CityAreaNo));
    text_ += " ";
  }
  filter_.roads = AddListOrNull("RoadNo", FieldText(r.RoadNoList), "AND RoadNo IS Null ");
  filter_.sections = AddListOrNull("SectionNo", FieldText(r.SectionNoList), "AND SectionNo IS Null ");

  const std::int64_t number = DecimalValue(FieldText(r.Number)).value_or(0);
  // The dash has the key's last three places: an absurd dash stays on its
  // own number instead of carrying into the next ones.
  const std::int64_t dash = std::min<std::int64_t>(DecimalValue(FieldText(r.NumberDash)).value_or(0), 999);
  const std::int64_t key = number * 1000 + dash;
  if (!IsEmpty(r.LaneNoList)) {
    filter_.lanes = AddListOrNull("LaneNo", FieldText(r.LaneNoList), "");
    if (!IsEmpty(r.AlleyNumber) && IsEmpty(r.AlleyNoList)) {
      // An alley the database does not know: its number stands for the house.
      text_ += "AND AlleyNo IS Null ";
      AddPlainTest(d, DecimalValue(FieldText(r.AlleyNumber)).value_or(0));
    } else {
      filter_.alleys = AddListOrNull("AlleyNo", FieldText(r.AlleyNoList), " AND AlleyNo IS Null ");
      AddKeyedTest(d, key, number);
    }
  } else if (!IsEmpty(r.LaneNumber)) {
    // A lane the database does not know: its number stands for the house.
    text_ += "AND LaneNo IS Null AND AlleyNo IS Null ";
    AddPlainTest(d, DecimalValue(FieldText(r.LaneNumber)).value_or(0));
  } else {
    text_ += "AND LaneNo IS Null ";
    filter_.alleys = AddListOrNull("AlleyNo", FieldText(r.AlleyNoList), " AND AlleyNo IS Null ");
    AddKeyedTest(d, key, number);
  }
  text_ += "Order by A.AddressNo";
}

NumberRangeQuery::Param NumberRangeQuery::AddKey(std::u16string_view key) {
  text_ += "?";
  // A key as the database keeps it, an integer; anything else is bound as
  // the text it is and matches no integer key.
  if (IsKey(key)) {
    std::int64_t value = 0;
    for (char16_t c : key) value = value * 10 + (c - u'0');
    params_.emplace_back(value);
  } else {
    params_.emplace_back(std::u16string(key));
  }
  return params_.back();
}

std::optional<std::vector<NumberRangeQuery::Param>> NumberRangeQuery::AddListOrNull(std::string_view column,
                                                                                    std::u16string_view list,
                                                                                    std::string_view orNull) {
  if (list.empty()) {
    text_ += orNull;
    return std::nullopt;
  }
  text_ += "AND ";
  text_ += column;
  text_ += " IN (";
  std::vector<Param> keys;
  for (bool first = true;; first = false) {
    const std::size_t comma = list.find(u',');
    if (!first) text_ += ",";
    keys.push_back(AddKey(list.substr(0, comma)));
    if (comma == std::u16string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  text_ += ") ";
  return keys;
}

void NumberRangeQuery::AddNumber(std::int64_t value) {
  text_ += "?";
  params_.emplace_back(value);
}

void NumberRangeQuery::AddCondition(std::span<const std::string> texts, std::int64_t value) {
  text_ += texts.front();
  for (const std::string& text : texts.subspan(1)) {
    AddNumber(value);
    text_ += text;
  }
}

// The number test on a plain number (a lane or alley number standing in for
// the house number), which also gives the side of the street.
void NumberRangeQuery::AddPlainTest(const RangeDialect& d, std::int64_t x) {
  filter_.keyed = false;
  filter_.number = x;
  AddCondition(TextsOf(d).plain, x);
  AddSideTest(d, x);
}

// The number test on the key number × 1000 + dash; the side of the street
// is that of the house number itself.
void NumberRangeQuery::AddKeyedTest(const RangeDialect& d, std::int64_t key, std::int64_t number) {
  filter_.keyed = true;
  filter_.number = key;
  AddCondition(TextsOf(d).keyed, key);
  AddSideTest(d, number);
}

void NumberRangeQuery::AddSideTest(const RangeDialect& d, std::int64_t x) {
  filter_.side = x;
  AddCondition(TextsOf(d).side, x);
}

QueryRows NumberRangeQuery::Run(AddressConnection& connection, RangeNarrowing narrowing) const {
  // The conditions go first after the "WHERE ".
  std::string condition;
  if (narrowing.onNoSection) condition += "sectionno is null and ";
  if (narrowing.withDash) condition += " NumberDash1 is not null AND ";
  std::string sql = text_;
  if (!condition.empty()) {
    sql.insert(sql.find(kWhere) + kWhere.size(), condition);
  }
  std::vector<SqlParam> bound;
  bound.reserve(params_.size());
  for (const Param& p : params_) {
    if (const auto* text = std::get_if<std::u16string>(&p)) {
      bound.emplace_back(std::u16string_view(*text));
    } else {
      bound.emplace_back(std::get<std::int64_t>(p));
    }
  }
  return connection.Query(sql, bound);
}

}  // namespace qgx::addressparser
