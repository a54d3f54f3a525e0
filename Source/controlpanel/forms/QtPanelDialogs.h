// QtPanelDialogs: the panel's dialogs (PanelDialogs.h) as Qt message boxes
// and file dialogs over a parent window.
#pragma once

#include "controlpanel/PanelDialogs.h"

class QWidget;

namespace qgx::controlpanel {

class TQtPanelDialogs final : public TPanelDialogs {
 public:
  explicit TQtPanelDialogs(QWidget* parent = nullptr) : FParent(parent) {}
  void SetParent(QWidget* parent) { FParent = parent; }

  void Information(const std::string& text) override;
  void Warning(const std::string& text) override;
  void Error(const std::string& text) override;
  bool Question(const std::string& text, bool warning) override;
  std::string OpenFileName(const std::string& title, const std::string& filter) override;
  std::string SaveFileName(const std::string& title, const std::string& filter) override;
  void ProcessMessages() override;

 private:
  QWidget* FParent;  // not owned
};

// "text(*.ext)|*.ext" as a Qt name filter "text (*.ext)".
std::string QtNameFilter(const std::string& filter);

}  // namespace qgx::controlpanel
