// The readers the layer tests stand on, over a small tree of their own:
// every form of an include is read (quoted, angled, "../", blanks around
// the '#'), a commented-out one is not, and each breach of a folder order,
// of the module graph or of the spelling of an include is named.
#include "support/SourceLayering.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/FileText.h"
#include "support/SourceIncludes.h"
#include "support/TempDir.h"

namespace qgx::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

// The block comment spans two lines and hides both includes inside it. The "//" inside a string
// literal must not start a comment. The comment after <vector> must not drop that include.
TEST(SourceIncludes, ReadsEveryFormAndSkipsComments) {
  const std::vector<SourceInclude> includes = ReadIncludes(
      "#include \"lib/top/Top.h\"\n"
      "  #  include <lib/bottom/Bottom.h>\n"
      "#include \"../top/Top.h\"\n"
      "// #include \"lib/commented/Out.h\"\n"
      "/* #include \"lib/in/Block.h\"\n"
      "   #include \"lib/still/Block.h\" */\n"
      "const char* text = \"// not a comment\";\n"
      "#include <vector>  // a system header\n");
  ASSERT_EQ(includes.size(), 4u);
  EXPECT_EQ(includes[0].name, "lib/top/Top.h");
  EXPECT_FALSE(includes[0].angled);
  EXPECT_EQ(includes[1].name, "lib/bottom/Bottom.h");
  EXPECT_TRUE(includes[1].angled);
  EXPECT_EQ(includes[2].name, "../top/Top.h");
  EXPECT_EQ(includes[2].line, 3);
  EXPECT_EQ(includes[3].name, "vector");
  EXPECT_EQ(includes[3].line, 8);
}

// A module "lib" with the layers top (above) and bottom, and a module
// "base" below it.
class LayeredTree : public ::testing::Test {
 protected:
  // The tree keeps every rule: top includes bottom, which is below it, and base, another module,
  // while bottom includes only a system header. So each case below adds one file and sees only
  // that file's breaches.
  LayeredTree() {
    Write("lib/top/Top.h", "#pragma once\n#include \"lib/bottom/Bottom.h\"\n#include \"base/Base.h\"\n");
    Write("lib/bottom/Bottom.h", "#pragma once\n#include <string>\n");
    Write("base/Base.h", "#pragma once\n");
  }
  // Parent folders are created first, so a case can write into a folder the tree does not have
  // yet.
  void Write(const std::string& path, const std::string& text) {
    std::filesystem::create_directories((dir_.path() / path).parent_path());
    WriteFile(dir_.path() / path, text);
  }
  // Layers are listed top first, so "top" may include "bottom" but not the other way round.
  std::vector<std::string> FolderBreaches() { return FolderOrderBreaches(dir_.path(), "lib", {"top", "bottom"}); }

  TempDir dir_;
};

TEST_F(LayeredTree, AKeptOrderHasNoBreach) {
  std::size_t includes = 0;
  EXPECT_THAT(FolderOrderBreaches(dir_.path(), "lib", {"top", "bottom"}, &includes), IsEmpty());
  // Only Top.h's include of lib/bottom/Bottom.h is counted. <string> and base/Base.h name nothing
  // in lib's layers.
  EXPECT_EQ(includes, 1u);  // base/Base.h is another module's
  // The graph lets lib include base and lets base include nothing.
  EXPECT_THAT(ModuleGraphBreaches(dir_.path(), {{"lib", {"base"}}, {"base", {}}}), IsEmpty());
  includes = 0;
  EXPECT_THAT(IncludeSpellingBreaches(dir_.path(), &includes), IsEmpty());
  // The two quoted includes of Top.h name files of the tree and count. <string> names none and
  // does not count.
  EXPECT_EQ(includes, 2u);
}

// Every module is checked for spelling, not only the layered one. A name relative to the including
// file's folder is a breach even when it points downward. A quoted name such as "vector" that is
// no file of the tree passes.
TEST_F(LayeredTree, AnIncludeNotNamedFromTheTopIsNamedInEveryModule) {
  struct Case {
    const char* file;
    const char* text;
    std::vector<std::string> breaches;
  };
  const std::vector<Case> cases = {
      {"base/Flat.cpp", "#include \"Base.h\"\n", {"base/Flat.cpp:1 includes Base.h without naming it base/Base.h"}},
      {"lib/top/Bare.cpp",
       "\n#include \"Top.h\"\n",
       {"lib/top/Bare.cpp:2 includes Top.h without naming it lib/top/Top.h"}},
      {"lib/top/Climbing.cpp",
       "#include \"../bottom/Bottom.h\"\n",
       {"lib/top/Climbing.cpp:1 includes ../bottom/Bottom.h without naming it lib/bottom/Bottom.h"}},
      {"base/Named.cpp", "#include \"base/Base.h\"\n#include <lib/top/Top.h>\n#include \"vector\"\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Write(c.file, c.text);
    EXPECT_THAT(IncludeSpellingBreaches(dir_.path()), UnorderedElementsAreArray(c.breaches));
    // Removing the file restores the clean tree, so breaches do not pile up from one case to the
    // next.
    std::filesystem::remove(dir_.path() / c.file);
  }
}

// Each case writes one file and expects exactly its breaches from the folder-order check.
TEST_F(LayeredTree, EachFormOfABreachIsNamed) {
  struct Case {
    const char* file;
    const char* text;
    std::vector<std::string> breaches;
  };
  // A "../" include from bottom is named twice: once for its spelling, and once because it
  // resolves into top. The same form from top into bottom is only a spelling breach. A named file
  // that does not exist, a file lying directly in lib outside every layer, and a commented-out
  // include each give their own outcome.
  const std::vector<Case> cases = {
      {"lib/bottom/Quoted.cpp",
       "#include \"lib/top/Top.h\"\n",
       {"lib/bottom/Quoted.cpp:1 includes lib/top/Top.h, a higher layer than bottom"}},
      {"lib/bottom/Angled.cpp",
       "#include <lib/top/Top.h>\n",
       {"lib/bottom/Angled.cpp:1 includes lib/top/Top.h, a higher layer than bottom"}},
      {"lib/bottom/Climbing.cpp",
       "\n# include \"../top/Top.h\"\n",
       {"lib/bottom/Climbing.cpp:2 includes ../top/Top.h without naming it lib/top/Top.h",
        "lib/bottom/Climbing.cpp:2 includes ../top/Top.h, a higher layer than bottom"}},
      {"lib/top/Sideways.cpp",
       "#include \"../bottom/Bottom.h\"\n",
       {"lib/top/Sideways.cpp:1 includes ../bottom/Bottom.h without naming it lib/bottom/Bottom.h"}},
      {"lib/top/Bare.cpp",
       "#include \"Top.h\"\n",
       {"lib/top/Bare.cpp:1 includes Top.h without naming it lib/top/Top.h"}},
      {"lib/top/Missing.cpp",
       "#include \"lib/top/Gone.h\"\n",
       {"lib/top/Missing.cpp:1 includes lib/top/Gone.h, which is missing"}},
      {"lib/Stray.cpp", "\n", {"lib/Stray.cpp stands in no layer folder"}},
      {"lib/bottom/Commented.cpp", "// #include \"lib/top/Top.h\"\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Write(c.file, c.text);
    EXPECT_THAT(FolderBreaches(), UnorderedElementsAreArray(c.breaches));
    std::filesystem::remove(dir_.path() / c.file);
  }
}

TEST_F(LayeredTree, AKnownUpwardIncludePassesAndOneThatWentIsNamed) {
  Write("lib/bottom/Up.cpp", "#include \"lib/top/Top.h\"\n");
  // An entry gives the file and its target relative to the module, with a reason. A listed upward
  // include is not a breach.
  const std::vector<KnownUpwardInclude> known = {{"bottom/Up.cpp", "top/Top.h", "waits for the split"}};
  EXPECT_THAT(FolderOrderBreaches(dir_.path(), "lib", {"top", "bottom"}, known), IsEmpty());

  // Once the file stops including its listed target, the stale entry is itself reported, so the
  // list cannot outgrow the code.
  Write("lib/bottom/Up.cpp", "#include \"lib/bottom/Bottom.h\"\n");
  EXPECT_THAT(FolderOrderBreaches(dir_.path(), "lib", {"top", "bottom"}, known),
              ElementsAre("lib/bottom/Up.cpp no longer includes lib/top/Top.h against the order: take it off the "
                          "known upward includes"));
}

// base reaching into lib breaches the graph both by an angled name and by a "../" climb out of
// base.
TEST_F(LayeredTree, TheGraphNamesAnIncludeOfAModuleNotBelow) {
  Write("base/Up.cpp", "#include <lib/bottom/Bottom.h>\n");
  Write("base/Climbing.cpp", "#include \"../lib/top/Top.h\"\n");
  EXPECT_THAT(ModuleGraphBreaches(dir_.path(), {{"lib", {"base"}}, {"base", {}}}),
              UnorderedElementsAreArray(
                  std::vector<std::string>{"base/Climbing.cpp:1 includes ../lib/top/Top.h: base may not include lib",
                                           "base/Up.cpp:1 includes lib/bottom/Bottom.h: base may not include lib"}));
  // When base is missing from the graph, the one breach is the unknown module. Its includes are
  // not reported.
  EXPECT_THAT(ModuleGraphBreaches(dir_.path(), {{"lib", {"base"}}}),
              ElementsAre("base is a module the graph does not know"));
}

}  // namespace
}  // namespace qgx::test
