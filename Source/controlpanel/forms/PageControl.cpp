/*
 * A tab bar over a stacked widget, with a veto. OnChanging(from, to) may refuse a change, and
 * OnChanged(from, to) runs after an accepted one. A tab click reaches setCurrentIndex through
 * TabBarChanged, and the tab bar is set back under a signal blocker when the change is refused.
 */
#include "controlpanel/forms/PageControl.h"

#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace qgx::controlpanel {

TPageControl::TPageControl(QWidget* parent) : QWidget(parent) {
  FTabBar = new QTabBar(this);
  FTabBar->setDrawBase(false);
  FTabBar->setExpanding(false);
  FStack = new QStackedWidget(this);
  FStack->setFrameShape(QFrame::StyledPanel);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(FTabBar);
  layout->addWidget(FStack, 1);
  // The tab bar has already moved when it says so; TabBarChanged puts it
  // back when the change is refused.
  connect(FTabBar, &QTabBar::currentChanged, this, [this](int index) { TabBarChanged(index); });
}

int TPageControl::addTab(QWidget* page, const QString& caption) {
  // Each page is added to both the stack and the bar, so their indexes stay parallel.
  const int index = FStack->addWidget(page);
  FTabBar->addTab(caption);
  return index;
}

int TPageControl::count() const { return FStack->count(); }
QWidget* TPageControl::widget(int index) const { return FStack->widget(index); }
int TPageControl::indexOf(QWidget* page) const { return FStack->indexOf(page); }
int TPageControl::currentIndex() const { return FStack->currentIndex(); }
QWidget* TPageControl::currentWidget() const { return FStack->currentWidget(); }
QString TPageControl::tabText(int index) const { return FTabBar->tabText(index); }
bool TPageControl::isTabVisible(int index) const { return FTabBar->isTabVisible(index); }
void TPageControl::setTabVisible(int index, bool visible) { FTabBar->setTabVisible(index, visible); }

void TPageControl::setCurrentWidget(QWidget* page) { setCurrentIndex(indexOf(page)); }

void TPageControl::setCurrentIndex(int index) {
  const int from = FStack->currentIndex();
  // An index out of range, including -1 from indexOf for an unknown page, does nothing. So does
  // the current index, and neither callback runs.
  if (index < 0 || index >= count() || index == from) return;
  // Without OnChanging every change is allowed.
  const bool allowed = !OnChanging || OnChanging(from, index);
  {
    // The blocker stops this update from re-entering TabBarChanged.
    const QSignalBlocker quiet(FTabBar);
    FTabBar->setCurrentIndex(allowed ? index : from);
  }
  if (!allowed) return;
  FStack->setCurrentIndex(index);
  if (OnChanged) OnChanged(from, index);
}

void TPageControl::TabBarChanged(int index) {
  // A click on another tab while the question is open changes nothing.
  if (FChanging) return;
  FChanging = true;
  setCurrentIndex(index);
  FChanging = false;
}

}  // namespace qgx::controlpanel
