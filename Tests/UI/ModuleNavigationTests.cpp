/*
 * Checks page names and paths, the ModuleNavigation model, and the presentation through which
 * widgets reach it. Going to a page mounts its whole path, going back moves one step up that path,
 * and a busy page blocks both. A presentation carries the navigate and busy callbacks; it is
 * installed on a widget and found from the widgets inside it. Signal spies count the
 * announcements, so the tests also notice a signal sent without a change.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QWidget>

#include <set>

#include "UI/Shell/ModuleNavigation.h"
#include "UI/Shell/ModulePresentation.h"

namespace quarvel {
namespace {

using Pages = std::set<ModulePage>;

TEST(ModulePageTest, RawValuesRoundTripAndAreCaseSensitive) {
  for (ModulePage page : allModulePages) {
    EXPECT_EQ(modulePageFromString(toString(page)), page);
  }
  // Spelled out once, because the loop above would still pass if both conversions changed
  // together.
  EXPECT_EQ(modulePageFromString("codexProjects"), ModulePage::codexProjects);
  EXPECT_EQ(modulePageFromString("Codex"), std::nullopt);
  EXPECT_EQ(modulePageFromString("codexprojects"), std::nullopt);
  EXPECT_EQ(modulePageFromString(""), std::nullopt);
}

TEST(ModulePageTest, PathsAndTitles) {
  // A path runs from the catalog down to the page and includes both ends, so the catalog's own
  // path has a single element.
  EXPECT_EQ(path(ModulePage::catalog), std::vector{ModulePage::catalog});
  EXPECT_EQ(path(ModulePage::codexProjects),
            (std::vector{ModulePage::catalog, ModulePage::codex, ModulePage::codexProjects}));
  EXPECT_EQ(path(ModulePage::caches), (std::vector{ModulePage::catalog, ModulePage::caches}));
  // The second argument asks for English; false gives the Spanish title.
  EXPECT_EQ(title(ModulePage::catalog, false), QStringLiteral("M\u00F3dulos"));
  EXPECT_EQ(title(ModulePage::codexProjects, true), QStringLiteral("Projects"));
  EXPECT_EQ(title(ModulePage::caches, false), QStringLiteral("Cach\u00E9s"));
}

TEST(ModuleNavigationTest, FreshModelShowsTheCatalogAndBackThereChangesNothing) {
  ModuleNavigation navigation;
  QSignalSpy current(&navigation, &ModuleNavigation::currentChanged);
  QSignalSpy mounted(&navigation, &ModuleNavigation::mountedChanged);
  EXPECT_EQ(navigation.current(), ModulePage::catalog);
  EXPECT_EQ(navigation.mounted(), Pages{ModulePage::catalog});
  EXPECT_TRUE(navigation.busyPages().empty());
  navigation.back();
  EXPECT_EQ(navigation.current(), ModulePage::catalog);
  // Counts cannot be negative, so a sum of zero means that neither signal was sent.
  EXPECT_EQ(current.count() + mounted.count(), 0);
}

TEST(ModuleNavigationTest, GoMountsTheWholePathAndBackWalksUpIt) {
  ModuleNavigation navigation;
  navigation.go(ModulePage::codexProjects);
  EXPECT_EQ(navigation.current(), ModulePage::codexProjects);
  EXPECT_EQ(navigation.mounted(),
            (Pages{ModulePage::catalog, ModulePage::codex, ModulePage::codexProjects}));
  // Back follows the path and not the visit history: the codex page was never visited by itself,
  // yet it comes next.
  navigation.back();
  EXPECT_EQ(navigation.current(), ModulePage::codex);
  navigation.back();
  EXPECT_EQ(navigation.current(), ModulePage::catalog);
  navigation.go(ModulePage::docker);
  // Mounted pages stay mounted.
  EXPECT_EQ(navigation.mounted(), (Pages{ModulePage::catalog, ModulePage::codex,
                                         ModulePage::codexProjects, ModulePage::docker}));
}

TEST(ModuleNavigationTest, NothingMovesWhileAnyPageIsBusy) {
  for (ModulePage busy : allModulePages) {
    for (ModulePage target : allModulePages) {
      // A new model for each pair, so no busy or mounted page carries over. The move to caches has
      // to come before setBusy, or it would be refused too.
      ModuleNavigation navigation;
      navigation.go(ModulePage::caches);
      navigation.setBusy(busy, true);
      // The spies start after the setup, so its own signals are not counted.
      QSignalSpy current(&navigation, &ModuleNavigation::currentChanged);
      QSignalSpy mounted(&navigation, &ModuleNavigation::mountedChanged);
      navigation.go(target);
      navigation.back();
      EXPECT_EQ(navigation.current(), ModulePage::caches)
          << toString(busy) << " busy, asked for " << toString(target);
      EXPECT_EQ(navigation.mounted(), (Pages{ModulePage::catalog, ModulePage::caches}));
      EXPECT_EQ(current.count() + mounted.count(), 0);
    }
  }
}

TEST(ModuleNavigationTest, BusyPublishesOnlyOnAChangeAndUnlocksWhenAllAreDone) {
  ModuleNavigation navigation;
  QSignalSpy busy(&navigation, &ModuleNavigation::busyPagesChanged);
  navigation.setBusy(ModulePage::docker, false);
  // Clearing a page that was not busy is no change and sends nothing.
  EXPECT_EQ(busy.count(), 0);
  navigation.setBusy(ModulePage::docker, true);
  navigation.setBusy(ModulePage::docker, true);
  EXPECT_EQ(busy.count(), 1);
  navigation.setBusy(ModulePage::codex, true);
  navigation.setBusy(ModulePage::docker, false);
  // One signal for docker turning busy, one for codex and one for docker finishing; the repeated
  // call added none.
  EXPECT_EQ(busy.count(), 3);
  EXPECT_EQ(navigation.busyPages(), Pages{ModulePage::codex});
  navigation.go(ModulePage::docker);
  // The docker page itself is free, but codex is still busy and that is enough to refuse. The
  // refused move is not remembered, so it is asked for again below.
  EXPECT_EQ(navigation.current(), ModulePage::catalog);
  navigation.setBusy(ModulePage::codex, false);
  navigation.go(ModulePage::docker);
  EXPECT_EQ(navigation.current(), ModulePage::docker);
}

TEST(ModulePresentationTest, HostsRouteNavigateAndBusyAsTheirKindSays) {
  ModuleNavigation navigation;
  ModulePresentation dockerPage = ModulePresentation::moduleHost(navigation, ModulePage::docker);
  dockerPage.navigate(ModulePage::caches);
  EXPECT_EQ(navigation.current(), ModulePage::caches);
  dockerPage.busy(true);
  // A module host reports busy for its own page, docker, even though caches is the current one.
  EXPECT_EQ(navigation.busyPages(), Pages{ModulePage::docker});
  // Has to be cleared first: otherwise the next navigate would be refused for being busy, and
  // would not show that an information page ignores the request.
  dockerPage.busy(false);

  ModulePresentation information = ModulePresentation::informationPage(navigation);
  information.navigate(ModulePage::codex);
  EXPECT_EQ(navigation.current(), ModulePage::caches);
  information.busy(true);
  // An information page locks module navigation through the catalog.
  EXPECT_EQ(navigation.busyPages(), Pages{ModulePage::catalog});
  navigation.back();
  EXPECT_EQ(navigation.current(), ModulePage::caches);
}

TEST(ModulePresentationTest, PagesFindTheNearestHostAndStandaloneOnesFindNone) {
  ModuleNavigation navigation;
  QWidget host;
  auto* page = new QWidget(&host);
  auto* nested = new QWidget(page);
  QWidget standalone;
  // Asked before anything is installed: having parents is not enough.
  EXPECT_FALSE(ModulePresentation::find(*nested).has_value());

  ModulePresentation::install(host, ModulePresentation::informationPage(navigation));
  ModulePresentation::install(*page, ModulePresentation::moduleHost(navigation, ModulePage::codex));
  auto found = ModulePresentation::find(*nested);
  ASSERT_TRUE(found.has_value());
  found->busy(true);
  // Both ancestors of nested have a presentation now. Codex and not catalog being busy shows that
  // the nearer one, on page, was used.
  EXPECT_EQ(navigation.busyPages(), Pages{ModulePage::codex});
  EXPECT_FALSE(ModulePresentation::find(standalone).has_value());

  // Installing again replaces the page's presentation.
  ModulePresentation::install(*page, ModulePresentation::informationPage(navigation));
  ModulePresentation::find(*nested)->busy(true);
  // Codex is still busy from the earlier report, since replacing a presentation does not take back
  // what the old one reported. Catalog is added by the new one.
  EXPECT_EQ(navigation.busyPages(), (Pages{ModulePage::catalog, ModulePage::codex}));
}

}  // namespace
}  // namespace quarvel
