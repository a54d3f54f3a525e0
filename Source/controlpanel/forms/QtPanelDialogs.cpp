/*
 * Implements TPanelDialogs with Qt message boxes and file dialogs parented to FParent. Every
 * message box goes through PanelMessageBox, which captions it with a process-wide title that
 * SetApplicationTitle replaces. File filters arrive as "text|pattern" strings. QtNameFilter turns
 * them into Qt name filters, and FilterExtension pulls a single "*.ext" extension out of them for
 * the save dialog's suffix and for WithDefaultSuffix.
 */
#include "controlpanel/forms/QtPanelDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

#include "controlpanel/FormLook.h"
#include "platform/Text.h"

namespace qgx::controlpanel {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Process-wide, as the application's title is.
std::string& TitleText() {
  // A function-local static, set on first use to the title of the non-sandbox look and later
  // replaced by SetApplicationTitle.
  static std::string title = FormLookFor(false).title;
  return title;
}
QString Title() { return Q(TitleText()); }

// "ext" of the "*.ext" after the "|" of filter; empty when there is none.
std::string FilterExtension(const std::string& filter) {
  // Examples: "Text(*.txt)|*.txt" gives "txt". A pattern of "*.*" or "*.txt;*.log" hits a wildcard
  // or separator from index 2 on and gives empty. A filter without a bar, or with a bare "*."
  // pattern, also gives empty.
  const auto bar = filter.find('|');
  const std::string pattern = bar == std::string::npos ? std::string() : filter.substr(bar + 1);
  if (pattern.rfind("*.", 0) != 0 || pattern.size() < 3 || pattern.find_first_of("*?;|", 2) != std::string::npos)
    return {};
  return pattern.substr(2);
}

}  // namespace

std::unique_ptr<QMessageBox> PanelMessageBox(QMessageBox::Icon icon, const std::string& text,
                                             QMessageBox::StandardButtons buttons, QWidget* parent) {
  auto box = std::make_unique<QMessageBox>(icon, Title(), Q(text), buttons, parent);
  // With a No button, No is the default, so pressing Enter alone never confirms a question.
  if (buttons.testFlag(QMessageBox::No)) box->setDefaultButton(QMessageBox::No);
  return box;
}

void TQtPanelDialogs::Information(const std::string& text) {
  PanelMessageBox(QMessageBox::Information, text, QMessageBox::Ok, FParent)->exec();
}
void TQtPanelDialogs::Warning(const std::string& text) {
  PanelMessageBox(QMessageBox::Warning, text, QMessageBox::Ok, FParent)->exec();
}
void TQtPanelDialogs::Error(const std::string& text) {
  PanelMessageBox(QMessageBox::Critical, text, QMessageBox::Ok, FParent)->exec();
}

// warning only picks the icon; any result other than Yes, including closing the box, gives false.
bool TQtPanelDialogs::Question(const std::string& text, bool warning) {
  auto box = PanelMessageBox(warning ? QMessageBox::Warning : QMessageBox::Question, text,
                             QMessageBox::Yes | QMessageBox::No, FParent);
  return box->exec() == QMessageBox::Yes;
}

// Examples: "Text(*.txt)|*.txt" becomes "Text (*.txt)" and "Logs|*.log" becomes "Logs (*.log)". A
// filter without a bar is returned unchanged, and a text that starts with "(" gets no space.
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
  // A cancelled dialog gives an empty name.
  return QFileDialog::getOpenFileName(FParent, Q(title), QString(), Q(QtNameFilter(filter))).toStdString();
}

// Example with the filter "Text|*.txt": "report" becomes "report.txt", while "REPORT.TXT" stays as
// it is because the tail is compared in lower case.
std::string WithDefaultSuffix(const std::string& fileName, const std::string& filter) {
  const std::string ext = FilterExtension(filter);
  if (fileName.empty() || ext.empty()) return fileName;
  const std::string tail = "." + ext;
  const bool has = fileName.size() >= tail.size() &&
                   platform::LowerCase(fileName.substr(fileName.size() - tail.size())) == platform::LowerCase(tail);
  return has ? fileName : fileName + tail;
}

void SetApplicationTitle(const std::string& title) { TitleText() = title; }

std::string TQtPanelDialogs::SaveFileName(const std::string& title, const std::string& filter) {
  QFileDialog dialog(FParent, Q(title), QString(), Q(QtNameFilter(filter)));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // The dialog's own suffix makes its overwrite question name the real file.
  dialog.setDefaultSuffix(Q(FilterExtension(filter)));
  // Cancel or an empty selection gives an empty name. WithDefaultSuffix leaves a name that already
  // ends in the extension unchanged, so the suffix is never doubled.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return WithDefaultSuffix(dialog.selectedFiles().first().toStdString(), filter);
}

// Lets pending events, such as the repaint of a changed label, run before the caller goes on with
// blocking work.
void TQtPanelDialogs::ProcessMessages() { QCoreApplication::processEvents(); }

}  // namespace qgx::controlpanel
