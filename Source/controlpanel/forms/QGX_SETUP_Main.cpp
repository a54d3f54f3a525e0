/*
 * Builds the main window: two headings, the page control pgMain and a close button. The six pages
 * are created in a fixed order, which gives them their tab indices. Page changes go through
 * pgMain's OnChanging, which asks the page being left through CanLeave, and then OnChanged, which
 * reloads the settings and calls PageHide and PageShow; both run inside RunGuarded. The first show
 * runs FormShow once. A close runs FormCloseQuery, which asks the current page first and then asks
 * about sandbox mode and a stopped service. ApplyFormLook colours the frame and sets the titles
 * from the sandbox setting, and runs again after every save of the admin page.
 */
#include "controlpanel/forms/QGX_SETUP_Main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "controlpanel/FormLook.h"
#include "controlpanel/forms/AdminPage.h"
#include "controlpanel/forms/CustomerPage.h"
#include "controlpanel/forms/GuardedSlot.h"
#include "controlpanel/forms/MaintainPages.h"
#include "controlpanel/forms/PageControl.h"
#include "controlpanel/forms/PasswordPage.h"
#include "controlpanel/forms/QtPanelDialogs.h"
#include "controlpanel/forms/SystemPage.h"

namespace qgx::controlpanel {

TfrmQGX_SETUP_Main::TfrmQGX_SETUP_Main(TdmQGX_SETUP& dm, TPanelDialogs& dialogs, QWidget* parent)
    : QWidget(parent), FDm(dm), FDialogs(dialogs) {
  setObjectName("frmQGX_SETUP_Main");
  labTitle1 = new QLabel(QStringLiteral("Quoba Gateway System"), this);
  labTitle2 = new QLabel(this);
  for (QLabel* label : {labTitle1, labTitle2}) {
    QFont font = label->font();
    font.setBold(true);
    font.setPointSize(font.pointSize() + (label == labTitle1 ? 8 : 4));
    label->setFont(font);
  }
  pgMain = new TPageControl(this);
  pgMain->setObjectName("pgMain");
  pgMain->setAutoFillBackground(true);
  btnClose = new QPushButton(QString::fromUtf8("離開"), this);
  btnClose->setObjectName("btnClose");

  // The pages are created with pgMain as their parent and added in tab order: index 0 is pgSys and
  // index 5 is pgPassword.
  pgSys = new TSystemPage(dm, dialogs, pgMain);
  AddPage(pgSys, "系統資訊");
  pgAdmin = new TAdminPage(dm, dialogs, pgMain);
  AddPage(pgAdmin, "系統功能");
  pgMaintain = new TMaintainPage(dm, dialogs, pgMain);
  AddPage(pgMaintain, "系統維護");
  pgCustomer = new TCustomerPage(dm, dialogs, pgMain);
  AddPage(pgCustomer, "契客代號");
  pgOfflineUpdate = new TOfflineUpdatePage(dm, dialogs, pgMain);
  AddPage(pgOfflineUpdate, "手動更新");
  pgPassword = new TPasswordPage(dm, dialogs, pgMain);
  AddPage(pgPassword, "變更密碼");
  // After the admin page saves, the offline-update tab and the look follow the saved settings;
  // that tab shows only while Admin_InternetOnline is false.
  pgAdmin->OnSaved = [this] {
    SetPageVisible(pgOfflineUpdate, !FDm.Admin_InternetOnline());
    ApplyFormLook();
  };
  SetPageVisible(pgOfflineUpdate, !FDm.Admin_InternetOnline());

  auto* heading = new QHBoxLayout;
  heading->addWidget(labTitle1);
  heading->addSpacing(12);
  heading->addWidget(labTitle2);
  heading->addStretch();
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(btnClose);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(heading);
  layout->addWidget(pgMain, 1);
  layout->addLayout(bottom);
  resize(760, 520);

  // allowed starts out false, so the change goes ahead only when pgMainChanging ran to its end and
  // returned true.
  pgMain->OnChanging = [this](int from, int) {
    bool allowed = false;
    RunGuarded(this, FDialogs, [&] { allowed = pgMainChanging(from); });
    return allowed;
  };
  pgMain->OnChanged = [this](int from, int to) { RunGuarded(this, FDialogs, [&] { pgMainChange(from, to); }); };
  connect(btnClose, &QPushButton::clicked, this, Guarded(this, dialogs, [this] { close(); }));
  // Opens on the first page before the look is applied; later, FormShow shows whichever page is
  // current at that time.
  pgMain->setCurrentIndex(0);
  ApplyFormLook();
}

// Each page paints its own background, so the form's coloured palette does not show through it.
void TfrmQGX_SETUP_Main::AddPage(TPanelPage* page, const char* caption) {
  page->setAutoFillBackground(true);
  pgMain->addTab(page, QString::fromUtf8(caption));
}

// Null for a negative index and for any page that is not a TPanelPage.
TPanelPage* TfrmQGX_SETUP_Main::PageAt(int index) const {
  return index < 0 ? nullptr : dynamic_cast<TPanelPage*>(pgMain->widget(index));
}

void TfrmQGX_SETUP_Main::SetPageVisible(TPanelPage* page, bool visible) {
  // A page that is not in pgMain is ignored.
  const int index = pgMain->indexOf(page);
  if (index >= 0) pgMain->setTabVisible(index, visible);
}

// FormLookFor picks the colour, title and heading from the sandbox setting. The form's window is
// filled with that colour and its text is set to white.
void TfrmQGX_SETUP_Main::ApplyFormLook() {
  const TFormLook look = FormLookFor(FDm.Admin_IsSandBoxMode());
  const QColor color(look.color.r, look.color.g, look.color.b);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, color);
  palette.setColor(QPalette::WindowText, Qt::white);
  setPalette(palette);
  setAutoFillBackground(true);
  // The pages keep the application's own colours on the coloured frame
  // (each role set explicitly, so that the form's colours do not pass on).
  QPalette pages = QApplication::palette();
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    for (auto role : {QPalette::Window, QPalette::WindowText, QPalette::Button, QPalette::ButtonText})
      pages.setColor(group, role, pages.color(group, role));
  pgMain->setPalette(pages);
  btnClose->setPalette(pages);
  // The application's title (message boxes) and the caption, as they are:
  // Qt's application display name would be appended to every window's caption.
  SetApplicationTitle(look.title);
  // The window caption is given the same text directly.
  setWindowTitle(QString::fromStdString(look.title));
  labTitle2->setText(QString::fromStdString(look.heading));
  pgMain->update();
}

bool TfrmQGX_SETUP_Main::pgMainChanging(int from) {
  TPanelPage* leaving = PageAt(from);
  // A missing page never blocks a change.
  return leaving == nullptr || leaving->CanLeave();
}

void TfrmQGX_SETUP_Main::pgMainChange(int from, int to) {
  try {
    FDm.LoadConfig();  // unsaved edits of the page left are dropped
  } catch (const std::exception& e) {
    FDialogs.Error(e.what());
  }
  // Runs whether or not the reload succeeded, so the pages always follow the change.
  if (TPanelPage* leaving = PageAt(from)) leaving->PageHide();
  if (TPanelPage* page = PageAt(to)) page->PageShow();
}

void TfrmQGX_SETUP_Main::FormShow() {
  try {
    // A failed preparation is reported, and the current page is still shown.
    FDm.Sys_Prepare();
  } catch (const std::exception& e) {
    FDialogs.Error(std::string("系統重整所有相關資料庫時發生錯誤：") + e.what());
  }
  if (TPanelPage* page = PageAt(pgMain->currentIndex())) page->PageShow();
}

// The questions come in order and the first refusal ends the close: the current page's CanLeave,
// then sandbox mode, then a stopped service. A failing Sys_Active counts as stopped, so the
// administrator is still asked.
bool TfrmQGX_SETUP_Main::FormCloseQuery() {
  TPanelPage* page = PageAt(pgMain->currentIndex());
  if (page != nullptr && !page->CanLeave()) return false;
  if (FDm.Admin_IsSandBoxMode() &&
      !FDialogs.Question(
          "注意！QGX 系統目前處於「沙箱測試模式」中，所有的資料都僅模擬於測試環境裡！\n\n請問您確定要離開嗎？", false))
    return false;
  bool active = false;
  try {
    active = FDm.Sys_Active();
  } catch (const std::exception&) {
    active = false;
  }
  if (!active && !FDialogs.Question("注意！QGX 系統現在是停止運作的！\n\n請問您確定要離開嗎？", false)) return false;
  return true;
}

void TfrmQGX_SETUP_Main::closeEvent(QCloseEvent* event) {
  // A failure of the question lets the form close: it must never hold the
  // administrator in.
  bool close = true;
  RunGuarded(this, FDialogs, [&] {
    close = FormCloseQuery();
    // The current page is hidden only when the close goes ahead, so a refused close leaves the
    // page as it was.
    if (close)
      if (TPanelPage* page = PageAt(pgMain->currentIndex())) page->PageHide();
  });
  if (close)
    event->accept();
  else
    event->ignore();
}

void TfrmQGX_SETUP_Main::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // FShown makes FormShow run on the first show only, not each time the window is shown again. The
  // base class handles the event first.
  if (FShown) return;
  FShown = true;
  RunGuarded(this, FDialogs, [this] { FormShow(); });
}

}  // namespace qgx::controlpanel
