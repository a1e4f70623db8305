/*
 * Checks the main window made by QuarvelApp::makeMainWindow, with its title, size, menu, shortcuts
 * and About box, and the description the application gives of itself. Several tests build a window
 * in a fixed language, find an action by its visible title and then inspect or trigger it, so a
 * changed title breaks the lookup first. Some state reaches beyond one test: the shared
 * notifications, the application's name and icon, and the list of top-level widgets.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

#include "App/QuarvelApp.h"
#include "App/WindowPlacement.h"
#include "QuarvelAppInfo/AppInfo.h"
#include "Support/HangDeadline.h"
#include "Support/TemporaryFolder.h"
#include "UI/Shell/AppNotifications.h"
#include "UI/Window/DashboardFakes.h"

namespace quarvel {
namespace {

AppInfo localTestBuild() {
  return AppInfo::fromPropertyList(
      "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
      "<key>QuarvelLocalValidation</key><true/></dict></plist>");
}

// The app's window in a fixed language, whatever the system's is.
std::unique_ptr<QMainWindow> windowIn(AppLanguage language) {
  DashboardView::Options options;
  options.languages = testing::fixedLanguages(language);
  options.assistant = testing::offlineAssistant();
  return QuarvelApp::makeMainWindow(AppInfo(), std::move(options));
}

// Goes one level down: the entries of the menus in the bar, separators included, without entering
// submenus. Bar entries that have no menu are skipped.
QList<QAction*> allMenuActions(QMainWindow& window) {
  QList<QAction*> actions;
  for (QAction* top : window.menuBar()->actions()) {
    if (QMenu* menu = top->menu()) actions += menu->actions();
  }
  return actions;
}

// Needs the exact text, decoded as UTF-8. Returns the first match, or null when no action has that
// title.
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

// The window keeps the size and place it was given when it closed; the next
// start opens it so, and never below its minimum.
TEST(QuarvelAppTest, TheWindowOpensAtTheSizeItWasGivenLastTime) {
  // The folder starts empty, so the first start finds no settings file and opens at 900 by 600,
  // the minimum size.
  testing::TemporaryFolder folder;
  const QString settings = QString::fromStdString((folder / "Quarvel.conf").native());
  // One start of the app: its window, placed as the file says, then shown.
  const auto start = [&] {
    auto window = windowIn(AppLanguage::english);
    // Set up before show(), so a kept size is in force when the window first appears.
    new WindowPlacement(*window, settings);
    window->show();
    return window;
  };
  const auto resize = [](QMainWindow& window, QSize size) {
    // A window system may apply a resize late or not at all, so this waits until the size is
    // reported and returns false on timeout.
    window.resize(size);
    return QTest::qWaitFor([&] { return window.size() == size; }, testing::hangMilliseconds);
  };

  auto first = start();
  EXPECT_EQ(first->size(), QSize(900, 600)) << "nothing kept at the first start";
  ASSERT_TRUE(resize(*first, QSize(1180, 760)));
  // The first window is closed but not yet destroyed when the second one starts, so its size has
  // to be in the file by then.
  first->close();
  auto second = start();
  EXPECT_EQ(second->size(), QSize(1180, 760));

  // A size below the minimum that the file somehow keeps opens at the minimum.
  second->setMinimumSize(0, 0);
  // The minimum was lifted just above. With it in force Qt would hold the window at 900 by 600,
  // and 640 by 400 could not be reached.
  ASSERT_TRUE(resize(*second, QSize(640, 400)));
  second->close();
  EXPECT_EQ(start()->size(), QSize(900, 600));
}

// The desktop entry, the icon and the AppStream metadata are installed under
// this name; Wayland compositors and docks match the window to them by it.
TEST(QuarvelAppTest, DescribesItselfByItsApplicationId) {
  // These values belong to the whole test process, so they are kept here and put back at the end;
  // later tests would otherwise see the changed ones.
  const QString name = QApplication::applicationName();
  const QString version = QApplication::applicationVersion();
  const QString desktopFile = QGuiApplication::desktopFileName();
  const QIcon icon = QApplication::windowIcon();
  const QString theme = QIcon::themeName();

  QuarvelApp::describeApplication();
  // The checks before the restore are EXPECTs, which carry on after a failure. An ASSERT would
  // return early and skip the restore.
  EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("org.quarvel.Quarvel"));
  EXPECT_EQ(QApplication::applicationName(), QStringLiteral("Quarvel"));
  EXPECT_EQ(QApplication::applicationVersion(), QStringLiteral("0.1.0-beta.5"));
  EXPECT_FALSE(QApplication::windowIcon().isNull());

  QApplication::setApplicationName(name);
  QApplication::setApplicationVersion(version);
  QGuiApplication::setDesktopFileName(desktopFile);
  QApplication::setWindowIcon(icon);
  QIcon::setThemeName(theme);
}

// Separators have no title to compare, so they are left out and the list holds the other entries
// in menu order.
QStringList menuTitles(QMainWindow& window) {
  QStringList titles;
  for (QAction* action : allMenuActions(window)) {
    if (!action->isSeparator()) titles << action->text();
  }
  return titles;
}

TEST(QuarvelAppTest, MenuHoldsAboutSettingsAndQuitAndNoNewWindow) {
  auto window = windowIn(AppLanguage::english);
  for (QAction* action : allMenuActions(*window)) {
    // QKeySequence::New resolves to the platform's own binding, so this does not rest on a literal
    // Ctrl+N. The text check below catches an entry that has no shortcut.
    EXPECT_NE(action->shortcut(), QKeySequence(QKeySequence::New)) << action->text().toStdString();
    EXPECT_FALSE(action->text().contains(QStringLiteral("New"), Qt::CaseInsensitive));
  }

  QAction* settings = actionTitled(*window, QuarvelApp::settingsTitle);
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
  // Roles tell Qt where an entry belongs on macOS, which expects About, Preferences and Quit in
  // the application menu.
  EXPECT_EQ(settings->menuRole(), QAction::PreferencesRole);
  EXPECT_EQ(actionTitled(*window, QuarvelApp::aboutTitle)->menuRole(), QAction::AboutRole);
  EXPECT_EQ(actionTitled(*window, QuarvelApp::quitTitleEnglish)->menuRole(), QAction::QuitRole);
}

// About and Settings are fixed texts in both languages; Quit follows the
// window's language, also when it changes while the window is open.
TEST(QuarvelAppTest, QuitFollowsTheLanguageAndTheFixedTitlesStay) {
  const QString about = QStringLiteral("About Quarvel");
  const QString settings = QStringLiteral("Settings\u2026 / Ajustes\u2026");
  auto window = windowIn(AppLanguage::spanish);
  EXPECT_EQ(menuTitles(*window),
            (QStringList{about, settings, QStringLiteral("Salir de Quarvel")}));

  // The cast is unchecked and relies on makeMainWindow() returning a DashboardView behind the
  // QMainWindow pointer.
  auto& view = static_cast<DashboardView&>(*window);
  view.languages().select(AppLanguage::english);
  EXPECT_EQ(menuTitles(*window), (QStringList{about, settings, QStringLiteral("Quit Quarvel")}));
  view.languages().select(AppLanguage::spanish);
  EXPECT_EQ(menuTitles(*window),
            (QStringList{about, settings, QStringLiteral("Salir de Quarvel")}));
}

TEST(QuarvelAppTest, SettingsPostsOpenSettingsOnceFromMenuAndShortcut) {
  auto window = windowIn(AppLanguage::english);
  // The spy listens to the shared object, so a post from another window would count too. It starts
  // at zero here, whatever earlier tests posted.
  QSignalSpy posted(&AppNotifications::shared(), &AppNotifications::openSettings);

  actionTitled(*window, QuarvelApp::settingsTitle)->trigger();
  EXPECT_EQ(posted.count(), 1);

  window->show();
  // Shortcuts reach the active window, so the key clicks wait for activation. The menu trigger
  // above works without the window being shown.
  QApplication::setActiveWindow(window.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  QTest::keyClick(window.get(), Qt::Key_Comma, Qt::ControlModifier);
  // One more than before: the shortcut posts once, not a second time through the menu action.
  EXPECT_EQ(posted.count(), 2);

  // Ctrl+N is bound to nothing.
  QTest::keyClick(window.get(), Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(posted.count(), 2);
  const QWidgetList windows = QApplication::topLevelWidgets();
  // topLevelWidgets() lists hidden windows too, so a main window left alive by an earlier test
  // would make this count 2.
  EXPECT_EQ(std::count_if(windows.begin(), windows.end(),
                          [](QWidget* widget) { return qobject_cast<QMainWindow*>(widget); }),
            1);
}

// The credits never promise more than the app keeps: the assistant, when
// asked, sends its question out.
TEST(QuarvelAppTest, AboutShowsTheDisplayVersionAndCreditsInTheWindowsLanguage) {
  struct Case {
    AppLanguage language;
    const char* title;
    const char* version;
    const char* credits;
    // The opening words of the other language's credits, to show that the box does not hold both
    // texts.
    const char* otherCredits;
  };
  for (const Case& item : {
           Case{AppLanguage::spanish, "Acerca de Quarvel", "Versi\u00F3n 0.1.0-beta.5",
                "Diagn\u00F3stico local y limpieza revisada; nada sale de tu equipo salvo cuando "
                "preguntas al asistente.",
                "Local diagnostics"},
           Case{AppLanguage::english, "About Quarvel", "Version 0.1.0-beta.5",
                "Local diagnostics and reviewed clean-up; nothing leaves your computer unless you "
                "ask the assistant.",
                "Diagn\u00F3stico local"},
       }) {
    SCOPED_TRACE(item.title);
    auto window = windowIn(item.language);
    // trigger() has to return with the box still open for the checks below, so About must not
    // block in a dialog loop of its own.
    actionTitled(*window, QuarvelApp::aboutTitle)->trigger();
    // QPointer turns null once the box is destroyed, which the last check of the loop relies on.
    QPointer<QMessageBox> about = window->findChild<QMessageBox*>();
    ASSERT_FALSE(about.isNull());
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->windowTitle(), QString::fromUtf8(item.title));
    EXPECT_TRUE(about->text().contains(QString::fromUtf8(item.version)));
    EXPECT_TRUE(about->text().contains(QString::fromUtf8(item.credits)));
    EXPECT_FALSE(about->text().contains(QString::fromUtf8(item.otherCredits)));
    about->accept();
    QTest::qWait(0);
    // Deletion through deleteLater() waits for the event loop, so it is flushed here. The box must
    // be gone once closed, not kept until its window goes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(about.isNull());
  }
}

}  // namespace
}  // namespace quarvel
