// API.ini, its log, the settings load and the two saves, the column pages.
#include <gtest/gtest.h>

#include <filesystem>

#include "ClientFixture.h"
#include "client/ClientCore.h"
#include "client/DateText.h"
#include "support/FileText.h"

namespace qgx::client::test {
namespace {

using qgx::test::ReadFile;
using qgx::test::WriteFile;

// The log file names carry the date of clock_, 20250101 at the start. Core builds a core on the
// fixture's directory, clock, dialogs and timer, so tests can read the dialogs shown and the
// interval set.
class SettingsTest : public ClientTest {
 protected:
  std::string Ini() const { return ReadFile(Dir() + "API.ini"); }
  std::string IniLog() const { return ReadFile(Dir() + "API_Log/Log_INI_20250101.txt"); }
  std::string AppLog() const { return ReadFile(Dir() + "API_Log/Log_AP_20250101.txt"); }
  TClientCore Core() { return TClientCore(Dir(), clock_, dialogs_, timer_); }
};

TEST_F(SettingsTest, DateTextWritesThePatterns) {
  // Times are fractions of a day: 3723 seconds is 1 h 2 min 3 s, so noon becomes 13:02:03.
  EXPECT_EQ(FormatDateTime("yyyy-MM-dd HH:mm:ss", kNoon + 1.0 / 86400 * 3723), "2025-01-01 13:02:03");
  EXPECT_EQ(FormatDateTime("_yyyyMMdd_HHmmss", kNoon), "_20250101_120000");
  // Just below a whole second still shows that second, not the next one.
  EXPECT_EQ(FormatDateTime("HH:mm:ss", kNoon + 59.9996 / 86400), "12:00:59");
}

// When API.ini is missing, the first load creates it holding only an empty FieldDefs and reads
// nothing from it. Split is cleared, Import_CustomerID keeps its value, Frequency takes "3" and
// the timer gets 3 × 1000 ms.
TEST_F(SettingsTest, MissingFileIsCreatedAndTheFirstLoadReadsNothing) {
  TClientCore core = Core();
  core.Page().Split = ";";
  core.Page().Import_CustomerID = "kept";
  core.LoadSettings();
  EXPECT_EQ(Ini(), "[setting]\nFieldDefs=\n");
  EXPECT_EQ(core.Page().Split, "");
  EXPECT_EQ(core.Page().Import_CustomerID, "kept");
  EXPECT_EQ(core.Active().Frequency, "3");
  EXPECT_EQ(timer_.interval, 3000);
  const std::string log = IniLog();
  // The INI log starts with a UTF-8 byte order mark, and its warning lines use the spelling
  // "Warring".
  EXPECT_TRUE(
      log.starts_with("\xEF\xBB\xBF"
                      "2025-01-01 12:00:00|Warring|API.ini does not exists!" +
                      Dir() + "API.ini\r\n"))
      << log;
  // The second load finds the file.
  core.LoadSettings();
  EXPECT_NE(IniLog().find("2025-01-01 12:00:00|OK|API.ini exists!\r\n"), std::string::npos);
}

// Each ReadIni appends three lines: the file check, the section check and the value read. A
// missing section returns "" and makes the last two lines Warring. WriteIni returns 1 and logs one
// line.
TEST_F(SettingsTest, EveryReadLogsThreeLinesAndAMissingSectionTwoWarnings) {
  WriteFile(Dir() + "API.ini", "[setting]\r\nSplit=;\r\n");
  TAPI_Ini ini(Dir() + "API.ini", clock_);
  const std::string before = IniLog();
  EXPECT_EQ(ini.ReadIni("setting", "Split"), ";");
  EXPECT_EQ(IniLog().substr(before.size()),
            "2025-01-01 12:00:00|OK|API.ini exists!\r\n"
            "2025-01-01 12:00:00|OK|Read section setting exists!\r\n"
            "2025-01-01 12:00:00|OK|Read section=>setting field =>Split data=>;\r\n");
  const std::string middle = IniLog();
  EXPECT_EQ(ini.ReadIni("other", "Split"), "");
  EXPECT_EQ(IniLog().substr(middle.size()),
            "2025-01-01 12:00:00|OK|API.ini exists!\r\n"
            "2025-01-01 12:00:00|Warring|Read section other does not exists!\r\n"
            "2025-01-01 12:00:00|Warring|Read section=>other field =>Split data=>\r\n");
  EXPECT_EQ(ini.WriteIni("setting", "Split", "Tab"), 1);
  EXPECT_TRUE(IniLog().ends_with("|OK|Write section=>setting field =>Split data=>Tab\r\n"));
  // A new day writes a new file.
  clock_.Advance(std::chrono::hours(24));
  ini.ReadIni("setting", "Split");
  // The log file is chosen from the clock's date at each write, so advancing a day opens
  // Log_INI_20250102.
  EXPECT_TRUE(std::filesystem::exists(Dir() + "API_Log/Log_INI_20250102.txt"));
}

// SaveImportPage and SaveExportPage each write their page to API.ini. Folder paths gain a trailing
// '/', so "in" is saved as "in/". Column lists are saved as comma-joined keys in list order, with
// Spec repeated once per added item.
TEST_F(SettingsTest, SavedPagesLoadBack) {
  {
    TClientCore core = Core();
    core.LoadSettings();
    TColumnPage& columns = core.ImportColumns();
    for (const char* key : {"Order", "ReceiverName", "ReceiverAddress", "CustomerID"}) columns.SetChecked(key, true);
    columns.AddSpec();
    columns.AddSpec();
    TClientSettings& p = core.Page();
    p.Import_FilePath = Dir() + "in";
    p.Split = "Tab";
    p.Frequency = "10";
    p.FileType = "TXT";
    p.Import_QGXHOST = "10.0.0.2";
    p.Import_QGXPORT = "8801";
    p.Import_PRINTPORT = "8811";
    p.Import_Hearder = "Y";
    core.SaveImportPage();
    EXPECT_EQ(dialogs_.shown, std::vector<std::string>{"完成: 匯入設定儲存完成, 請記得重新啟動!"});
    // The host and ports take effect at once; folder and separator wait for a load.
    EXPECT_EQ(core.Active().Import_QGXPORT, "8801");
    EXPECT_EQ(core.Active().Import_Hearder, "Y");
    EXPECT_EQ(core.Active().Split, "");
    for (const char* key : {"Order", "TrackingNumber", "KemuPostCode_Printe"})
      core.ExportColumns().SetChecked(key, true);
    p.Export_Paper = "熱轉印";
    p.Export_txtFilePath = Dir() + "out";
    p.Export_Printer_YN = "Y";
    core.SaveExportPage();
    // The export folder is applied to Active at once, already ending in '/'.
    EXPECT_EQ(core.Active().Export_txtFilePath, Dir() + "out/");
    // A new paper waits for the next load.
    EXPECT_EQ(core.strReportName, "");
  }
  const std::string ini = Ini();
  EXPECT_TRUE(HasLine(ini, "FieldDefs_Import=Order,ReceiverName,ReceiverAddress,CustomerID,Spec,Spec")) << ini;
  EXPECT_TRUE(HasLine(ini, "Import_FilePath=" + Dir() + "in/"));
  EXPECT_TRUE(HasLine(ini, "Filetype=TXT"));
  EXPECT_TRUE(HasLine(ini, "FieldDefs_Export=Order,TrackingNumber,KemuPostCode_Printe"));

  TClientCore core = Core();
  core.LoadSettings();
  // On reload, keys become their captions in saved order, and ItemText numbers them from 1, so
  // index 5 reads "6 | 空格".
  EXPECT_EQ(core.ImportColumns().Items(),
            (std::vector<std::string>{"訂單編號", "收件人姓名", "收件人地址", "契客代號", "空格", "空格"}));
  EXPECT_EQ(core.ImportColumns().ItemText(5), "6 | 空格");
  EXPECT_FALSE(core.CustomerIdEditable());
  EXPECT_EQ(core.ExportColumns().Items(), (std::vector<std::string>{"訂單編號", "託運單號", "收件人七碼(-號)"}));
  const TClientSettings& a = core.Active();
  EXPECT_EQ(a.Split, "Tab");
  EXPECT_EQ(a.FileType, "TXT");
  EXPECT_EQ(a.Import_QGXHOST, "10.0.0.2");
  EXPECT_EQ(a.Import_PRINTPORT, "8811");
  // Frequency "10" gives a 10000 ms interval, the seconds × 1000.
  EXPECT_EQ(timer_.interval, 10000);
  // The paper saved above selects waybill_label.fr3 only now, at load.
  EXPECT_EQ(core.strReportName, "waybill_label.fr3");
  // The load creates a bak folder under the import folder; the AP log counts the six import
  // columns.
  EXPECT_TRUE(std::filesystem::is_directory(Dir() + "in/bak"));
  EXPECT_NE(AppLog().find("2025-01-01 12:00:00|Log|TData Count = 6\r\n"), std::string::npos);
}

// A value that fails conversion throws EConvertError and ends the load at its key. Keys read
// before it are applied and keys after it are not, so Import_FilePath takes "/in/" while
// Export_Printer keeps "old".
TEST_F(SettingsTest, ABadValueStopsTheLoadAtItsKey) {
  struct Case {
    const char* ini;
    const char* message;
  };
  // A port past 65535 would wrap around to another port: it is refused as a
  // text that is no number is.
  for (const Case& c : {Case{"Import_QGXPORT=88x", "'88x' is not a valid integer value"},
                        Case{"Frequency=7", "'' is not a valid integer value"},
                        Case{"Import_QGXPORT=74336", "'74336' is not a valid port number"},
                        Case{"Import_PRINTPORT=65536", "'65536' is not a valid port number"},
                        Case{"Import_QGXPORT=-1", "'-1' is not a valid port number"}}) {
    SCOPED_TRACE(c.ini);
    // The bad line sits between Import_FilePath and Export_Printer, which is what shows where the
    // load stopped.
    WriteFile(Dir() + "API.ini",
              std::string("[setting]\r\nImport_FilePath=/in/\r\n") + c.ini + "\r\nExport_Printer=PDF\r\n");
    TClientCore core = Core();
    core.Page().Export_Printer = "old";
    try {
      core.LoadSettings();
      ADD_FAILURE() << "no failure";
    } catch (const EConvertError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(core.Active().Import_FilePath, "/in/");
    EXPECT_EQ(core.Active().Export_Printer, "old");
  }
}

// Combo values outside their known lists load as "", and an unknown paper selects no report.
TEST_F(SettingsTest, UnknownComboValuesShowNothing) {
  WriteFile(Dir() + "API.ini", "[setting]\r\nSplit=#\r\nFileType=XLS\r\nExport_Paper=A5\r\n");
  TClientCore core = Core();
  core.LoadSettings();
  EXPECT_EQ(core.Active().Split, "");
  EXPECT_EQ(core.Active().FileType, "");
  EXPECT_EQ(core.strReportName, "");
  EXPECT_EQ(core.Active().Import_QGXPORT, "");  // the spin shows 8800
}

TEST_F(SettingsTest, CopyImportColumnsAsksBeforeReplacingTheExportList) {
  WriteFile(Dir() + "API.ini", "[setting]\r\nFieldDefs_Import=Order,Member,Spec,ReceiverName\r\n");
  TClientCore core = Core();
  core.LoadSettings();
  core.CopyImportColumns();  // empty export list: no question
  EXPECT_TRUE(dialogs_.asked.empty());
  EXPECT_EQ(core.ExportColumns().SaveText(), "Order,ReceiverName");  // no export box for Member or Spec
  EXPECT_TRUE(HasLine(Ini(), "FieldDefs_Export=Order,ReceiverName"));
  core.ExportColumns().SetChecked("Price", true);
  dialogs_.answers = {false};
  core.CopyImportColumns();
  EXPECT_EQ(core.ExportColumns().SaveText(), "Order,ReceiverName,Price");
  dialogs_.answers = {true};
  core.CopyImportColumns();
  EXPECT_EQ(dialogs_.asked.size(), 2u);
  EXPECT_EQ(dialogs_.asked[1], "注意！是否將目前設定匯出欄位清除, 並複製匯入欄位？");
  EXPECT_EQ(core.ExportColumns().SaveText(), "Order,ReceiverName");
  EXPECT_TRUE(dialogs_.shown.empty());
}

// Unchecking removes the last item with that key and renumbers the rest. Checking a box that is
// already checked adds nothing, and SetChecked returns false for a key the page has no box for.
TEST(ColumnPageTest, UncheckingRemovesTheLastMatchAndRenumbers) {
  TColumnPage page(TColumnPage::TKind::Import);
  for (const char* key : {"SenderAddress", "Order", "ReceiverAddress"}) page.SetChecked(key, true);
  page.AddSpec();
  EXPECT_EQ(page.ItemText(1), "2 | 訂單編號");
  page.SetChecked("Order", false);
  EXPECT_EQ(page.Items(), (std::vector<std::string>{"寄件人地址", "收件人地址", "空格"}));
  EXPECT_EQ(page.ItemText(1), "2 | 收件人地址");
  EXPECT_EQ(page.ItemText(2), "3 | 空格");
  page.SetChecked("SenderAddress", false);
  EXPECT_EQ(page.Items(), (std::vector<std::string>{"收件人地址", "空格"}));
  // Setting a box to the state it has changes nothing; a box of the other page does not exist.
  page.SetChecked("ReceiverAddress", true);
  EXPECT_EQ(page.Count(), 2);
  EXPECT_FALSE(page.SetChecked("KemuPostCode", true));
  EXPECT_EQ(page.SaveText(), "ReceiverAddress,Spec");
  page.Clear();
  EXPECT_EQ(page.Count(), 0);
  EXPECT_FALSE(page.IsChecked("ReceiverAddress"));
}

// Move returns the index where the item ends up; a target past either end leaves the item where it
// is. The cases run in order on the same page, each starting from the list the one before left.
TEST(ColumnPageTest, MovesWithinTheListAndAtItsEnds) {
  TColumnPage page(TColumnPage::TKind::Export);
  for (const char* key : {"Order", "TrackingNumber", "SenderName", "Price"}) page.SetChecked(key, true);
  struct Case {
    int from, to, at;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {3, 4, 3, {"Order", "TrackingNumber", "SenderName", "Price"}},   // the last one down stays last
      {0, -1, 0, {"Order", "TrackingNumber", "SenderName", "Price"}},  // the first one up stays first
      {3, 0, 0, {"Price", "Order", "TrackingNumber", "SenderName"}},   // to the top
      {0, 3, 3, {"Order", "TrackingNumber", "SenderName", "Price"}},   // to the end
      {1, 2, 2, {"Order", "SenderName", "TrackingNumber", "Price"}},   // one down
  };
  for (const Case& c : cases) {
    EXPECT_EQ(page.Move(c.from, c.to), c.at);
    std::string joined;
    for (const std::string& key : c.keys) joined += (joined.empty() ? "" : ",") + key;
    EXPECT_EQ(page.SaveText(), joined) << c.from << "->" << c.to;
  }
  EXPECT_EQ(page.ItemText(0), "1 | 訂單編號");
}

TEST(ColumnPageTest, ThePagesOfferTheirColumns) {
  // The import page offers 28 boxes plus the Spec button; the export page offers 31 boxes.
  EXPECT_EQ(TColumnPage(TColumnPage::TKind::Import).BoxKeys().size() + 1, 29u);  // and Spec's button
  EXPECT_EQ(TColumnPage(TColumnPage::TKind::Export).BoxKeys().size(), 31u);
  TColumnPage page(TColumnPage::TKind::Import);
  page.SetChecked("Fragile", true);
  page.SetChecked("Precision", true);
  EXPECT_EQ(page.Items(), (std::vector<std::string>{"精密", "易碎"}));
}

}  // namespace
}  // namespace qgx::client::test
