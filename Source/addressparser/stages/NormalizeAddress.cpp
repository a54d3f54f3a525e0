/*
 * Normalises the record's working text in two passes, blank removal first and then the
 * TransferChar rules in the order the source returns them, and writes the result back to
 * WorkAddress. With a null source no rules are read and only the blank removal runs. The rule
 * texts are views into the rows read from the source, so those rows must stay alive until the text
 * is rewritten.
 */
#include "addressparser/stages/NormalizeAddress.h"

#include <vector>

#include "addressparser/rows/StageRows.h"
#include "addressparser/stages/Stages.h"

namespace qgx::addressparser {
namespace {

void RemoveBlanksBeforeNumberMark(std::u16string& text) {
  const std::size_t mark = text.find(u'號');
  if (mark == std::u16string::npos) return;
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // Only characters before the first 號 are dropped; the mark and everything after it are copied
    // as they are, so "12 號 3" becomes "12號 3".
    if (i < mark && (c == u' ' || c == u'\'' || c == u'\u3000')) continue;
    out += c;
  }
  text = std::move(out);
}

void ApplyRule(std::u16string& text, const TransferRule& rule) {
  const std::u16string_view in = rule.wordIn;
  const std::u16string_view out = rule.wordOut;
  if (in.empty() || in == out) return;
  // When the output holds the input, searching again from the start would
  // find the input inside every output; the search resumes after it instead.
  const bool resumeAfter = out.find(in) != std::u16string_view::npos;
  std::size_t from = 0;
  for (std::size_t count = 0; count < kNormalizeMaxReplacementsPerRow; ++count) {
    const std::size_t at = text.find(in, from);
    if (at == std::u16string::npos) return;
    // The length check comes before each replacement: with 1020 units, a one-unit input and a
    // six-unit output, the result would be 1025 units, so the rule stops there.
    if (text.size() - in.size() + out.size() > kNormalizeMaxUnits) return;
    text.replace(at, in.size(), out);
    // Otherwise the search restarts at the start, so an input formed by the replacement together
    // with the text around it is replaced as well.
    from = resumeAfter ? at + out.size() : 0;
  }
}

}  // namespace

std::u16string NormalizeAddressText(std::u16string_view text, std::span<const TransferRule> rules) {
  std::u16string result(text);
  RemoveBlanksBeforeNumberMark(result);
  for (const TransferRule& rule : rules) ApplyRule(result, rule);
  return result;
}

bool stages::NormalizeAddress(StageRows* source, ParseResult& record) {
  std::vector<TransferRule> rules;
  // Declared outside the if so that the views in rules stay valid until the text is rewritten
  // below.
  QueryRows rows;  // holds the rules' texts
  if (source != nullptr) {
    rows = source->Division(StatementId::TransferChar, {});
    rules.reserve(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) rules.push_back({rows.Text(r, 0), rows.Text(r, 1)});
  }
  SetField(record.WorkAddress, NormalizeAddressText(FieldText(record.WorkAddress), rules));
  return true;
}

}  // namespace qgx::addressparser
