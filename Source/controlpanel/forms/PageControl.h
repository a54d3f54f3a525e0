// PageControl: the main form's page control, tabs over a stack of pages.
// Unlike QTabWidget, which shows the new page before anyone is asked, it
// asks first: every change of page, from the tab bar or from
// setCurrentIndex, goes to OnChanging, and only when that allows it does the
// new page become the one shown; so no page is ever on the screen with stale
// values while the question about unsaved changes is open.
//
// Main thread only. The pages belong to the control.
#pragma once

#include <QWidget>

#include <functional>

class QStackedWidget;
class QTabBar;

namespace qgx::controlpanel {

class TPageControl final : public QWidget {
 public:
  explicit TPageControl(QWidget* parent = nullptr);

  // The calls of QTabWidget that the form and its tests use.
  int addTab(QWidget* page, const QString& caption);
  int count() const;
  QWidget* widget(int index) const;
  int indexOf(QWidget* page) const;
  int currentIndex() const;
  QWidget* currentWidget() const;
  // Asks OnChanging first; a refused change keeps the current page.
  void setCurrentIndex(int index);
  void setCurrentWidget(QWidget* page);
  QString tabText(int index) const;
  bool isTabVisible(int index) const;
  void setTabVisible(int index, bool visible);
  QTabBar* tabBar() const { return FTabBar; }

  // Asked before the page from is left for the page to; false keeps from.
  std::function<bool(int from, int to)> OnChanging;
  // Run once to is the current page.
  std::function<void(int from, int to)> OnChanged;

 private:
  void TabBarChanged(int index);

  QTabBar* FTabBar;
  QStackedWidget* FStack;
  bool FChanging = false;
};

}  // namespace qgx::controlpanel
