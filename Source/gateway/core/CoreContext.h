// CoreContext: the one implementation of the command and job contexts, over
// the core module. The module owns one (TdmQGX_SERVICE_Core::Context()) and
// hands it to every command and job; it refers to the module and owns
// nothing. Each accessor takes the module's locks as the module's own do.
#pragma once

#include "gateway/jobs/JobContext.h"

namespace qgx::gateway {

class TdmQGX_SERVICE_Core;

class CoreContext final : public JobCoreContext {
 public:
  explicit CoreContext(TdmQGX_SERVICE_Core& core) : core_(core) {}
  CoreContext(const CoreContext&) = delete;
  CoreContext& operator=(const CoreContext&) = delete;

  const TServiceSettings& Settings() const override;
  CoreSettings& Config() const override;
  TWaybillNumbers& Numbers() const override;
  TDirectPrint& DirectPrint() const override;
  platform::Clock& clock() const override;
  JobRequests* Jobs() const override;
  bool QgxDbDamaged() const override;
  bool AddressDbDamaged() const override;
  bool OBTActive() const override;
  platform::TurnThread& AddressTurns() const override;
  bool CustomerExists(const std::string& customerId) const override;
  std::vector<std::string> GetCustomerDispatchTypes(const std::string& customerId) const override;
  bool GetSystemConfigTag(const std::string& customerId, const std::string& type, const std::string& tag,
                          std::string& value) const override;
  void AddUpdateLog(int logType, const std::string& text) const override;

  void CheckQgxDBIntegrity() const override;
  void CheckAddressDBIntegrity() const override;
  void SetOBTActive() const override;

 private:
  void RunOnMainDb(const Body<platform::sqlite::Database>& body) const override;
  void RunOnBinding(const Body<TBindingState>& body) const override;
  void RunOnBindingBetweenRequests(const Body<TBindingState>& body) const override;
  void RunOnVornVersions(const Body<TVornVersions>& body) const override;
  void RunOnDevDb(const Body<platform::sqlite::Database>& body) const override;

  TdmQGX_SERVICE_Core& core_;
};

}  // namespace qgx::gateway
