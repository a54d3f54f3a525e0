// QtPanelDialogs: the panel's dialogs (PanelDialogs.h) as Qt message boxes
// and file dialogs over a parent window.
#pragma once

#include <QMessageBox>

#include <memory>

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

// The message box the panel shows: the application's title as its caption;
// with a No button, No is the default. Not yet shown.
std::unique_ptr<QMessageBox> PanelMessageBox(QMessageBox::Icon icon, const std::string& text,
                                             QMessageBox::StandardButtons buttons, QWidget* parent);

// "text(*.ext)|*.ext" as a Qt name filter "text (*.ext)".
std::string QtNameFilter(const std::string& filter);

// fileName with the extension of filter's pattern ("*.ext") appended unless
// it already ends in it (letter case aside), as a save dialog's default
// extension: a name typed without it is still found by the open dialog
// that filters on it. Unchanged when empty or when filter has no "*.ext".
std::string WithDefaultSuffix(const std::string& fileName, const std::string& filter);

// The application's title, the caption of every message box ("Quoba
// Gateway System 控制台" until set; the sandbox look changes it).
void SetApplicationTitle(const std::string& title);

}  // namespace qgx::controlpanel
