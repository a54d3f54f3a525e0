// The foundation's and the gateway's folders stand in an order, listed top
// first by each module's CMakeLists.txt: a file includes from its own folder
// and the folders below it only, and names the folder
// ("gateway/numbers/WaybillID.h"), so that a folder can be read and tested
// without the ones above it. The gateway has a few upward includes left;
// they are listed below, each with what it waits for, and any other fails.
// Reads the source tree.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/SourceLayering.h"

namespace qgx::test {
namespace {

std::vector<std::string> Folders(const std::string& commaList) {
  std::vector<std::string> folders;
  std::istringstream list(commaList);
  for (std::string folder; std::getline(list, folder, ',');) folders.push_back(folder);
  return folders;
}

const std::string kSourceRoot = std::string(QGX_SOURCE_DIR) + "/Source";

TEST(FolderOrder, TheFoundationsFoldersIncludeNothingAboveThem) {
  const std::vector<std::string> folders = Folders(QGX_FOUNDATION_FOLDERS);
  ASSERT_EQ(folders.size(), 8u);
  std::size_t includes = 0;
  for (const std::string& breach : FolderOrderBreaches(kSourceRoot, "foundation", folders, &includes))
    ADD_FAILURE() << breach;
  EXPECT_GT(includes, 100u);  // the reading found the includes at all
}

// The gateway's upward includes of today. Take an entry off when its include
// goes; the test fails on an entry that no longer occurs.
const std::vector<KnownUpwardInclude> kGatewayKnownUpward = {
    {"commands/DispatchCommands.cpp", "jobs/SubJobsThread.h",
     "the command asks the job thread's class for the recall; goes with the job table"},
    {"commands/InfoCommands.cpp", "jobs/SubJobsThread.h",
     "the command waits on the job thread's customer-check event; goes with the job table"},
    {"numbers/WaybillID.cpp", "jobs/SubJobsThread.h",
     "handing out numbers asks the job thread's class for a top-up; goes with the job table"},
    {"jobs/SubJobsThread.cpp", "core/QGX_SERVICE_Core.h",
     "the job thread still takes the core module; goes with the job table"},
    {"jobs/ScheduleWork.cpp", "core/QGX_SERVICE_Core.h",
     "a job takes the whole core module; goes with the job table's narrow job context"},
    {"jobs/CustomerCheck.cpp", "core/QGX_SERVICE_Core.h",
     "a job takes the whole core module; goes with the job table's narrow job context"},
    {"jobs/UploadOBT.cpp", "core/QGX_SERVICE_Core.h",
     "a job takes the whole core module; goes with the job table's narrow job context"},
    {"jobs/UpdateWaybillIDRange.cpp", "core/QGX_SERVICE_Core.h",
     "a job takes the whole core module; goes with the job table's narrow job context"},
    {"jobs/TrackingNumberRetrieve.cpp", "core/QGX_SERVICE_Core.h",
     "a job takes the whole core module; goes with the job table's narrow job context"},
    {"jobs/TrackingNumberRetrieve_qbqgx.cpp", "core/QGX_SERVICE_Core.h",
     "a job takes the whole core module; goes with the job table's narrow job context"},
    {"jobs/AddressDBDownload.cpp", "core/QGX_SERVICE_Core.h",
     "a job takes the whole core module; goes with the job table's narrow job context"},
    {"jobs/AddressDBInstall.cpp", "core/QGX_SERVICE_Core.h",
     "a job takes the whole core module; goes with the job table's narrow job context"},
    {"jobs/CodeTables.cpp", "core/QGX_SERVICE_Core.h",
     "the code tables are written through the core module's main database; goes with the job context"},
    {"jobs/VornRelease.cpp", "core/QGX_SERVICE_Core.h",
     "the release is kept in the core module's Vorn versions; goes with the job context"},
    {"jobs/RecallRules.cpp", "core/QGX_SERVICE_Core.h",
     "the recall jobs' rules are read through the core module; goes with the job context"},
    {"jobs/CompanionDb.cpp", "core/QGX_SERVICE_Core.h",
     "the companion database is opened through the core module; goes with the job context"},
    {"update/SelfUpdateJob.cpp", "core/QGX_SERVICE_Core.h",
     "the self-update job takes the core module as the other jobs do; goes with the job table"},
};

TEST(FolderOrder, TheGatewaysFoldersIncludeNothingAboveThemButTheKnownFew) {
  const std::vector<std::string> folders = Folders(QGX_GATEWAY_FOLDERS);
  ASSERT_EQ(folders.size(), 8u);
  std::size_t includes = 0;
  for (const std::string& breach : FolderOrderBreaches(kSourceRoot, "gateway", folders, kGatewayKnownUpward, &includes))
    ADD_FAILURE() << breach;
  EXPECT_GT(includes, 100u);
}

}  // namespace
}  // namespace qgx::test
