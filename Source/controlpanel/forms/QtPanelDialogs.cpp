#include "controlpanel/forms/QtPanelDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace qgx::controlpanel {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }
QString Title() { return QApplication::applicationDisplayName(); }

}  // namespace

void TQtPanelDialogs::Information(const std::string& text) { QMessageBox::information(FParent, Title(), Q(text)); }
void TQtPanelDialogs::Warning(const std::string& text) { QMessageBox::warning(FParent, Title(), Q(text)); }
void TQtPanelDialogs::Error(const std::string& text) { QMessageBox::critical(FParent, Title(), Q(text)); }

bool TQtPanelDialogs::Question(const std::string& text, bool warning) {
  const auto buttons = QMessageBox::Yes | QMessageBox::No;
  const auto answer = warning ? QMessageBox::warning(FParent, Title(), Q(text), buttons, QMessageBox::No)
                              : QMessageBox::question(FParent, Title(), Q(text), buttons, QMessageBox::No);
  return answer == QMessageBox::Yes;
}

std::string QtNameFilter(const std::string& filter) {
  const auto bar = filter.find('|');
  if (bar == std::string::npos) return filter;
  std::string text = filter.substr(0, bar);
  const auto paren = text.find('(');
  if (paren != std::string::npos && paren > 0 && text[paren - 1] != ' ') text.insert(paren, " ");
  if (paren == std::string::npos) text += " (" + filter.substr(bar + 1) + ")";
  return text;
}

std::string TQtPanelDialogs::OpenFileName(const std::string& title, const std::string& filter) {
  return QFileDialog::getOpenFileName(FParent, Q(title), QString(), Q(QtNameFilter(filter))).toStdString();
}

std::string TQtPanelDialogs::SaveFileName(const std::string& title, const std::string& filter) {
  return QFileDialog::getSaveFileName(FParent, Q(title), QString(), Q(QtNameFilter(filter))).toStdString();
}

void TQtPanelDialogs::ProcessMessages() { QCoreApplication::processEvents(); }

}  // namespace qgx::controlpanel
