// AdminPage: the page pgAdmin "系統功能" with the Admin settings: internet
// connection, waybill upload (only while on line), the service's port and
// sandbox mode. Saving stops a running service and starts it again.
#pragma once

#include <functional>

#include "controlpanel/PanelDialogs.h"
#include "controlpanel/QGX_SETUP_Data.h"
#include "controlpanel/forms/PanelPage.h"

class QCheckBox;
class QPushButton;
class QSpinBox;

namespace qgx::controlpanel {

class TAdminPage final : public TPanelPage {
 public:
  TAdminPage(TdmQGX_SETUP& dm, TPanelDialogs& dialogs, QWidget* parent = nullptr);

  void PageShow() override;
  bool CanLeave() override;
  void btnAdmin_SaveConfigClick();

  QCheckBox* cbkAdmin_InternetOnline;
  QCheckBox* cbkAdmin_OBTActive;
  QCheckBox* cbkAdmin_IsSandBoxMode;
  QSpinBox* edAdmin_QGXPot;
  QPushButton* btnAdmin_SaveConfig;
  // Run after a save: the form shows the look of the (new) mode.
  std::function<void()> OnSaved;

 private:
  void cbkAdmin_InternetOnlineClick();

  TdmQGX_SETUP& FDm;
  TPanelDialogs& FDialogs;
};

}  // namespace qgx::controlpanel
