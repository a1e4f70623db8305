#include <gtest/gtest.h>

#include <fcntl.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/WalkMount.h"
#include "Support/AnsweringFileSystem.h"
#include "Support/HangDeadline.h"
#include "Support/MountedTree.h"
#include "Support/StalledFileSystem.h"
#include "Support/TemporaryFolder.h"

namespace quarvel {
namespace {

using testing::TemporaryFolder;

// A mount point is told apart by what the kernel holds of it: a file system
// mounted there that never answers is never asked, and a plain entry beside
// it stays on the walk's mount.
TEST(WalkMount, TellsAMountPointWithoutAskingIt) {
  if (const auto missing = testing::fuseMissing()) GTEST_SKIP() << *missing;
  TemporaryFolder tree;
  tree.file("plain.txt", "plain");
  const std::string mountPoint = tree.folder("stalled");
  const auto failures = testing::failuresInPrivateMounts([&]() -> std::string {
    auto stalled = testing::StalledFileSystem::mount(mountPoint);
    if (!stalled) return stalled.error() + "\n";
    auto folder = openNoLinks(tree.path().native(), O_RDONLY | O_DIRECTORY);
    auto mount = folder ? WalkMount::of(folder->get()) : std::unexpected(folder.error());
    if (!mount) return "the folder cannot be read\n";
    std::atomic<bool> done = false;
    std::optional<SystemResult<struct statx>> point;
    std::thread reading([&] {
      point = mount->entry(folder->get(), "stalled");
      done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + testing::hangDeadline;
    while (!done && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!done) stalled->release();  // frees the reading
    reading.join();
    if (!done) return "the mount point's file system was asked\n";
    std::string found;
    if (!*point || !mount->crosses(**point)) found += "the mount point is not told apart\n";
    const auto plain = mount->entry(folder->get(), "plain.txt");
    if (!plain || mount->crosses(*plain) || plain->stx_size != 5) {
      found += "the plain file is misread\n";
    }
    return found;
  });
  EXPECT_EQ(failures, "");
}

// On a volume that is not local an entry is read again in full: the size a
// file has on the server now, not the one the kernel was told before.
TEST(WalkMount, ReadsEntriesOfANetworkVolumeAgainInFull) {
  if (const auto missing = testing::fuseMissing()) GTEST_SKIP() << *missing;
  const auto failures = testing::failuresOnNetworkVolume(
      [](const std::string& mountPoint, testing::AnsweringFileSystem& volume) -> std::string {
        auto folder = openNoLinks(mountPoint, O_RDONLY | O_DIRECTORY);
        auto mount = folder ? WalkMount::of(folder->get()) : std::unexpected(folder.error());
        if (!mount) return "the mount cannot be read\n";
        if (mount->local()) return "a FUSE volume counts as local\n";
        const auto first = mount->entry(folder->get(), "grown.txt");
        volume.setContent("grown.txt", "123456789");
        const auto held = statxHeldAt(folder->get(), "grown.txt");
        const auto again = mount->entry(folder->get(), "grown.txt");
        if (!first || !held || !again) return "the file cannot be read\n";
        const auto size = [](const struct statx& status) {
          return static_cast<std::int64_t>(status.stx_size);
        };
        return testing::expectEqual("size first read", size(*first), std::int64_t{4}) +
               testing::expectEqual("size the kernel holds", size(*held), std::int64_t{4}) +
               testing::expectEqual("size read again", size(*again), std::int64_t{9});
      });
  EXPECT_EQ(failures, "");
}

}  // namespace
}  // namespace quarvel
