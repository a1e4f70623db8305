/*
 * Checks which single picked files snapshotFile accepts and which reason it gives for the others.
 * The cases build real entries in a temporary root and pass the root, the picked name, the options
 * and a context; the result is a snapshot or a TrashReviewFailure. The first test covers names,
 * types, owners, modes and links, the second the immutable attribute, synchronised paths and
 * mounts. Changing owners, attributes and mounts takes rights that an ordinary user may lack.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>

#include "QuarvelTrash/TrashDemoEngine.h"
#include "Support/TemporaryFolder.h"
#include "TrashFixtures.h"
#include "TrashTestPrinting.h"

namespace quarvel {
namespace {

using testing::TemporaryFolder;
using Reason = TrashReviewFailure::Reason;

// Turns on the shared-write exception alone, so the accepted 0664 file owes nothing to the project
// exception.
const TrashAdvancedOptions sharedWrite{.includeProjectItems = false, .allowOwnedSharedWrite = true};

struct FileCase {
  const char* name;
  std::function<void(const TemporaryFolder& root)> build;
  std::string picked;
  TrashAdvancedOptions options;
  std::optional<Reason> refusal;  // none: accepted
};

// The name can refuse a file that exists: ".env" and "d/a" are both created and still give
// unreadable. The package extension matches in either case, but xcodeproj does not count as one
// for a file, and a file may be called Library.
TEST(TrashFileSnapshotTest, OnlyAPlainFileOfTheUserOnTheRootsMountIsAccepted) {
  const FileCase cases[] = {
      {"a plain file", [](auto& r) { r.file("a.txt", "hello"); }, "a.txt", {}, std::nullopt},
      {"xcodeproj is no package for a file",
       [](auto& r) { r.file("App.xcodeproj", "x"); },
       "App.xcodeproj",
       {},
       std::nullopt},
      {"a Library file", [](auto& r) { r.file("Library", "x"); }, "Library", {}, std::nullopt},
      {"a writable file with the exception",
       [](auto& r) {
         r.file("w", "x");
         ::chmod((r / "w").c_str(), 0664);
       },
       "w", sharedWrite, std::nullopt},
      {"a hidden name", [](auto& r) { r.file(".env", "x"); }, ".env", {}, Reason::unreadable},
      {"a name with a slash", [](auto& r) { r.file("d/a", "x"); }, "d/a", {}, Reason::unreadable},
      {"an empty name", [](auto&) {}, "", {}, Reason::unreadable},
      {"a package extension",
       [](auto& r) { r.file("Setup.PKG", "x"); },
       "Setup.PKG",
       {},
       Reason::package},
      {"a link", [](auto& r) { r.link("/etc/hostname", "l"); }, "l", {}, Reason::symlink},
      {"a named pipe", [](auto& r) { testing::makeFifo(r / "p"); }, "p", {}, Reason::specialFile},
      {"a folder", [](auto& r) { r.folder("d"); }, "d", {}, Reason::specialFile},
      {"another user's file",
       [](auto& r) {
         r.file("a", "x");
         testing::giveToOtherUser(r / "a");
       },
       "a",
       {},
       Reason::ownership},
      {"a writable file",
       [](auto& r) {
         // Mode 0606 gives write access to others but not to the group, so the others bit is
         // enough for a refusal.
         r.file("w", "x");
         ::chmod((r / "w").c_str(), 0606);
       },
       "w",
       {},
       Reason::sharedWrite},
      {"a hard link",
       [](auto& r) {
         r.file("a", "x");
         // The second name raises the link count of "a" to 2; being in the same root does not
         // excuse it.
         testing::hardLink(r / "a", r / "b");
       },
       "a",
       {},
       Reason::hardLink},
      {"a file that is gone", [](auto&) {}, "a", {}, Reason::unreadable},
  };
  TemporaryFolder home;
  const LocationContext context = testing::contextFor(home.path());
  for (const FileCase& item : cases) {
    SCOPED_TRACE(item.name);
    // Lies outside the context's home, and plain files in it still pass, so snapshotFile does not
    // demand a personal folder.
    TemporaryFolder root;
    item.build(root);
    const auto result =
        TrashDemoEngine::snapshotFile(root.path().native(), item.picked, item.options, context);
    if (item.refusal) {
      ASSERT_FALSE(result.has_value());
      // Compares the whole failure: the reason, the name exactly as it was picked, and an empty
      // third field.
      EXPECT_EQ(result.error(), (TrashReviewFailure{*item.refusal, item.picked, std::nullopt}));
      continue;
    }
    ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(result.error());
    struct stat status {};
    ASSERT_EQ(::lstat((root / item.picked).c_str(), &status), 0);
    EXPECT_FALSE(result->isDirectory);
    EXPECT_EQ(result->fileCount, 1);
    // Logical size, not disk blocks: the file holding "hello" gives 5.
    EXPECT_EQ(result->logicalBytes, status.st_size);
    ASSERT_EQ(result->tree.size(), 1u);
    // A file is the root of its own tree, so its single entry sits under the empty key.
    EXPECT_EQ(result->tree.at("").identity, FileIdentity::of(status));
    EXPECT_EQ(result->exceptions.projectEntries, 0);
  }
}

TEST(TrashFileSnapshotTest, LockedSynchronisedAndMountedFilesAreRefused) {
  TemporaryFolder home;
  const LocationContext context = testing::contextFor(home.path());
  TemporaryFolder root;
  root.file("a", "x");
  root.file("b", "y");
  const std::string folder = root.path().native();
  {
    // The inner block clears the attribute before "a" is used again and before the root is
    // deleted, because an immutable file cannot be unlinked.
    const testing::ScopedAttribute locked(root / "a", FS_IMMUTABLE_FL);
    const auto result = TrashDemoEngine::snapshotFile(folder, "a", {}, context);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().reason, Reason::locked);
  }

  TrashReviewEnvironment synchronised;
  // The predicate is asked about the full path, while the failure below names the file relative to
  // the root.
  synchronised.synchronised = [&](std::string_view path) { return path == folder + "/a"; };
  const auto kept = TrashDemoEngine::snapshotFile(folder, "a", {}, context, synchronised);
  ASSERT_FALSE(kept.has_value());
  EXPECT_EQ(kept.error(), (TrashReviewFailure{Reason::scope, "a", std::nullopt}));
  // The same predicate lets "b" through, so being synchronised is judged per file and not for the
  // whole root.
  EXPECT_TRUE(TrashDemoEngine::snapshotFile(folder, "b", {}, context, synchronised).has_value());

  // A file bind-mounted over another keeps the device but not the mount.
  const int status = testing::runInPrivateMounts([&] {
    // Puts "b" over "a". The callback returns 10 if the mount fails, 11 if the file is accepted
    // and 12 if it is refused for a reason other than volume.
    if (!testing::mountForTest(root / "b", root / "a")) return 10;
    const auto result = TrashDemoEngine::snapshotFile(folder, "a", {}, context);
    if (result.has_value()) return 11;
    return result.error().reason == Reason::volume ? 0 : 12;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace quarvel
