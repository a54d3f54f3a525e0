#include "addressparser/stages/DivisionStatements.h"

#include <array>
#include <string>
#include <vector>

#include "addressparser/db/OdbcConnection.h"
#include "addressparser/db/OdbcDialect.h"
#include "addressparser/db/SqliteAddressConnection.h"
#include "addressparser/parse/AddressParser.h"

namespace qgx::addressparser {
namespace {

using Texts = std::array<std::string, kStatementCount>;

// The SQLite text with its one "? like '%%' || Name || '%%'" replaced by the
// kind's containment test of Name: the columns, tables and joins stay those
// of the SQLite statement.
Texts DialectTexts(DatabaseKind kind) {
  constexpr std::string_view kLikeHead = "? like '%%' || ";
  constexpr std::string_view kLikeTail = " || '%%'";
  Texts texts;
  for (int i = 0; i < kStatementCount; ++i) {
    std::string text(kStatementTexts[i]);
    const std::size_t head = text.find(kLikeHead);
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
  switch (id) {
    case StatementId::CityAreaByNo:
    case StatementId::VillageInArea:
      return 2;
    case StatementId::CityAreaInCity:
    case StatementId::CityByNo:
    case StatementId::CityAreaInKnownCity:
    case StatementId::CityAreaByAltName:
    case StatementId::VillageInCity:
      return 1;
    default:
      return 0;
  }
}

}  // namespace

bool HasDivisionStatements(const AddressParser& parser) {
  if (parser.Kind() == DatabaseKind::SQLite) return parser.Sqlite() != nullptr;
  return IsOdbcDialect(parser.Kind()) && parser.Odbc() != nullptr;
}

const std::string& OdbcDivisionStatementText(DatabaseKind kind, StatementId id) {
  static const Texts sqlServer = DialectTexts(DatabaseKind::SqlServer);
  static const Texts access = DialectTexts(DatabaseKind::Access);
  const Texts& texts = kind == DatabaseKind::Access ? access : sqlServer;
  return texts[static_cast<std::size_t>(id)];
}

QueryRows RunDivisionStatement(const AddressParser& parser, StatementId id,
                               std::initializer_list<SqlParam> params) {
  if (!HasDivisionStatements(parser)) return QueryRows();
  if (parser.Kind() == DatabaseKind::SQLite) {
    // From memory where the parser read the database at open.
    if (parser.Rows() != nullptr) return parser.Rows()->RunPrepared(id, params);
    return parser.Sqlite()->RunPrepared(id, params);
  }

  // The numbers are bound as the numbers the columns hold (a text that is
  // no key stays text and matches no row); the address text as text.
  std::vector<SqlParam> bound(params);
  for (int i = 0; i < LeadingKeys(id) && i < static_cast<int>(bound.size()); ++i) {
    if (const auto* text = std::get_if<std::u16string_view>(&bound[static_cast<std::size_t>(i)])) {
      if (const auto key = KeyValue(*text)) bound[static_cast<std::size_t>(i)] = *key;
    }
  }
  return parser.Odbc()->Query(OdbcDivisionStatementText(parser.Kind(), id), bound);
}

}  // namespace qgx::addressparser
