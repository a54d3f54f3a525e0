/*
 * SplitCommandLine turns one string into arguments. Blanks separate them, quotes group and vanish,
 * and a doubled quote inside quotes is a literal one. An unclosed quote runs to the end, and shell
 * signs mean nothing.
 */
#include "platform/CommandLine.h"

#include <gtest/gtest.h>

namespace qgx::platform {
namespace {

TEST(CommandLine, SplitsLikeWindowsProgramsReadTheirArguments) {
  struct Case {
    const char* text;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"", {}},
      {"   ", {}},
      {"a b\tc", {"a", "b", "c"}},
      {"  a   b  ", {"a", "b"}},
      {R"("a b" c)", {"a b", "c"}},
      {R"(x"a b"y)", {"xa by"}},
      {R"("")", {""}},
      {R"("a ""quoted"" word")", {R"(a "quoted" word)"}},
      {R"(a\b c:\dir\)", {R"(a\b)", R"(c:\dir\)"}},
      {R"(a\"b)", {R"(a"b)"}},
      {R"(a\\"b c")", {R"(a\b c)"}},
      {R"(a\\\"b)", {R"(a\"b)"}},
      {R"("unclosed text)", {"unclosed text"}},
      {"$(rm -rf x); echo *|cat", {"$(rm", "-rf", "x);", "echo", "*|cat"}},
      {"臺北 中正", {"臺北", "中正"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SplitCommandLine(c.text), c.args);
  }
}

}  // namespace
}  // namespace qgx::platform
