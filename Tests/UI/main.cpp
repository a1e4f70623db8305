#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

#include "Support/WindowThreadGuard.h"

int main(int argc, char** argv) {
  // Widget tests never need a display, even when one is around.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  quarvel::testing::guardEveryTest();
  return RUN_ALL_TESTS();
}
