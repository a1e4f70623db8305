#pragma once

#include <QString>

#include <memory>

class QApplication;
class QMainWindow;
class QMessageBox;
class QWidget;

namespace quarvel {

class AppInfo;
class DashboardView;
struct DashboardViewOptions;

// The windowed app: one main window, its menu and the about panel.
class QuarvelApp {
 public:
  // The one name of the installed app: its desktop entry, icon and AppStream
  // metadata are named after it (the build reads it from here), and window
  // managers match the window to the entry through it.
  static constexpr const char* applicationId = "org.quarvel.Quarvel";
  static constexpr const char* menuTitle = "Quarvel";
  static constexpr const char* aboutTitle = "About Quarvel";
  static constexpr const char* settingsTitle = "Settings\u2026 / Ajustes\u2026";
  // The two fixed texts above show in both languages; quitting and the
  // about panel's credits follow the window's language.
  static constexpr const char* quitTitleSpanish = "Salir de Quarvel";
  static constexpr const char* quitTitleEnglish = "Quit Quarvel";

  // "Quarvel", or "Quarvel · Prueba local" in a local test build.
  static QString windowTitle(const AppInfo& info);

  // The main window with its title and menu, not yet shown.
  static std::unique_ptr<QMainWindow> makeMainWindow(const AppInfo& info);
  // The same over a window built with `options` (its language, its models).
  static std::unique_ptr<QMainWindow> makeMainWindow(const AppInfo& info,
                                                     DashboardViewOptions options);

  // The app menu: About, Settings (Ctrl+,) and Quit. There is deliberately no
  // item that opens a second main window.
  static void installMenus(DashboardView& window);

  // The about panel's rich text: name, display version and credits.
  static QString aboutText(bool english);
  // Opens the about panel without blocking; it deletes itself when closed.
  static QMessageBox* showAboutPanel(DashboardView& window);

  // The application's name, version, desktop entry and window icon (the
  // installed icon, else the app's symbol).
  static void describeApplication();

  // Shows the main window in front and runs until its last window closes.
  static int run(QApplication& application, const AppInfo& info);
};

}  // namespace quarvel
