#include "UI/Modules/FileManagerReveal.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QUrl>

#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/SessionBus.h"

namespace quarvel {
namespace {

bool isFolderWithoutLinks(const std::string& path) {
  return !path.empty() && openNoLinks(path, O_RDONLY | O_DIRECTORY).has_value();
}

// O_PATH reads no content, so a file that changed into a pipe or a device
// since it was listed cannot block here.
bool isRegularFileWithoutLinks(const std::string& path) {
  if (path.empty()) return false;
  auto file = openNoLinks(path, O_PATH | O_NOFOLLOW);
  if (!file) return false;
  struct stat status {};
  return ::fstat(file->get(), &status) == 0 && S_ISREG(status.st_mode);
}

std::string enclosingFolder(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

// The folder that holds the item, which the file manager may open freely.
void openEnclosingFolder(const std::string& path) {
  const std::string parent = enclosingFolder(path);
  if (!isFolderWithoutLinks(parent)) return;
  QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(parent)));
}

void showItem(const std::string& path) {
  // Asking Qt for the bus without one would start a bus of its own.
  if (!sessionBusAvailable(processEnvironment())) {
    openEnclosingFolder(path);
    return;
  }
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    openEnclosingFolder(path);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1",
                                                     "/org/freedesktop/FileManager1",
                                                     "org.freedesktop.FileManager1", "ShowItems");
  call << QStringList{QUrl::fromLocalFile(QString::fromStdString(path)).toString()} << QString();
  // Asynchronous, so that a slow or absent file manager never stalls the window.
  auto* watcher =
      new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), QCoreApplication::instance());
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, path] {
    if (watcher->isError()) openEnclosingFolder(path);
    watcher->deleteLater();
  });
}

}  // namespace

bool revealInFileManager(const std::string& folder) {
  if (!isFolderWithoutLinks(folder)) return false;
  showItem(folder);
  return true;
}

bool revealFileInFileManager(const std::string& file) {
  if (!file.starts_with('/') || !isFolderWithoutLinks(enclosingFolder(file)) ||
      !isRegularFileWithoutLinks(file)) {
    return false;
  }
  showItem(file);
  return true;
}

}  // namespace quarvel
