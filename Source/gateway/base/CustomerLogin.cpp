/*
 * Looks up a customer's back-end login in the main database while the context holds the database
 * lock, and copies its id and authorisation code.
 */
#include "gateway/base/CustomerLogin.h"

#include "foundation/base/Exception.h"
#include "gateway/base/CommandContext.h"
#include "gateway/base/UserMessages.h"
#include "maindb/Customers.h"

namespace qgx::gateway {

CustomerLogin FindCustomerLogin(const CommandContext& ctx, const std::string& customerId) {
  const auto login =
      ctx.WithMainDb([&](platform::sqlite::Database& db) { return maindb::FirstLoginByRemain(db, customerId); });
  // No row means no login, which raises the user message kCustomerUnknown.
  if (!login) throw qgx::Exception(kCustomerUnknown);
  return CustomerLogin{login->customerId, login->authCode};
}

}  // namespace qgx::gateway
