/*
 * Checks DashedRoutingCode against a table: the base, a dash, then a code of three characters as
 * is, or a code of five split three and two. Any other length gives an empty text, and characters
 * are counted as UTF-8 sequences rather than bytes.
 */
#include "foundation/waybill/RoutingCodeText.h"

#include <gtest/gtest.h>

namespace qgx {
namespace {

TEST(RoutingCodeText, ThreeOrFiveCharactersGetTheirDashes) {
  const struct {
    const char* base;
    const char* code;
    const char* printed;
  } cases[] = {
      {"AB", "123", "AB-123"},
      {"AB", "12345", "AB-123-45"},
      {"AB", "1234", ""},
      {"AB", "", ""},
      {"", "80241", "-802-41"},
      {"KH", "一二三", "KH-一二三"},
      {"KH", "１２３４５", "KH-１２３-４５"},
      {"KH", "一二三四", ""},
      // A broken sequence is one character.
      {"KH",
       "\xE4\xB8"
       "12",
       "KH-\xE4\xB8"
       "12"},
  };
  for (const auto& c : cases) EXPECT_EQ(DashedRoutingCode(c.base, c.code), c.printed) << c.code;
}

}  // namespace
}  // namespace qgx
