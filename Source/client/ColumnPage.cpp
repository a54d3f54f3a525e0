/*
 * Implements the column page model. checked_ holds the keys whose box is on and items_ holds the
 * captions in list order; SetChecked keeps the two in step through Toggle. LoadKeys and SaveText
 * translate between API.ini's comma list of keys and the caption list by means of the column
 * table. Spec items live only in items_ and never in checked_.
 */
#include "client/ColumnPage.h"

#include <algorithm>

#include "client/ColumnTable.h"
#include "foundation/base/API_Common.h"

namespace qgx::client {
namespace {

// Whether the column has a box on a page of this kind.
bool Offers(const TColumnDef& c, TColumnPage::TKind kind) {
  return kind == TColumnPage::TKind::Export ? c.onExport : c.onImport;
}

}  // namespace

std::vector<std::string> TColumnPage::BoxKeys() const {
  std::vector<std::string> keys;
  for (const TColumnDef& c : Columns())
    if (Offers(c, kind_) && c.key != kSpecKey) keys.emplace_back(c.key);
  return keys;
}

bool TColumnPage::SetChecked(const std::string& key, bool checked) {
  const TColumnDef* c = ColumnOfKey(key);
  // Spec and the columns this page does not offer are refused, so checked_ only ever holds box
  // keys.
  if (c == nullptr || c->key == kSpecKey || !Offers(*c, kind_)) return false;
  // A box already in that state leaves items_ alone, so a key repeated in a loaded list adds only
  // one item.
  if (IsChecked(key) == checked) return true;
  if (checked)
    checked_.insert(key);
  else
    checked_.erase(key);
  Toggle(checked, std::string(c->caption));
  return true;
}

void TColumnPage::AddSpec() {
  if (kind_ == TKind::Import) items_.emplace_back(kSpecCaption);
}

void TColumnPage::Toggle(bool checked, const std::string& caption) {
  if (checked) {
    items_.push_back(caption);
    return;
  }
  // Searches from the end and erases the last item that contains the caption anywhere in it.
  // std::next(it).base() is the forward iterator of the element it points at.
  for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
    if (it->find(caption) == std::string::npos) continue;
    items_.erase(std::next(it).base());
    return;
  }
}

std::string TColumnPage::ItemText(int index) const {
  return std::to_string(index + 1) + " | " + items_.at(static_cast<std::size_t>(index));
}

int TColumnPage::LoadKeys(const std::string& commaList) {
  // The export page is not cleared here, so its boxes already on stay on, and the list's keys add
  // to them.
  if (kind_ == TKind::Import) Clear();
  std::vector<std::string> keys;
  TAPI_Common().Split(',', commaList, keys);
  for (const std::string& key : keys) {
    if (key == kSpecKey)
      AddSpec();
    else
      SetChecked(key, true);
  }
  // Counts every key of the list, including unknown keys and keys whose box was already on.
  return static_cast<int>(keys.size());
}

void TColumnPage::Clear() {
  for (const std::string& key : BoxKeys()) SetChecked(key, false);
  // Spec items have no box, so only the explicit clear removes them from the import list.
  if (kind_ == TKind::Import) items_.clear();
}

std::string TColumnPage::SaveText() const {
  std::string text;
  for (const std::string& caption : items_) {
    // On the import page 空格 maps back to Spec, so each skipped column survives a save. Captions no
    // column of this page carries are dropped.
    const std::string key = KeyOfCaption(caption, kind_ == TKind::Export);
    if (key.empty()) continue;
    if (!text.empty()) text += ',';
    text += key;
  }
  return text;
}

int TColumnPage::Move(int from, int to) {
  if (items_.empty()) return -1;
  const int last = Count() - 1;
  from = std::clamp(from, 0, last);
  to = std::clamp(to, 0, last);
  // The item is taken out first and then inserted at to: moving 0 to 2 in [a, b, c] gives [b, c,
  // a].
  std::string item = std::move(items_[from]);
  items_.erase(items_.begin() + from);
  items_.insert(items_.begin() + to, std::move(item));
  return to;
}

}  // namespace qgx::client
