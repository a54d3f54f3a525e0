// UserMessages: the failure texts the commands hand back to the desktop
// clients ("status=ERROR&message=..."). The clients show them to the user,
// and some of them compare a reply with a text they know, so each text
// stands here once and every command raises it from here, byte for byte.
// Texts that take a number ("[count]必須小於等於20.") are built where they
// are raised.
#pragma once

namespace qgx::gateway {

// The main database failed its last integrity check.
inline constexpr char kQgxDbDamaged[] = "系統資料檔發生異常，資料庫檔案完整性檢核失敗.";
// The address database failed its last integrity check.
inline constexpr char kAddressDbDamaged[] = "Tovu五碼郵號資料檔發生異常，資料庫檔案完整性檢核失敗.";
// No address-parser binding could be created.
inline constexpr char kNoBinding[] = "Tovu五碼郵號模組未載入.";

// Customer and waybill requests.
inline constexpr char kCustomerIdMissing[] = "[customer_id]必須設定.";
inline constexpr char kCustomerUnknown[] = "[customer_id]契約客戶必須先設定在QGX內.";
inline constexpr char kNotZqvCustomer[] = "[customer_id]契約客戶不是Pemoro契客身分，不可申請代收託運單單號.";
inline constexpr char kWaybillTypeWrong[] = "[waybill_type]不正確.";
inline constexpr char kCountTooLow[] = "[count]必須大於等於1.";
inline constexpr char kShortage[] = "[count]託運單剩餘數量不足.";
inline constexpr char kUploadSwitchedOff[] = "託運單傳輸功能已經被關閉了，請您使用控制台啟用託運單傳輸功能.";

}  // namespace qgx::gateway
