// Started in an X session without a D-Bus session bus, the app must not make
// GLib or libdbus start one (autolaunch): such a bus, and the key-store
// daemon it activates, outlive the app. Runs under xvfb-run, since
// autolaunch needs a display; main() takes the bus away.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "Platform/TrashOpener.h"
#include "QuarvelSystem/SecretServiceKeyStore.h"
#include "Support/FakeDesktopHandlers.h"
#include "Support/ProcessDescendants.h"
#include "Support/TemporaryFolder.h"
#include "Support/WindowThreadGuard.h"
#include "UI/Pages/FileManagerReveal.h"

namespace quarvel {
namespace {

using testing::descendants;
using testing::TemporaryFolder;

// A desktop whose Trash and folders have handlers, made before GIO reads one.
testing::FakeDesktopHandlers* desktop = nullptr;

// Takes the folder the reveal falls back to, instead of the desktop's handler.
class FolderOpener : public QObject {
  Q_OBJECT

 public:
  std::vector<QUrl> opened;

 public slots:
  void open(const QUrl& url) { opened.push_back(url); }
};

class NoSessionBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run: autolaunch needs a display";
    ASSERT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
    before = descendants();
  }
  void TearDown() override {
    // Whatever a failure started goes with the test.
    for (pid_t pid : descendants()) {
      if (!before.contains(pid)) ::kill(pid, SIGTERM);
    }
  }
  std::set<pid_t> started() const {
    std::set<pid_t> fresh;
    for (pid_t pid : descendants()) {
      if (!before.contains(pid)) fresh.insert(pid);
    }
    return fresh;
  }

  std::set<pid_t> before;
};

TEST_F(NoSessionBusTest, AKeyStoreLookupIsUnavailableAndStartsNothing) {
  SecretServiceKeyStore store;
  // The app asks the key store in a task; the test asks it itself.
  const testing::UnguardedScope direct("the key store, asked directly");
  EXPECT_EQ(store.find("local.quarvel.test.nobus", "account").error(), KeyStoreError::unavailable);
  EXPECT_EQ(started(), std::set<pid_t>{});
}

TEST_F(NoSessionBusTest, ARevealOpensTheEnclosingFolderAndStartsNothing) {
  TemporaryFolder temporary;
  const std::filesystem::path folder = temporary.folder("shown", 0700);
  FolderOpener opener;
  QDesktopServices::setUrlHandler("file", &opener, "open");
  {
    // The app's pages reveal from a task; the test calls the reveal itself.
    const testing::UnguardedScope direct("the reveal, called directly");
    EXPECT_TRUE(revealInFileManager(folder.string()));
  }
  QDesktopServices::unsetUrlHandler("file");
  EXPECT_EQ(opener.opened, std::vector<QUrl>{QUrl::fromLocalFile(temporary.path().c_str())});
  EXPECT_EQ(started(), std::set<pid_t>{});
}

// GIO launches through the session bus and would start one: without a bus
// neither handler is started, and the page shows the folder to open by hand.
TEST_F(NoSessionBusTest, OpeningTheTrashStartsNoHandlerAndNoBus) {
  const std::string files =
      desktop->folder().folder("home/.local/share/Trash/files", 0700).string();
  // The Trash page opens the Trash in a task; the test opens it itself.
  const TrashOpenResult result = testing::unguarded(
      "opening the Trash, called directly", [&] { return openUserTrash(files, gioTrashOpenCalls()); });
  EXPECT_EQ(result.opening, TrashOpening::none);
  EXPECT_EQ(result.filesFolder, files);
  EXPECT_FALSE(desktop->started("quarvel-test-trash"));
  EXPECT_FALSE(desktop->started("quarvel-test-folders"));
  EXPECT_EQ(started(), std::set<pid_t>{});
}

}  // namespace
}  // namespace quarvel

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // No bus: neither an address nor a socket in a runtime folder of our own.
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  const quarvel::testing::TemporaryFolder runtime;
  setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  quarvel::testing::FakeDesktopHandlers handlers;
  handlers.handle("quarvel-test-trash", "x-scheme-handler/trash");
  handlers.handle("quarvel-test-folders", "inode/directory");
  quarvel::desktop = &handlers;
  // Daemons that detach themselves come back to this process, to be seen.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  QApplication application(argc, argv);
  quarvel::testing::guardEveryTest();
  return RUN_ALL_TESTS();
}

#include "NoSessionBusTests.moc"
