/*
 * Checks that the Docker page shows the model its host gives it, first in the dashboard window and
 * then in the optional modules host. Both tests open the page, confirm that opening alone starts
 * no reading, start one explicitly and wait for it with settle before they look at the snapshot.
 * They then replace the page or change its language and expect the finished reading to be still
 * there.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include <memory>

#include "Support/HangDeadline.h"
#include "Support/TemporaryFolder.h"
#include "UI/Docker/DockerCategoryView.h"
#include "UI/Modules/OptionalModulesView.h"
#include "UI/Shell/DashboardWindowState.h"
#include "UI/Shell/ModuleNavigation.h"
#include "UI/Shell/ModulePresentation.h"
#include "UI/Window/DashboardFakes.h"
#include "UI/Window/DashboardView.h"
#include "UI/Window/InformationPage.h"

namespace quarvel {
namespace {

// Runs the event loop while it waits, so results posted to this thread can arrive. It returns
// false if the model is still busy at the deadline, which is why callers assert it before they
// read the snapshot.
bool settle(const DockerCategoryModel& model) {
  return QTest::qWaitFor([&] { return !model.busy(); }, quarvel::testing::hangMilliseconds);
}

// The window with its production features, so the Docker page is the real one.
std::unique_ptr<DashboardView> window(AppLanguage language) {
  DashboardView::Options options;
  options.model = std::make_unique<testing::FakeDashboardModel>();
  options.features = std::make_unique<DashboardFeatures>();
  options.languages = testing::fixedLanguages(language);
  options.appInfo = AppInfo();
  options.scopeProvider = [](const std::optional<QString>&) { return std::nullopt; };
  options.history = testing::unusedHistory();
  options.assistant = testing::offlineAssistant();
  return std::make_unique<DashboardView>(std::move(options));
}

TEST(DockerPagesTest, TheWindowShowsItsOwnModelAndItsExampleReadingReachesThePage) {
  auto view = window(AppLanguage::spanish);
  view->selectCategory(CleaningCategory::docker, false);
  ASSERT_NE(view->informationPage(), nullptr);
  auto* page = qobject_cast<DockerCategoryView*>(view->informationPage()->content());
  ASSERT_NE(page, nullptr);
  DockerCategoryModel& model = view->features().dockerModel();
  // Compared by address: an equal but separate model would not receive the reading started below.
  EXPECT_EQ(page->model(), &model);
  EXPECT_FALSE(page->english());
  // Opening the category reads nothing.
  EXPECT_FALSE(model.busy());
  EXPECT_FALSE(model.snapshot());

  view->features().scanDocker(true);
  // Must hold before the event loop runs again; if it did not, settle would return at once and
  // prove nothing.
  EXPECT_TRUE(model.busy());
  ASSERT_TRUE(settle(model));
  EXPECT_TRUE(model.isDemo());
  ASSERT_TRUE(model.snapshot());

  // The model outlives the page: a new page shows the same reading.
  view->state().setPrimaryPage(DashboardPage::categories);
  view->selectCategory(CleaningCategory::docker, false);
  // Fetched again because the earlier pointer belongs to the page that was left.
  page = qobject_cast<DockerCategoryView*>(view->informationPage()->content());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->model(), &model);
  EXPECT_NE(page->findChild<QWidget*>("results"), nullptr);
  EXPECT_TRUE(page->findChild<QWidget*>("results")->isVisibleTo(page));
}

TEST(DockerPagesTest, TheModulesHostShowsItsOwnDockerPageWithItsPresentation) {
  testing::TemporaryFolder temporary;
  ModuleNavigation navigation;
  const Localizer english(AppLanguage::english, {}, "US");
  // The host is declared after the temporary folder and the navigation it uses, so it is destroyed
  // before them.
  OptionalModulesView host(
      navigation, (temporary.folder("support", 0700) / "Quarvel" / "Modules").string(),
      PlatformLocations::forLinux(temporary.folder("home", 0700).string(), {}, ::geteuid()),
      english);
  host.show();
  navigation.go(ModulePage::docker);
  QCoreApplication::processEvents();

  auto* page = qobject_cast<DockerCategoryView*>(host.page(ModulePage::docker));
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->isVisibleTo(&host));
  EXPECT_TRUE(page->english());
  ASSERT_NE(page->model(), nullptr);
  EXPECT_FALSE(page->model()->busy());
  EXPECT_FALSE(page->model()->snapshot());
  EXPECT_TRUE(ModulePresentation::find(*page).has_value());

  // A reading leaves the host's navigation free.
  page->model()->scan(true);
  EXPECT_FALSE(navigation.isBusy());
  ASSERT_TRUE(settle(*page->model()));
  navigation.back();
  EXPECT_EQ(navigation.current(), ModulePage::catalog);
  EXPECT_FALSE(navigation.isBusy());

  host.setLocalizer(Localizer(AppLanguage::spanish, {}, "ES"));
  // Uses the pointer taken before the language change, so the host has to translate this page in
  // place.
  EXPECT_FALSE(page->english());
  EXPECT_EQ(page->findChild<QPushButton*>("analyze")->text(), "Analizar");
  // The page kept its reading through the language change.
  EXPECT_TRUE(page->model()->snapshot());
}

}  // namespace
}  // namespace quarvel
