/*
 * Keeps a page's combined receiver address in step with its parts, and holds pages in an owning
 * list. Each address setter trims its part and then rebuilds pReceiverAddress from the stored
 * parts. Indexed access and removal on the list throw EListError for a bad index.
 */
#include "foundation/waybill/WayBillPage.h"

#include "platform/Text.h"

namespace qgx {

void TWayBillPage::set_Receiver_Address1(const std::string& Value) {
  pReceiverAddress1 = platform::Trim(Value);
  pReceiverAddress = pReceiverAddress1 + pReceiverAddress2;
}

void TWayBillPage::set_Receiver_Address2(const std::string& Value) {
  pReceiverAddress2 = platform::Trim(Value);
  pReceiverAddress = pReceiverAddress1 + pReceiverAddress2;
}

void TWayBillPage::set_Receiver_Address3(const std::string& Value) {
  pReceiverAddress3 = platform::Trim(Value);
  // Part 3 goes in front only when this setter runs; a later set of part 1 or 2 rebuilds the
  // address from parts 1 and 2 alone.
  pReceiverAddress = pReceiverAddress3 + pReceiverAddress1 + pReceiverAddress2;
}

int TWayBillPageList::Add(std::unique_ptr<TWayBillPage> NewWayBillPage) {
  FItems.push_back(std::move(NewWayBillPage));
  // The new page is last, so its index is Count() - 1.
  return Count() - 1;
}

void TWayBillPageList::Remove(int Index) {
  CheckIndex(Index);
  FItems.erase(FItems.begin() + Index);
}

TWayBillPage& TWayBillPageList::operator[](int Index) {
  CheckIndex(Index);
  return *FItems[static_cast<std::size_t>(Index)];
}

const TWayBillPage& TWayBillPageList::operator[](int Index) const {
  CheckIndex(Index);
  return *FItems[static_cast<std::size_t>(Index)];
}

void TWayBillPageList::CheckIndex(int Index) const {
  // Both operator[] overloads and Remove call this first, so a negative index or Count() throws
  // before any access.
  if (Index < 0 || Index >= Count()) throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
}

}  // namespace qgx
