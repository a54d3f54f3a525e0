// XmlIniNameIndex: the name index that a document keeps of its sections and
// a section of its keys, beside their insertion order: the same items
// ordered by name under CompareNames, searched by halving.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

#include "foundation/settings/XmlIniCollate.h"

namespace qgx {

// True when an item of ASorted has the name AName; AIndex receives the
// position of the first equal name or, when there is none, where the name
// belongs.
template <class Item>
bool FindInNameIndex(const std::vector<Item*>& ASorted, std::string_view AName, bool ACaseSensitive, int& AIndex) {
  int low = 0;
  int high = static_cast<int>(ASorted.size()) - 1;
  bool found = false;
  while (low <= high) {
    const int middle = (low + high) / 2;
    const int c = CompareNames(ASorted[static_cast<std::size_t>(middle)]->Name(), AName, ACaseSensitive);
    if (c < 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
      if (c == 0) {
        found = true;
        low = middle;
      }
    }
  }
  AIndex = low;
  return found;
}

// Removes the item itself from the index. Names need not be unique, so the
// entry is matched by identity among the equal names.
template <class Item>
void RemoveFromNameIndex(std::vector<Item*>& ASorted, const Item* AItem) {
  auto it = std::find(ASorted.begin(), ASorted.end(), AItem);
  if (it != ASorted.end()) ASorted.erase(it);
}

}  // namespace qgx
