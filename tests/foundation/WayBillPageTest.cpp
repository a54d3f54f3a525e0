/*
 * Tests TWayBillPage defaults and setters, and how TWayBillPageList owns pages and checks indexes.
 * A new page holds fixed default texts in a few fields and empty strings in all the others. The
 * receiver address part setters trim what they are given. The full address shown depends on which
 * part was set last, while a full address set directly is kept untrimmed. The list takes pages as
 * unique_ptr, returns each new index from Add, and throws EListError for a bad index.
 */
#include "foundation/waybill/WayBillPage.h"

#include <gtest/gtest.h>

namespace qgx {
namespace {

TEST(WayBillPage, NewPageHoldsTheDefaults) {
  const TWayBillPage page;
  EXPECT_EQ(page.Delivery_timezone(), "4");
  EXPECT_EQ(page.Product_price(), "0");
  EXPECT_EQ(page.Distance(), "00");
  EXPECT_EQ(page.Package_size(), "0001");
  EXPECT_EQ(page.Temperature(), "0001");
  EXPECT_EQ(page.Recorder_Id(), 0);
  // clang-format off
  const std::string* empties[] = {
      &page.tracking_number(), &page.Order_No(), &page.Member(), &page.Sender_Name(), &page.Sender_Address(),
      &page.Sender_Phone(), &page.Sender_Mobile(), &page.Receiver_Name(), &page.Receiver_Phone(), &page.Comment(),
      &page.Receiver_Address(), &page.Receiver_Address1(), &page.Receiver_Address2(), &page.Receiver_Address3(),
      &page.Product_Name(), &page.Receiver_Mobile(), &page.Send_Date(), &page.Delivery_Date(),
      &page.Sender_Kemu5(), &page.Sender_Base(), &page.Delivery_Base(), &page.Receiver_Kemu5(),
      &page.Receiver_KemuBarcode(), &page.Receiver_KemuPrint(), &page.Fragile(), &page.Precision(),
      &page.WaybillCopy(), &page.Piece_Count(), &page.Piece_Index(), &page.Piece(), &page.CustomerID(),
      &page.Memo1(), &page.Memo2()};
  // clang-format on
  for (const std::string* text : empties) EXPECT_EQ(*text, "");
}

TEST(WayBillPage, AddressPartsComposeTheFullAddress) {
  TWayBillPage page;
  page.set_Receiver_Address3("  大樓管理室 ");
  EXPECT_EQ(page.Receiver_Address3(), "大樓管理室");
  EXPECT_EQ(page.Receiver_Address(), "大樓管理室");
  page.set_Receiver_Address1(" 臺北市中正區");
  page.set_Receiver_Address2("重慶南路一段122號 ");
  // The third part is dropped again by the later parts.
  EXPECT_EQ(page.Receiver_Address(), "臺北市中正區重慶南路一段122號");
  page.set_Receiver_Address3("大樓管理室");
  // With part 3 set last it comes first: 大樓管理室, then 臺北市中正區, then 重慶南路一段122號.
  EXPECT_EQ(page.Receiver_Address(), "大樓管理室臺北市中正區重慶南路一段122號");
  // The full address written directly stays as given.
  page.set_Receiver_Address("  as given ");
  EXPECT_EQ(page.Receiver_Address(), "  as given ");
  // Writing the full address leaves the stored parts as they were.
  EXPECT_EQ(page.Receiver_Address1(), "臺北市中正區");
}

TEST(WayBillPage, TheRecorderIdAndTheDistanceKeepWhatIsWritten) {
  TWayBillPage page;
  page.set_Distance("12");
  EXPECT_EQ(page.Distance(), "12");
  // The largest int and -1 both come back unchanged.
  page.set_Recorder_Id(2147483647);
  EXPECT_EQ(page.Recorder_Id(), 2147483647);
  page.set_Recorder_Id(-1);
  EXPECT_EQ(page.Recorder_Id(), -1);
}

TEST(WayBillPageList, OwnsItsPagesAndChecksIndexes) {
  TWayBillPageList list;
  auto first = std::make_unique<TWayBillPage>();
  first->set_Order_No("first");
  auto second = std::make_unique<TWayBillPage>();
  second->set_Order_No("second");
  EXPECT_EQ(list.Add(std::move(first)), 0);
  EXPECT_EQ(list.Add(std::move(second)), 1);
  // Removing index 0 moves the second page into slot 0, so one page remains.
  list.Remove(0);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list[0].Order_No(), "second");
  try {
    // Index 1 is now past the end, and the message gives the index in parentheses.
    list.Remove(1);
    FAIL() << "no failure";
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (1)");
  }
  // A negative index throws as well, and failed accesses leave the count at one.
  EXPECT_THROW(list[-1], EListError);
  EXPECT_EQ(list.Count(), 1);
}

}  // namespace
}  // namespace qgx
