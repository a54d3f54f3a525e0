// TfrmQGX_SETUP_Main: the main form after the login: a heading, the page
// control pgMain and the close button. The form asks the page being left
// whether that may happen (before the new page shows), reloads the settings
// on every page change and asks before closing while the service is stopped
// or in sandbox mode. Every handler runs guarded (GuardedSlot.h).
#pragma once

#include <QWidget>

#include "controlpanel/PanelDialogs.h"
#include "controlpanel/QGX_SETUP_Data.h"
#include "controlpanel/forms/PageControl.h"

class QLabel;
class QPushButton;

namespace qgx::controlpanel {

class TAdminPage;
class TCustomerPage;
class TMaintainPage;
class TOfflineUpdatePage;
class TPanelPage;
class TPasswordPage;
class TSystemPage;

class TfrmQGX_SETUP_Main final : public QWidget {
 public:
  TfrmQGX_SETUP_Main(TdmQGX_SETUP& dm, TPanelDialogs& dialogs, QWidget* parent = nullptr);

  // FormShow: the databases are prepared and checked (Sys_Prepare).
  void FormShow();
  // FormCloseQuery: true when the form may close.
  bool FormCloseQuery();
  // Applies the production or sandbox look of the current setting.
  void ApplyFormLook();
  // Shows or hides a page by its setting (the offline-update page).
  void SetPageVisible(TPanelPage* page, bool visible);

  QLabel* labTitle1;
  QLabel* labTitle2;
  TPageControl* pgMain;
  TSystemPage* pgSys;
  TAdminPage* pgAdmin;
  TMaintainPage* pgMaintain;
  TCustomerPage* pgCustomer;
  TOfflineUpdatePage* pgOfflineUpdate;
  TPasswordPage* pgPassword;
  QPushButton* btnClose;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void AddPage(TPanelPage* page, const char* caption);
  // pgMainChanging: whether the page at from may be left.
  bool pgMainChanging(int from);
  void pgMainChange(int from, int to);
  TPanelPage* PageAt(int index) const;

  TdmQGX_SETUP& FDm;
  TPanelDialogs& FDialogs;
  bool FShown = false;
};

}  // namespace qgx::controlpanel
