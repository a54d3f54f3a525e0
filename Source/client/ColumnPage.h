// ColumnPage: one settings page's column choice: a check box per column the
// page offers and the ordered list of chosen captions beside them. Checking
// a box appends its caption; unchecking removes the last item whose caption
// contains it; the list saves as a comma list of keys (API.ini's
// FieldDefs_Import / FieldDefs_Export). The window shows this model; the
// rules live here so tests need no window.
//
// Belongs to the main thread.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace qgx::client {

class TColumnPage {
 public:
  enum class TKind { Import, Export };
  explicit TColumnPage(TKind kind) : kind_(kind) {}

  TKind Kind() const { return kind_; }
  // The keys this page has a box for, in the table's order (Spec has none:
  // it is added by its button).
  std::vector<std::string> BoxKeys() const;
  bool IsChecked(const std::string& key) const { return checked_.count(key) != 0; }
  // A change of the box of key: toggles the list like a click. Setting a box
  // to the state it has does nothing. False when the page has no such box.
  bool SetChecked(const std::string& key, bool checked);
  // One more 空格 item (import page only).
  void AddSpec();

  // The bare captions in list order, and an item as the list shows it:
  // "<position from 1> | <caption>".
  const std::vector<std::string>& Items() const { return items_; }
  std::string ItemText(int index) const;
  int Count() const { return static_cast<int>(items_.size()); }

  // LoadImportColumns / LoadExportColumns: the import page is cleared first;
  // then each key of the comma list checks its box in order (Spec appends a
  // 空格 item each time). Answers the number of keys in the list.
  int LoadKeys(const std::string& commaList);
  // Unchecks every box; the import page also empties its list.
  void Clear();
  // The list as keys joined by commas; captions without a key are skipped.
  std::string SaveText() const;

  // Moves the item at from to to (both clamped to the list), shifting the
  // items between; answers the item's new position, -1 for an empty list.
  int Move(int from, int to);

 private:
  void Toggle(bool checked, const std::string& caption);

  TKind kind_;
  std::set<std::string> checked_;
  std::vector<std::string> items_;
};

}  // namespace qgx::client
