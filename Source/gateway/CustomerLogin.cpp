#include "gateway/CustomerLogin.h"

#include "foundation/Exception.h"
#include "gateway/QGX_SERVICE_Core.h"
#include "gateway/UserMessages.h"
#include "maindb/Customers.h"

namespace qgx::gateway {

CustomerLogin FindCustomerLogin(TdmQGX_SERVICE_Core& core, const std::string& customerId) {
  const auto login =
      core.WithMainDb([&](platform::sqlite::Database& db) { return maindb::FirstLoginByRemain(db, customerId); });
  if (!login) throw qgx::Exception(kCustomerUnknown);
  return CustomerLogin{login->customerId, login->authCode};
}

}  // namespace qgx::gateway
