// The address parser's folders are its layers, listed top first by the
// library's CMakeLists.txt: a file includes from its own folder and the
// ones below it only, and names the folder, so each layer can be read,
// tested and changed without the ones above it. Reads the source tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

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

std::vector<std::string> QuotedIncludes(const fs::path& path) {
  static const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
  std::ifstream in(path);
  std::vector<std::string> names;
  std::smatch m;
  for (std::string line; std::getline(in, line);) {
    if (std::regex_search(line, m, include)) names.push_back(m[1]);
  }
  return names;
}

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
  const std::vector<std::string> layers = Layers();
  std::map<std::string, std::size_t> rank;  // 0 is the top
  std::map<std::string, std::string> layerOfName;
  for (std::size_t i = 0; i < layers.size(); ++i) {
    rank[layers[i]] = i;
    for (const fs::directory_entry& entry : fs::directory_iterator(kLibraryDir / layers[i])) {
      layerOfName[entry.path().filename().string()] = layers[i];
    }
  }
  std::size_t includes = 0;
  for (const std::string& layer : layers) {
    for (const fs::directory_entry& entry : fs::directory_iterator(kLibraryDir / layer)) {
      if (!IsSource(entry.path())) continue;
      for (const std::string& name : QuotedIncludes(entry.path())) {
        std::string target;
        if (name.rfind("addressparser/", 0) == 0) {
          const std::string rest = name.substr(std::string("addressparser/").size());
          target = rest.substr(0, rest.find('/'));
          EXPECT_TRUE(fs::exists(kLibraryDir / rest)) << layer << "/" << entry.path().filename().string()
                                                      << " includes a missing " << name;
        } else if (name.find('/') == std::string::npos && layerOfName.count(name) != 0) {
          ADD_FAILURE() << layer << "/" << entry.path().filename().string() << " includes " << name
                        << " without its folder";
          continue;
        } else {
          continue;  // another part of the tree, or a system header
        }
        ++includes;
        ASSERT_EQ(rank.count(target), 1u) << name;
        EXPECT_GE(rank[target], rank[layer])
            << layer << "/" << entry.path().filename().string() << " includes " << name;
      }
    }
  }
  EXPECT_GT(includes, 100u);  // the reading found the includes at all
}

}  // namespace
}  // namespace qgx::addressparser
