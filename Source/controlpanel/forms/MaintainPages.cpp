/*
 * The maintenance and offline update pages. Each button asks for a file, where an empty name ends
 * the action. It then writes a log line and runs the data module's operation in RunLocked, which
 * shows the failure with its reason. An information box follows only on success. The maintenance
 * buttons first refuse while the service reports it is running.
 */
#include "controlpanel/forms/MaintainPages.h"

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "controlpanel/forms/GuardedSlot.h"
#include "foundation/log/LogFunc.h"

namespace qgx::controlpanel {
namespace {

QPushButton* Button(QWidget* parent, const char* name, const char* caption) {
  auto* b = new QPushButton(QString::fromUtf8(caption), parent);
  // The object name is set so the button can be found by name.
  b->setObjectName(name);
  b->setMinimumWidth(200);
  return b;
}

// Runs an operation with the window disabled; the error text with the reason.
template <class F>
bool RunLocked(QWidget* page, TPanelDialogs& dialogs, const std::string& failure, F operation) {
  page->window()->setEnabled(false);
  bool ok = true;
  try {
    operation();
  } catch (const std::exception& e) {
    dialogs.Error(failure + "\n\n" + e.what());
    ok = false;
  }
  page->window()->setEnabled(true);
  return ok;
}

bool ServiceRuns(TdmQGX_SETUP& dm) {
  try {
    // An error while reading the state counts as not running, so the operation goes ahead.
    return dm.Sys_Active();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

TMaintainPage::TMaintainPage(TdmQGX_SETUP& dm, TPanelDialogs& dialogs, QWidget* parent)
    : TPanelPage(parent), FDm(dm), FDialogs(dialogs) {
  setObjectName("pgMaintain");
  btnMaintain_Backup = Button(this, "btnMaintain_Backup", "備份QGX資料");
  btnMaintain_Restore = Button(this, "btnMaintain_Restore", "還原QGX資料");
  btnMaintain_ImportSetPackage = Button(this, "btnMaintain_ImportSetPackage", "匯入設定檔");
  auto* layout = new QVBoxLayout(this);
  for (QPushButton* b : {btnMaintain_Backup, btnMaintain_Restore, btnMaintain_ImportSetPackage})
    layout->addWidget(b, 0, Qt::AlignLeft);
  layout->addStretch();
  connect(btnMaintain_Backup, &QPushButton::clicked, this,
          Guarded(this, dialogs, [this] { btnMaintain_BackupClick(); }));
  connect(btnMaintain_Restore, &QPushButton::clicked, this,
          Guarded(this, dialogs, [this] { btnMaintain_RestoreClick(); }));
  connect(btnMaintain_ImportSetPackage, &QPushButton::clicked, this,
          Guarded(this, dialogs, [this] { btnMaintain_ImportSetPackageClick(); }));
}

// Returns true after telling the user, and the caller then stops.
bool TMaintainPage::RefuseWhileRunning(const char* what, const char* hint) {
  if (!ServiceRuns(FDm)) return false;
  FDialogs.Information(std::string(what) + "\n\n" + hint);
  return true;
}

void TMaintainPage::btnMaintain_BackupClick() {
  if (RefuseWhileRunning("系統運行中，禁止執行備份功能。", "請您先停止QGX系統，再執行備份功能。")) return;
  const std::string file = FDialogs.SaveFileName("儲存QGX備份檔案", "QGX備份檔案(*.qgx_backup)|*.qgx_backup");
  if (file.empty()) return;
  LogRec("[使用者操作] 系統資訊 : 備份 QGX 資料");
  if (RunLocked(this, FDialogs, "QGX 系統備份失敗，原因：", [&] { FDm.Maintain_Backup(file); }))
    FDialogs.Information("已經將QGX備份檔案儲存至\"" + file + "\"。");
}

void TMaintainPage::btnMaintain_RestoreClick() {
  if (RefuseWhileRunning("系統運行中，禁止執行還原功能。", "請您先停止 QGX 系統，再執行還原功能。")) return;
  // The question comes before the file dialog, so cancelling at either step changes nothing.
  if (!FDialogs.Question(
          "請注意！\n\n此QGX還原功能會將契約客戶資料、功能選項與MySQL連線設定還原回原先備份時的狀態。\n\n"
          "您確定要執行還原功能嗎？",
          true))
    return;
  const std::string file = FDialogs.OpenFileName("開啟QGX備份檔案", "QGX備份檔案(*.qgx_backup)|*.qgx_backup");
  if (file.empty()) return;
  LogRec("[使用者操作] 系統資訊 : 還原 QGX 資料");
  if (RunLocked(this, FDialogs, "QGX 系統還原失敗，原因：", [&] { FDm.Maintain_Restore(file); }))
    FDialogs.Information("已經從 QGX 備份檔案\"" + file +
                         "\"還原，契約客戶資料、功能選項與MySQL連線設定已還原回原先的設定。");
}

void TMaintainPage::btnMaintain_ImportSetPackageClick() {
  if (RefuseWhileRunning("系統運行中，禁止執行匯入設定檔功能。", "請您先停止QGX系統，再執行匯入設定檔。")) return;
  const std::string file = FDialogs.OpenFileName("開啟設定封裝檔", "設定封裝檔(*.zip)|*.zip");
  if (file.empty()) return;
  LogRec("[使用者操作] 系統資訊 : 匯入設定檔");
  if (RunLocked(this, FDialogs, "匯入設定檔失敗，原因：", [&] { FDm.Maintain_ImportSetPackage(file); }))
    FDialogs.Information("已經從封裝檔\"" + file + "\"匯入更新的設定資訊。");
}

TOfflineUpdatePage::TOfflineUpdatePage(TdmQGX_SETUP& dm, TPanelDialogs& dialogs, QWidget* parent)
    : TPanelPage(parent), FDm(dm), FDialogs(dialogs) {
  setObjectName("pgOfflineUpdate");
  labOfflineUpdate_Address_Version = new QLabel(this);
  btnOfflineUpdate_ImportED = Button(this, "btnOfflineUpdate_ImportED", "匯入託運單號檔");
  btnOfflineUpdate_ImportAddressDB = Button(this, "btnOfflineUpdate_ImportAddressDB", "匯入五碼郵號資料檔");
  auto* form = new QFormLayout;
  form->addRow(QString::fromUtf8("Tovu五碼郵遞區號版本"), labOfflineUpdate_Address_Version);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(btnOfflineUpdate_ImportED, 0, Qt::AlignLeft);
  layout->addWidget(btnOfflineUpdate_ImportAddressDB, 0, Qt::AlignLeft);
  layout->addStretch();
  connect(btnOfflineUpdate_ImportED, &QPushButton::clicked, this,
          Guarded(this, dialogs, [this] { btnOfflineUpdate_ImportEDClick(); }));
  connect(btnOfflineUpdate_ImportAddressDB, &QPushButton::clicked, this,
          Guarded(this, dialogs, [this] { btnOfflineUpdate_ImportAddressDBClick(); }));
}

void TOfflineUpdatePage::PageShow() {
  try {
    labOfflineUpdate_Address_Version->setText(QString::fromStdString(FDm.Sys_AddressDB_Version()));
  } catch (const std::exception& e) {
    // When the version cannot be read, the label shows the error text instead.
    labOfflineUpdate_Address_Version->setText(QString::fromStdString(e.what()));
  }
}

void TOfflineUpdatePage::btnOfflineUpdate_ImportEDClick() {
  // The offline update buttons do not check whether the service is running.
  const std::string file = FDialogs.OpenFileName("開啟託運單號檔", "託運單號檔(*.ed)|*.ed");
  if (file.empty()) return;
  // The log line takes its text from the button's caption.
  LogRec("[使用者操作] 手動更新 : " + btnOfflineUpdate_ImportED->text().toStdString());
  if (RunLocked(this, FDialogs, "補充託運單號失敗，原因：", [&] { FDm.OfflineUpdate_ImportED(file); }))
    FDialogs.Information("已經從檔案\"" + file + "\"補充託運單號完成。");
}

void TOfflineUpdatePage::btnOfflineUpdate_ImportAddressDBClick() {
  const std::string file = FDialogs.OpenFileName("開啟五碼郵號資料封裝檔", "五碼郵號資料封裝檔(*.zip)|*.zip");
  if (file.empty()) return;
  LogRec("[使用者操作] 手動更新 : 匯入五碼郵號資料檔");
  if (RunLocked(this, FDialogs, "匯入五碼郵號資料檔失敗，原因：", [&] { FDm.OfflineUpdate_UpdateAddressDB(file); }))
    FDialogs.Information("已經從封裝檔\"" + file + "\"匯入五碼郵號資料檔完成。");
  // The version label is read again whether the import succeeded or failed.
  PageShow();
}

}  // namespace qgx::controlpanel
