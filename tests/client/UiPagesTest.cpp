// The settings pages of the main window, driven with QTest on the offscreen
// platform. With QGX_SCREENSHOT_DIR set (and a display, e.g. under
// xvfb-run), the test of the three pages also saves each page as a PNG.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "ClientFixture.h"
#include "UiFixture.h"
#include "client/ClientCore.h"
#include "client/Rivo_Main.h"
#include "support/FileText.h"

namespace qgx::client::test {
namespace {

// Creates the single QApplication that all widget tests in the program share, before the first
// test, and destroys it after the last.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // With a screenshot folder the real display is used, for example under xvfb-run; otherwise the
    // offscreen platform lets the tests run without one.
    if (std::getenv("QGX_SCREENSHOT_DIR") == nullptr) qputenv("QT_QPA_PLATFORM", "offscreen");
    // These are static because QApplication keeps references to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "client_ui_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};
// Registered during static initialization, so it runs before any test; gtest takes ownership of
// the environment.
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

class UiPagesTest : public ClientTest {
 protected:
  void Open() {
    // No printer and no arguments are passed, so the window opens without autostart.
    form_ = std::make_unique<TForm4>(Dir(), std::vector<std::string>{}, clock_, &dialogs_);
    form_->show();
  }
  template <typename W>
  W* Find(const char* name) {
    return FindNamed<W>(*form_, name);
  }
  // A click near the left edge, where a check box has its indicator.
  void Click(const char* name) {
    QAbstractButton* button = Find<QAbstractButton>(name);
    // The click lands at x = 6, halfway down the button, on a check box's indicator.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
  }
  // Returns the rows in display order, each in the form "n | label".
  std::vector<std::string> Items(const char* list) {
    std::vector<std::string> items;
    QListWidget* w = Find<QListWidget>(list);
    for (int i = 0; i < w->count(); ++i) items.push_back(w->item(i)->text().toStdString());
    return items;
  }
  void SelectTab(int index) {
    Find<QTabWidget>("PageControl1")->setCurrentIndex(index);
    // Lets the page switch and its layout settle before widgets are read or grabbed.
    QApplication::processEvents();
  }

  // Declared in the derived fixture, so it is destroyed before the base fixture's members that the
  // window was given.
  std::unique_ptr<TForm4> form_;
};

TEST_F(UiPagesTest, ImportPageChoosesColumnsAndSaves) {
  Open();
  EXPECT_EQ(form_->windowTitle().toStdString(), "Quoba Gateway System Plus  (Ver. 1.3.8.2)");
  EXPECT_TRUE(Find<QPushButton>("btnSys_Start")->isEnabled());
  EXPECT_FALSE(Find<QPushButton>("btnSys_Stop")->isEnabled());
  // Page 1 is the import settings page.
  SelectTab(1);
  for (const char* box : {"chkImport_Order", "chkImport_ReceiverName", "chkImport_ReceiverAddress"}) Click(box);
  // btnAddSpec appends a 空格 column after the three ticked ones.
  Click("btnAddSpec");
  EXPECT_EQ(Items("lvImport"),
            (std::vector<std::string>{"1 | 訂單編號", "2 | 收件人姓名", "3 | 收件人地址", "4 | 空格"}));
  // Unticking a column removes it and renumbers the rows that follow.
  Click("chkImport_ReceiverName");
  EXPECT_EQ(Items("lvImport"), (std::vector<std::string>{"1 | 訂單編號", "2 | 收件人地址", "3 | 空格"}));
  // The selected item goes to the top and stays selected; moving it up again does nothing.
  Find<QListWidget>("lvImport")->setCurrentRow(2);
  Click("chkImport_UP2");
  Click("chkImport_UP");
  EXPECT_EQ(Items("lvImport"), (std::vector<std::string>{"1 | 空格", "2 | 訂單編號", "3 | 收件人地址"}));
  EXPECT_EQ(Find<QListWidget>("lvImport")->currentRow(), 0);
  // After UP2 and UP the item sits at row 0; Down2 takes it to the bottom, giving 訂單編號, 收件人地址, 空格.
  Click("chkImport_Down2");
  EXPECT_EQ(Find<QListWidget>("lvImport")->currentRow(), 2);
  // The customer id column takes over the edit.
  EXPECT_TRUE(Find<QLineEdit>("txtImport_CustomerID")->isEnabled());
  // Ticking the customer id column adds a CustomerID column, so the saved list below ends in
  // CustomerID.
  Click("chkImport_CustomerID");
  EXPECT_FALSE(Find<QLineEdit>("txtImport_CustomerID")->isEnabled());

  Find<QLineEdit>("txtImportFilePath")->setText(QString::fromStdString(Dir() + "in"));
  Find<QComboBox>("cbSplit")->setCurrentText("Tab");
  Find<QSpinBox>("jseQGX_Port")->setValue(8801);
  Click("chkImport_Hearder");
  Click("chkImport_Save");
  EXPECT_EQ(dialogs_.shown, std::vector<std::string>{"完成: 匯入設定儲存完成, 請記得重新啟動!"});
  const std::string ini = qgx::test::ReadFile(Dir() + "API.ini");
  // The trace: 訂單編號, 收件人地址 and 空格, then the customer id column, become Order, ReceiverAddress,
  // Spec, CustomerID.
  EXPECT_TRUE(HasLine(ini, "FieldDefs_Import=Order,ReceiverAddress,Spec,CustomerID")) << ini;
  EXPECT_TRUE(HasLine(ini, "Split=Tab"));
  EXPECT_TRUE(HasLine(ini, "Import_QGXPORT=8801"));
  // The test never changes the print port, so 8810 is the value the page showed when it was saved.
  EXPECT_TRUE(HasLine(ini, "Import_PRINTPORT=8810"));
  EXPECT_TRUE(HasLine(ini, "Import_Hearder=Y"));

  // A new window loads what was saved.
  form_.reset();
  Open();
  EXPECT_EQ(Items("lvImport"),
            (std::vector<std::string>{"1 | 訂單編號", "2 | 收件人地址", "3 | 空格", "4 | 契客代號"}));
  EXPECT_TRUE(Find<QCheckBox>("chkImport_Order")->isChecked());
  EXPECT_EQ(Find<QComboBox>("cbSplit")->currentText().toStdString(), "Tab");
  // Frequency was never set, and the page shows 3.
  EXPECT_EQ(Find<QComboBox>("cbFrequency")->currentText().toStdString(), "3");
  EXPECT_EQ(Find<QSpinBox>("jsePrint_Port")->value(), 8810);
  // Clearing empties the list and also unticks the boxes.
  Click("chkImport_Clear");
  EXPECT_TRUE(Items("lvImport").empty());
  EXPECT_FALSE(Find<QCheckBox>("chkImport_Order")->isChecked());
}

TEST_F(UiPagesTest, ExportPageCopiesTheImportColumns) {
  qgx::test::WriteFile(Dir() + "API.ini",
                       "[setting]\r\nFieldDefs_Import=Order,Member,ReceiverName,Price\r\nExport_Paper=A4二模\r\n");
  Open();
  SelectTab(2);
  EXPECT_EQ(Find<QComboBox>("cbExport_Paper")->currentText().toStdString(), "A4二模");
  Click("btnExport_Copy");
  EXPECT_EQ(Items("lvExport"), (std::vector<std::string>{"1 | 訂單編號", "2 | 收件人姓名", "3 | 代收金額"}));
  Click("chkExport_KemuPostCode_Barcode");
  // The barcode column was appended as row 3; UP2 moves it to the top.
  Find<QListWidget>("lvExport")->setCurrentRow(3);
  Click("btnExport_UP2");
  EXPECT_EQ(Items("lvExport").front(), "1 | 收件人七碼(+號)");
  Find<QLineEdit>("txtExport_txtFilePath")->setText(QString::fromStdString(Dir() + "out"));
  Click("btnExport_Save");
  const std::string ini = qgx::test::ReadFile(Dir() + "API.ini");
  EXPECT_TRUE(HasLine(ini, "FieldDefs_Export=KemuPostCode_Barcode,Order,ReceiverName,Price")) << ini;
  // The folder is typed without a trailing slash and saved with one.
  EXPECT_TRUE(HasLine(ini, "Export_txtFilePath=" + Dir() + "out/"));
  EXPECT_EQ(dialogs_.shown, std::vector<std::string>{"完成: 匯出設定儲存完成, 請記得重新啟動!"});
}

// The activity list shows the longest kind whole, and the import page shows
// a long column list without scrolling, its boxes packed without gaps.
TEST_F(UiPagesTest, KindsAndColumnListsAreInView) {
  std::string keys;
  // All 25 keys, joined with commas.
  for (const char* key : {"Order",          "Member",        "TrackingNumber", "SenderName",      "SenderTEL",
                          "SenderMobile",   "SenderAddress", "ReceiverName",   "ReceiverAddress", "ReceiverTel",
                          "ReceiverMobile", "Memo",          "SendDate",       "DeliveryDate",    "DeliveryTimeZone",
                          "Fragile",        "Precision",     "Size",           "Temperature",     "ProductName",
                          "Price",          "PieceIndex",    "PieceCount",     "Piece",           "Copy"})
    keys += std::string(keys.empty() ? "" : ",") + key;
  qgx::test::WriteFile(Dir() + "API.ini", "[setting]\r\nFieldDefs_Import=" + keys + "\r\n");
  Open();
  auto* actions = Find<QTreeWidget>("lvWatchActions");
  // Column 1 must fit the widest kind and column 0 a full time stamp.
  EXPECT_GE(actions->columnWidth(1), actions->fontMetrics().horizontalAdvance(QString::fromUtf8("開始解析收到資料")));
  EXPECT_GE(actions->columnWidth(0),
            actions->fontMetrics().horizontalAdvance(QString::fromUtf8("2025-01-01 12:00:00")));

  SelectTab(1);
  auto* list = Find<QListWidget>("lvImport");
  ASSERT_EQ(list->count(), 25);
  // If the 25th row ends inside the viewport, the list needs no scrolling.
  EXPECT_LE(list->visualItemRect(list->item(24)).bottom(), list->viewport()->height());
  std::vector<int> rows;
  // Collects the distinct rows of the page's check boxes, leaving out the header box. The gap
  // between neighbouring rows may be at most one and a half box heights: with a height of 20, at
  // most 30.
  for (QCheckBox* box : form_->findChild<QWidget*>("tabImport")->findChildren<QCheckBox*>())
    if (box->objectName() != "chkImport_Hearder") rows.push_back(box->y());
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  const int height = Find<QCheckBox>("chkImport_Order")->height();
  for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_LE(rows[i] - rows[i - 1], height + height / 2) << i;
}

// The three pages with demo settings; saved as PNG when QGX_SCREENSHOT_DIR is set.
TEST_F(UiPagesTest, ThreePages) {
  qgx::test::WriteFile(
      Dir() + "API.ini",
      "[setting]\r\nFieldDefs_Import=Order,ReceiverName,ReceiverAddress,ReceiverMobile,ProductName,Price,Spec,Memo\r\n"
      "Import_FilePath=/home/shop/orders/\r\nSplit=,\r\nFrequency=5\r\nFileType=CSV\r\nImport_CustomerID=C1\r\n"
      "Import_QGXHOST=127.0.0.1\r\nImport_QGXPORT=8800\r\nImport_PRINTPORT=8810\r\nImport_Hearder=Y\r\n"
      "FieldDefs_Export=Order,TrackingNumber,ReceiverName,KemuPostCode,KemuBaseCode,KemuPostCode_Printe\r\n"
      "Export_SenderPostCode=10409\r\nExport_SenderBaseCode=北一\r\nExport_Printer_YN=Y\r\nExport_Printer=PDF\r\n"
      "Export_Paper=熱轉印\r\nExport_txtFilePath_YN=Y\r\nExport_txtFilePath=/home/shop/export/\r\nExport_Header=Y\r\n");
  Open();
  // Two activities added by hand. The later one shows in row 0.
  form_->Core().AddWatchAction("取檔", "/home/shop/orders/orders.csv");
  form_->Core().AddWatchAction("已匯出", "/home/shop/export/orders.csv");
  EXPECT_EQ(Find<QTreeWidget>("lvWatchActions")->topLevelItem(0)->text(1).toStdString(), "已匯出");
  const char* dir = std::getenv("QGX_SCREENSHOT_DIR");
  const char* names[] = {"client-system-page.png", "client-import-settings.png", "client-export-settings.png"};
  for (int page = 0; page < 3; ++page) {
    SelectTab(page);
    const QPixmap shot = form_->grab();
    // The grab is checked even when no shot is saved.
    EXPECT_FALSE(shot.isNull());
    if (dir != nullptr) {
      EXPECT_TRUE(shot.save(QString::fromStdString(std::string(dir) + "/" + names[page])));
    }
  }
}

}  // namespace
}  // namespace qgx::client::test
