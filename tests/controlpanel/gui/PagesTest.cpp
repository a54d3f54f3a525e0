// The system, settings, maintenance, customer and offline-update pages
// driven with QTest on the offscreen platform.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <filesystem>

#include "PanelFixture.h"
#include "controlpanel/forms/AdminPage.h"
#include "controlpanel/forms/CustomerPage.h"
#include "controlpanel/forms/MaintainPages.h"
#include "controlpanel/forms/PasswordPage.h"
#include "controlpanel/forms/QGX_SETUP_Main.h"
#include "controlpanel/forms/SystemPage.h"
#include "platform/Sqlite.h"

namespace qgx::controlpanel::test {
namespace {

class PagesTest : public PanelFixture {
 protected:
  // Can be called again after SetAdmin to rebuild both the data module and the form under the new
  // settings.
  void Open() {
    dm_ = MakeDm();
    form_ = std::make_unique<TfrmQGX_SETUP_Main>(*dm_, dialogs_);
    form_->show();
  }
  void Show(QWidget* page) { form_->pgMain->setCurrentWidget(page); }
  // Opens the production database read-write for each statement, so that tests can seed or damage
  // the data behind the form.
  void Exec(const std::string& sql) {
    platform::sqlite::Database::Open(dm_->ProductionDatabaseFile(), platform::sqlite::OpenMode::ReadWrite).Exec(sql);
  }
  std::unique_ptr<TdmQGX_SETUP> dm_;
  std::unique_ptr<TfrmQGX_SETUP_Main> form_;
};

// Six pages in a fixed order. Index 4, the manual-update page in the captions list, is shown only
// while InternetOnline is false, which is why the form is opened again after the setting changes.
TEST_F(PagesTest, PagesInTabOrderAndTheOfflinePageOnlyOffLine) {
  Open();
  std::vector<std::string> captions;
  for (int i = 0; i < form_->pgMain->count(); ++i) captions.push_back(form_->pgMain->tabText(i).toStdString());
  EXPECT_EQ(captions,
            (std::vector<std::string>{"系統資訊", "系統功能", "系統維護", "契客代號", "手動更新", "變更密碼"}));
  EXPECT_TRUE(form_->pgMain->isTabVisible(4));
  SetAdmin({{"InternetOnline", "true"}});
  Open();
  EXPECT_FALSE(form_->pgMain->isTabVisible(4));
}

// With the service stopped, only Start is enabled, and the service-check timer runs while this
// page is shown. With no customers, Start is refused with a message. Leaving the page stops the
// timer.
TEST_F(PagesTest, SystemPageShowsTheStoppedServiceAndRefusesAStartWithoutCustomers) {
  Open();
  Show(form_->pgSys);
  EXPECT_EQ(form_->pgSys->labSys_ActiveHint->text().toStdString(), "QGX系統停止運行");
  EXPECT_TRUE(form_->pgSys->btnSys_Start->isEnabled());
  EXPECT_FALSE(form_->pgSys->btnSys_Stop->isEnabled());
  EXPECT_TRUE(form_->pgSys->tmSys_CheckService->isActive());
  QTest::mouseClick(form_->pgSys->btnSys_Start, Qt::LeftButton);
  EXPECT_EQ(dialogs_.Last(), "您必須設定一個以上的契約客戶資料，才能啟動 QGX 系統。");
  Show(form_->pgPassword);
  EXPECT_FALSE(form_->pgSys->tmSys_CheckService->isActive());
}

// A start that fails is reported, not offered again: its reason stays until
// it is mended (and a gateway that started without a listener is stopped).
TEST_F(PagesTest, SystemPageReportsAFailedStartWithoutAskingToStartAnyway) {
  Open();
  // One customer is inserted so that Start gets past the customer check and reaches the actual
  // start attempt.
  Exec("insert into customer (customer_id, auth_code, create_time) values ('1001', 'abc', '2025-01-01 00:00:00')");
  Show(form_->pgSys);
  QTest::mouseClick(form_->pgSys->btnSys_Start, Qt::LeftButton);
  // A failed start gives a single error and no question; the hint keeps showing the stopped state.
  EXPECT_EQ(dialogs_.Texts("question"), std::vector<std::string>{});
  EXPECT_EQ(dialogs_.Texts("error"), std::vector<std::string>{"啟動服務器失敗.\n\nQGX 服務器不存在，系統結構不完整."});
  EXPECT_EQ(form_->pgSys->labSys_ActiveHint->text().toStdString(), "QGX系統停止運行");
}

// The upload box stays disabled until InternetOnline is checked. Leaving the page with unsaved
// changes asks first, and No keeps the page. Going back off line also unchecks upload. Saving a
// changed sandbox setting warns about the customer data, stores the setting, switches to the red
// look and creates the sandbox database file.
TEST_F(PagesTest, SettingsPageRulesAndSavingIntoSandboxLook) {
  Open();
  Show(form_->pgAdmin);
  TAdminPage& page = *form_->pgAdmin;
  EXPECT_FALSE(page.cbkAdmin_OBTActive->isEnabled()) << "upload needs the internet connection";
  page.cbkAdmin_InternetOnline->click();
  EXPECT_TRUE(page.cbkAdmin_OBTActive->isEnabled());
  page.cbkAdmin_OBTActive->click();
  dialogs_.answers = {false};
  Show(form_->pgPassword);
  EXPECT_EQ(form_->pgMain->currentWidget(), &page) << "No keeps the unsaved change";
  EXPECT_EQ(dialogs_.Last(), "您的功能選項設定尚未儲存, 請問您要捨棄您的變更結果嗎？.");

  page.cbkAdmin_InternetOnline->click();  // back off line
  EXPECT_FALSE(page.cbkAdmin_OBTActive->isChecked());
  page.cbkAdmin_IsSandBoxMode->click();
  QTest::mouseClick(page.btnAdmin_SaveConfig, Qt::LeftButton);
  EXPECT_EQ(dialogs_.Texts("warning"),
            std::vector<std::string>{"請注意！您已經變更「啟用沙箱測試模式」的設定，請您檢查契客代號資料是否正確。"});
  EXPECT_TRUE(dm_->Admin_IsSandBoxMode());
  EXPECT_EQ(form_->palette().color(QPalette::Window), QColor(128, 0, 0));
  EXPECT_TRUE(std::filesystem::exists(dm_->SandboxDatabaseFile()));
}

TEST_F(PagesTest, CustomerPageAddsACustomerWithAMaskedCodeAndRefusesADuplicate) {
  Open();
  Show(form_->pgCustomer);
  TCustomerPage& page = *form_->pgCustomer;
  EXPECT_EQ(page.labCustomer_Title->text().toStdString(), "管理契客代號");
  // The first entry, "12 34", loses its blank to the key filter and is stored as "1234". The
  // second is therefore a duplicate and is refused with a message, while the record stays in edit
  // mode until Cancel.
  for (const char* id : {"12 34", "1234"}) {
    QTest::mouseClick(page.btnInsert, Qt::LeftButton);
    QTest::keyClicks(page.dbedCustomerID, id);
    QTest::keyClicks(page.dbedAuthCode, "secret99X");  // the capital is filtered out
    QTest::mouseClick(page.btnPost, Qt::LeftButton);
  }
  EXPECT_EQ(dialogs_.Texts("information"), std::vector<std::string>{"契約客戶資料已經儲存。"});
  EXPECT_EQ(dialogs_.Last(), "契約客戶已經存在.");
  EXPECT_TRUE(page.btnPost->isEnabled()) << "the refused record stays in edit mode";
  QTest::mouseClick(page.btnCancel, Qt::LeftButton);
  auto* model = page.dbgCustomer->model();
  ASSERT_EQ(model->rowCount(), 1);
  EXPECT_EQ(model->index(0, 0).data().toString().toStdString(), "1234");
  // The code typed as "secret99X" is stored as "secret99" once the capital is filtered out. The
  // grid masks all but the last two characters: six ● followed by "99".
  EXPECT_EQ(model->index(0, 2).data().toString().toStdString(), "●●●●●●99");
  EXPECT_EQ(model->index(0, 3).data().toString().toStdString(), "否");
  EXPECT_EQ(dm_->Customer_Count(), 1);
}

TEST_F(PagesTest, SettingsSaveThatFailsLeavesThePagesAndLookOfWhatIsStored) {
  Open();
  Show(form_->pgAdmin);
  TAdminPage& page = *form_->pgAdmin;
  page.cbkAdmin_InternetOnline->click();
  page.cbkAdmin_IsSandBoxMode->click();
  // The settings file can no longer be replaced: a folder stands in its place.
  const std::string file = Dir() + "Data/QGX_Config.xi";
  std::filesystem::remove(file);
  std::filesystem::create_directories(file + "/held");
  QTest::mouseClick(page.btnAdmin_SaveConfig, Qt::LeftButton);
  // After the failed save, everything follows what is stored rather than what was clicked: still
  // off line, the offline tab still visible, the production colour kept, and the form still
  // enabled.
  ASSERT_FALSE(dialogs_.Texts("error").empty());
  EXPECT_FALSE(dm_->Admin_InternetOnline());
  EXPECT_TRUE(form_->pgMain->isTabVisible(4)) << "the offline page stays while off line is what is stored";
  EXPECT_EQ(form_->palette().color(QPalette::Window), QColor(0, 0, 64)) << "the production look stays";
  EXPECT_TRUE(form_->isEnabled());
}

// The loop runs once for Insert and once for Edit. Leaving the page in the middle and coming back
// abandons the change: Post is disabled, the fields are read-only and show the first row again,
// and the Post click that follows does nothing. The closing query proves both rows are exactly as
// inserted.
TEST_F(PagesTest, LeavingTheCustomerPageEndsAnInsertOrAnEditUnsaved) {
  Open();
  // Two customers, so that Edit has a current row (1001) to change.
  Exec(
      "insert into customer (customer_id, customer_name, auth_code, create_time) values "
      "('1001', '一號', 'code1', '2025-01-01 00:00:00'), ('2002', '二號', 'code2', '2025-01-01 00:00:00')");
  TCustomerPage& page = *form_->pgCustomer;
  for (QPushButton* start : {page.btnInsert, page.btnEdit}) {
    Show(&page);
    QTest::mouseClick(start, Qt::LeftButton);
    if (start == page.btnInsert) QTest::keyClicks(page.dbedCustomerID, "3003");
    page.dbedCustomerName->setText(QString::fromUtf8("改名"));
    Show(form_->pgPassword);
    Show(&page);
    EXPECT_FALSE(page.btnPost->isEnabled()) << start->text().toStdString();
    EXPECT_TRUE(page.btnInsert->isEnabled()) << start->text().toStdString();
    EXPECT_TRUE(page.dbedCustomerID->isReadOnly()) << start->text().toStdString();
    EXPECT_TRUE(page.dbedCustomerName->isReadOnly()) << start->text().toStdString();
    EXPECT_EQ(page.dbedCustomerID->text().toStdString(), "1001");
    EXPECT_EQ(page.dbedCustomerName->text().toStdString(), "一號");
    QTest::mouseClick(page.btnPost, Qt::LeftButton);
  }
  EXPECT_TRUE(dialogs_.Texts("information").empty()) << "nothing was stored";
  auto db = platform::sqlite::Database::Open(dm_->ProductionDatabaseFile(), platform::sqlite::OpenMode::ReadOnly);
  auto st = db.Prepare("select group_concat(customer_id || customer_name || auth_code) from customer");
  ASSERT_TRUE(st.Step());
  EXPECT_EQ(st.ColumnText(0), "1001一號code1,2002二號code2");
}

// The ID field takes only digits ("12 3a4" gives "1234"). The code field takes lowercase letters
// and digits ("ab C1 " gives "ab1"). A paste bypasses the filters and is inserted whole, and
// Backspace still works. Posting with an empty ID is refused and nothing is stored.
TEST_F(PagesTest, CustomerPageKeyFiltersTakeOnlyTheirKeysButAWholePaste) {
  Open();
  Show(form_->pgCustomer);
  TCustomerPage& page = *form_->pgCustomer;
  QTest::mouseClick(page.btnInsert, Qt::LeftButton);
  QTest::keyClicks(page.dbedCustomerID, "12 3a4");
  EXPECT_EQ(page.dbedCustomerID->text().toStdString(), "1234") << "a typed blank is refused";
  QTest::keyClicks(page.dbedAuthCode, "ab C1 ");
  EXPECT_EQ(page.dbedAuthCode->text().toStdString(), "ab1");
  QApplication::clipboard()->setText("XY 9");
  QTest::keyClick(page.dbedAuthCode, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(page.dbedAuthCode->text().toStdString(), "ab1XY 9") << "a paste is taken whole";
  QTest::keyClick(page.dbedAuthCode, Qt::Key_Backspace);
  EXPECT_EQ(page.dbedAuthCode->text().toStdString(), "ab1XY ");
  page.dbedCustomerID->clear();
  QTest::mouseClick(page.btnPost, Qt::LeftButton);
  EXPECT_EQ(dialogs_.Last(), "您必須輸入[契客代號]。");
  EXPECT_EQ(dm_->Customer_Count(), 0);
}

// Three database failures inside handlers. Each one shows an error, and the form stays usable with
// the requested page still current.
TEST_F(PagesTest, DatabaseFailuresInHandlersAreShownAndTheFormStaysUsable) {
  // A main database without the view of remaining numbers.
  Open();
  Exec(
      "insert into customer (customer_id, auth_code, create_time) values ('1001', 'a', '2025-01-01 00:00:00');"
      "drop view customer_waybill_remain");
  Show(form_->pgCustomer);
  EXPECT_EQ(form_->pgMain->currentWidget(), form_->pgCustomer);
  ASSERT_FALSE(dialogs_.Texts("error").empty());
  EXPECT_NE(dialogs_.Last().find("customer_waybill_remain"), std::string::npos) << dialogs_.Last();
  EXPECT_TRUE(form_->isEnabled());

  // Deleting a customer while the database refuses to change.
  dialogs_.shown.clear();
  // The view is put back so the page loads again, and a trigger makes every delete abort. The
  // error text shown is exactly the raise message, and the row stays in the grid.
  Exec(
      "create view customer_waybill_remain as select customer_id, waybill_type, 0 as remain from waybill_range;"
      "create trigger held before delete on customer begin select raise(abort, 'database is locked'); end");
  // Leaving and re-entering the customer page makes it load again, now that the view exists.
  Show(form_->pgSys);
  Show(form_->pgCustomer);
  ASSERT_EQ(form_->pgCustomer->dbgCustomer->model()->rowCount(), 1);
  QTest::mouseClick(form_->pgCustomer->btnDelete, Qt::LeftButton);
  EXPECT_EQ(dialogs_.Texts("error"), std::vector<std::string>{"database is locked"});
  EXPECT_EQ(form_->pgCustomer->dbgCustomer->model()->rowCount(), 1);
  EXPECT_TRUE(form_->pgCustomer->btnInsert->isEnabled());

  // Starting the system without the customer table.
  dialogs_.shown.clear();
  Show(form_->pgSys);
  // The table is dropped after the system page is already showing, so the failure happens inside
  // the Start handler. Exactly one error names the table, and Start stays enabled.
  Exec("drop table customer");
  QTest::mouseClick(form_->pgSys->btnSys_Start, Qt::LeftButton);
  ASSERT_EQ(dialogs_.Texts("error").size(), 1u);
  EXPECT_NE(dialogs_.Last().find("customer"), std::string::npos) << dialogs_.Last();
  EXPECT_TRUE(form_->isEnabled());
  EXPECT_TRUE(form_->pgSys->btnSys_Start->isEnabled());
}

TEST_F(PagesTest, MaintainPageBacksUpToTheChosenFile) {
  Open();
  Show(form_->pgMaintain);
  qgx::test::TempDir out{"qgx_panel_backup"};
  // `files` supplies the names the recording dialogs return from the file choosers, in order.
  dialogs_.files = {out / "a.qgx_backup"};
  QTest::mouseClick(form_->pgMaintain->btnMaintain_Backup, Qt::LeftButton);
  EXPECT_EQ(dialogs_.Last(), "已經將QGX備份檔案儲存至\"" + out / "a.qgx_backup" + "\"。");
  EXPECT_TRUE(std::filesystem::exists(out / "a.qgx_backup"));
  dialogs_.files = {out / "none.zip"};
  QTest::mouseClick(form_->pgMaintain->btnMaintain_ImportSetPackage, Qt::LeftButton);
  // Importing a package that does not exist is reported with the file's path rather than
  // attempted.
  EXPECT_EQ(dialogs_.Last(), "匯入設定檔失敗，原因：\n\n" + out / "none.zip" + " 檔案不存在.");
}

}  // namespace
}  // namespace qgx::controlpanel::test
