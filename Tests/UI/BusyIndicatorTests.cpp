#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include "Support/HangDeadline.h"
#include "UI/Shell/BusyIndicator.h"

namespace quarvel {
namespace {

// It moves while shown and costs nothing hidden: a header keeps it for a
// whole walk, and hides it when the walk pauses or ends.
TEST(BusyIndicatorTest, StepsOnlyWhileShown) {
  QWidget window;
  auto* indicator = new BusyIndicator(&window);
  window.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return indicator->steps() >= 2; }, testing::hangMilliseconds));

  indicator->hide();
  const int hiddenAt = indicator->steps();
  QTest::qWait(400);
  EXPECT_EQ(indicator->steps(), hiddenAt);

  indicator->show();
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return indicator->steps() > hiddenAt; }, testing::hangMilliseconds));
}

}  // namespace
}  // namespace quarvel
