/*
 * Drives a whole dashboard window over a test drive and checks how the backup screens join it: the
 * settings page, the retention sheet and the banner for expired backups. Work on the drive goes on
 * while the window keeps handling events, so a test starts an action, waits for a busy flag, a
 * report or a count to settle, and then reads the window. A gate in the fixture can hold that work
 * while a test looks at the busy state. The drive fixture has to outlive the window, whose
 * features use its services.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <memory>

#include "UI/Backup/BackupPreferencesView.h"
#include "UI/Backup/BackupRetentionMonitor.h"
#include "UI/Backup/BackupRetentionView.h"
#include "UI/Backup/BackupSheetFixtures.h"
#include "UI/Diagnostics/DiagnosticsPageFixture.h"
#include "UI/Shell/DashboardWindowState.h"
#include "UI/Shell/ModuleNavigation.h"
#include "UI/Window/DashboardFakes.h"
#include "UI/Window/InformationPage.h"
#include "UI/Window/SettingsPage.h"

namespace quarvel {
namespace {

using testing::BackupDriveFixture;
using testing::day;

// The production features, on the fixture's drive and settings.
struct SettingsWindow : BackupDriveFixture {
  // The options are filled in before the view is built because they are moved into it. The view is
  // then shown at 1100 by 760, since the check of the panel's width depends on a real layout.
  explicit SettingsWindow(AppLanguage language = AppLanguage::english) {
    DashboardView::Options options;
    options.model = std::make_unique<testing::FakeDashboardModel>();
    options.features = std::make_unique<DashboardFeatures>();
    options.features->setBackupServices(services());
    options.languages = testing::fixedLanguages(language);
    options.appInfo = AppInfo::fromPropertyList(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict></dict></plist>");
    options.scopeProvider = [](const std::optional<QString>&) { return std::nullopt; };
    options.history = testing::unusedHistory();
    options.assistant = testing::offlineAssistant();
    view = std::make_unique<DashboardView>(std::move(options));
    view->resize(1100, 760);
    view->show();
  }
  // The gate opens before the wait: a test that ended early with it closed would otherwise leave
  // the panel busy until the wait gave up. The view is destroyed after this body and before the
  // fixture base, whose services it uses.
  ~SettingsWindow() {
    gate.open();
    if (auto* panel = this->panel()) (void)waitFor([panel] { return !panel->busy(); });
  }
  BackupPreferencesView* panel() const { return view->findChild<BackupPreferencesView*>(); }
  std::unique_ptr<DashboardView> view;
};

TEST(BackupWindowTest, TheSettingsPageOpensWithThePanelThatLocksNavigationWhileItWorks) {
  SettingsWindow window;
  window.view->state().setPrimaryPage(DashboardPage::settings);
  auto* page = qobject_cast<SettingsPage*>(window.view->informationPage()->content());
  ASSERT_NE(page, nullptr);
  BackupPreferencesView* panel = window.panel();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->english());
  // Hosted as a page: it takes the page's width.
  EXPECT_TRUE(BackupDriveFixture::waitFor(
      [&] { return panel->width() > BackupPreferencesView::standaloneWidth; }));

  // With the gate closed the panel's work cannot finish, so the checks below find it busy instead
  // of racing it.
  window.gate.close();
  window.picked = QString::fromStdString(window.drive.path().native());
  panel->choose();
  EXPECT_FALSE(window.view->moduleNavigation().busyPages().empty());
  EXPECT_FALSE(window.view->informationPage()->backButton()->isEnabled());
  window.gate.open();
  ASSERT_TRUE(BackupDriveFixture::waitFor([&] { return !panel->busy(); }));
  EXPECT_TRUE(window.view->moduleNavigation().busyPages().empty());
  EXPECT_TRUE(window.view->informationPage()->backButton()->isEnabled());
  EXPECT_TRUE(window.settings.destination().has_value());
}

TEST(BackupWindowTest, TheRetentionPanelPresentsTheExpiredBackupsSheet) {
  SettingsWindow window(AppLanguage::spanish);
  window.configure();
  // At 400 days the backup is past the fixture's retention, so the report lists exactly this one.
  window.addBackup(window.now - 400 * day);
  window.view->state().setPanel(DashboardPanel::retention());
  auto* sheet = qobject_cast<BackupRetentionView*>(window.view->sheet());
  ASSERT_NE(sheet, nullptr);
  EXPECT_FALSE(sheet->english());
  ASSERT_TRUE(BackupDriveFixture::waitFor([&] { return sheet->report().has_value(); }));
  EXPECT_EQ(sheet->report()->expired.size(), 1u);
  sheet->reject();
  // Events are processed before the state is read, so that anything the closing sheet has queued
  // is delivered first.
  QCoreApplication::processEvents();
  EXPECT_EQ(window.view->state().panel(), std::nullopt);
}

TEST(BackupWindowTest, TheBannerShowsWhileExpiredBackupsAwaitReviewAndOpensTheSheet) {
  const struct {
    AppLanguage language;
    const char* title;
    const char* text;
    const char* button;
  } cases[] = {
      {AppLanguage::english, "You have expired backups awaiting review",
       "None were deleted. Review and approve each removal.", "Review backups"},
      {AppLanguage::spanish, "Tienes respaldos vencidos pendientes de revisión",
       "No se eliminó ninguno. Revisa y aprueba cada retirada.", "Revisar respaldos"},
  };
  for (const auto& item : cases) {
    // Declared before the window so that it is destroyed after it. No destination is configured
    // until the window is open, which is why the banner starts hidden.
    BackupDriveFixture drive;
    testing::TemporaryFolder home;
    testing::PageWindow window(home.path().string(), MacExecutionEnvironment::nativeIntel,
                               item.language, drive.services());
    BackupRetentionMonitor& monitor = window.view->features().retentionMonitor();
    EXPECT_FALSE(window.shown("expiredBackupsBanner"));

    drive.configure();
    // The ages are 400, 401 and 402 days, all past retention, which gives the count of 3 awaited
    // below.
    for (int index = 0; index < 3; ++index) drive.addBackup(drive.now - (400 + index) * day);
    monitor.check(drive.settings.settings(), drive.now);
    ASSERT_TRUE(BackupDriveFixture::waitFor([&] { return monitor.expiredCount() == 3; }));
    EXPECT_TRUE(window.shown("expiredBackupsBanner"));
    // Labels without text are left out, so the comparison covers just the title and the
    // explanation, in that order.
    const QStringList texts = [&] {
      QStringList found;
      for (auto* label : window.find("expiredBackupsBanner")->findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) found << label->text();
      }
      return found;
    }();
    EXPECT_EQ(texts, (QStringList{QString::fromUtf8(item.title), QString::fromUtf8(item.text)}));
    QPushButton* review = window.button("reviewBackups");
    EXPECT_EQ(review->text(), QString::fromUtf8(item.button));
    review->click();
    EXPECT_EQ(window.view->state().panel()->kind(), DashboardPanel::Kind::retention);
    auto* sheet = qobject_cast<BackupRetentionView*>(window.view->sheet());
    ASSERT_NE(sheet, nullptr);
    // The sheet's own work must end before it is closed and the drive is emptied, or it could
    // still be reading the folders as they go.
    ASSERT_TRUE(BackupDriveFixture::waitFor([&] { return !sheet->busy(); }));
    sheet->reject();

    // Once none are left the banner goes.
    testing::unguarded("the test's change of the drive", [&] {
      // The entries go but the drive's folder stays, so the later zero does not come from a
      // missing folder.
      for (const auto& name : std::filesystem::directory_iterator(drive.drive.path())) {
        std::filesystem::remove_all(name.path());
      }
    });
    // The monitor skips a second check within the hour, so the time moves on by two hours; at the
    // same moment the count would stay at 3.
    monitor.check(drive.settings.settings(), drive.now + std::chrono::hours(2));
    ASSERT_TRUE(BackupDriveFixture::waitFor([&] { return monitor.expiredCount() == 0; }));
    EXPECT_FALSE(window.shown("expiredBackupsBanner"));
  }
}

}  // namespace
}  // namespace quarvel
