// PanelPage: one page of the main form's page control. The form tells a
// page when it is shown and hidden, and asks it before the user leaves it.
#pragma once

#include <QWidget>

namespace qgx::controlpanel {

class TPanelPage : public QWidget {
 public:
  using QWidget::QWidget;
  // The page became the current one / stopped being it.
  virtual void PageShow() {}
  virtual void PageHide() {}
  // False keeps the user on the page (unsaved changes the user keeps).
  virtual bool CanLeave() { return true; }
};

}  // namespace qgx::controlpanel
