/*
 * Makes thin calls to the back-end web service and reads its JSON replies. The Query functions
 * fetch a path with WebServiceGet and strip blanks from the reply. ParseDispatchTypes and
 * GetDispatchValue then read the objects of its "data" arrays. RequestDispatchNew3G asks for a new
 * waybill range, throws when the reply reports failure with a message, and hands the pieces of the
 * message to ParseWaybillRangeList.
 */
#include "foundation/backend/BackEndQueries.h"

#include <functional>

#include "foundation/backend/JsonReply.h"
#include "foundation/backend/WebService.h"
#include "foundation/base/Exception.h"
#include "foundation/log/LogFunc.h"
#include "foundation/waybill/WaybillRangeList.h"

namespace qgx {
namespace {

void QueryWithoutBlanks(const std::string& Host, const std::string& Path, const std::string& Login,
                        const std::string& AuthCode, const std::string& Params, std::string& Response) {
  WebServiceGet(Host, Path, Login, AuthCode, Params, Response);
  // Callers receive the text only after RemoveBlanks has run on it.
  Response = RemoveBlanks(Response);
}

// Every object element of every "data" array, in order.
void ForEachDataObject(const TJsonNode& root, const std::function<void(const TJsonNode&)>& visit) {
  // Members are matched by name, so every "data" member is visited, and elements that are not
  // objects are skipped.
  for (const auto& [name, data] : root.members) {
    if (name != "data") continue;
    for (const auto& element : data.elements) {
      if (element.kind == TJsonNode::Kind::Object) visit(element);
    }
  }
}

}  // namespace

bool CheckIsZQVCustomer(const std::string& Host, const std::string& Login, const std::string& AuthCode) {
  std::string Response;
  WebServiceGet(Host, "/quoba_tracking_numbers/is_zqv.json", Login, AuthCode, "", Response);
  const auto reply = ParseJsonObject(RemoveBlanks(Response));
  // A reply that does not parse counts as not ZQV rather than failing.
  if (!reply) return false;
  const TJsonNode* zqv = reply->FirstMember("zqv");
  return zqv != nullptr && zqv->ToJsonText() == "true";
}

void QueryDispatchType3G(const std::string& Host, const std::string& Login, const std::string& AuthCode,
                         std::string& Response) {
  QueryWithoutBlanks(Host, "/Customers/GetDispatchType_3G", Login, AuthCode, "", Response);
}

void QueryDispatchInfo3G(const std::string& Host, const std::string& Login, const std::string& AuthCode,
                         const std::string& WaybillType, std::string& Response) {
  QueryWithoutBlanks(Host, "/Customers/DispatchInfo_3G", Login, AuthCode, "Type=" + WaybillType, Response);
}

void QueryDispatchLimit3G(const std::string& Host, const std::string& Login, const std::string& AuthCode,
                          const std::string& WaybillType, std::string& Response) {
  QueryWithoutBlanks(Host, "/Customers/DispatchLimit_3G", Login, AuthCode, "Type=" + WaybillType, Response);
}

void QueryTempCodeInfo(const std::string& Host, const std::string& Login, const std::string& AuthCode,
                       std::string& Response) {
  QueryWithoutBlanks(Host, "/Customers/TempCodeInfo", Login, AuthCode, "", Response);
}

void QuerySizeCodeInfo(const std::string& Host, const std::string& Login, const std::string& AuthCode,
                       std::string& Response) {
  QueryWithoutBlanks(Host, "/Customers/SizeCodeInfo", Login, AuthCode, "", Response);
}

void QueryDstCodeInfo(const std::string& Host, const std::string& Login, const std::string& AuthCode,
                      std::string& Response) {
  QueryWithoutBlanks(Host, "/Customers/DstCodeInfo", Login, AuthCode, "", Response);
}

void QueryTZoneCodeInfo(const std::string& Host, const std::string& Login, const std::string& AuthCode,
                        std::string& Response) {
  QueryWithoutBlanks(Host, "/Customers/TZoneCodeInfo", Login, AuthCode, "", Response);
}

std::vector<std::string> ParseDispatchTypes(const std::string& JsonText) {
  // Empty text gives the default list {"A"}, but text that does not parse gives an empty list.
  if (JsonText.empty()) return {"A"};
  std::vector<std::string> types;
  const auto root = ParseJsonObject(JsonText);
  if (!root) return types;
  ForEachDataObject(*root, [&](const TJsonNode& object) {
    for (const auto& [name, value] : object.members) {
      // Each "Code" member adds one entry, so an object with no Code adds none.
      if (name == "Code") types.push_back(value.ValueText());
    }
  });
  return types;
}

void GetDispatchValue(const std::string& JsonText, const std::string& Code, const std::string& Tag,
                      std::string& Value) {
  Value.clear();
  const auto root = ParseJsonObject(JsonText);
  if (!root) return;
  // Because matched carries over between objects, a Tag in an object with no Code of its own is
  // read against the previous object's last Code. A Tag placed before Code in the same object
  // likewise sees the old state. The last matching Tag wins.
  bool matched = false;  // deliberately kept from one object to the next
  ForEachDataObject(*root, [&](const TJsonNode& object) {
    for (const auto& [name, value] : object.members) {
      if (name == "Code") {
        matched = value.ValueText() == Code;
      } else if (name == Tag && matched) {
        Value = value.ValueText();
      }
    }
  });
}

void RequestDispatchNew3G(const std::string& Host, const std::string& Login, const std::string& AuthCode,
                          const std::string& AbCode, std::int64_t Remain, std::int64_t& StartNo, std::int64_t& EndNo,
                          std::int64_t& Kind) {
  // These are zeroed first so that each early return reports no range. Kind keeps the value passed
  // in until a range line is parsed.
  StartNo = 0;
  EndNo = 0;
  const std::string Params = "abCode=" + AbCode + "&remain=" + std::to_string(Remain) + "&" +
                             "product_name=QGX&browser=&major_version=&minor_version=&tiny_version=";
  std::string Response;
  WebServiceGet(Host, "/quoba_tracking_numbers/dispatchNew3G.json", Login, AuthCode, Params, Response);
  // Any "true" in the raw text lets parsing go on. The logged position is 1-based, or 0 when
  // "true" is absent.
  const auto truePos = Response.find("true");
  LogRec("ResponseText ==> " + Response);
  LogRec("ResponseText AnsiPos ==> " + std::to_string(truePos == std::string::npos ? 0 : truePos + 1));
  if (truePos == std::string::npos) return;

  const auto reply = ParseJsonObject(Response);
  if (!reply) return;
  for (const auto& [name, value] : reply->members) {
    // Only a "state" member that serializes as false stops here. With a "message" it throws, and
    // without one the loop just ends.
    if (name != "state" || value.ToJsonText() != "false") continue;
    if (const TJsonNode* message = reply->FirstMember("message")) {
      throw Exception("WebService Response: " + message->ToJsonText());
    }
    break;
  }

  std::vector<std::string> items;
  if (const TJsonNode* message = reply->FirstMember("message")) {
    std::string item;
    for (char c : message->ToJsonText()) {
      if (c == '"') continue;
      // Quotes are dropped, and commas or any byte up to the blank split items, so a message "a,
      // b" gives the items "a" and "b". Empty pieces never become items.
      if (c == ',' || static_cast<unsigned char>(c) <= ' ') {
        if (!item.empty()) items.push_back(std::move(item));
        item.clear();
      } else {
        item += c;
      }
    }
    if (!item.empty()) items.push_back(std::move(item));
  }
  std::string joined;
  for (const auto& i : items) joined += (joined.empty() ? "" : ",") + i;
  LogRec("RengesSL.DelimitedText ==> " + joined);
  // Only 22- or 26-character items set the range, and the last such item wins.
  ParseWaybillRangeList(items, StartNo, EndNo, Kind);
}

}  // namespace qgx
