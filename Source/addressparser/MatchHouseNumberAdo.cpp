// The range lookup of the house-number stage for the "SQL" and "Access"
// kinds: the AddressNumber query of the SQLite kind (NumberRangeQuery) in
// the kind's dialect (Access writes Mod, \ and IIf where SQL Server writes
// %, / and Case When), read as a static record set whose filtered clones
// give the one-address ranges and the others; the narrowing of several
// matching ranges reads a second record set.
#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "AddressParser.h"
#include "AdoConnection.h"
#include "AdoStages.h"
#include "AdoStreetStage.h"
#include "HouseNumberText.h"
#include "NumberRangeQuery.h"

namespace qgx::addressparser {
namespace {

constexpr std::int64_t kOneAddress = 8;  // Flag % 16 of a one-address range

// How the two kinds write the flag parts, the parity tests and a null default.
struct RangeDialect {
  std::string_view range;  // Flag % 16
  std::string_view side;   // Flag / 16
  std::string_view odd;    // after the number: odd
  std::string_view even;   // after the number: even
  bool iif;                // IIf(c is null, n, c) instead of Case When
};

constexpr RangeDialect kSqlServer{"Flag%16", "Flag/16", " % 2 = 1", " %2 = 0", false};
constexpr RangeDialect kAccess{"Flag Mod 16", "Flag\\16", " Mod 2 = 1", " Mod 2 = 0", true};

std::string NullDefault(const RangeDialect& d, std::string_view column, int value) {
  const std::string c(column);
  const std::string v = std::to_string(value);
  if (d.iif) return "IIf(" + c + " is null, " + v + ", " + c + ")";
  return "(Case When " + c + " is null Then " + v + " Else " + c + " End)";
}

// The range query of a record, its text and its values.
class AdoNumberRangeQuery {
 public:
  AdoNumberRangeQuery(const ParseResult& r, const RangeDialect& d) : d_(d) {
    text_ = "SELECT A.PostCode, A.ZipCode, " + std::string(d.range) +
            " As Remainder, Number1, NumberDash1, A.CityAreaNo, C.CityAreaName,A.SectionNo FROM "
            "AddressNumber A INNER Join CityArea C ON A.CityAreaNo = C.CityAreaNo WHERE A.CityNo=";
    AddKey(FieldText(r.CityNo));
    text_ += " ";
    if (!IsEmpty(r.CityAreaNo)) {
      text_ += "AND A.CityAreaNo=";
      AddKey(FieldText(r.CityAreaNo));
      text_ += " ";
    }
    AddListOrNull("RoadNo", FieldText(r.RoadNoList), "AND RoadNo IS Null ");
    AddListOrNull("SectionNo", FieldText(r.SectionNoList), "AND SectionNo IS Null ");

    const std::int64_t number = DecimalValue(FieldText(r.Number)).value_or(0);
    // The dash has the key's last three places: an absurd dash stays on its
    // own number instead of carrying into the next ones.
    const std::int64_t dash =
        std::min<std::int64_t>(DecimalValue(FieldText(r.NumberDash)).value_or(0), 999);
    const std::int64_t key = number * 1000 + dash;
    if (!IsEmpty(r.LaneNoList)) {
      AddListOrNull("LaneNo", FieldText(r.LaneNoList), "");
      if (!IsEmpty(r.AlleyNumber) && IsEmpty(r.AlleyNoList)) {
        // An alley the database does not know: its number stands for the house.
        text_ += "AND AlleyNo IS Null ";
        AddPlainTest(DecimalValue(FieldText(r.AlleyNumber)).value_or(0));
      } else {
        AddListOrNull("AlleyNo", FieldText(r.AlleyNoList), " AND AlleyNo IS Null ");
        AddKeyedTest(key, number);
      }
    } else if (!IsEmpty(r.LaneNumber)) {
      // A lane the database does not know: its number stands for the house.
      text_ += "AND LaneNo IS Null AND AlleyNo IS Null ";
      AddPlainTest(DecimalValue(FieldText(r.LaneNumber)).value_or(0));
    } else {
      text_ += "AND LaneNo IS Null ";
      AddListOrNull("AlleyNo", FieldText(r.AlleyNoList), " AND AlleyNo IS Null ");
      AddKeyedTest(key, number);
    }
    text_ += "Order by A.AddressNo";
  }

  // The query with condition inserted after its "WHERE ".
  QueryRows Run(AdoConnection& db, std::string_view condition = {}) const {
    constexpr std::string_view kWhere = "WHERE ";
    std::string sql = text_;
    if (!condition.empty()) sql.insert(sql.find(kWhere) + kWhere.size(), condition);
    std::vector<SqlParam> params;
    params.reserve(params_.size());
    for (const Param& p : params_) {
      if (const auto* text = std::get_if<std::u16string>(&p)) {
        params.emplace_back(std::u16string_view(*text));
      } else {
        params.emplace_back(std::get<std::int64_t>(p));
      }
    }
    return db.Query(sql, params);
  }

 private:
  using Param = std::variant<std::u16string, std::int64_t>;

  // A key as the number the column holds; anything else is bound as the
  // text it is and matches no key.
  void AddKey(std::u16string_view key) {
    text_ += "?";
    if (const auto value = KeyValue(key)) {
      params_.emplace_back(*value);
    } else {
      params_.emplace_back(std::u16string(key));
    }
  }

  // "AND column IN (?,?) ", each entry of the list bound, or orNull when the
  // list is empty.
  void AddListOrNull(std::string_view column, std::u16string_view list, std::string_view orNull) {
    if (list.empty()) {
      text_ += orNull;
      return;
    }
    text_ += "AND " + std::string(column) + " IN (";
    for (bool first = true;; first = false) {
      const std::size_t comma = list.find(u',');
      if (!first) text_ += ",";
      AddKey(list.substr(0, comma));
      if (comma == std::u16string_view::npos) break;
      list.remove_prefix(comma + 1);
    }
    text_ += ") ";
  }

  void AddNumber(std::int64_t value) {
    text_ += "?";
    params_.emplace_back(value);
  }

  // The number test on a plain number (a lane or alley number standing in
  // for the house number).
  void AddPlainTest(std::int64_t x) {
    const std::string m(d_.range);
    text_ += "AND (" + m + " = 0 or " + m + " = 1 AND ";
    AddNumber(x);
    text_ += " <= number1 or " + m + " = 2 and ";
    AddNumber(x);
    text_ += " >= Number1 or " + m + " = 4 and ";
    AddNumber(x);
    text_ += " Between Number1 AND Number2 or " + m + " = 8) ";
    AddSideTest(x);
  }

  // The number test on the key number × 1000 + dash; the side of the street
  // is that of the house number itself.
  void AddKeyedTest(std::int64_t key, std::int64_t number) {
    const std::string m(d_.range);
    text_ += "AND (" + m + " = 0 or " + m + " = 1 AND ";
    AddNumber(key);
    text_ += " <= Number1*1000 + " + NullDefault(d_, "NumberDash1", 999) + " or " + m +
             " = 2 AND ";
    AddNumber(key);
    text_ += " >= Number1*1000 + " + NullDefault(d_, "NumberDash1", 0) + " or " + m + " = 4 AND ";
    AddNumber(key);
    text_ += " Between Number1*1000 + " + NullDefault(d_, "NumberDash1", 0) +
             " AND Number2*1000 + " + NullDefault(d_, "NumberDash2", 999) + " or " + m + " = 8) ";
    AddSideTest(number);
  }

  void AddSideTest(std::int64_t x) {
    const std::string s(d_.side);
    text_ += "AND (" + s + " = 0 or " + s + " = 1 and ";
    AddNumber(x);
    text_ += std::string(d_.odd) + " or " + s + "=2 and ";
    AddNumber(x);
    text_ += std::string(d_.even) + ") ";
  }

  const RangeDialect& d_;
  std::string text_;
  std::vector<Param> params_;
};

// Takes a range row: its codes where it has them, and its district.
void TakeRow(ParseResult& r, const QueryRows& rows, std::size_t row) {
  if (!rows.IsNull(row, kRangePostCode)) SetField(r.PostCode, rows.Text(row, kRangePostCode));
  if (!rows.IsNull(row, kRangeZipCode)) SetField(r.ZipCode, rows.Text(row, kRangeZipCode));
  SetField(r.CityAreaNo, rows.Text(row, kRangeCityAreaNo));
  SetField(r.CityAreaName, rows.Text(row, kRangeCityAreaName));
}

// Several ranges match: those on no section (when no section was found) and
// those that name a dash (when the address has one and such ranges match)
// decide, read as a second record set. False, with "A" and the record
// otherwise unchanged, when they disagree on the post code.
bool RefineNumberMatch(AdoConnection& db, ParseResult& r, const AdoNumberRangeQuery& query,
                       const QueryRows& all) {
  std::string condition;
  if (IsEmpty(r.SectionNoList)) condition += "sectionno is null and ";
  if (!IsEmpty(r.NumberDash)) {
    const QueryRows withDash =
        FilterRows(all, [&](std::size_t i) { return !all.IsNull(i, kRangeNumberDash1); });
    if (!withDash.empty()) condition += " NumberDash1 is not null AND ";
  }
  const QueryRows rows = query.Run(db, condition);
  if (!rows.empty()) {
    for (std::size_t i = 1; i < rows.size(); ++i) {
      if (rows.Text(i, kRangePostCode) != rows.Text(0, kRangePostCode)) {
        SetField(r.ErrorCode, u"A");
        return false;
      }
    }
    TakeRow(r, rows, 0);
    return true;
  }
  for (std::size_t i = 0; i < all.size(); ++i) TakeRow(r, all, i);
  SetField(r.ErrorCode, u"A");
  return false;
}

// Chooses among the rows of the range query, with the clones filtered on
// one-address ranges (Remainder = 8) and the others (Remainder <> 8).
bool ChooseRange(AdoConnection& db, ParseResult& r, const AdoNumberRangeQuery& query,
                 const QueryRows& all) {
  auto oneAddress = [&](std::size_t i) { return all.Int(i, kRangeRemainder) == kOneAddress; };
  const QueryRows special = FilterRows(all, oneAddress);
  const QueryRows other = FilterRows(all, [&](std::size_t i) { return !oneAddress(i); });
  if (special.size() <= 1) {
    if (all.size() == 1) {
      TakeRow(r, all, 0);
      return true;
    }
    if (all.size() > 1) return RefineNumberMatch(db, r, query, all);
    return false;
  }
  if (!other.empty()) {
    TakeRow(r, other, 0);
    return true;
  }
  // Only one-address ranges: the first one's values stand unless the address
  // is one of them exactly, which leaves it without a code.
  for (std::size_t i = 0; i < special.size(); ++i) {
    TakeRow(r, special, 0);
    if (special.Text(i, kRangeNumber1) == FieldText(r.Number) &&
        special.Text(i, kRangeNumberDash1) == FieldText(r.NumberDash)) {
      ClearField(r.PostCode);
      ClearField(r.ZipCode);
      return false;
    }
  }
  return true;
}

}  // namespace

bool LookUpHouseNumberAdo(AddressParser& parser, AdoConnection& db, ParseResult& record) {
  if (!IsAdoDialect(parser.Kind())) return false;
  if (IsEmpty(record.RoadNoList) && IsEmpty(record.LaneNoList)) return false;
  const AdoNumberRangeQuery query(record,
                                  parser.Kind() == DatabaseKind::Access ? kAccess : kSqlServer);
  return ChooseRange(db, record, query, query.Run(db));
}

}  // namespace qgx::addressparser
