#include "UI/Modules/FileManagerReveal.h"

#include <fcntl.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QUrl>

#include "QuarvelSystem/FileSystem.h"

namespace quarvel {
namespace {

bool isFolderWithoutLinks(const std::string& path) {
  return !path.empty() && openNoLinks(path, O_RDONLY | O_DIRECTORY).has_value();
}

// The folder that holds the item, which the file manager may open freely.
void openEnclosingFolder(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const std::string parent = slash == 0 ? std::string("/") : path.substr(0, slash);
  if (!isFolderWithoutLinks(parent)) return;
  QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(parent)));
}

}  // namespace

void revealInFileManager(const std::string& path) {
  if (!isFolderWithoutLinks(path)) return;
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

}  // namespace quarvel
