/*
 * Checks the back-end queries against a fake back end that serves a JSON body set per path and
 * keeps the requests it received, and checks the pure parsers of dispatch replies and waybill
 * range lines. Tests that call a host use the fixture; the parsers need none and run as plain
 * tests. The fixture gives each test its own app folder through QGX_APP_DIR and stops logging
 * around it, so no test inherits another's log or folder.
 */
#include "foundation/backend/BackEndQueries.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "foundation/backend/WebService.h"
#include "foundation/base/Exception.h"
#include "foundation/log/LogFunc.h"
#include "foundation/waybill/WaybillRangeList.h"
#include "support/FakeBackEnd.h"
#include "support/TempDir.h"

namespace qgx {
namespace {

class BackEndQueriesTest : public ::testing::Test {
 protected:
  // Logging is stopped before the app folder is redirected, and setenv's last argument 1 replaces
  // any QGX_APP_DIR already set, so code under test that reads it sees this test's temporary
  // folder.
  void SetUp() override {
    LogStop();
    setenv("QGX_APP_DIR", dir_.path().c_str(), 1);
  }
  // Runs before the members are destroyed, so logging is stopped and the variable cleared while
  // dir_ still exists and nothing is left naming the removed folder.
  void TearDown() override {
    LogStop();
    unsetenv("QGX_APP_DIR");
  }
  // Its path serves as the app folder for the life of one test.
  test::TempDir dir_;
  // Answers each path with the body last set for it and records the requests sent to each path.
  test::FakeBackEnd backEnd_;
};

TEST_F(BackEndQueriesTest, CollectOnDeliveryNeedsTheJsonLiteralTrue) {
  // Only the JSON literal true counts: a string "true", a false or another member name gives
  // false. With a repeated name the first member decides, so true then false gives true and false
  // then true gives false.
  const std::pair<const char*, bool> cases[] = {
      {R"({"zqv":true})", true},
      {R"({ "zqv" : true })", true},
      {R"({"zqv":"true"})", false},
      {R"({"zqv":false})", false},
      {R"({"other":true})", false},
      {R"({"a":1,"zqv":true,"zqv":false})", true},  // the first member of the name
      {R"({"zqv":false,"zqv":true})", false},
  };
  for (const auto& [body, expected] : cases) {
    SCOPED_TRACE(body);
    // Each case replaces the body served at the path, so one case's reply never answers the next.
    backEnd_.SetJson("/quoba_tracking_numbers/is_zqv.json", body);
    EXPECT_EQ(CheckIsZQVCustomer(backEnd_.Host(), "1", "c"), expected);
  }
}

// Both parsers read every top-level "data" array, a repeated one included.
TEST(DispatchReplies, TypesAndValuesFollowTheDataArrays) {
  struct TypesCase {
    std::string json;
    std::vector<std::string> types;
  };
  // Empty input yields the single type "A", while text that is not JSON or an empty array yields
  // none. Elements that are not objects or have no "Code" add nothing.
  const TypesCase typeCases[] = {
      {"", {"A"}},
      {R"({"data":[{"Code":"A"},{"Code":"B"}]})", {"A", "B"}},
      {R"({"data":[{"Code":"A"}],"x":1,"data":[{"Code":"C"},7,{"Name":"n"}]})", {"A", "C"}},
      {R"({"data":[]})", {}},
      {"not json", {}},
      // Nesting this deep is refused instead of exhausting the stack.
      {R"({"data":)" + std::string(100000, '[') + std::string(100000, ']') + "}", {}},
  };
  for (const auto& c : typeCases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(ParseDispatchTypes(c.json), c.types);
  }

  // "Limit" comes once as a number and once as a string; both are read as the text "500" or "20".
  const std::string json =
      R"({"data":[{"Code":"A","D_Flag":"1","Limit":500},{"Code":"B","Limit":"20"},{"Taken":"9"},{"Code":"C"}]})";
  struct ValueCase {
    const char* code;
    const char* tag;
    const char* value;
  };
  // A code with no such tag, or a code not present at all, gives an empty value.
  const ValueCase valueCases[] = {
      {"A", "D_Flag", "1"}, {"A", "Limit", "500"},
      {"B", "Limit", "20"}, {"B", "Taken", "9"},  // the object without "Code" continues B's match
      {"C", "Limit", ""},   {"G", "Limit", ""},
  };
  for (const auto& c : valueCases) {
    SCOPED_TRACE(std::string(c.code) + "." + c.tag);
    // Starting at "stale" shows that a miss clears the value rather than leaving it as it was.
    std::string value = "stale";
    GetDispatchValue(json, c.code, c.tag, value);
    EXPECT_EQ(value, c.value);
  }
}

// A range is taken from "message" only when the reply holds "true"; with several comma-separated
// entries the last one wins. The second case's entry has 11-digit numbers, giving 201 to 300 of
// kind 2.
TEST_F(BackEndQueriesTest, NewRangeFromTheMessageLines) {
  const std::string path = "/quoba_tracking_numbers/dispatchNew3G.json";
  struct Case {
    const char* reply;
    std::int64_t start, end, kind;
  };
  const Case cases[] = {
      {R"({"state":true,"message":"X000000001X000000100X1"})", 1, 100, 1},
      {R"({"state":true,"message":"X000000001X000000100X1, X00000000201X00000000300X2"})", 201, 300, 2},
      {R"({"state":true,"message":"too short"})", 0, 0, 9},                // Kind keeps the caller's value
      {R"({"state":false,"message":"X000000001X000000100X1"})", 0, 0, 9},  // no "true" anywhere
      {R"({"result":"none"})", 0, 0, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    backEnd_.SetJson(path, c.reply);
    // Start and end begin at -1 so the expected 0s prove they are reset, and kind begins at 9 so
    // it proves kind is left alone.
    std::int64_t start = -1, end = -1, kind = 9;
    RequestDispatchNew3G(backEnd_.Host(), "1234567890", "code", "A", 5, start, end, kind);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(kind, c.kind);
  }
  const auto sent = backEnd_.RequestsTo(path);
  ASSERT_FALSE(sent.empty());
  // Besides the caller's code and remaining count, the query always carries the product name and
  // empty browser and version fields.
  EXPECT_TRUE(sent[0].target.ends_with(
      "&abCode=A&remain=5&product_name=QGX&browser=&major_version=&minor_version=&tiny_version="))
      << sent[0].target;

  // "state" false with a message and a "true" elsewhere is the back end's refusal.
  backEnd_.SetJson(path, R"({"state":false,"message":"no quota left","retry":true})");
  // The back end's "message" text reaches the caller quoted inside the exception's text.
  std::int64_t start = 0, end = 0, kind = 0;
  try {
    RequestDispatchNew3G(backEnd_.Host(), "1234567890", "code", "A", 5, start, end, kind);
    FAIL() << "no failure";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), R"(WebService Response: "no quota left")");
  }
}

// A line is read only at 22 characters (a letter, nine digits, a letter, nine digits, a letter,
// one digit for kind) or at 26 characters (eleven digits in each number). Any other length, such
// as the 23-character line, is skipped, and each valid line overwrites the outputs.
TEST(WaybillRangeList, ReadsTheTwoLineFormsAndKeepsTheLastValidLine) {
  struct Case {
    std::vector<std::string> lines;
    std::int64_t start, end, kind;
  };
  const Case cases[] = {
      {{"A000000001A000000100A1"}, 1, 100, 1},
      {{"A00000000001A00000012345A2"}, 1, 12345, 2},
      {{"A000000001A000000100A11"}, -1, -1, -1},  // 23 characters
      {{"A000000001A000000100A1", "A000000500A000000600A3"}, 500, 600, 3},
      {{"A000000500A000000600A3", "bad"}, 500, 600, 3},
      {{"Ax00000001A000000100AZ"}, 0, 100, 0},  // no number reads as 0
      // Read as the platform reads an integer: leading blanks and a sign.
      {{"A 00000001A+00000100A1"}, 1, 100, 1},
      {{"A-00000001A00000100 A1"}, -1, 0, 1},  // a trailing blank is no number
      {{}, -1, -1, -1},
  };
  // Outputs start at -1, so a case that expects -1 shows that nothing was read.
  for (const auto& c : cases) {
    std::int64_t start = -1, end = -1, kind = -1;
    ParseWaybillRangeList(c.lines, start, end, kind);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(kind, c.kind);
  }
}

}  // namespace
}  // namespace qgx
