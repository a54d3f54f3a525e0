// PanelDialogs: what the control panel's rules ask of the screen — message
// boxes, yes/no questions, file choices and letting pending window events
// run during a long step — behind one small interface. The forms give the
// Qt implementation (forms/QtPanelDialogs); tests give a recording one that
// answers from a script, so no test ever waits for a person.
//
// Used from the main thread only.
#pragma once

#include <string>

namespace qgx::controlpanel {

class TPanelDialogs {
 public:
  TPanelDialogs() = default;
  TPanelDialogs(const TPanelDialogs&) = delete;
  TPanelDialogs& operator=(const TPanelDialogs&) = delete;
  virtual ~TPanelDialogs() = default;

  virtual void Information(const std::string& text) = 0;
  virtual void Warning(const std::string& text) = 0;
  virtual void Error(const std::string& text) = 0;
  // A question with the buttons Yes and No (warning: with the warning
  // sign); true for Yes.
  virtual bool Question(const std::string& text, bool warning) = 0;
  // The file chosen in an open or save dialog with that title and filter
  // ("description(*.ext)|*.ext"); empty when cancelled.
  virtual std::string OpenFileName(const std::string& title, const std::string& filter) = 0;
  virtual std::string SaveFileName(const std::string& title, const std::string& filter) = 0;
  // Lets pending window events run (a long step keeps the window alive).
  virtual void ProcessMessages() = 0;
};

}  // namespace qgx::controlpanel
