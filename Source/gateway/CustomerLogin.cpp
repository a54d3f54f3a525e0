#include "gateway/CustomerLogin.h"

#include "foundation/Exception.h"
#include "gateway/QGX_SERVICE_Core.h"

namespace qgx::gateway {

CustomerLogin FindCustomerLogin(TdmQGX_SERVICE_Core& core, const std::string& customerId) {
  return core.WithMainDb([&](platform::sqlite::Database& db) {
    auto st = db.Prepare(
        "select customer_id, auth_code from customer_waybill_remain where customer_id = ? order by remain limit 1");
    st.Bind(1, customerId);
    if (!st.Step()) throw qgx::Exception("[customer_id]契約客戶必須先設定在QGX內.");
    return CustomerLogin{st.ColumnText(0), st.ColumnText(1)};
  });
}

}  // namespace qgx::gateway
