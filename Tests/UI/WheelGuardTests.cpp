#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "UI/Shell/WheelGuard.h"

namespace quarvel {
namespace {

// A tall page in a short scroll area, with a sort choice and a number at
// its top, neither focused.
struct ScrollingPage {
  QScrollArea area;
  QComboBox* combo;
  QSpinBox* spin;

  ScrollingPage() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    combo = new QComboBox;
    combo->addItems({"Size", "Name", "Date"});
    spin = new QSpinBox;
    spin->setRange(0, 100);
    spin->setValue(50);
    column->addWidget(combo);
    column->addWidget(spin);
    column->addSpacing(3000);
    area.setWidget(content);
    area.resize(300, 200);
    area.show();
  }

  static void wheel(QWidget& target) {
    const QPointF local(5, 5);
    QWheelEvent event(local, target.mapToGlobal(local), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&target, &event);
  }
};

TEST(WheelGuardTest, TheWheelOverAnUnfocusedChoiceScrollsThePage) {
  WheelGuard guard;
  qApp->installEventFilter(&guard);
  ScrollingPage page;
  ASSERT_FALSE(page.combo->hasFocus());

  ScrollingPage::wheel(*page.combo);
  EXPECT_EQ(page.combo->currentIndex(), 0);
  const int scrolled = page.area.verticalScrollBar()->value();
  EXPECT_GT(scrolled, 0);

  ScrollingPage::wheel(*page.spin);
  EXPECT_EQ(page.spin->value(), 50);
  EXPECT_GT(page.area.verticalScrollBar()->value(), scrolled);
}

}  // namespace
}  // namespace quarvel
