// SystemPage: the page pgSys "系統資訊": versions, the service state (read
// again every two seconds while the page shows) and start, stop, restart.
#pragma once

#include "controlpanel/PanelDialogs.h"
#include "controlpanel/QGX_SETUP_Data.h"
#include "controlpanel/forms/PanelPage.h"

class QLabel;
class QPushButton;
class QTimer;

namespace qgx::controlpanel {

class TSystemPage final : public TPanelPage {
 public:
  TSystemPage(TdmQGX_SETUP& dm, TPanelDialogs& dialogs, QWidget* parent = nullptr);

  void PageShow() override;
  void PageHide() override;
  void ShowServiceState();
  void btnSys_StartClick();
  void btnSys_StopClick();
  void btnSys_RestartClick();

  QLabel* labSys_QGX_Version;
  QLabel* labSys_AddressDB_Version;
  QLabel* labSys_LastUpdateTime;
  QLabel* labSys_ActiveHint;
  QPushButton* btnSys_Start;
  QPushButton* btnSys_Stop;
  QPushButton* btnSys_Restart;
  QTimer* tmSys_CheckService;

 private:
  class TLocked {
   public:
    TLocked(TSystemPage& page, const char* hint);
    ~TLocked();
    TLocked(const TLocked&) = delete;
    TLocked& operator=(const TLocked&) = delete;

   private:
    TSystemPage& FPage;
  };

  bool Active();
  void Lock(const char* hint);
  void Unlock();
  void StartWithChecks(bool restart);

  TdmQGX_SETUP& FDm;
  TPanelDialogs& FDialogs;
};

}  // namespace qgx::controlpanel
