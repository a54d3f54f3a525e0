// The address commands. Most share one pattern: numbered items of the
// request (address_1, address_2, ... or kemu5_1, ...) answered by numbered
// reply keys, checked first for a damaged address database and for too many
// items; each item is looked up under its own hold of FKemu5Qel_DLL_Lock, so
// that a long request lets the job thread in between items. The walks of
// the items run on the core's one thread for the library (FAddressTurns),
// one request after another in the order they came: requests that took the
// lock in turns, item by item, woke each other for every item and all
// finished late together, and the library ran at half its speed on a lead
// that moved from thread to thread. That thread runs only the library's
// calls: the items are converted for the library before, and the reply is
// built after, on the request's own thread. A request of one address waits
// for the walks queued before it, a hundred addresses each at most.
#include "gateway/commands/AddressCommands.h"

#include <exception>
#include <functional>
#include <vector>

#include "foundation/base/Exception.h"
#include "foundation/base/FileExt.h"
#include "foundation/log/LogFunc.h"
#include "gateway/base/CommandContext.h"
#include "gateway/base/Kemu5Qel_DLL.h"
#include "gateway/base/ProgramFiles.h"
#include "gateway/base/UserMessages.h"
#include "platform/ScopeExit.h"
#include "platform/Sqlite.h"
#include "platform/Text.h"
#include "platform/TurnThread.h"

namespace qgx::gateway {
namespace {

using platform::sqlite::Database;
using platform::sqlite::OpenMode;
using platform::sqlite::Statement;

// The first database version whose delivery time slots the library answers.
constexpr char kTimezoneDbVersion[] = "11053112";
// Distance codes of the outlying areas.
constexpr char kOutlyingDistances[] = "21,94,96,98,99";

std::string Kemu5LimitMessage(int n) {
  return "查詢地址對應的Tovu五碼郵遞區號單次不可超過" + std::to_string(n) + "筆地址資料.";
}
std::string BaseLimitMessage(int n) {
  return "查詢Tovu五碼郵遞區號對應的轉運站單次不可超過" + std::to_string(n) + "筆地址資料.";
}
std::string DistanceLimitMessage(int n) {
  return "查詢Tovu五碼郵遞區域對應的轉運站單次不可超過" + std::to_string(n) + "筆資料.";
}

// fn(TKemu5Qel_DLL&) under FKemu5Qel_DLL_Lock; raises kNoBinding when there is none.
template <class Fn>
decltype(auto) WithTheBinding(const CommandContext& ctx, Fn&& fn) {
  return ctx.WithBinding([&](TBindingState& state) -> decltype(auto) {
    if (!state.Kemu5Qel_DLL) throw qgx::Exception(kNoBinding);
    return fn(*state.Kemu5Qel_DLL);
  });
}

void CheckAddressDb(const CommandContext& ctx) {
  if (ctx.AddressDbDamaged()) throw qgx::Exception(kAddressDbDamaged);
}

std::string Key(const std::string& prefix, int i) { return prefix + std::to_string(i); }

struct ItemCommand {
  const char* itemKey;
  const char* replyKey;
  bool checkIntegrity;
  std::string (*limitMessage)(int);  // nullptr: no limit check
  bool setWhenNonEmpty;              // an empty answer keeps the reserved "key=" line
};

// Answers items 1 .. items, each under its own hold of the lock, on the
// library's thread; the reply is built after, on the caller's, as if its lines replyKey + 1 ..
// items had been reserved first (they fix the order of the reply keys) and
// each set to its answer: an empty answer keeps its "key=" line when
// setWhenNonEmpty says so, else removes it. An item that fails leaves its
// line and those after it reserved, and the failure rises; without a
// binding the request fails before any line is reserved.
void AnswerItems(const CommandContext& ctx, NameValueList& reply, const char* replyKey, int items, bool setWhenNonEmpty,
                 const std::function<std::string(TKemu5Qel_DLL&, int)>& answer) {
  std::vector<std::string> values;
  values.reserve(static_cast<std::size_t>(items));
  std::exception_ptr failure;
  if (items > 0)
    ctx.AddressTurns().Run([&] {
      WithTheBinding(ctx, [](TKemu5Qel_DLL&) {});
      try {
        for (int i = 1; i <= items; ++i)
          values.push_back(WithTheBinding(ctx, [&](TKemu5Qel_DLL& b) { return answer(b, i); }));
      } catch (...) {
        failure = std::current_exception();
      }
    });
  for (int i = 1; i <= items; ++i) {
    const std::string* value = i <= static_cast<int>(values.size()) ? &values[i - 1] : nullptr;
    if (value != nullptr && value->empty() && !setWhenNonEmpty) continue;  // set empty: the line goes
    reply.Add(Key(replyKey, i) + "=" + (value != nullptr ? *value : std::string()));
  }
  if (failure) std::rethrow_exception(failure);
  reply.SetValue("status", "OK");
}

// The items of the request in the form Item (TAnsiText or TWideText) that
// value hands to the library.
template <class Item>
using ItemValue = std::function<std::string(TKemu5Qel_DLL&, const Item& item)>;

template <class Item>
std::vector<Item> ConvertedItems(const std::vector<std::string>& values, int items) {
  std::vector<Item> converted;
  converted.reserve(static_cast<std::size_t>(items));
  for (int i = 0; i < items; ++i) converted.emplace_back(values[i]);
  return converted;
}

template <class Item>
void RunItems(const CommandContext& ctx, const NameValueList& params, NameValueList& reply, const ItemCommand& c,
              const ItemValue<Item>& value, const char* logAfterChecks = nullptr) {
  const int n = ctx.Settings().FMaxCountAddrParsing;
  if (c.checkIntegrity) CheckAddressDb(ctx);
  if (c.limitMessage && !params.Values(Key(c.itemKey, n + 1)).empty()) throw qgx::Exception(c.limitMessage(n));
  if (logAfterChecks) LogRec(logAfterChecks);
  // The items are read in one pass: a lookup per item would scan the list again each time.
  const std::vector<std::string> values = params.NumberedValues(c.itemKey, n);
  int items = 0;
  while (items < static_cast<int>(values.size()) && !values[items].empty()) ++items;
  const std::vector<Item> converted = ConvertedItems<Item>(values, items);
  AnswerItems(ctx, reply, c.replyKey, items, c.setWhenNonEmpty,
              [&](TKemu5Qel_DLL& b, int i) { return value(b, converted[i - 1]); });
}

constexpr ItemCommand kKemu5{"address_", "kemu5_", true, Kemu5LimitMessage, true};
constexpr ItemCommand kKemu5Quoba{"address_", "kemu5_", false, nullptr, true};
constexpr ItemCommand kKemu7{"address_", "kemu7_", true, Kemu5LimitMessage, true};
constexpr ItemCommand kBase{"kemu5_", "base_", true, BaseLimitMessage, false};
constexpr ItemCommand kBaseDistance{"kemu5_", "distance_", true, DistanceLimitMessage, false};
constexpr ItemCommand kDeliveryTimezone{"kemu5_", "delivery_timezone_", true, nullptr, false};

std::string Postcode(TKemu5Qel_DLL& b, const TAnsiText& address) { return b.GetPostcode(address); }
std::string PostcodeUTF8(TKemu5Qel_DLL& b, const TWideText& address) { return b.GetPostcodeUTF8(address); }

// A five-character code with "-" after its third character.
std::string DashedCode(const std::string& code) {
  return code.size() == 5 ? code.substr(0, 3) + "-" + code.substr(3) : code;
}

template <class Item>
ItemValue<Item> Kemu7Dash(std::string (*postcode)(TKemu5Qel_DLL&, const Item&)) {
  return [postcode](TKemu5Qel_DLL& b, const Item& address) -> std::string {
    const std::string code = postcode(b, address);
    if (code.empty()) return {};
    const std::string base = b.GetBaseName(code);
    return base + "-" + DashedCode(code);
  };
}

std::string DistanceClass(const std::string& d1, const std::string& d2) {
  if (d1.empty() || d2.empty()) return "01";
  if (d1 == d2) return "00";
  const std::string outlying = kOutlyingDistances;
  if (outlying.find(d1) != std::string::npos || outlying.find(d2) != std::string::npos) return "02";
  return "01";
}

// The rows of sql on the address database, each made one text by row, joined
// by "," (items holding blanks, double quotes or "," in double quotes).
std::string AddressDbList(const CommandContext& ctx, const char* sql, std::string (*row)(const Statement&)) {
  CheckAddressDb(ctx);
  return ctx.WithBinding([&](TBindingState& state) {
    // Read-only: these commands never change the address database, nor create one.
    state.conAddressSqlite = Database::Open(program_files::AddressDb(), OpenMode::ReadOnly);
    const platform::ScopeExit close([&] { state.conAddressSqlite.Close(); });
    Statement st = state.conAddressSqlite.Prepare(sql);
    NameValueList items;
    while (st.Step()) items.Add(row(st));
    return items.Count() == 0 ? std::string() : items.DelimitedText(',');
  });
}

}  // namespace

void ProcessCmd_QueryKemu5(const CommandContext& ctx, NameValueList& params, NameValueList& reply) {
  RunItems<TAnsiText>(ctx, params, reply, kKemu5, Postcode);
}

void ProcessCmd_QueryKemu5UTF8(const CommandContext& ctx, NameValueList& params, NameValueList& reply) {
  RunItems<TWideText>(ctx, params, reply, kKemu5, PostcodeUTF8);
}

void ProcessCmd_QueryKemu5Quoba(const CommandContext& ctx, NameValueList& params, NameValueList& reply) {
  RunItems<TAnsiText>(ctx, params, reply, kKemu5Quoba, Postcode);
}

void ProcessCmd_QueryKemu5QuobaUTF8(const CommandContext& ctx, NameValueList& params, NameValueList& reply) {
  RunItems<TWideText>(ctx, params, reply, kKemu5Quoba, PostcodeUTF8);
}

void ProcessCmd_QueryKemu7(const CommandContext& ctx, NameValueList& params, NameValueList& reply) {
  RunItems<TAnsiText>(ctx, params, reply, kKemu7,
                      [](TKemu5Qel_DLL& b, const TAnsiText& address) { return b.GetBasePostcode(address); });
}

void ProcessCmd_QueryKemu7UTF8(const CommandContext& ctx, NameValueList& params, NameValueList& reply) {
  RunItems<TWideText>(ctx, params, reply, kKemu7, [](TKemu5Qel_DLL& b, const TWideText& address) -> std::string {
    const std::string code = b.GetPostcodeUTF8(address);
    if (code.empty()) return {};
    return "+" + b.GetBaseName(code) + code;
  });
}

void ProcessCmd_QueryKemu7Dash(const CommandContext& ctx, NameValueList& params, NameValueList& reply) {
  RunItems<TAnsiText>(ctx, params, reply, kKemu7, Kemu7Dash<TAnsiText>(Postcode), "gob1");
}

void ProcessCmd_QueryKemu7DashUTF8(const CommandContext& ctx, NameValueList& params, NameValueList& reply) {
  RunItems<TWideText>(ctx, params, reply, kKemu7, Kemu7Dash<TWideText>(PostcodeUTF8), "gob1");
}

void ProcessCmd_QueryBase(const CommandContext& ctx, NameValueList& params, NameValueList& reply) {
  RunItems<TAnsiText>(ctx, params, reply, kBase,
                      [](TKemu5Qel_DLL& b, const TAnsiText& code) { return b.GetBaseName(code); });
}

void ProcessCmd_QueryBaseDistance(const CommandContext& ctx, NameValueList& params, NameValueList& reply) {
  RunItems<TAnsiText>(ctx, params, reply, kBaseDistance,
                      [](TKemu5Qel_DLL& b, const TAnsiText& code) { return b.GetBaseDistance(code); });
}

void ProcessCmd_TestDeliveryTimezone(const CommandContext& ctx, NameValueList& params, NameValueList& reply) {
  CheckAddressDb(ctx);
  // Compared as texts, character by character, as the versions always were.
  if (WithTheBinding(ctx, [](TKemu5Qel_DLL& b) { return b.DBVersion(); }) < kTimezoneDbVersion)
    throw qgx::Exception(std::string("Tovu五碼郵號資料檔必須為 ") + kTimezoneDbVersion +
                         " 以後版本方可支援 test_delivery_timezone 功能.");
  params.SetValue("service_type", platform::UpperCase(platform::Trim(params.Values("service_type"))));
  params.SetValue("kemu5_1", platform::UpperCase(platform::Trim(params.Values("kemu5_1"))));
  const TAnsiText serviceType(params.Values("service_type"));
  if (serviceType.Text.empty()) throw qgx::Exception("[service_type]必須設定.");
  if (params.Values("kemu5_1").empty()) throw qgx::Exception("[kemu5_1]必須設定.");
  RunItems<TAnsiText>(ctx, params, reply, kDeliveryTimezone, [&serviceType](TKemu5Qel_DLL& b, const TAnsiText& code) {
    return b.GetDeliveryTimezone(code, serviceType);
  });
}

void ProcessCmd_QueryDistance(const CommandContext& ctx, NameValueList& params, NameValueList& reply) {
  const int n = ctx.Settings().FMaxCountAddrParsing;
  CheckAddressDb(ctx);
  if (!params.Values(Key("kemu5_senderpostcode_", n + 1)).empty()) throw qgx::Exception(DistanceLimitMessage(n));
  const std::vector<std::string> senders = params.NumberedValues("kemu5_senderpostcode_", n);
  const std::vector<std::string> customers = params.NumberedValues("kemu5_customerpostcode_", n);
  int items = 0;
  while (items < static_cast<int>(senders.size()) && items < static_cast<int>(customers.size()) &&
         !senders[items].empty() && !customers[items].empty())
    ++items;
  const std::vector<TAnsiText> senderCodes = ConvertedItems<TAnsiText>(senders, items);
  const std::vector<TAnsiText> customerCodes = ConvertedItems<TAnsiText>(customers, items);
  AnswerItems(ctx, reply, "distance_", items, false, [&](TKemu5Qel_DLL& b, int i) {
    const std::string d1 = b.GetBaseDistance(senderCodes[i - 1]);
    const std::string d2 = b.GetBaseDistance(customerCodes[i - 1]);
    return DistanceClass(d1, d2);
  });
}

void ProcessCmd_QueryBoard(const CommandContext& ctx, NameValueList&, NameValueList& reply) {
  const std::string board = WithTheBinding(ctx, [](TKemu5Qel_DLL& b) { return b.GetBoard(); });
  reply.SetValue("Board", board);
  reply.SetValue("status", "OK");
}

void ProcessCmd_QueryAddressVersion(const CommandContext& ctx, NameValueList&, NameValueList& reply) {
  const std::string version = WithTheBinding(ctx, [](TKemu5Qel_DLL& b) { return b.GetDBVer(); });
  reply.SetValue("DBVer", version);
  reply.SetValue("status", "OK");
}

void ProcessCmd_QueryAddressVersionServer(const CommandContext& ctx, NameValueList&, NameValueList& reply) {
  const std::string version = ctx.WithBinding([](TBindingState& state) { return state.FNewAddressDBVersion; });
  reply.SetValue("DBVer", version);
  reply.SetValue("status", "OK");
}

void ProcessCmd_SpecialZip(const CommandContext& ctx, NameValueList&, NameValueList& reply) {
  reply.SetValue("SpecialZip", AddressDbList(ctx, "select zip from SpecialZip",
                                             [](const Statement& st) { return st.ColumnText(0); }));
  reply.SetValue("status", "OK");
}

void ProcessCmd_SubBase(const CommandContext& ctx, NameValueList&, NameValueList& reply) {
  reply.SetValue("data", AddressDbList(ctx, "select sub_base_no, sub_base_name from subbase",
                                       [](const Statement& st) { return st.ColumnText(0) + "-" + st.ColumnText(1); }));
  reply.SetValue("status", "OK");
}

}  // namespace qgx::gateway
