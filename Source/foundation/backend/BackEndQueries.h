// BackEndQueries: one routine per back-end path that the service's jobs and
// commands and the control panel use: the collect-on-delivery check, the
// dispatch types and limits, new number ranges and four code tables, with
// the readers of their replies. All go through WebServiceGet (WebService.h)
// and raise its texts; safe on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qgx {

// True when the reply of "/quoba_tracking_numbers/is_zqv.json" has a first
// member "zqv" that is the JSON literal true (the string "true" is not).
bool CheckIsZQVCustomer(const std::string& Host, const std::string& Login, const std::string& AuthCode);

// The replies of these paths with every blank removed (also inside strings).
void QueryDispatchType3G(const std::string& Host, const std::string& Login, const std::string& AuthCode,
                         std::string& Response);  // "/Customers/GetDispatchType_3G"
void QueryDispatchInfo3G(const std::string& Host, const std::string& Login, const std::string& AuthCode,
                         const std::string& WaybillType, std::string& Response);  // "/Customers/DispatchInfo_3G"
void QueryDispatchLimit3G(const std::string& Host, const std::string& Login, const std::string& AuthCode,
                          const std::string& WaybillType, std::string& Response);  // "/Customers/DispatchLimit_3G"
void QueryTempCodeInfo(const std::string& Host, const std::string& Login, const std::string& AuthCode,
                       std::string& Response);  // "/Customers/TempCodeInfo"
void QuerySizeCodeInfo(const std::string& Host, const std::string& Login, const std::string& AuthCode,
                       std::string& Response);  // "/Customers/SizeCodeInfo"
void QueryDstCodeInfo(const std::string& Host, const std::string& Login, const std::string& AuthCode,
                      std::string& Response);  // "/Customers/DstCodeInfo"
void QueryTZoneCodeInfo(const std::string& Host, const std::string& Login, const std::string& AuthCode,
                        std::string& Response);  // "/Customers/TZoneCodeInfo"

// The "Code" values of the objects in the "data" arrays, in order; an empty
// JsonText gives the one type "A".
std::vector<std::string> ParseDispatchTypes(const std::string& JsonText);

// The member Tag of the "data" object whose "Code" is Code (empty when none).
// A "Code" member decides for the members after it, also into the next
// objects until another "Code" comes.
void GetDispatchValue(const std::string& JsonText, const std::string& Code, const std::string& Tag, std::string& Value);

// Asks "/quoba_tracking_numbers/dispatchNew3G.json" for a new range of
// tracking numbers of type AbCode. StartNo and EndNo are 0 when the reply
// grants none (Kind then keeps the caller's value). A reply with "state"
// false and a "message" raises "WebService Response: " + the message's JSON text.
void RequestDispatchNew3G(const std::string& Host, const std::string& Login, const std::string& AuthCode,
                          const std::string& AbCode, std::int64_t Remain, std::int64_t& StartNo, std::int64_t& EndNo,
                          std::int64_t& Kind);

}  // namespace qgx
