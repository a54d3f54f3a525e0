// The range lookup of the house-number stage for the "SQL" and "Access"
// kinds: the AddressNumber query of the SQLite kind (NumberRangeQuery) in
// the kind's dialect, read as a static record set; a filtered clone of it
// tells whether ranges with a dash match, and the narrowing of several
// matching ranges reads a second record set.
#include "addressparser/db/OdbcConnection.h"
#include "addressparser/db/OdbcDialect.h"
#include "addressparser/parse/AddressParser.h"
#include "addressparser/queries/NumberRangeQuery.h"
#include "addressparser/stages/NumberRangeChoice.h"
#include "addressparser/stages/OdbcStages.h"

namespace qgx::addressparser {
namespace {

class OdbcRangeRows final : public RangeRows {
 public:
  OdbcRangeRows(OdbcConnection& db, const NumberRangeQuery& query) : db_(db), query_(query) {}

  QueryRows Ranges(RangeNarrowing narrowing) override { return query_.Run(db_, narrowing); }
  bool AnyWithDash(const QueryRows& all) override {
    return !FilterRows(all, [&](std::size_t i) { return !all.IsNull(i, kRangeNumberDash1); })
                .empty();
  }
  QueryRows Unnarrowed(const QueryRows& all) override { return all; }

 private:
  OdbcConnection& db_;
  const NumberRangeQuery& query_;
};

}  // namespace

bool LookUpHouseNumberOdbc(AddressParser& parser, OdbcConnection& db, ParseResult& record) {
  if (!IsOdbcDialect(parser.Kind())) return false;
  if (IsEmpty(record.RoadNoList) && IsEmpty(record.LaneNoList)) return false;
  const NumberRangeQuery query(
      record, parser.Kind() == DatabaseKind::Access ? kAccessRangeDialect : kSqlRangeDialect);
  OdbcRangeRows rows(db, query);
  return ChooseRange(rows, record, query.Run(db));
}

}  // namespace qgx::addressparser
