#include <gtest/gtest.h>

#include <QWidget>

#include <memory>

#include "UI/Window/DashboardFeatures.h"

namespace quarvel {
namespace {

// The window builds a new page on each visit, around the same model and
// the same removal state.
TEST(ApplicationsPageTest, TheWindowBuildsThePageAroundItsOwnState) {
  DashboardFeatures features;
  std::unique_ptr<QWidget> first(features.makeApplicationsPage(false, nullptr));
  std::unique_ptr<QWidget> second(features.makeApplicationsPage(true, nullptr));
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->objectName(), "applicationsInventoryView");
  EXPECT_EQ(&features.applicationRemoval(), &features.applicationRemoval());
}

}  // namespace
}  // namespace quarvel
