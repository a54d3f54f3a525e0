// XmlIniCollate: the order of the settings store's name index. Names compare
// by Unicode code point; ignoring case folds the letters of basic Latin,
// Latin-1, Greek, Cyrillic and full-width Latin, so names that differ only in
// letter case are equal. Stable for the life of every document.
#pragma once

#include <string_view>

namespace qgx {

// <0, 0 or >0 as a sorts before, equal to or after b (UTF-8 texts).
int CompareNames(std::string_view a, std::string_view b, bool case_sensitive);

}  // namespace qgx
