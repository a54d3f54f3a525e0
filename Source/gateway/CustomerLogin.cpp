/*
 * Finds a customer ID's login in the main database through the context's database access, and
 * raises kCustomerUnknown when there is none.
 */
#include "gateway/CustomerLogin.h"

#include "foundation/Exception.h"
#include "gateway/CommandContext.h"
#include "gateway/UserMessages.h"
#include "maindb/Customers.h"

namespace qgx::gateway {

CustomerLogin FindCustomerLogin(const CommandContext& ctx, const std::string& customerId) {
  const auto login =
      ctx.WithMainDb([&](platform::sqlite::Database& db) { return maindb::FirstLoginByRemain(db, customerId); });
  if (!login) throw qgx::Exception(kCustomerUnknown);
  return CustomerLogin{login->customerId, login->authCode};
}

}  // namespace qgx::gateway
