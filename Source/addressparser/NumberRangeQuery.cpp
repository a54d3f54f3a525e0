#include "NumberRangeQuery.h"

#include <algorithm>

#include "HouseNumberText.h"

namespace qgx::addressparser {
namespace {

constexpr std::string_view kSelect =
    "SELECT A.PostCode, A.ZipCode, Flag%16 As Remainder, Number1, NumberDash1, A.CityAreaNo, "
    "C.CityAreaName,A.SectionNo FROM AddressNumber A "
    "INNER Join CityArea C ON A.CityAreaNo = C.CityAreaNo WHERE A.CityNo=";

constexpr std::string_view kWhere = "WHERE ";

// The number test on a plain number (a lane or alley number standing in for
// the house number); every "?" is that number.
constexpr std::string_view kPlainTest[] = {
    "AND (Flag%16 = 0 or Flag%16 = 1 AND ", " <= number1 or Flag%16 = 2 and ",
    " >= Number1 or Flag%16 = 4 and ",
    " Between Number1 AND Number2 or Flag%16 = 8) AND (Flag/16 = 0 or Flag/16 = 1 and ",
    " % 2 = 1 or Flag/16=2 and ", " %2 = 0) "};

// The number test on the key number × 1000 + dash; the last two "?" are the
// house number itself (the side of the street).
constexpr std::string_view kKeyedTest[] = {
    "AND (Flag%16 = 0 or Flag%16 = 1 AND ",
    " <= Number1*1000 + (Case When NumberDash1 is null Then 999 Else NumberDash1 End) or "
    "Flag%16 = 2 AND ",
    " >= Number1*1000 + (Case When NumberDash1 is null Then 0 Else NumberDash1 End) or "
    "Flag%16 = 4 AND ",
    " Between Number1*1000 + (Case When NumberDash1 is null Then 0 Else NumberDash1 End) AND "
    "Number2*1000 + (Case When NumberDash2 is null Then 999 Else NumberDash2 End) or "
    "Flag%16 = 8) AND (Flag/16 = 0 or Flag/16 = 1 and ",
    " % 2 = 1 or Flag/16=2 and ", " %2 = 0) "};

bool IsKey(std::u16string_view text) {
  return !text.empty() && text.size() <= 18 &&
         std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

}  // namespace

NumberRangeQuery::NumberRangeQuery(const ParseResult& r) {
  text_ = kSelect;
  filter_.city = AddKey(FieldText(r.CityNo));
  text_ += " ";
  if (!IsEmpty(r.CityAreaNo)) {
    text_ += "AND A.CityAreaNo=";
    filter_.area = AddKey(FieldText(r.CityAreaNo));
    text_ += " ";
  }
  if (!IsEmpty(r.RoadNoList)) {
    text_ += "AND RoadNo IN (";
    filter_.roads = AddKeyList(FieldText(r.RoadNoList));
    text_ += ") ";
  } else {
    text_ += "AND RoadNo IS Null ";
  }
  if (!IsEmpty(r.SectionNoList)) {
    text_ += "AND SectionNo IN (";
    filter_.sections = AddKeyList(FieldText(r.SectionNoList));
    text_ += ") ";
  } else {
    text_ += "AND SectionNo IS Null ";
  }

  const std::int64_t number = DecimalValue(FieldText(r.Number)).value_or(0);
  // The dash has the key's last three places: an absurd dash stays on its
  // own number instead of carrying into the next ones.
  const std::int64_t dash = std::min<std::int64_t>(
      DecimalValue(FieldText(r.NumberDash)).value_or(0), 999);
  const std::int64_t key = number * 1000 + dash;
  auto alleys = [&] {
    if (!IsEmpty(r.AlleyNoList)) {
      text_ += "AND AlleyNo IN (";
      filter_.alleys = AddKeyList(FieldText(r.AlleyNoList));
      text_ += ") ";
    } else {
      text_ += " AND AlleyNo IS Null ";
    }
  };
  if (!IsEmpty(r.LaneNoList)) {
    text_ += "AND LaneNo IN (";
    filter_.lanes = AddKeyList(FieldText(r.LaneNoList));
    text_ += ") ";
    if (!IsEmpty(r.AlleyNumber) && IsEmpty(r.AlleyNoList)) {
      // An alley the database does not know: its number stands for the house.
      text_ += "AND AlleyNo IS Null ";
      const std::int64_t alley = DecimalValue(FieldText(r.AlleyNumber)).value_or(0);
      AddNumberTest(alley, alley, false);
    } else {
      alleys();
      AddNumberTest(key, number, true);
    }
  } else if (!IsEmpty(r.LaneNumber)) {
    // A lane the database does not know: its number stands for the house.
    text_ += "AND LaneNo IS Null AND AlleyNo IS Null ";
    const std::int64_t lane = DecimalValue(FieldText(r.LaneNumber)).value_or(0);
    AddNumberTest(lane, lane, false);
  } else {
    text_ += "AND LaneNo IS Null ";
    alleys();
    AddNumberTest(key, number, true);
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

std::vector<NumberRangeQuery::Param> NumberRangeQuery::AddKeyList(std::u16string_view list) {
  std::vector<Param> keys;
  bool firstKey = true;
  for (;;) {
    const std::size_t comma = list.find(u',');
    if (!firstKey) text_ += ",";
    keys.push_back(AddKey(list.substr(0, comma)));
    firstKey = false;
    if (comma == std::u16string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return keys;
}

void NumberRangeQuery::AddNumberTest(std::int64_t key, std::int64_t parityNumber, bool keyed) {
  filter_.keyed = keyed;
  filter_.number = key;
  filter_.side = parityNumber;
  const auto& pieces = keyed ? kKeyedTest : kPlainTest;
  for (std::size_t i = 0; i < std::size(pieces); ++i) {
    text_ += pieces[i];
    if (i + 1 == std::size(pieces)) break;
    text_ += "?";
    params_.emplace_back(i < 3 ? key : parityNumber);  // three range tests, two side tests
  }
}

QueryRows NumberRangeQuery::Run(AddressConnection& connection,
                                std::string_view condition) const {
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
