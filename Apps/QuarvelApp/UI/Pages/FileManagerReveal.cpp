#include "UI/Pages/FileManagerReveal.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <future>
#include <memory>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QStringList>
#include <QUrl>

#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/SessionBus.h"
#include "UI/Shell/ApplicationCalls.h"
#include "UI/Shell/DetachedTask.h"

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

// The folder the desktop's handler opens when no file manager answers: the
// one that holds the item, which it may open freely, or the folder itself.
void openFallback(const std::string& path, RevealStyle style, const RevealFailed& failed,
                  const FileManagerCalls& calls) {
  const std::string folder = style == RevealStyle::openFolder ? path : enclosingFolder(path);
  const bool opened = isFolderWithoutLinks(folder) && calls.openFolder && calls.openFolder(folder);
  if (!opened && failed) failed();
}

// A file manager is asked only where a session bus can carry the call.
bool tryFileManager(const FileManagerCalls& calls) {
  return calls.askFileManager && calls.sessionBus && calls.sessionBus();
}

void show(const std::string& path, RevealStyle style, RevealFailed failed,
          const FileManagerCalls& calls) {
  if (!tryFileManager(calls)) {
    openFallback(path, style, failed, calls);
    return;
  }
  const QString method = style == RevealStyle::openFolder ? QStringLiteral("ShowFolders")
                                                          : QStringLiteral("ShowItems");
  const QString uri = QUrl::fromLocalFile(QString::fromStdString(path)).toString();
  // The fallback may run after the caller's copy of `calls` is gone.
  auto kept = std::make_shared<const FileManagerCalls>(calls);
  calls.askFileManager(method, uri, [path, style, failed = std::move(failed), kept](bool answered) {
    if (!answered) openFallback(path, style, failed, *kept);
  });
}

// The calls of a reveal that runs on a worker, over calls made for the main
// thread: the bus is checked on the worker; the file manager is asked and the
// desktop's handler run on the main thread; when no file manager took the
// call, the fallback's check goes back to a worker.
FileManagerCalls workerCalls(FileManagerCalls onMain) {
  auto main = std::make_shared<const FileManagerCalls>(std::move(onMain));
  FileManagerCalls calls;
  calls.sessionBus = main->sessionBus;
  if (main->askFileManager) {
    calls.askFileManager = [main](const QString& method, const QString& uri,
                                  std::function<void(bool)> answered) {
      postToApplication([main, method, uri, answered = std::move(answered)] {
        main->askFileManager(method, uri, [answered](bool took) {
          if (took) return;
          if (!startDetached(
                  QCoreApplication::instance(),
                  [answered] {
                    answered(false);
                    return true;
                  },
                  [](bool) {})) {
            answered(false);
          }
        });
      });
    };
  }
  if (main->openFolder) {
    calls.openFolder = [main](const std::string& folder) {
      // The worker waits for the answer. A call the application drops, or
      // destroys unrun as it quits, breaks the promise: not opened.
      auto opened = std::make_shared<std::promise<bool>>();
      std::future<bool> answer = opened->get_future();
      postToApplication([main, folder, opened = std::move(opened)] {
        opened->set_value(main->openFolder(folder));
      });
      try {
        return answer.get();
      } catch (const std::future_error&) {
        return false;
      }
    };
  }
  return calls;
}

}  // namespace

bool revealFromTask(const std::string& path, RevealTarget target, RevealFailed failed,
                    RevealStyle style, FileManagerCalls calls) {
  RevealFailed failedOnMain;
  if (failed) failedOnMain = [failed = std::move(failed)] { postToApplication(failed); };
  const FileManagerCalls fromWorker = workerCalls(std::move(calls));
  switch (target) {
    case RevealTarget::folder: return revealInFileManager(path, failedOnMain, style, fromWorker);
    case RevealTarget::file: return revealFileInFileManager(path, failedOnMain, fromWorker);
    case RevealTarget::item: break;
  }
  return revealItemInFileManager(path, failedOnMain, fromWorker);
}

void revealInBackground(const std::string& path, RevealTarget target, RevealFailed missing,
                        RevealFailed failed, RevealStyle style, FileManagerCalls calls) {
  auto reveal = [path, target, style, failed = std::move(failed), calls = std::move(calls)] {
    return revealFromTask(path, target, failed, style, calls);
  };
  const auto checked = [missing](bool asked) {
    if (!asked && missing) missing();
  };
  if (!startDetached(QCoreApplication::instance(), std::move(reveal), checked)) checked(false);
}

FileManagerCalls desktopFileManagerCalls() {
  FileManagerCalls calls;
  // Asking Qt for the bus without one would start a bus of its own.
  calls.sessionBus = [] {
    return sessionBusAvailable(processEnvironment()) && QDBusConnection::sessionBus().isConnected();
  };
  calls.askFileManager = [](const QString& method, const QString& uri,
                            std::function<void(bool)> answered) {
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1",
                                                       "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1", method);
    call << QStringList{uri} << QString();
    // Asynchronous, so that a slow or absent file manager never stalls the window.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, 5000),
                                                QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, answered = std::move(answered)] {
                       answered(!watcher->isError());
                       watcher->deleteLater();
                     });
  };
  calls.openFolder = [](const std::string& folder) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder)));
  };
  return calls;
}

bool revealInFileManager(const std::string& folder, RevealFailed failed, RevealStyle style,
                         const FileManagerCalls& calls) {
  if (!isFolderWithoutLinks(folder)) return false;
  show(folder, style, std::move(failed), calls);
  return true;
}

bool revealFileInFileManager(const std::string& file, RevealFailed failed,
                             const FileManagerCalls& calls) {
  if (!file.starts_with('/') || !isFolderWithoutLinks(enclosingFolder(file)) ||
      !isRegularFileWithoutLinks(file)) {
    return false;
  }
  show(file, RevealStyle::selectItem, std::move(failed), calls);
  return true;
}

bool revealItemInFileManager(const std::string& item, RevealFailed failed,
                             const FileManagerCalls& calls) {
  if (isFolderWithoutLinks(item)) {
    return revealInFileManager(item, std::move(failed), RevealStyle::selectItem, calls);
  }
  return revealFileInFileManager(item, std::move(failed), calls);
}

}  // namespace quarvel
