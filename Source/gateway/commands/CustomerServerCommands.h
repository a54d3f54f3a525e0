// The two commands that speak for a contract customer to the back end:
// query_customers_server (which of a list of customers the back end knows)
// and vorn_connections (the companion product's connection report).
//
// Handlers of the command table: each sets status "OK" on success and raises
// the failure text otherwise.
#pragma once

#include <string>

#include "foundation/requests/NameValueList.h"
#include "gateway/base/CommandContext.h"

namespace qgx::gateway {

void ProcessCmd_QueryCustomers_Server(const CommandContext& ctx, NameValueList& params, NameValueList& reply);
void ProcessCmd_VornConnections(const CommandContext& ctx, NameValueList& params, NameValueList& reply);

// The items of text split at "|" and at blanks (an item in double quotes may
// hold them), sorted without regard to letter case, each item that equals a
// kept one but for letter case dropped (the first met is kept), joined by "|"
// with items holding blanks, double quotes or "|" in double quotes.
std::string DedupeCustomerList(const std::string& text);

}  // namespace qgx::gateway
