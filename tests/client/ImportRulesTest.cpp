// The import's line split, the order-file encodings, the export line and the
// report values, without a gateway.
#include <gtest/gtest.h>

#include "ClientFixture.h"
#include "client/ClientCore.h"
#include "client/ClientPrinting.h"
#include "client/ExportLine.h"
#include "client/ImportWorker.h"
#include "client/OrderFile.h"
#include "client/OrderFolderWatch.h"
#include "client/WaybillPageText.h"
#include "platform/CodePage.h"
#include "support/FileText.h"

namespace qgx::client::test {
namespace {

using Fields = std::vector<std::string>;

TEST(OrderFileTest, SplitKeepsEmptyCellsAndQuotedSeparators) {
  struct Case {
    const char* line;
    char separator;
    Fields fields;
  };
  const Case cases[] = {
      {"a\t\tc", '\t', {"a", " ", "c"}},
      {",b,", ',', {" ", "b", " "}},
      {"王 小明,台北市 中山區", ',', {"王小明", "台北市中山區"}},
      {"\"1,200\",x", ',', {"\"1,200\"", "x"}},
      {"'a;b';c", ';', {"'a;b'", "c"}},
      {"a,,,d", ',', {"a", " ", " ", "d"}},
      {"", ',', {}},
      {",", ',', {}},
      {"a|b", '|', {"a", "b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitOrderLine(c.line, c.separator), c.fields) << c.line;
  EXPECT_EQ(SeparatorOf("Tab"), '\t');
  EXPECT_EQ(SeparatorOf(";"), ';');
  EXPECT_EQ(SeparatorOf(""), ',');
  EXPECT_EQ(SeparatorOf("##"), ',');
}

TEST(OrderFileTest, EncodingsOfOrderFiles) {
  qgx::test::TempDir dir;
  const std::string text = "訂單,王小明\r\nA2,李四";
  const Fields lines = {"訂單,王小明", "A2,李四"};
  qgx::test::WriteFile(dir / "bom.csv", "\xEF\xBB\xBF" + text);
  qgx::test::WriteFile(dir / "plain.csv", text + "\r\n");
  qgx::test::WriteFile(dir / "big5.csv", platform::Utf8ToAnsi(text));
  for (const char* name : {"bom.csv", "plain.csv", "big5.csv"}) EXPECT_EQ(ReadOrderLines(dir / name), lines) << name;
}

// A file is taken once it stood still for a tick and does not end inside a
// character of its encoding (a writer may pause anywhere, inside a
// character too; many end the file without a line break). A cut file is
// taken all the same once it has stood still for kCutFileLooks looks.
TEST(OrderFolderWatchTest, TakesAFileThatStoodStillAndDoesNotEndInsideACharacter) {
  struct Case {
    std::string bytes;
    bool taken;
  };
  // clang-format off
  const Case cases[] = {
      {"a,b\r\n", true},
      {"a,b\n", true},
      {"a,b\r", true},
      {"a,b", true},
      {"a,\xE7\x8E\x8B", true},
      {"a,\xE7\x8E", false},  // cut inside a UTF-8 character
      {"\xEF\xBB\xBF" "a,\xE7", false},
      {"a,\xA4\xA4", true},  // CP950
      {"\xA4\xA4,\xA4", false},  // a CP950 lead byte without its trail
      {"", false},
      {"\xEF\xBB\xBF" "a\r\n", true},
      {std::string("\xFF\xFE" "a\0\r\0\n\0", 8), true},  // UTF-16, little end first
      {std::string("\xFF\xFE" "a\0\n", 5), false},
      {std::string("\xFF\xFE" "a\0", 4), true},
      {std::string("\xFF\xFE" "a\0\x3D\xD8", 6), false},  // a lead surrogate alone
      {std::string("\xFE\xFF" "\0a\0\n", 6), true},  // big end first
      {std::string("\xFE\xFF" "\0a\0", 5), false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    qgx::test::TempDir dir;
    qgx::test::WriteFile(dir / "orders.csv", c.bytes);
    TOrderFolderWatch watch;
    const std::string folder = dir.path().string() + "/";
    EXPECT_EQ(watch.NewestSettled(folder, "*.csv"), "");
    EXPECT_EQ(watch.NewestSettled(folder, "*.csv"), c.taken ? "orders.csv" : "");
    EXPECT_EQ(watch.NewlyWaiting(), c.taken ? std::vector<std::string>{} : std::vector<std::string>{"orders.csv"});
    if (c.taken) continue;
    for (int look = 2; look < TOrderFolderWatch::kCutFileLooks; ++look) {
      EXPECT_EQ(watch.NewestSettled(folder, "*.csv"), "");
      EXPECT_TRUE(watch.NewlyWaiting().empty());  // said once
    }
    EXPECT_EQ(watch.NewestSettled(folder, "*.csv"), "orders.csv");
  }
}

// The import's record keeps a numbered waybill as a line of text: read back,
// it is the same waybill field for field, whatever its texts hold.
TEST(WaybillPageTextTest, AWaybillReadsBackAsItWas) {
  TWayBillPage p;
  p.set_Receiver_Address1("台北市 ");
  p.set_Receiver_Address2("中山區");
  p.set_Receiver_Address("台北市中山區一江街19號 & 2樓=後棟");
  p.set_tracking_number("0000000505");
  p.set_Order_No("A&1=%2B+");
  p.set_Receiver_Name("王\"小\"明");
  p.set_Comment("a,b\r\nc");
  p.set_Delivery_Date("2025/01/02");
  p.set_Product_price("120");
  p.set_Receiver_KemuPrint("北一-104-09");
  p.set_Memo2("");
  p.set_Recorder_Id(7);
  const TWayBillPage back = WaybillPageOfText(WaybillPageText(p));
  EXPECT_EQ(WaybillPageText(back), WaybillPageText(p));
  EXPECT_EQ(back.Receiver_Address(), p.Receiver_Address());
  EXPECT_EQ(back.Receiver_Address1(), "台北市");
  EXPECT_EQ(back.Order_No(), "A&1=%2B+");
  EXPECT_EQ(back.Comment(), "a,b\r\nc");
  EXPECT_EQ(back.Distance(), "00");  // a default stays
  EXPECT_EQ(back.Recorder_Id(), 7);
}

TEST(ExportLineTest, ColumnsHeaderAndQuoting) {
  TWayBillPage p;
  p.set_Order_No("A1");
  p.set_tracking_number("1234567893");
  p.set_Receiver_Name("王\"小\"明");
  p.set_Comment("a,b");
  p.set_Receiver_KemuPrint("北一-104-09");
  const TExportSettings s{"Order,Member,TrackingNumber,ReceiverName,Memo,SendDate,KemuPostCode_Printe", ",", "Y", ""};
  const TExportLines first = BuildExportLines(p, s, 1);
  EXPECT_EQ(first.header, "訂單編號,託運單號,收件人姓名,備註,寄件日期,收件人七碼 (-號)");
  EXPECT_EQ(first.data, "A1,1234567893,\"王\"\"小\"\"明\",\"a,b\",,北一-104-09");
  EXPECT_EQ(BuildExportLines(p, s, 2).header, "");
  // A cell the order file had in double quotes keeps them through the
  // import; it goes out as it came, not quoted a second time.
  p.set_Comment("\"備註,含逗號\"");
  p.set_Receiver_Name("\"");
  EXPECT_EQ(BuildExportLines(p, s, 2).data, "A1,1234567893,\"\"\"\",\"備註,含逗號\",,北一-104-09");
  // Only a well-formed quoted field goes out as it is; quotes around a
  // stray one are no quoting.
  const std::pair<const char*, const char*> quoted[] = {
      {"\"a\"\"b\"", "\"a\"\"b\""},       {"\"\"", "\"\""},           {"\"a\"b\"\"", "\"\"\"a\"\"b\"\"\"\"\""},
      {"\"a\"b\"", "\"\"\"a\"\"b\"\"\""}, {"\"a\"\"\"", "\"a\"\"\""},  // a" in its quoting
  };
  for (const auto& [value, written] : quoted) {
    p.set_Comment(value);
    EXPECT_EQ(BuildExportLines(p, TExportSettings{"Memo", ",", "N", ""}, 2).data, written) << value;
  }

  qgx::test::TempDir dir;
  const TExportSettings tab{"Order,Price", "Tab", "Y", dir / "out"};
  WriteExportLine(p, dir / "out/x.txt", 1, tab);
  WriteExportLine(p, dir / "out/x.txt", 2, tab);
  EXPECT_EQ(qgx::test::ReadFile(dir / "out/x.txt"), "\xEF\xBB\xBF訂單編號\t代收金額\r\nA1\t0\r\nA1\t0\r\n");
}

// Every column of the table through the import's cell rules and out again
// through the export, header included; the address columns, which ask the
// gateway, are the end-to-end tests'.
TEST(ExportLineTest, EveryColumnFromCellToExportLine) {
  struct NoPrinting final : TWaybillPrinting {
    TPrintOutcome PrintOnly(TWayBillPageList&) override { return {}; }
    void Upload(TPrintOutcome&, const TFormsSettled&) override {}
  } printing;
  qgx::test::TempDir dir;
  qgx::test::ManualClock clock{kNoon};
  RecordingDialogs dialogs;
  RecordingTimer timer;
  TClientCore core(dir.path().string() + "/", clock, dialogs, timer);
  const TImportWorker worker(core, printing);
  // Each key with its cell.
  // clang-format off
  const std::pair<const char*, const char*> columns[] = {
      {"Order", "O1"},          {"Member", "M1"},      {"TrackingNumber", "T1"},
      {"SenderName", "SN"},     {"SenderTEL", "ST"},   {"SenderMobile", "SM"},
      {"ReceiverName", "RN"},   {"ReceiverTel", "RT"}, {"ReceiverMobile", "RM"},
      {"Memo", "\"ME\""},       {"SendDate", " 20250103 "}, {"DeliveryDate", "\"2025-01-04\""},
      {"DeliveryTimeZone", "04"}, {"Fragile", " y "},  {"Precision", "yes"},
      {"Size", "\"3\""},        {"Temperature", "2"},  {"ProductName", "PN"},
      {"Price", "\" \""},        {"PieceIndex", "1"},   {"PieceCount", "2"},
      {"Piece", " \"5\" "},      {"Copy", "C"},         {"CustomerID", "CU"},
      {"Memo1", "m1"},          {"Memo2", "m2"},       {"Spec", "skipped"},
      {"SenderPostCode", "zz"}, {"NoSuchKey", "zz"},
  };
  // clang-format on
  Fields keys, cells;
  for (const auto& [key, cell] : columns) {
    keys.push_back(key);
    cells.push_back(cell);
  }
  TQGX_Connect connect;
  TWayBillPage p = worker.MakeWaybill(keys, cells, connect);
  EXPECT_EQ(connect.FCustomerID, "CU");
  EXPECT_EQ(p.Member() + "|" + p.Memo1() + "|" + p.Memo2(), "M1|m1|m2");
  p.set_Sender_Address("SA");
  p.set_Receiver_Address("RA");
  p.set_Sender_Kemu5("K5");
  p.set_Sender_Base("SB");
  p.set_Receiver_Kemu5("R5");
  p.set_Delivery_Base("DB");
  p.set_Receiver_KemuBarcode("+DBR5");
  p.set_Receiver_KemuPrint("DB-R5");
  const TExportSettings s{
      "Order,Member,TrackingNumber,SenderName,SenderTEL,SenderMobile,SenderAddress,ReceiverName,ReceiverAddress,"
      "ReceiverTel,ReceiverMobile,Memo,SendDate,DeliveryDate,DeliveryTimeZone,Fragile,Precision,Size,Temperature,"
      "ProductName,Price,PieceIndex,PieceCount,Piece,Copy,CustomerID,SenderPostCode,SenderBaseCode,KemuPostCode,"
      "KemuBaseCode,KemuPostCode_Barcode,KemuPostCode_Printe,Memo1,Memo2,Spec,NoSuchKey",
      ";", "Y", ""};
  const TExportLines lines = BuildExportLines(p, s, 1);
  EXPECT_EQ(lines.header,
            "訂單編號;託運單號;寄件人姓名;寄件人電話;寄件人手機;寄件人地址;收件人姓名;收件人地址;收件人電話;"
            "收件人手機;備註;寄件日期;配達日期;配達時間;精密;易碎;尺寸;溫層;商品名稱;代收金額;第幾件;共幾件;件數;"
            "複數件;契客代號;寄件人五碼;寄件人轉運站碼;收件人五碼;收件人轉運站碼;收件人七碼 (+號);收件人七碼 (-號)");
  EXPECT_EQ(lines.data,
            "O1;T1;SN;ST;SM;SA;RN;RA;RT;RM;\"ME\";2025-01-03;2025-01-04;4;Y;YES;3;2;PN;0;1;2;5;C;CU;K5;SB;R5;DB;"
            "+DBR5;DB-R5");
}

TEST(ExportLineTest, ExportFileNames) {
  TClientSettings s;
  s.Import_FilePath = "/in/";
  s.Export_txtFilePath = "/out/";
  EXPECT_EQ(TImportWorker::ExportFileName("/in/orders.TXT", s, kNoon), "/out/orders_20250101_120000.txt");
  EXPECT_EQ(TImportWorker::ExportFileName("/in/orders.csv", s, kNoon), "/out/orders.csv");
}

TEST(ReportValuesTest, TheClientsVariables) {
  TWayBillPage p;
  p.set_tracking_number("1234567890");
  p.set_Receiver_Kemu5("10409");
  p.set_Delivery_Base("北一");
  p.set_Delivery_Date("2025/01/02");
  p.set_Precision("Y");
  p.set_Product_price("120");
  p.set_Piece("0");
  p.set_Piece_Count("3");
  p.set_Piece_Index("1");
  struct Case {
    const char* name;
    const char* value;
  };
  const Case cases[] = {
      {"tracking_number", "1234-5678-90"},
      {"TRACKING_NUMBER_BARCODE", "1234567890"},
      {"account_id", ""},
      {"account_id_barcode", ""},
      {"receiver_kemu5_spec", "北一-104-09"},
      {"receiverkemu5_barcode", "+北一10409"},
      {"Delivery_date_cap", "2025-01-02"},
      {"delivery_date_mm", "01"},
      {"delivery_date_dd", "02"},
      {"Send_date_cap", ""},
      {"Delivery_timezone_cap", "不指定"},
      {"package_size_cap", "60cm"},
      {"temperature_in_vert", "常\r\n溫"},
      {"fragileness", "易\r\n碎"},
      {"precision", ""},
      {"price_in_vert", "代\r\n收"},
      {"Product_price_cap", "120"},
      {"piece_cap", "1/3"},
      {"distance", "同縣市"},
      {"vorn_version", "P1.9.6"},
      {"kemu5_version", "11053112"},
  };
  for (const Case& c : cases) {
    std::string value = "untouched";
    EXPECT_TRUE(ReportGetValue(c.name, p, "P1.9.6x", "11053112", value)) << c.name;
    EXPECT_EQ(value, c.value) << c.name;
  }
  std::string value = "untouched";
  EXPECT_FALSE(ReportGetValue("no_such_variable", p, "", "", value));
  EXPECT_EQ(value, "untouched");
  p.set_tracking_number("");
  p.set_Receiver_Kemu5("1040");
  p.set_Product_price("-5");
  for (const Case& c :
       {Case{"tracking_number_barcode", "        "}, Case{"receiver_kemu5_spec", ""}, Case{"price_in_vert", ""}}) {
    ReportGetValue(c.name, p, "", "", value);
    EXPECT_EQ(value, c.value) << c.name;
  }
  // The code's length counts characters: full-width digits are five.
  p.set_Receiver_Kemu5("１０４０９");
  ReportGetValue("receiver_kemu5_spec", p, "", "", value);
  EXPECT_EQ(value, "北一-１０４-０９");
  // A tab is no more a text than a blank is, as the gateway reads the same
  // waybill: eight blanks for the barcode, no routing code.
  p.set_tracking_number("\t");
  p.set_Receiver_Kemu5("\t");
  for (const Case& c : {Case{"tracking_number_barcode", "        "}, Case{"receiverkemu5_barcode", ""}}) {
    ReportGetValue(c.name, p, "", "", value);
    EXPECT_EQ(value, c.value) << c.name;
  }
}

}  // namespace
}  // namespace qgx::client::test
