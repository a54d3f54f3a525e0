// What the full-scale tests share: the folder of the database converted from
// the postal directory, the sampling of its check cases, and their addresses.
#pragma once

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "addressparser/AddressVariants.h"
#include "platform/CodePage.h"

namespace qgx::addressparser {

// QGX_FULLSCALE_DIR from the environment, else the build's folder.
inline std::string FullScaleDir() {
  const char* dir = std::getenv("QGX_FULLSCALE_DIR");
  return dir != nullptr && *dir != '\0' ? dir : QGX_FULLSCALE_DIR;
}

// Every how many cases are parsed: QGX_FULLSCALE_EVERY, else fallback.
inline int SampleEvery(int fallback) {
  const char* every = std::getenv("QGX_FULLSCALE_EVERY");
  const int n = every != nullptr ? std::atoi(every) : 0;
  return n > 0 ? n : fallback;
}

// The addresses of every every-th case of cases.tsv at path, each followed by
// one variant (AddressVariant, drawn from seed).
inline std::vector<std::u16string> CaseAddresses(const std::string& path, int every, unsigned seed) {
  std::ifstream in(path);
  std::vector<std::u16string> out;
  std::mt19937 rng(seed);
  std::string line;
  std::getline(in, line);  // header
  for (long i = 0; std::getline(in, line); ++i) {
    if (i % every != 0) continue;
    std::istringstream fields(line);
    std::string lineNo, side, address;
    std::getline(fields, lineNo, '\t');
    std::getline(fields, side, '\t');
    std::getline(fields, address, '\t');
    out.push_back(platform::Utf8ToUtf16(address));
    out.push_back(AddressVariant(out.back(), rng));
  }
  return out;
}

}  // namespace qgx::addressparser
