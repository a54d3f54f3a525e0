// The lookups of AddressParser: database version, delivery time zone, base
// name and distance, special zip codes and the notice board. They always
// read the SQLite database, whatever the kind; without one they answer
// empty texts.
#include "addressparser/db/SqliteAddressConnection.h"
#include "addressparser/parse/AddressParser.h"
#include "platform/CodePage.h"

namespace qgx::addressparser {
namespace {

// The notice board is built as UTF-16 text of up to 4,096 units.
constexpr std::size_t kNoticeBoardUnits = 4096;

// The last row in table order, not the highest version.
std::string LastVersion(const QueryRows& rows) {
  if (rows.empty()) return {};
  return platform::Utf16ToUtf8(rows.Text(rows.size() - 1, 0));
}

}  // namespace

std::string AddressParser::GetDatabaseVersion() {
  if (sqlite_ == nullptr) return {};
  return LastVersion(sqlite_->RunPrepared(StatementId::DatabaseVersion));
}

std::string AddressParser::ParsedDatabaseVersion() {
  if (sqlite_ == nullptr) return {};
  // From memory, the version read with the rows the parses answer from.
  return LastVersion(rows_ != nullptr ? rows_->RunPrepared(StatementId::DatabaseVersion)
                                      : sqlite_->RunPrepared(StatementId::DatabaseVersion));
}

std::string AddressParser::LookupDeliveryTimezone(std::u16string_view mappingCode, std::u16string_view timezoneCode) {
  if (sqlite_ == nullptr) return {};
  const QueryRows service = sqlite_->RunPrepared(StatementId::ServiceType, {mappingCode});
  const std::u16string_view serviceType = service.empty() ? u"" : service.Text(0, 0);
  if (serviceType.find(timezoneCode) != std::u16string_view::npos) {
    return platform::Utf16ToAnsi(timezoneCode);
  }
  const QueryRows substitute = sqlite_->RunPrepared(StatementId::DeliveryTimezone, {timezoneCode});
  if (substitute.empty()) return {};
  return platform::Utf16ToAnsi(substitute.Text(0, 0));
}

std::string AddressParser::LookupBaseName(std::u16string_view mappingCode) {
  if (sqlite_ == nullptr) return {};
  const QueryRows rows = sqlite_->RunPrepared(StatementId::BaseName, {mappingCode});
  if (rows.empty()) return {};
  return platform::Utf16ToAnsi(rows.Text(rows.size() - 1, 0));
}

std::string AddressParser::LookupBaseDistance(std::u16string_view mappingCode) {
  if (sqlite_ == nullptr) return {};
  const QueryRows rows = sqlite_->RunPrepared(StatementId::BaseDistance, {mappingCode});
  if (rows.empty()) return {};
  return platform::Utf16ToAnsi(rows.Text(rows.size() - 1, 0));
}

bool AddressParser::IsSpecialZip(std::u16string_view zipCode) {
  if (sqlite_ == nullptr) return false;
  return !sqlite_->RunPrepared(StatementId::SpecialZip, {zipCode}).empty();
}

std::string AddressParser::GetNoticeBoard() {
  if (sqlite_ == nullptr) return {};
  const QueryRows rows = sqlite_->RunPrepared(StatementId::NoticeBoard);
  std::u16string board;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (r > 0) board += u'\\';
    board += rows.Text(r, 0);
    board += u'^';
    board += rows.Text(r, 1);
    board += u'^';
    board += rows.Text(r, 2);
    board += u'^';
    board += rows.Text(r, 3);
    if (board.size() >= kNoticeBoardUnits) break;
  }
  if (board.size() > kNoticeBoardUnits - 1) board.resize(kNoticeBoardUnits - 1);
  return platform::Utf16ToAnsi(board);
}

}  // namespace qgx::addressparser
