// RecordingDialogs: the panel's dialogs for tests. Every message is
// recorded with its kind; questions and file dialogs take their answers
// from queues the test fills (an empty queue answers Yes / no file).
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "controlpanel/PanelDialogs.h"

namespace qgx::controlpanel::test {

struct Shown {
  std::string kind;  // "information", "warning", "error", "question", "open", "save"
  std::string text;
  bool operator==(const Shown&) const = default;
};

class RecordingDialogs final : public TPanelDialogs {
 public:
  void Information(const std::string& text) override { Show({"information", text}); }
  void Warning(const std::string& text) override { Show({"warning", text}); }
  void Error(const std::string& text) override { Show({"error", text}); }
  bool Question(const std::string& text, bool) override {
    Show({"question", text});
    if (answers.empty()) return true;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::string OpenFileName(const std::string& title, const std::string& filter) override {
    Show({"open", title + "|" + filter});
    return NextFile();
  }
  std::string SaveFileName(const std::string& title, const std::string& filter) override {
    Show({"save", title + "|" + filter});
    return NextFile();
  }
  void ProcessMessages() override { ++processed; }

  // The texts shown of one kind, in order.
  std::vector<std::string> Texts(const std::string& kind) const {
    std::vector<std::string> out;
    for (const auto& s : shown)
      if (s.kind == kind) out.push_back(s.text);
    return out;
  }
  std::string Last() const { return shown.empty() ? std::string() : shown.back().text; }

  std::vector<Shown> shown;
  std::deque<bool> answers;
  std::deque<std::string> files;
  int processed = 0;
  // Runs as each dialog comes up (what the screen shows behind it).
  std::function<void(const Shown&)> onShown;

 private:
  void Show(const Shown& s) {
    shown.push_back(s);
    if (onShown) onShown(s);
  }
  std::string NextFile() {
    if (files.empty()) return {};
    std::string f = files.front();
    files.pop_front();
    return f;
  }
};

}  // namespace qgx::controlpanel::test
