/*
 * Builds the main window with its title and menu, describes the application to Qt and runs the
 * event loop. run() fixes the order: identity, icon and application-wide hooks come first, then
 * the window is made, given its stored geometry and shown. The menu actions are thin: Settings
 * posts a notification, About opens a panel owned by the window, and Quit asks the windows to
 * close so that each gets its close event.
 */
#include "App/QuarvelApp.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

#include "App/WindowPlacement.h"
#include "Platform/SettingsPreferenceStore.h"
#include "Platform/UserLocations.h"
#include "QuarvelAppInfo/AppInfo.h"
#include "QuarvelCore/QuarvelVersion.h"
#include "UI/Shell/AppNotifications.h"
#include "UI/Shell/SymbolIcons.h"
#include "UI/Shell/ThemedScrollBarStyle.h"
#include "UI/Shell/WheelGuard.h"
#include "UI/Window/DashboardView.h"

namespace quarvel {

QString QuarvelApp::windowTitle(const AppInfo& info) {
  return info.localValidation() ? QStringLiteral("Quarvel \u00B7 Prueba local")
                                : QStringLiteral("Quarvel");
}

std::unique_ptr<QMainWindow> QuarvelApp::makeMainWindow(const AppInfo& info) {
  return makeMainWindow(info, DashboardView::Options{});
}

// The caller's options.appInfo is overwritten with `info`, so the view and the window title are
// built from the same build information.
std::unique_ptr<QMainWindow> QuarvelApp::makeMainWindow(const AppInfo& info,
                                                        DashboardViewOptions options) {
  options.appInfo = info;
  auto window = std::make_unique<DashboardView>(std::move(options));
  window->setWindowTitle(windowTitle(info));
  installMenus(*window);
  return window;
}

void QuarvelApp::installMenus(DashboardView& window) {
  QMenu* menu = window.menuBar()->addMenu(QString::fromUtf8(menuTitle));

  QAction* about = menu->addAction(QString::fromUtf8(aboutTitle));
  about->setMenuRole(QAction::AboutRole);
  // With the window as context object the connection ends when the window is destroyed, so the
  // captured reference can't be used after that.
  QObject::connect(about, &QAction::triggered, &window, [&window] { showAboutPanel(window); });

  QAction* settings = menu->addAction(QString::fromUtf8(settingsTitle));
  settings->setMenuRole(QAction::PreferencesRole);
  settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
  // Posted whatever has focus; the window decides whether to act on it.
  settings->setShortcutContext(Qt::ApplicationShortcut);
  QObject::connect(settings, &QAction::triggered, &AppNotifications::shared(),
                   [] { AppNotifications::shared().postOpenSettings(); });

  menu->addSeparator();
  // Starts without a text because its title depends on the window's language: retitleQuit fills it
  // once now and again at each languageChanged.
  QAction* quit = menu->addAction(QString());
  const auto retitleQuit = [&window, quit] {
    quit->setText(QString::fromUtf8(window.english() ? quitTitleEnglish : quitTitleSpanish));
  };
  retitleQuit();
  // `quit` is the context here, so the captured action pointer is dropped with the action itself.
  QObject::connect(&window, &DashboardView::languageChanged, quit, retitleQuit);
  quit->setMenuRole(QAction::QuitRole);
  quit->setShortcut(QKeySequence::Quit);
  // Queued, so the windows close from the event loop after the menu has finished handling the
  // click, not inside the triggered signal. Closing them, rather than leaving the loop directly,
  // sends the close event on which WindowPlacement saves.
  QObject::connect(quit, &QAction::triggered, qApp, &QApplication::closeAllWindows,
                   Qt::QueuedConnection);
}

QString QuarvelApp::aboutText(bool english) {
  // The length is passed along with the data, so the text needs no terminating zero.
  const auto version = QString::fromUtf8(QuarvelVersion::display.data(),
                                         static_cast<qsizetype>(QuarvelVersion::display.size()));
  const QString text = english
                           ? QStringLiteral(
                                 "<h3>Quarvel</h3><p>Version %1</p>"
                                 "<p><small>Local diagnostics and reviewed clean-up; nothing "
                                 "leaves your computer unless you ask the assistant.</small></p>")
                           : QStringLiteral(
                                 "<h3>Quarvel</h3><p>Versi\u00F3n %1</p>"
                                 "<p><small>Diagn\u00F3stico local y limpieza revisada; nada sale "
                                 "de tu equipo salvo cuando preguntas al asistente.</small></p>");
  // The version goes into rich text, so it is escaped first: a version such as "2<b" becomes
  // "2&lt;b" and shows as written instead of opening a tag.
  return text.arg(version.toHtmlEscaped());
}

// The returned pointer is good only until the panel closes, or until the window that owns it goes.
// The texts are taken in the window's language at this moment; a later language change doesn't
// retitle an open panel.
QMessageBox* QuarvelApp::showAboutPanel(DashboardView& window) {
  auto* box = new QMessageBox(&window);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowTitle(
      window.directText(QStringLiteral("Acerca de Quarvel"), QString::fromUtf8(aboutTitle)));
  box->setTextFormat(Qt::RichText);
  box->setText(aboutText(window.english()));
  box->setIconPixmap(SymbolIcons::icon("cross.case.fill").pixmap(64, 64));
  box->setStandardButtons(QMessageBox::Ok);
  box->open();
  return box;
}

void QuarvelApp::describeApplication() {
  QApplication::setApplicationName(QStringLiteral("Quarvel"));
  QApplication::setApplicationVersion(QString::fromUtf8(
      QuarvelVersion::display.data(), static_cast<qsizetype>(QuarvelVersion::display.size())));
  QApplication::setDesktopFileName(QString::fromUtf8(applicationId));
  SymbolIcons::prepareThemes();
  QApplication::setWindowIcon(
      QIcon::fromTheme(QString::fromUtf8(applicationId), SymbolIcons::icon("cross.case.fill")));
}

int QuarvelApp::run(QApplication& application, const AppInfo& info) {
  describeApplication();
  QApplication::setQuitOnLastWindowClosed(true);
  WheelGuard::install();
  ThemedScrollBarStyle::install();

  // The user's folders are mapped without reading anything, and the window
  // shows at once; the temporary folder's check starts here in a task of its
  // own, within its grace.
  (void)UserLocations::current();
  // Owned by this scope: the window is destroyed after exec() has returned and while the caller's
  // QApplication still exists, which Qt widgets need.
  auto window = makeMainWindow(info);
  // The size and place it had when it was last closed.
  new WindowPlacement(*window, SettingsPreferenceStore::defaultFilePath());
  // Shown after the stored geometry is restored, so it doesn't appear at its default size first
  // and then jump.
  window->show();
  // Come to the front even when started from a terminal or another app.
  window->raise();
  window->activateWindow();
  return application.exec();
}

}  // namespace quarvel
