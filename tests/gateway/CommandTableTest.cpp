// The command table: the 40 names of /qgx, each once and each with its
// handler, so that the dispatcher needs no answer for a missing one.
#include "gateway/commands/CommandTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace qgx::gateway::test {
namespace {

TEST(CommandTable, FortyNamesEachOnceAndEachWithItsHandler) {
  std::set<std::string> names;
  for (const CommandEntry& entry : CommandTable()) {
    EXPECT_TRUE(names.insert(entry.name).second) << entry.name << " stands twice";
    EXPECT_NE(entry.handler, nullptr) << entry.name;
  }
  EXPECT_EQ(names.size(), 40u);
}

}  // namespace
}  // namespace qgx::gateway::test
