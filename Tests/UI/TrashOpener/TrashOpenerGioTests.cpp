// Opening the Trash through GIO for real: the default handlers of a desktop
// made in a temporary folder are started, and each writes what it was given.
// Its own program under a private session bus, so that GIO reads this
// desktop and no other test's.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Platform/TrashOpener.h"
#include "Support/FakeDesktopHandlers.h"
#include "Support/WindowThreadGuard.h"

namespace quarvel {
namespace {

testing::FakeDesktopHandlers* desktop = nullptr;

TEST(TrashOpenerGioTest, TheTrashSchemesDefaultHandlerIsStartedOnTheTrash) {
  ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under dbus-run-session";
  const TrashOpenCalls calls = gioTrashOpenCalls();
  // The app makes these calls in a task; the test makes them itself.
  const testing::UnguardedScope direct("GIO's handlers, called directly");
  EXPECT_TRUE(calls.openTrashScheme());
  EXPECT_EQ(desktop->startedOn("quarvel-test-trash"), "trash:///");
}

TEST(TrashOpenerGioTest, TheFoldersDefaultHandlerIsStartedOnTheFilesFolder) {
  const std::string files =
      desktop->folder().folder("home/.local/share/Trash/files", 0700).string();
  const TrashOpenCalls calls = gioTrashOpenCalls();
  const testing::UnguardedScope direct("GIO's handlers, called directly");
  EXPECT_TRUE(calls.openFolder(files));
  // GIO hands a local folder over as its path.
  EXPECT_EQ(desktop->startedOn("quarvel-test-folders"), files);
}

}  // namespace
}  // namespace quarvel

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Before GIO reads any desktop entry.
  quarvel::testing::FakeDesktopHandlers handlers;
  handlers.handle("quarvel-test-trash", "x-scheme-handler/trash");
  handlers.handle("quarvel-test-folders", "inode/directory");
  quarvel::desktop = &handlers;
  quarvel::testing::guardEveryTest();
  return RUN_ALL_TESTS();
}
