// TServiceUtility over a service manager that answers at once: writing
// Active starts or stops the service the utility was made for, and no other.
#include "controlpanel/ServiceUtility.h"

#include <gtest/gtest.h>

#include <map>

#include "support/ManualClock.h"

namespace qgx::controlpanel::test {
namespace {

using platform::ServiceState;

// A fake service manager whose Start and Stop take effect at once, writing into a map owned by the
// test. Start and Stop use at(), so a name missing from the map throws rather than being added.
// QueryConfig always reports no configuration.
class InstantServices final : public platform::ServiceManager {
 public:
  explicit InstantServices(std::map<std::string, ServiceState>& states) : states_(states) {}

  ServiceState QueryState(const std::string& name) override {
    const auto it = states_.find(name);
    return it == states_.end() ? ServiceState::NotExists : it->second;
  }
  std::optional<platform::ServiceConfig> QueryConfig(const std::string&) override { return std::nullopt; }
  void Create(const platform::ServiceConfig& config) override { states_[config.name] = ServiceState::Stopped; }
  void Remove(const std::string& name) override { states_.erase(name); }
  void Start(const std::string& name) override { states_.at(name) = ServiceState::Running; }
  void Stop(const std::string& name) override { states_.at(name) = ServiceState::Stopped; }

 private:
  // A reference to the test's map. The map must outlive this manager, and it lets the test read
  // states directly after each call.
  std::map<std::string, ServiceState>& states_;
};

TEST(ServiceUtility, WritingActiveStartsAndStopsTheServiceItIsNamedFor) {
  // svcB is present only to show that the utility touches the service it was named for and no
  // other.
  std::map<std::string, ServiceState> states{{"svcA", ServiceState::Stopped}, {"svcB", ServiceState::Stopped}};
  qgx::test::ManualClock clock;
  TServiceUtility service("svcA", std::make_unique<InstantServices>(states), clock);
  EXPECT_EQ(service.ServiceName(), "svcA");

  service.SetActive(true);
  EXPECT_EQ(states["svcA"], ServiceState::Running);
  EXPECT_EQ(states["svcB"], ServiceState::Stopped);
  // Active() is read back from the manager's state, which the fake has already changed, so no
  // waiting on the clock is needed.
  EXPECT_TRUE(service.Active());

  service.SetActive(false);
  EXPECT_EQ(states["svcA"], ServiceState::Stopped);
  EXPECT_FALSE(service.Active());
}

}  // namespace
}  // namespace qgx::controlpanel::test
