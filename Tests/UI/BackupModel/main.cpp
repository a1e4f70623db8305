/*
 * Runs all tests under one QCoreApplication, with the window thread guard installed first.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "Support/WindowThreadGuard.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  QCoreApplication application(argc, argv);
  quarvel::testing::guardEveryTest();
  return RUN_ALL_TESTS();
}
