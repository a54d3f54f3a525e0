// The foundation's and the gateway's folders stand in an order, listed top
// first by each module's CMakeLists.txt: a file includes from its own folder
// and the folders below it only, and names the folder
// ("gateway/numbers/WaybillID.h"), so that a folder can be read and tested
// without the ones above it.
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

// The jobs reach the core module through their JobContext, whose
// implementation stands with the module (core/JobContext.cpp), and the
// commands and the numbers reach the job thread through JobRequests (base/):
// no file includes from a folder above its own.
TEST(FolderOrder, TheGatewaysFoldersIncludeNothingAboveThem) {
  const std::vector<std::string> folders = Folders(QGX_GATEWAY_FOLDERS);
  ASSERT_EQ(folders.size(), 8u);
  std::size_t includes = 0;
  for (const std::string& breach : FolderOrderBreaches(kSourceRoot, "gateway", folders, &includes))
    ADD_FAILURE() << breach;
  EXPECT_GT(includes, 100u);
}

}  // namespace
}  // namespace qgx::test
