/*
 * The Admin settings page. PageShow loads the check boxes and the port from the data module and
 * the XI config, and the click handler keeps waybill upload tied to the internet box. CanLeave
 * asks before changes are dropped. The save button passes the four values to Admin_SaveConfig
 * while the window is disabled, then calls OnSaved.
 */
#include "controlpanel/forms/AdminPage.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "controlpanel/forms/GuardedSlot.h"
#include "foundation/log/LogFunc.h"

namespace qgx::controlpanel {

TAdminPage::TAdminPage(TdmQGX_SETUP& dm, TPanelDialogs& dialogs, QWidget* parent)
    : TPanelPage(parent), FDm(dm), FDialogs(dialogs) {
  setObjectName("pgAdmin");
  // A check box's own text is its label: clicking it toggles the box.
  cbkAdmin_InternetOnline = new QCheckBox(QString::fromUtf8("啟用網際網路連線"), this);
  cbkAdmin_OBTActive = new QCheckBox(QString::fromUtf8("啟用託運單上傳功能"), this);
  cbkAdmin_IsSandBoxMode = new QCheckBox(QString::fromUtf8("啟用沙箱測試模式"), this);
  edAdmin_QGXPot = new QSpinBox(this);
  // The port is limited to 1..65535, so the saved value always falls in that range.
  edAdmin_QGXPot->setRange(1, 65535);
  btnAdmin_SaveConfig = new QPushButton(QString::fromUtf8("儲存選項設定"), this);
  btnAdmin_SaveConfig->setMaximumWidth(160);
  auto* form = new QFormLayout;
  form->addRow(cbkAdmin_InternetOnline);
  form->addRow(cbkAdmin_OBTActive);
  form->addRow(QString::fromUtf8("QGX服務通訊埠"), edAdmin_QGXPot);
  form->addRow(cbkAdmin_IsSandBoxMode);
  form->addRow(btnAdmin_SaveConfig);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addStretch();
  connect(cbkAdmin_InternetOnline, &QCheckBox::clicked, this,
          Guarded(this, dialogs, [this] { cbkAdmin_InternetOnlineClick(); }));
  // The sandbox box reuses the internet handler, which only re-applies the upload rule from the
  // internet box's state.
  connect(cbkAdmin_IsSandBoxMode, &QCheckBox::clicked, this,
          Guarded(this, dialogs, [this] { cbkAdmin_InternetOnlineClick(); }));
  connect(btnAdmin_SaveConfig, &QPushButton::clicked, this,
          Guarded(this, dialogs, [this] { btnAdmin_SaveConfigClick(); }));
}

void TAdminPage::PageShow() {
  cbkAdmin_InternetOnline->setChecked(FDm.Admin_InternetOnline());
  cbkAdmin_IsSandBoxMode->setChecked(FDm.Admin_IsSandBoxMode());
  cbkAdmin_OBTActive->setChecked(FDm.FConfigXI.ReadBool("Admin", "OBTActive", false));
  // When the key is absent the port shows 8800.
  edAdmin_QGXPot->setValue(FDm.FConfigXI.ReadInteger("Admin", "QGXPort", 8800));
  // The rule is applied after loading. A stored OBTActive of true with internet off therefore
  // shows as unchecked and greyed.
  cbkAdmin_InternetOnlineClick();
}

void TAdminPage::cbkAdmin_InternetOnlineClick() {
  // Turning internet off also clears upload. Turning it back on enables the box but leaves it
  // unchecked.
  if (!cbkAdmin_InternetOnline->isChecked()) cbkAdmin_OBTActive->setChecked(false);
  cbkAdmin_OBTActive->setEnabled(cbkAdmin_InternetOnline->isChecked());
}

bool TAdminPage::CanLeave() {
  // Only the three boxes are compared with the stored values. A change to the port alone lets the
  // page be left without a question.
  const bool changed = cbkAdmin_InternetOnline->isChecked() != FDm.Admin_InternetOnline() ||
                       cbkAdmin_IsSandBoxMode->isChecked() != FDm.Admin_IsSandBoxMode() ||
                       cbkAdmin_OBTActive->isChecked() != FDm.FConfigXI.ReadBool("Admin", "OBTActive", false);
  return !changed || FDialogs.Question("您的功能選項設定尚未儲存, 請問您要捨棄您的變更結果嗎？.", true);
}

void TAdminPage::btnAdmin_SaveConfigClick() {
  // The warning compares against the stored mode, so it appears only when the sandbox setting is
  // about to change.
  if (cbkAdmin_IsSandBoxMode->isChecked() != FDm.Admin_IsSandBoxMode())
    FDialogs.Warning("請注意！您已經變更「啟用沙箱測試模式」的設定，請您檢查契客代號資料是否正確。");
  LogRec("[使用者操作] 功能選項 : 儲存選項設定");
  btnAdmin_SaveConfig->setEnabled(false);
  window()->setEnabled(false);
  try {
    // Messages that Admin_SaveConfig passes to the callback are shown as error boxes.
    FDm.Admin_SaveConfig({cbkAdmin_InternetOnline->isChecked(), cbkAdmin_IsSandBoxMode->isChecked(),
                          cbkAdmin_OBTActive->isChecked(), edAdmin_QGXPot->value()},
                         [this](const std::string& message) { FDialogs.Error(message); });
  } catch (const std::exception& e) {
    FDialogs.Error(e.what());
  }
  // These two lines also run after a caught failure, so the window is usable again either way.
  window()->setEnabled(true);
  btnAdmin_SaveConfig->setEnabled(true);
  // OnSaved runs after a failed save as well, because the catch above does not return.
  if (OnSaved) OnSaved();
}

}  // namespace qgx::controlpanel
