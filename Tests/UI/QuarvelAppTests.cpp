#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

#include "App/AppNotifications.h"
#include "App/QuarvelApp.h"
#include "QuarvelAppInfo/AppInfo.h"

namespace quarvel {
namespace {

AppInfo localTestBuild() {
  return AppInfo::fromPropertyList(
      "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
      "<key>QuarvelLocalValidation</key><true/></dict></plist>");
}

QList<QAction*> allMenuActions(QMainWindow& window) {
  QList<QAction*> actions;
  for (QAction* top : window.menuBar()->actions()) {
    if (QMenu* menu = top->menu()) actions += menu->actions();
  }
  return actions;
}

QAction* actionTitled(QMainWindow& window, const char* title) {
  for (QAction* action : allMenuActions(window)) {
    if (action->text() == QString::fromUtf8(title)) return action;
  }
  return nullptr;
}

TEST(QuarvelAppTest, MainWindowTitleAndMinimumSizeInBothBuilds) {
  auto regular = QuarvelApp::makeMainWindow(AppInfo());
  auto local = QuarvelApp::makeMainWindow(localTestBuild());
  EXPECT_EQ(regular->windowTitle(), QStringLiteral("Quarvel"));
  EXPECT_EQ(local->windowTitle(), QStringLiteral("Quarvel \u00B7 Prueba local"));
  EXPECT_EQ(regular->minimumSize(), QSize(900, 600));
}

TEST(QuarvelAppTest, MenuHoldsAboutSettingsAndQuitAndNoNewWindow) {
  auto window = QuarvelApp::makeMainWindow(AppInfo());
  QStringList titles;
  for (QAction* action : allMenuActions(*window)) {
    if (!action->isSeparator()) titles << action->text();
    EXPECT_NE(action->shortcut(), QKeySequence(QKeySequence::New)) << action->text().toStdString();
    EXPECT_FALSE(action->text().contains(QStringLiteral("New"), Qt::CaseInsensitive));
  }
  EXPECT_EQ(titles, (QStringList{QStringLiteral("About Quarvel"),
                                 QStringLiteral("Settings\u2026 / Ajustes\u2026"),
                                 QStringLiteral("Quit Quarvel")}));

  QAction* settings = actionTitled(*window, QuarvelApp::settingsTitle);
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
  EXPECT_EQ(settings->menuRole(), QAction::PreferencesRole);
  EXPECT_EQ(actionTitled(*window, QuarvelApp::aboutTitle)->menuRole(), QAction::AboutRole);
}

TEST(QuarvelAppTest, SettingsPostsOpenSettingsOnceFromMenuAndShortcut) {
  auto window = QuarvelApp::makeMainWindow(AppInfo());
  QSignalSpy posted(&AppNotifications::shared(), &AppNotifications::openSettings);

  actionTitled(*window, QuarvelApp::settingsTitle)->trigger();
  EXPECT_EQ(posted.count(), 1);

  window->show();
  QApplication::setActiveWindow(window.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  QTest::keyClick(window.get(), Qt::Key_Comma, Qt::ControlModifier);
  EXPECT_EQ(posted.count(), 2);

  // Ctrl+N is bound to nothing.
  QTest::keyClick(window.get(), Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(posted.count(), 2);
  const QWidgetList windows = QApplication::topLevelWidgets();
  EXPECT_EQ(std::count_if(windows.begin(), windows.end(),
                          [](QWidget* widget) { return qobject_cast<QMainWindow*>(widget); }),
            1);
}

TEST(QuarvelAppTest, AboutShowsTheDisplayVersionAndCredits) {
  auto window = QuarvelApp::makeMainWindow(AppInfo());
  actionTitled(*window, QuarvelApp::aboutTitle)->trigger();
  QPointer<QMessageBox> about = window->findChild<QMessageBox*>();
  ASSERT_FALSE(about.isNull());
  EXPECT_TRUE(about->isVisible());
  EXPECT_EQ(about->windowTitle(), QStringLiteral("About Quarvel"));
  EXPECT_TRUE(about->text().contains(QStringLiteral("0.1.0-beta.5")));
  EXPECT_TRUE(about->text().contains(QStringLiteral("Local diagnostics")));
  about->accept();
  QTest::qWait(0);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(about.isNull());
}

}  // namespace
}  // namespace quarvel
