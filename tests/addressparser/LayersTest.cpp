// The address parser's folders are its layers, listed top first by the
// library's CMakeLists.txt: a file includes from its own folder and the
// ones below it only, and names the folder, so each layer can be read,
// tested and changed without the ones above it. Reads the source tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/SourceLayering.h"

namespace qgx::addressparser {
namespace {

namespace fs = std::filesystem;

const fs::path kLibraryDir = fs::path(QGX_SOURCE_DIR) / "Source" / "addressparser";

std::vector<std::string> Layers() {
  std::vector<std::string> layers;
  std::istringstream list(QGX_MAPULO_LAYERS);
  for (std::string layer; std::getline(list, layer, ',');) layers.push_back(layer);
  return layers;
}

bool IsSource(const fs::path& path) { return path.extension() == ".h" || path.extension() == ".cpp"; }

TEST(Layers, EverySourceFileStandsInALayerFolder) {
  const std::vector<std::string> layers = Layers();
  ASSERT_FALSE(layers.empty());
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(kLibraryDir)) {
    if (!entry.is_regular_file() || !IsSource(entry.path())) continue;
    const fs::path folder = fs::relative(entry.path().parent_path(), kLibraryDir);
    EXPECT_NE(std::find(layers.begin(), layers.end(), folder.generic_string()), layers.end())
        << fs::relative(entry.path(), kLibraryDir).generic_string() << " stands in no layer folder";
  }
}

TEST(Layers, IncludesNameTheirFolderAndNeverRunToAHigherLayer) {
  ASSERT_FALSE(Layers().empty());
  std::size_t includes = 0;
  for (const std::string& breach :
       test::FolderOrderBreaches(std::string(QGX_SOURCE_DIR) + "/Source", "addressparser", Layers(), &includes))
    ADD_FAILURE() << breach;
  EXPECT_GT(includes, 100u);  // the reading found the includes at all
}

}  // namespace
}  // namespace qgx::addressparser
