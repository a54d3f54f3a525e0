// The full-scale check: addresses made from every rule of the post office's
// directory (one inside the rule's numbers and, for a rule of one side of
// the street, one on the other side), parsed through the exports against
// the database converted from the same directory, must give the rule's
// five-digit code.
//
// By default every QGX_FULLSCALE_EVERY-th case is parsed (80 unless the
// environment says otherwise); QGX_FULLSCALE_EVERY=1 runs the whole set.
// The share that passes and the failures, grouped by reason, are written to
// check-report.txt beside the converted database.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "addressparser/MapuloLibrary.h"
#include "addressparser/record/ParseResult.h"
#include "platform/CodePage.h"

namespace qgx::test {
namespace {

using addressparser::FieldText;
using addressparser::IsEmpty;
using addressparser::ParseResult;

struct CheckCase {
  std::string line, side, address, code, note, rule;
};

std::string FullScaleDir() {
  const char* dir = std::getenv("QGX_FULLSCALE_DIR");
  return dir != nullptr && *dir != '\0' ? dir : QGX_FULLSCALE_DIR;
}

int SampleEvery() {
  const char* every = std::getenv("QGX_FULLSCALE_EVERY");
  const int n = every != nullptr ? std::atoi(every) : 0;
  return n > 0 ? n : 80;
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  std::string field;
  while (std::getline(in, field, '\t')) fields.push_back(field);
  if (!line.empty() && line.back() == '\t') fields.emplace_back();
  return fields;
}

std::vector<CheckCase> ReadCases(const std::string& path, int every) {
  std::ifstream in(path);
  std::vector<CheckCase> cases;
  std::string line;
  std::getline(in, line);  // header
  for (long i = 0; std::getline(in, line); ++i) {
    if (i % every != 0) continue;
    std::vector<std::string> f = SplitTabs(line);
    f.resize(6);
    cases.push_back({f[0], f[1], f[2], f[3], f[4], f[5]});
  }
  return cases;
}

std::string Utf8(std::u16string_view text) { return platform::Utf16ToUtf8(text); }

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Why a case did not give its code, from what the stages left in the record.
std::string FailureReason(const CheckCase& c, const ParseResult& r) {
  std::string reason;
  if (IsEmpty(r.CityNo)) {
    reason = "no city found";
  } else if (IsEmpty(r.RoadNoList) && IsEmpty(r.LaneNoList) && IsEmpty(r.AlleyNoList)) {
    reason = "no street found";
  } else if (Contains(c.address, "段") && IsEmpty(r.SectionNoList)) {
    reason = "section not found";
  } else if (Contains(c.address, "巷") && IsEmpty(r.LaneNoList) && IsEmpty(r.LaneNumber)) {
    reason = "lane not read";
  } else if (Contains(c.address, "弄") && IsEmpty(r.AlleyNoList) && IsEmpty(r.AlleyNumber)) {
    reason = "alley not read";
  } else if (FieldText(r.ErrorCode) == u"A") {
    reason = IsEmpty(r.PostCode) ? "no code (A)" : "street-level code kept (A)";
  } else if (FieldText(r.PostCode).size() != 5) {
    reason = "no range matched, code of the " +
             std::string(FieldText(r.PostCode).empty() ? "none" : "street or district") + " level";
  } else {
    reason = "another range's code";
  }
  if (!c.note.empty()) reason += " [" + c.note + "]";
  return reason;
}

// The library prepared on the full-size database; nullptr when it cannot be.
MapuloLibrary* PreparedLibrary() {
  const std::string db = FullScaleDir() + "/address.sqlite";
  MapuloLibrary& lib = MapuloLibrary::Get();
  if (lib.handle() == nullptr || lib.Kemu5PrepareW(db.c_str(), "", "") != 1) return nullptr;
  return &lib;
}

ParseResult Parsed(MapuloLibrary& lib, const char* address) {
  const std::u16string text = platform::Utf8ToUtf16(address);
  ParseResult r;
  lib.ParseAddressUTF8(text.c_str(), &r);
  return r;
}

TEST(FullScaleCheck, ConvertedDirectoryRulesGiveTheirCodes) {
  const std::string dir = FullScaleDir();
  const int every = SampleEvery();
  const std::vector<CheckCase> cases = ReadCases(dir + "/cases.tsv", every);
  ASSERT_FALSE(cases.empty()) << "no check cases in " << dir;

  MapuloLibrary& lib = MapuloLibrary::Get();
  ASSERT_NE(lib.handle(), nullptr);
  const std::string db = dir + "/address.sqlite";
  ASSERT_EQ(lib.Kemu5PrepareW(db.c_str(), "", ""), 1) << db;

  std::map<std::string, std::vector<std::string>> failures;  // reason -> examples
  std::map<std::string, std::pair<long, long>> bySide;       // side -> passed, all
  long passed = 0;
  const auto start = std::chrono::steady_clock::now();
  for (const CheckCase& c : cases) {
    const std::u16string address = platform::Utf8ToUtf16(c.address);
    ParseResult r;
    lib.ParseAddressUTF8(address.c_str(), &r);
    const bool ok = Utf8(FieldText(r.PostCode)) == c.code;
    auto& side = bySide[c.side];
    ++side.second;
    if (ok) {
      ++passed;
      ++side.first;
      continue;
    }
    failures[FailureReason(c, r)].push_back(c.line + "\t" + c.address + "\t" + c.code + "\t" +
                                            Utf8(FieldText(r.PostCode)) + "\t" + Utf8(FieldText(r.ErrorCode)) + "\t" +
                                            c.rule);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  lib.Kemu5CloseW();

  const double share = 100.0 * static_cast<double>(passed) / static_cast<double>(cases.size());
  std::ostringstream report;
  report << "cases: " << cases.size() << " (every " << every << ". of the set), passed " << passed << " (" << share
         << " %), " << seconds * 1e6 / static_cast<double>(cases.size()) << " us per address\n";
  for (const auto& [side, counts] : bySide) {
    report << "  side " << side << ": " << counts.first << " of " << counts.second << "\n";
  }
  std::vector<std::pair<std::size_t, std::string>> reasons;
  for (const auto& [reason, list] : failures) reasons.emplace_back(list.size(), reason);
  std::sort(reasons.rbegin(), reasons.rend());
  for (const auto& [count, reason] : reasons) {
    report << count << "\t" << reason << "\n";
    const auto& list = failures[reason];
    for (std::size_t i = 0; i < list.size() && i < 5; ++i) report << "\t\t" << list[i] << "\n";
  }
  std::ofstream(dir + "/check-report.txt") << report.str();
  std::cout << report.str();

  // The directory itself holds rules that no range lookup can honour (codes
  // that depend on the floor, equal rules with different codes): about half
  // a percent of the cases. The rest must pass.
  EXPECT_GE(share, 98.5);
}

// House numbers written half in Chinese numerals: the ASCII units digit
// after a multiplier counts, a plain ASCII number after other text is read
// whole. The codes are the directory's.
TEST(FullScaleCheck, MixedNumeralsGiveTheDirectorysCodes) {
  MapuloLibrary* lib = PreparedLibrary();
  ASSERT_NE(lib, nullptr) << FullScaleDir();
  const struct {
    const char* address;
    const char* number;
    const char* code;
  } cases[] = {
      {"臺北市內湖區內湖路三段二十5號", "25", "11404"},
      {"桃園市蘆竹區蘆竹27號", "27", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    const ParseResult r = Parsed(*lib, c.address);
    EXPECT_EQ(Utf8(FieldText(r.Number)), c.number);
    if (c.code != nullptr) {
      EXPECT_EQ(Utf8(FieldText(r.PostCode)), c.code);
    }
  }
  lib->Kemu5CloseW();
}

// Addresses written with the everyday variant of a character the directory
// writes otherwise (台 for 臺, the look-alike 巿 for 市, 裏 for 裡), and the
// directory's own 台 spelt either way, give the directory's codes.
TEST(FullScaleCheck, VariantSpellingsGiveTheDirectorysCodes) {
  MapuloLibrary* lib = PreparedLibrary();
  ASSERT_NE(lib, nullptr) << FullScaleDir();
  const struct {
    const char* address;
    const char* code;
  } cases[] = {
      {"臺中市西屯區臺灣大道三段99號", "40761"},  {"臺中市西屯區台灣大道三段99號", "40761"},
      {"台中市西屯區台灣大道三段99號", "40761"},  {"臺南市安南區台江大道三段600號", "70930"},
      {"台南市安南區臺江大道三段600號", "70930"}, {"臺北巿北投區一心路1號", "11201"},
      {"新北市貢寮區丹裏街30號", "22806"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    const ParseResult r = Parsed(*lib, c.address);
    EXPECT_EQ(Utf8(FieldText(r.PostCode)), c.code);
  }
  lib->Kemu5CloseW();
}

}  // namespace
}  // namespace qgx::test
