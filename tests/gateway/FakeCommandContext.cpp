/*
 * Runs gateway commands for tests without a core module, against the main SQLite database at a
 * given path. Each RunOn method takes its own lock and hands the body one piece of shared state
 * (the database connection, the binding state or the versions), so bodies that touch the same
 * state run one at a time. The customer, dispatch and config queries and the update log all go
 * through WithMainDb onto that single connection. FakeCommand parses a form, finds the command
 * named by its cmd, runs it against a context and returns the reply text.
 */
#include "FakeCommandContext.h"

#include <algorithm>
#include <exception>

#include "foundation/backend/BackEndQueries.h"
#include "foundation/base/DateTime.h"
#include "foundation/base/Exception.h"
#include "foundation/requests/RequestParams.h"
#include "gateway/commands/CommandProtocol.h"
#include "gateway/commands/CommandTable.h"
#include "maindb/Customers.h"
#include "maindb/SystemConfig.h"
#include "maindb/UpdateLog.h"
#include "platform/Text.h"

namespace qgx::gateway::test {

using platform::sqlite::Database;

FakeCommandContext::FakeCommandContext(std::string mainDbPath) : mainDbPath_(std::move(mainDbPath)) {}

FakeCommandContext::FakeCommandContext(std::string mainDbPath, std::shared_ptr<MemorySettings::Map> settingsFile)
    : configFile(std::move(settingsFile)), mainDbPath_(std::move(mainDbPath)) {}

// The connection opens on the first call and is then reused. Both the opening and the body run
// under dbLock_, so two threads never share the connection at the same moment.
void FakeCommandContext::RunOnMainDb(const Body<Database>& body) const {
  const platform::LockGuard lock(dbLock_);
  if (!db_.IsOpen()) db_ = Database::Open(mainDbPath_, platform::sqlite::OpenMode::ReadWrite);
  body(db_);
}

void FakeCommandContext::RunOnBinding(const Body<TBindingState>& body) const {
  const platform::LockGuard lock(bindingLock_);
  body(binding_);
}

void FakeCommandContext::RunOnBindingBetweenRequests(const Body<TBindingState>& body) const {
  RunOnBinding(body);  // the fake's address requests are never queued
}

void FakeCommandContext::RunOnVornVersions(const Body<TVornVersions>& body) const {
  const platform::LockGuard lock(versionsLock_);
  body(versions_);
}

bool FakeCommandContext::CustomerExists(const std::string& customerId) const {
  return WithMainDb([&](Database& db) { return maindb::CustomerIdStored(db, customerId); });
}

std::vector<std::string> FakeCommandContext::GetCustomerDispatchTypes(const std::string& customerId) const {
  return ParseDispatchTypes(WithMainDb([&](Database& db) { return maindb::DispatchInfo(db, customerId); }));
}

// The config row's code is the customer id joined to the type, e.g. "C1" and "A" give "C1A";
// GetDispatchValue takes the tag's value out of that row's data. Any outcome is reported as true.
bool FakeCommandContext::GetSystemConfigTag(const std::string& customerId, const std::string& type,
                                            const std::string& tag, std::string& value) const {
  GetDispatchValue(WithMainDb([&](Database& db) { return maindb::SystemConfigData(db, customerId + type); }), type, tag,
                   value);
  return true;
}

void FakeCommandContext::AddUpdateLog(int logType, const std::string& text) const {
  // The entry's time comes from manualClock, so a test can set the time it expects to find in the
  // log.
  WithMainDb([&](Database& db) { maindb::InsertUpdateLog(db, DateTimeText(manualClock.Now()), logType, text); });
}

// Throws when the form names no known command. The reply starts as "status=ERROR", so a command
// that sets no status answers ERROR. The message is encoded only at the end, so a command stores
// it as plain text.
std::string FakeCommand(const CommandContext& ctx, std::string_view form) {
  NameValueList params;
  ParseRequestParams(params, form);
  const CommandEntry* entry = FindCommand(params);
  if (entry == nullptr) throw qgx::Exception("no command " + params.Values("cmd"));
  NameValueList reply;
  reply.Add("status=ERROR");
  RunCommand(*entry, ctx, params, reply);
  const std::string message = reply.Values("message");
  if (!message.empty()) reply.SetValue("message", EncodeReplyMessage(message));
  return reply.DelimitedText();
}

}  // namespace qgx::gateway::test
