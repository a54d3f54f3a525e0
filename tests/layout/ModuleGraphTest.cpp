// The modules of Source/ form one graph, bottom to top: platform;
// foundation; maindb and report; gateway, controlpanel and client; the
// address parser stands on platform alone. A module includes itself and the
// modules below it that it is built on, nothing else, so each can be read
// and tested without the ones above. Reads the source tree.
#include <gtest/gtest.h>

#include <string>

#include "support/SourceLayering.h"

namespace qgx::test {
namespace {

TEST(ModuleGraph, EachModuleIncludesOnlyTheModulesItStandsOn) {
  const ModuleGraph graph = {
      {"platform", {}},
      {"foundation", {"platform"}},
      {"maindb", {"foundation", "platform"}},
      {"report", {"foundation", "platform"}},
      // The gateway binds the address parser at run time, by its exported
      // C interface alone.
      {"gateway", {"maindb", "report", "foundation", "platform", "addressparser/exports/Mapulo.h"}},
      {"controlpanel", {"maindb", "foundation", "platform"}},
      {"client", {"report", "foundation", "platform"}},
      {"addressparser", {"platform"}},
  };
  std::size_t includes = 0;
  for (const std::string& breach : ModuleGraphBreaches(std::string(QGX_SOURCE_DIR) + "/Source", graph, &includes))
    ADD_FAILURE() << breach;
  EXPECT_GT(includes, 1000u);  // the reading found the includes at all
}

// The flat modules too name each file they include by its folder, as the
// layered ones must, so that a file reads the same wherever it moves.
TEST(IncludeSpelling, EveryIncludeOfTheTreeNamesTheFileFromTheTop) {
  std::size_t includes = 0;
  for (const std::string& breach : IncludeSpellingBreaches(std::string(QGX_SOURCE_DIR) + "/Source", &includes))
    ADD_FAILURE() << breach;
  EXPECT_GT(includes, 1000u);
}

}  // namespace
}  // namespace qgx::test
