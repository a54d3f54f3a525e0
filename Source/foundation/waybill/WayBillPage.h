// WayBillPage: the waybill record, one printed waybill as a set of texts,
// and the list that owns such records. The gateway fills it from a
// directprint request; the desktop client from an order file, and prints,
// exports and transfers it.
//
// A page and a list belong to one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/base/Exception.h"

namespace qgx {

// The platform's list-index error: "List index out of bounds (<index>)".
class EListError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EListError"; }
};

// Every field is a text but Recorder_Id. A new page holds the defaults:
// Delivery_timezone "4", Product_price "0", Distance "00", Package_size and
// Temperature "0001", Recorder_Id 0, every other text empty.
class TWayBillPage {
 public:
  // Setting Receiver_Address1 or Receiver_Address2 stores the value trimmed
  // and makes Receiver_Address part 1 + part 2; setting Receiver_Address3
  // stores it trimmed and makes it part 3 + part 1 + part 2. So the part set
  // last decides whether the third part stands in front. Setting
  // Receiver_Address itself stores the full address as given.
  const std::string& tracking_number() const { return pTrackingNumber; }
  void set_tracking_number(const std::string& Value) { pTrackingNumber = Value; }
  const std::string& Order_No() const { return pOrderNo; }
  void set_Order_No(const std::string& Value) { pOrderNo = Value; }
  const std::string& Member() const { return pMember; }
  void set_Member(const std::string& Value) { pMember = Value; }
  const std::string& Sender_Name() const { return pSenderName; }
  void set_Sender_Name(const std::string& Value) { pSenderName = Value; }
  const std::string& Sender_Address() const { return pSenderAddress; }
  void set_Sender_Address(const std::string& Value) { pSenderAddress = Value; }
  const std::string& Sender_Phone() const { return pSenderPhone; }
  void set_Sender_Phone(const std::string& Value) { pSenderPhone = Value; }
  const std::string& Sender_Mobile() const { return pSenderMobile; }
  void set_Sender_Mobile(const std::string& Value) { pSenderMobile = Value; }
  const std::string& Receiver_Name() const { return pReceiverName; }
  void set_Receiver_Name(const std::string& Value) { pReceiverName = Value; }
  const std::string& Receiver_Phone() const { return pReceiverPhone; }
  void set_Receiver_Phone(const std::string& Value) { pReceiverPhone = Value; }
  const std::string& Comment() const { return pComment; }
  void set_Comment(const std::string& Value) { pComment = Value; }
  const std::string& Receiver_Address() const { return pReceiverAddress; }
  void set_Receiver_Address(const std::string& Value) { pReceiverAddress = Value; }
  const std::string& Receiver_Address1() const { return pReceiverAddress1; }
  void set_Receiver_Address1(const std::string& Value);
  const std::string& Receiver_Address2() const { return pReceiverAddress2; }
  void set_Receiver_Address2(const std::string& Value);
  const std::string& Receiver_Address3() const { return pReceiverAddress3; }
  void set_Receiver_Address3(const std::string& Value);
  const std::string& Product_Name() const { return pProductName; }
  void set_Product_Name(const std::string& Value) { pProductName = Value; }
  const std::string& Receiver_Mobile() const { return pReceiverMobile; }
  void set_Receiver_Mobile(const std::string& Value) { pReceiverMobile = Value; }
  const std::string& Send_Date() const { return pSendDate; }
  void set_Send_Date(const std::string& Value) { pSendDate = Value; }
  const std::string& Delivery_Date() const { return pDeliveryDate; }
  void set_Delivery_Date(const std::string& Value) { pDeliveryDate = Value; }
  const std::string& Delivery_timezone() const { return pDeliveryTimezone; }
  void set_Delivery_timezone(const std::string& Value) { pDeliveryTimezone = Value; }
  const std::string& Product_price() const { return pProductPrice; }
  void set_Product_price(const std::string& Value) { pProductPrice = Value; }
  const std::string& Sender_Kemu5() const { return pSenderKemu5; }
  void set_Sender_Kemu5(const std::string& Value) { pSenderKemu5 = Value; }
  const std::string& Sender_Base() const { return pSenderBase; }
  void set_Sender_Base(const std::string& Value) { pSenderBase = Value; }
  const std::string& Delivery_Base() const { return pDeliveryBase; }
  void set_Delivery_Base(const std::string& Value) { pDeliveryBase = Value; }
  const std::string& Receiver_Kemu5() const { return pReceiverKemu5; }
  void set_Receiver_Kemu5(const std::string& Value) { pReceiverKemu5 = Value; }
  const std::string& Receiver_KemuBarcode() const { return pReceiver_KemuBarcode; }
  void set_Receiver_KemuBarcode(const std::string& Value) { pReceiver_KemuBarcode = Value; }
  const std::string& Receiver_KemuPrint() const { return pReceiver_KemuPrint; }
  void set_Receiver_KemuPrint(const std::string& Value) { pReceiver_KemuPrint = Value; }
  const std::string& Distance() const { return pDistance; }
  void set_Distance(const std::string& Value) { pDistance = Value; }
  const std::string& Temperature() const { return pTemperature; }
  void set_Temperature(const std::string& Value) { pTemperature = Value; }
  const std::string& Fragile() const { return pFragile; }
  void set_Fragile(const std::string& Value) { pFragile = Value; }
  const std::string& Precision() const { return pPrecision; }
  void set_Precision(const std::string& Value) { pPrecision = Value; }
  const std::string& Package_size() const { return pPackageSize; }
  void set_Package_size(const std::string& Value) { pPackageSize = Value; }
  const std::string& WaybillCopy() const { return pWaybillCopy; }
  void set_WaybillCopy(const std::string& Value) { pWaybillCopy = Value; }
  const std::string& Piece_Count() const { return pPieceCount; }
  void set_Piece_Count(const std::string& Value) { pPieceCount = Value; }
  const std::string& Piece_Index() const { return pPieceIndex; }
  void set_Piece_Index(const std::string& Value) { pPieceIndex = Value; }
  const std::string& Piece() const { return pPiece; }
  void set_Piece(const std::string& Value) { pPiece = Value; }
  const std::string& CustomerID() const { return pCustomerID; }
  void set_CustomerID(const std::string& Value) { pCustomerID = Value; }
  const std::string& Memo1() const { return pMemo1; }
  void set_Memo1(const std::string& Value) { pMemo1 = Value; }
  const std::string& Memo2() const { return pMemo2; }
  void set_Memo2(const std::string& Value) { pMemo2 = Value; }
  std::int32_t Recorder_Id() const { return pRecorderId; }
  void set_Recorder_Id(std::int32_t Value) { pRecorderId = Value; }

 private:
  std::string pTrackingNumber;
  std::string pOrderNo;
  std::string pMember;
  std::string pSenderName;
  std::string pSenderAddress;
  std::string pSenderPhone;
  std::string pReceiverName;
  std::string pReceiverAddress;
  std::string pReceiverAddress1;
  std::string pReceiverAddress2;
  std::string pReceiverAddress3;
  std::string pReceiverPhone;
  std::string pComment;
  std::string pProductName;
  std::string pReceiverMobile;
  std::string pSenderMobile;
  std::string pSendDate;
  std::string pDeliveryDate;
  std::string pDeliveryTimezone = "4";
  std::string pProductPrice = "0";
  std::string pSenderKemu5;
  std::string pSenderBase;
  std::string pDeliveryBase;
  std::string pReceiverKemu5;
  std::string pReceiver_KemuBarcode;
  std::string pReceiver_KemuPrint;
  std::string pDistance = "00";
  std::string pPackageSize = "0001";
  std::string pTemperature = "0001";
  std::string pFragile;
  std::string pPrecision;
  std::string pPieceCount;
  std::string pPieceIndex;
  std::string pPiece;
  std::int32_t pRecorderId = 0;
  std::string pWaybillCopy;
  std::string pCustomerID;
  std::string pMemo1;
  std::string pMemo2;
};

// Owns its pages: a page removed from the list, or left in it when the list
// goes, goes with it. Indexes outside the list raise EListError.
class TWayBillPageList {
 public:
  // Appends the page; returns its index.
  int Add(std::unique_ptr<TWayBillPage> NewWayBillPage);
  // Deletes the page at Index.
  void Remove(int Index);
  int Count() const { return static_cast<int>(FItems.size()); }
  TWayBillPage& operator[](int Index);
  const TWayBillPage& operator[](int Index) const;

 private:
  void CheckIndex(int Index) const;
  std::vector<std::unique_ptr<TWayBillPage>> FItems;
};

}  // namespace qgx
