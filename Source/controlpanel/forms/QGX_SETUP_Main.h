// TfrmQGX_SETUP_Main: the main form after the login: a heading, the page
// control pgMain and the close button. The form asks the page being left
// whether that may happen, reloads the settings on every page change and
// asks before closing while the service is stopped or in sandbox mode.
#pragma once

#include <QWidget>

#include "controlpanel/PanelDialogs.h"
#include "controlpanel/QGX_SETUP_Data.h"

class QLabel;
class QPushButton;
class QTabWidget;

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
  QTabWidget* pgMain;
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
  void pgMainChange(int index);
  TPanelPage* PageAt(int index) const;

  TdmQGX_SETUP& FDm;
  TPanelDialogs& FDialogs;
  int FCurrentIndex = -1;
  bool FReverting = false;
  bool FShown = false;
};

}  // namespace qgx::controlpanel
