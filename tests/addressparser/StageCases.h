// StageCases: table-driven checks of one matching stage on the fixture
// address database. A case gives the record as the earlier stages left it
// and the fields the stage must write; every other field of the record must
// come out as it went in, so a stage that writes too much fails as well.
//
// Positions are given as texts: "Rest" is the unconsumed text (WorkAddress
// from Position), before the stage in StageCase::rest and after it in the
// expected fields.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "addressparser/parse/AddressParser.h"
#include "addressparser/record/ParseResult.h"
#include "platform/CodePage.h"
#include "support/FixtureAddressDb.h"

namespace qgx::addressparser::test {

using Fields = std::vector<std::pair<std::string_view, std::u16string_view>>;

struct StageCase {
  const char* name;
  std::u16string_view work;  // WorkAddress
  std::u16string_view rest;  // the unconsumed text when the stage starts
  Fields given;              // further fields the earlier stages left
  Fields expected;           // what the stage writes
};

inline void PrintTo(const StageCase& c, std::ostream* os) { *os << c.name; }

inline Fields operator+(Fields a, const Fields& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct RecordField {
  std::string_view name;
  std::u16string_view (*get)(const ParseResult&);
  void (*set)(ParseResult&, std::u16string_view);
};

#define QGX_RECORD_FIELD(f)                                                                                  \
  RecordField {                                                                                              \
#f, [](const ParseResult& r) { return FieldText(r.f); }, [](ParseResult & r,                             \
                                                                std::u16string_view v) { SetField(r.f, v); } \
  }

// Every text field of the record (WorkAddress is set from StageCase::work).
inline const std::vector<RecordField>& RecordFields() {
  static const std::vector<RecordField> fields = {
      QGX_RECORD_FIELD(InputAddress),    QGX_RECORD_FIELD(WorkAddress),    QGX_RECORD_FIELD(CityText),
      QGX_RECORD_FIELD(CityNo),          QGX_RECORD_FIELD(CityName),       QGX_RECORD_FIELD(CityEnglish),
      QGX_RECORD_FIELD(CityAreaNo),      QGX_RECORD_FIELD(CityAreaName),   QGX_RECORD_FIELD(CityAreaText),
      QGX_RECORD_FIELD(CityAreaEnglish), QGX_RECORD_FIELD(VillageNo),      QGX_RECORD_FIELD(VillageName),
      QGX_RECORD_FIELD(NeighborNo),      QGX_RECORD_FIELD(NeighborNumber), QGX_RECORD_FIELD(RoadNoList),
      QGX_RECORD_FIELD(RoadName),        QGX_RECORD_FIELD(RoadEnglish),    QGX_RECORD_FIELD(SectionNoList),
      QGX_RECORD_FIELD(SectionName),     QGX_RECORD_FIELD(SectionEnglish), QGX_RECORD_FIELD(LaneNoList),
      QGX_RECORD_FIELD(LaneNumber),      QGX_RECORD_FIELD(LaneName),       QGX_RECORD_FIELD(LaneEnglish),
      QGX_RECORD_FIELD(AlleyNoList),     QGX_RECORD_FIELD(AlleyNumber),    QGX_RECORD_FIELD(AlleyName),
      QGX_RECORD_FIELD(AlleyEnglish),    QGX_RECORD_FIELD(Number),         QGX_RECORD_FIELD(NumberDash),
      QGX_RECORD_FIELD(Floor),           QGX_RECORD_FIELD(FloorDash),      QGX_RECORD_FIELD(NumberRest),
      QGX_RECORD_FIELD(Reserved1),       QGX_RECORD_FIELD(ZipCode),        QGX_RECORD_FIELD(PostCode),
      QGX_RECORD_FIELD(ErrorCode),       QGX_RECORD_FIELD(NoFix),          QGX_RECORD_FIELD(Reserved2),
      QGX_RECORD_FIELD(Reserved3),       QGX_RECORD_FIELD(FullAddress),
  };
  return fields;
}

#undef QGX_RECORD_FIELD

inline std::optional<std::u16string_view> Find(const Fields& fields, std::string_view name) {
  std::optional<std::u16string_view> found;
  for (const auto& [n, v] : fields) {
    if (n == name) found = v;
  }
  return found;
}

inline std::u16string_view Rest(const ParseResult& r) {
  const std::u16string_view work = FieldText(r.WorkAddress);
  if (r.Position < 0 || static_cast<std::size_t>(r.Position) > work.size()) return u"<outside>";
  return work.substr(static_cast<std::size_t>(r.Position));
}

inline std::string Utf8(std::u16string_view text) { return platform::Utf16ToUtf8(text); }

inline bool KnownField(std::string_view name) {
  if (name == "Rest") return true;
  for (const RecordField& f : RecordFields()) {
    if (f.name == name) return true;
  }
  return false;
}

// The record of a case as the stage receives it.
inline ParseResult GivenRecord(const StageCase& c) {
  ParseResult r;
  ResetParseResult(r);
  SetField(r.WorkAddress, c.work);
  for (const auto& [name, value] : c.given) {
    EXPECT_TRUE(KnownField(name) && name != "Rest") << "unknown field " << name;
    for (const RecordField& f : RecordFields()) {
      if (f.name == name) f.set(r, value);
    }
  }
  EXPECT_TRUE(c.work.ends_with(c.rest)) << "the rest must end the working text";
  r.Position = static_cast<std::int32_t>(c.work.size() - c.rest.size());
  return r;
}

// Runs stage on the record of c and checks every field and the position.
inline void CheckStage(const StageCase& c, const std::function<bool(ParseResult&)>& stage) {
  for (const auto& [name, value] : c.expected) {
    EXPECT_TRUE(KnownField(name)) << "unknown field " << name;
  }
  ParseResult r = GivenRecord(c);
  const ParseResult before = r;
  stage(r);
  for (const RecordField& f : RecordFields()) {
    const std::u16string_view want = Find(c.expected, f.name).value_or(f.get(before));
    EXPECT_EQ(Utf8(f.get(r)), Utf8(want)) << f.name;
  }
  const std::u16string_view wantRest = Find(c.expected, "Rest").value_or(Rest(before));
  EXPECT_EQ(Utf8(Rest(r)), Utf8(wantRest)) << "Rest (Position " << r.Position << ")";
}

// A parser opened on a fresh fixture database, with extra rows of a test's own.
struct StageDatabase {
  explicit StageDatabase(std::string_view extraSql = {}) {
    if (!extraSql.empty()) db.Exec(extraSql);
    parser.OpenAddressDatabase(platform::Utf8ToUtf16(db.DbPath()), u"", u"");
  }
  qgx::test::FixtureAddressDb db;
  AddressParser parser;
};

// The base of a stage's case table: one database for the whole table.
class StageTest : public ::testing::TestWithParam<StageCase> {
 protected:
  static void OpenDatabase(std::string_view extraSql = {}) { database_ = std::make_unique<StageDatabase>(extraSql); }
  static void CloseDatabase() { database_.reset(); }
  static AddressParser& Parser() { return database_->parser; }

 private:
  static inline std::unique_ptr<StageDatabase> database_;
};

}  // namespace qgx::addressparser::test
