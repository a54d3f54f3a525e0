// A command context without a core module, for the tests of one command:
// the settings value as the test sets it, settings in memory, the main
// database of the test's program folder (opened on first use), a binding
// that is never made, locks, a print state and a gate of its own, no job
// thread, and a manual clock. The main-database helpers answer as the
// module's do, without its log lines. FakeCommand runs a command of the
// table on it and answers as the command path's reply body would.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "GatewayFixture.h"
#include "gateway/base/CommandContext.h"
#include "gateway/base/Kemu5Qel_DLL.h"
#include "gateway/base/LockRanks.h"
#include "gateway/numbers/WaybillNumbers.h"
#include "gateway/print/DirectPrint.h"
#include "platform/FairMutex.h"
#include "platform/Mutex.h"
#include "platform/Sqlite.h"
#include "platform/TurnThread.h"
#include "support/ManualClock.h"

namespace qgx::gateway::test {

class FakeCommandContext final : public CommandContext {
 public:
  explicit FakeCommandContext(std::string mainDbPath);
  // The same, its settings file the test's own (GatewayTest::file_).
  FakeCommandContext(std::string mainDbPath, std::shared_ptr<MemorySettings::Map> settingsFile);

  // What the test sets before it runs a command.
  TServiceSettings settings;
  bool qgxDbDamaged = false;
  bool addressDbDamaged = false;
  bool obtActive = false;
  std::shared_ptr<MemorySettings::Map> configFile = std::make_shared<MemorySettings::Map>();
  mutable qgx::test::ManualClock manualClock;

  const TServiceSettings& Settings() const override { return settings; }
  CoreSettings& Config() const override { return config_; }
  TWaybillNumbers& Numbers() const override { return numbers_; }
  TDirectPrint& DirectPrint() const override { return print_; }
  platform::Clock& clock() const override { return manualClock; }
  JobRequests* Jobs() const override { return nullptr; }
  bool QgxDbDamaged() const override { return qgxDbDamaged; }
  bool AddressDbDamaged() const override { return addressDbDamaged; }
  bool OBTActive() const override { return obtActive; }
  platform::TurnThread& AddressTurns() const override { return turns_; }

  bool CustomerExists(const std::string& customerId) const override;
  std::vector<std::string> GetCustomerDispatchTypes(const std::string& customerId) const override;
  bool GetSystemConfigTag(const std::string& customerId, const std::string& type, const std::string& tag,
                          std::string& value) const override;
  void AddUpdateLog(int logType, const std::string& text) const override;

 private:
  void RunOnMainDb(const Body<platform::sqlite::Database>& body) const override;
  void RunOnBinding(const Body<TBindingState>& body) const override;
  void RunOnBindingBetweenRequests(const Body<TBindingState>& body) const override;
  void RunOnVornVersions(const Body<TVornVersions>& body) const override;

  const std::string mainDbPath_;
  mutable MemorySettings config_{configFile};
  mutable TWaybillNumbers numbers_;
  mutable TDirectPrint print_;
  mutable platform::TurnThread turns_;
  mutable platform::RecursiveMutex dbLock_{lock_ranks::kQgxSqlite};
  mutable platform::sqlite::Database db_ QGX_GUARDED_BY(dbLock_);
  mutable platform::FairMutex bindingLock_{lock_ranks::kKemu5QelDll};
  mutable TBindingState binding_ QGX_GUARDED_BY(bindingLock_){manualClock};
  mutable platform::RecursiveMutex versionsLock_{lock_ranks::kVornVersions};
  mutable TVornVersions versions_ QGX_GUARDED_BY(versionsLock_);
};

// The reply body the command path gives to the form body form ("cmd=..."
// and the command's parameters) with ctx as the core's context: the
// handler's reply, or status ERROR and the failure's text, percent-encoded,
// as the message. An unknown command raises.
std::string FakeCommand(const CommandContext& ctx, std::string_view form);

}  // namespace qgx::gateway::test
