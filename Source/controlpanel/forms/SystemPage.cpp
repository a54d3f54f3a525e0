/*
 * Shows the versions and the last update time, the running state of the service, and buttons to
 * start, stop and restart it. The state comes from Sys_Active, where an exception counts as
 * stopped. A two-second timer reads it again, and the timer runs only between PageShow and
 * PageHide. Each button checks the state first and then holds a TLocked for the whole operation:
 * Lock disables the buttons and the window, stops the timer and shows a yellow hint, and Unlock
 * undoes that and shows the state again. Starting goes through StartWithChecks, which prepares the
 * databases, lets the user override a failed online check and then starts the service.
 */
#include "controlpanel/forms/SystemPage.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "controlpanel/forms/GuardedSlot.h"
#include "foundation/log/LogFunc.h"

namespace qgx::controlpanel {
namespace {

// The colour goes into a style sheet by its "#rrggbb" name; for example, QColor(128, 255, 128)
// becomes "#80ff80".
void SetHint(QLabel* label, const char* text, QColor color) {
  label->setText(QString::fromUtf8(text));
  label->setStyleSheet(QString("background-color: %1; padding: 6px; font-weight: bold;").arg(color.name()));
}

}  // namespace

TSystemPage::TSystemPage(TdmQGX_SETUP& dm, TPanelDialogs& dialogs, QWidget* parent)
    : TPanelPage(parent), FDm(dm), FDialogs(dialogs) {
  setObjectName("pgSys");
  labSys_QGX_Version = new QLabel(this);
  labSys_AddressDB_Version = new QLabel(this);
  labSys_LastUpdateTime = new QLabel(this);
  labSys_ActiveHint = new QLabel(this);
  labSys_ActiveHint->setAlignment(Qt::AlignCenter);
  btnSys_Start = new QPushButton(QString::fromUtf8("啟動系統"), this);
  btnSys_Stop = new QPushButton(QString::fromUtf8("停止系統"), this);
  btnSys_Restart = new QPushButton(QString::fromUtf8("重新啟動系統"), this);
  tmSys_CheckService = new QTimer(this);
  // The timer is only set up here; PageShow starts it.
  tmSys_CheckService->setInterval(2000);

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QString::fromUtf8("QGX系統版本"), this), 0, 0);
  grid->addWidget(labSys_QGX_Version, 0, 1);
  grid->addWidget(new QLabel(QString::fromUtf8("Tovu五碼郵遞區號版本"), this), 1, 0);
  grid->addWidget(labSys_AddressDB_Version, 1, 1);
  grid->addWidget(new QLabel(QString::fromUtf8("最近連線更新時間"), this), 2, 0);
  grid->addWidget(labSys_LastUpdateTime, 2, 1);
  grid->setColumnStretch(1, 1);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {btnSys_Start, btnSys_Stop, btnSys_Restart}) buttons->addWidget(b);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addSpacing(12);
  layout->addWidget(labSys_ActiveHint);
  layout->addLayout(buttons);
  layout->addStretch();

  connect(tmSys_CheckService, &QTimer::timeout, this, Guarded(this, dialogs, [this] { ShowServiceState(); }));
  connect(btnSys_Start, &QPushButton::clicked, this, Guarded(this, dialogs, [this] { btnSys_StartClick(); }));
  connect(btnSys_Stop, &QPushButton::clicked, this, Guarded(this, dialogs, [this] { btnSys_StopClick(); }));
  connect(btnSys_Restart, &QPushButton::clicked, this, Guarded(this, dialogs, [this] { btnSys_RestartClick(); }));
}

bool TSystemPage::Active() {
  try {
    // Any exception reads as stopped, so the page offers Start instead of failing.
    return FDm.Sys_Active();
  } catch (const std::exception&) {
    return false;
  }
}

void TSystemPage::PageShow() {
  labSys_QGX_Version->setText(QString::fromStdString(FDm.Sys_QGX_Version()));
  try {
    // If the address database version cannot be read, the error text is shown in its place.
    labSys_AddressDB_Version->setText(QString::fromStdString(FDm.Sys_AddressDB_Version()));
  } catch (const std::exception& e) {
    labSys_AddressDB_Version->setText(QString::fromStdString(e.what()));
  }
  labSys_LastUpdateTime->setText(QString::fromStdString(FDm.Sys_LastUpdateTime()));
  ShowServiceState();
  (Active() ? btnSys_Restart : btnSys_Start)->setFocus();
  // The state has already been read once above, and the timer then reads it every two seconds.
  tmSys_CheckService->start();
}

// Stopping the timer here keeps the service from being polled while another page is shown.
void TSystemPage::PageHide() { tmSys_CheckService->stop(); }

void TSystemPage::ShowServiceState() {
  const bool active = Active();
  if (active)
    SetHint(labSys_ActiveHint, "QGX系統運行中", QColor(128, 255, 128));
  else
    SetHint(labSys_ActiveHint, "QGX系統停止運行", QColor(255, 128, 0));
  // Start is enabled only while the service is stopped; Stop and Restart only while it runs.
  btnSys_Start->setEnabled(!active);
  btnSys_Stop->setEnabled(active);
  btnSys_Restart->setEnabled(active);
}

void TSystemPage::Lock(const char* hint) {
  for (QPushButton* b : {btnSys_Start, btnSys_Stop, btnSys_Restart}) b->setEnabled(false);
  // The timer is stopped so that a tick cannot re-enable the buttons while an operation runs.
  tmSys_CheckService->stop();
  window()->setEnabled(false);
  SetHint(labSys_ActiveHint, hint, QColor(255, 255, 128));
  // Processes pending events so the hint and the disabled window are painted before the blocking
  // call starts.
  FDialogs.ProcessMessages();
}

void TSystemPage::Unlock() {
  window()->setEnabled(true);
  // The timer restarts and the state is read at once, so the buttons show the result of the
  // operation.
  tmSys_CheckService->start();
  ShowServiceState();
}

// Lock for the life of the object: the page is unlocked on every path.
TSystemPage::TLocked::TLocked(TSystemPage& page, const char* hint) : FPage(page) { FPage.Lock(hint); }
TSystemPage::TLocked::~TLocked() { FPage.Unlock(); }

void TSystemPage::StartWithChecks(bool restart) {
  try {
    // A failed database preparation ends the start with a message, before anything is logged or
    // started.
    FDm.Sys_Prepare();
  } catch (const std::exception& e) {
    FDialogs.Error(std::string("系統重整所有相關資料庫時發生錯誤：") + e.what());
    return;
  }
  // A failed check of the customers may be passed over; a failed start may
  // not: its reason (a port that could not be taken, say) stays until it is
  // mended, and the gateway it started is stopped again.
  try {
    FDm.Sys_OnlinePrepare();
  } catch (const std::exception& e) {
    const std::string question =
        std::string(restart ? "重新啟動QGX系統時發現異常狀況，明細如下：" : "啟動QGX系統時發現異常狀況，明細如下：") +
        "\n\n" + e.what() + "\n\n請問您依然要啟動系統嗎？";
    if (!FDialogs.Question(question, true)) return;
  }
  try {
    // Logged before Sys_Start, so the attempt is recorded even if the start throws.
    LogRec(restart ? "[使用者操作] 系統資訊 : 重新啟動 QGX 系統" : "[使用者操作] 系統資訊 : 啟動 QGX 系統");
    FDm.Sys_Start();
  } catch (const std::exception& e) {
    FDialogs.Error(e.what());
  }
}

void TSystemPage::btnSys_StartClick() {
  if (Active()) return;
  // With no customers the start is refused before the page is locked.
  if (FDm.Customer_Count() == 0) {
    FDialogs.Warning("您必須設定一個以上的契約客戶資料，才能啟動 QGX 系統。");
    return;
  }
  // The lock lasts to the end of the function, so the hint stays up and the window stays disabled
  // through every dialog that StartWithChecks shows.
  const TLocked locked(*this, "正在啟動QGX系統...");
  StartWithChecks(false);
}

void TSystemPage::btnSys_RestartClick() {
  if (!Active()) return;
  const TLocked locked(*this, "正在重新啟動QGX系統...");
  try {
    // If Sys_Stop throws, the start is skipped and the error is shown. If StartWithChecks gives up
    // after the stop, the service stays stopped.
    FDm.Sys_Stop();
    StartWithChecks(true);
  } catch (const std::exception& e) {
    FDialogs.Error(e.what());
  }
}

void TSystemPage::btnSys_StopClick() {
  if (!Active()) return;
  const TLocked locked(*this, "正在停止QGX系統...");
  // The stop is logged before it is tried, whether or not it succeeds.
  LogRec("[使用者操作] 系統資訊 : 停止 QGX 系統");
  try {
    FDm.Sys_Stop();
  } catch (const std::exception& e) {
    FDialogs.Error(e.what());
  }
}

}  // namespace qgx::controlpanel
