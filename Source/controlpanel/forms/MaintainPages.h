// MaintainPages: the pages pgMaintain "系統維護" (backup, restore, settings
// package) and pgOfflineUpdate "手動更新" (courier number files, address
// database). The operations are the data module's; the pages ask for the
// file, refuse while the service runs and report the outcome.
#pragma once

#include "controlpanel/PanelDialogs.h"
#include "controlpanel/QGX_SETUP_Data.h"
#include "controlpanel/forms/PanelPage.h"

class QLabel;
class QPushButton;

namespace qgx::controlpanel {

class TMaintainPage final : public TPanelPage {
 public:
  TMaintainPage(TdmQGX_SETUP& dm, TPanelDialogs& dialogs, QWidget* parent = nullptr);
  void btnMaintain_BackupClick();
  void btnMaintain_RestoreClick();
  void btnMaintain_ImportSetPackageClick();

  QPushButton* btnMaintain_Backup;
  QPushButton* btnMaintain_Restore;
  QPushButton* btnMaintain_ImportSetPackage;

 private:
  bool RefuseWhileRunning(const char* what, const char* hint);
  TdmQGX_SETUP& FDm;
  TPanelDialogs& FDialogs;
};

class TOfflineUpdatePage final : public TPanelPage {
 public:
  TOfflineUpdatePage(TdmQGX_SETUP& dm, TPanelDialogs& dialogs, QWidget* parent = nullptr);
  void PageShow() override;
  void btnOfflineUpdate_ImportEDClick();
  void btnOfflineUpdate_ImportAddressDBClick();

  QLabel* labOfflineUpdate_Address_Version;
  QPushButton* btnOfflineUpdate_ImportED;
  QPushButton* btnOfflineUpdate_ImportAddressDB;

 private:
  TdmQGX_SETUP& FDm;
  TPanelDialogs& FDialogs;
};

}  // namespace qgx::controlpanel
