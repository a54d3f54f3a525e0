// Arbitrary address texts and TransferChar tables through the normaliser:
// it must end, and no row may grow the text beyond its bound.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "addressparser/stages/NormalizeAddress.h"

using qgx::addressparser::TransferRule;

namespace {

// Splits the input's UTF-16 units at U+0000 into the text, then WordIn,
// WordOut pairs; small alphabets make self-re-creating rows likely.
std::vector<std::u16string> Pieces(const uint8_t* data, size_t size) {
  std::vector<std::u16string> pieces(1);
  for (size_t i = 0; i + 1 < size; i += 2) {
    char16_t c;
    std::memcpy(&c, data + i, 2);
    if (c == u'\0') {
      pieces.emplace_back();
    } else {
      pieces.back() += static_cast<char16_t>(c % 8 == 0 ? c : u'a' + c % 4);
    }
  }
  return pieces;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::u16string> pieces = Pieces(data, size);
  std::vector<TransferRule> rules;
  for (size_t i = 1; i + 1 < pieces.size() && rules.size() < 32; i += 2) {
    rules.push_back({pieces[i], pieces[i + 1]});
  }
  const std::u16string text = pieces[0].substr(0, 127);
  const std::u16string out = qgx::addressparser::NormalizeAddressText(text, rules);
  if (out.size() > qgx::addressparser::kNormalizeMaxUnits) std::abort();
  return 0;
}
