/*
 * Compares a backup on disk with its manifest in three ways. The whole-backup check looks at the
 * folder and its manifest file; verify looks up just the entries it is given, under an open folder
 * descriptor; inventory walks a tree and maps what it finds, within limits. Verify alone therefore
 * passes over extra items and an edited manifest file, which the whole check must catch. System
 * calls go through a replaceable table, which lets a test act in the middle of a hash. Results are
 * turned into short strings so that tables can list them.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "BackupRestoreFixtures.h"
#include "QuarvelSystem/Sha256Digest.h"

namespace quarvel {
namespace {

using testing::BackupRestoreTest;
using testing::named;
using testing::TemporaryFolder;

// What verify alone says of the backup's "contents".
std::string verifyContents(const std::string& backup, const BackupManifest& manifest,
                           const BackupRetirement::Names& names = {},
                           const FileSafetyCalls& calls = FileSafetyCalls::system()) {
  // The caller opens the folder and closes it again; verify only works beneath the descriptor.
  const int contents = ::open((backup + "/contents").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // An exception, because a gtest ASSERT needs a function that returns void and this one returns a
  // string.
  if (contents < 0) throw std::runtime_error("cannot open contents");
  const BackupCancellation cancellation;
  const auto verified =
      BackupRetirement::verify(manifest.entries, contents, names, cancellation, calls);
  ::close(contents);
  return verified ? "passes" : named(verified.error());
}

struct DamageCase {
  const char* name;
  std::function<void()> damage;
  std::string wholeCheck;   // what the whole-backup check says
  std::string verifyAlone;  // what verify of "contents" alone says
};

// Where a row's two verdicts differ, verify passes and the whole check does not: extra items and a
// changed manifest file. Both look at the same damage, made on a new backup.
TEST_F(BackupRestoreTest, TheWholeBackupCheckCatchesEveryChangeThatVerifyAloneMisses) {
  backUp();
  ASSERT_TRUE(check()) << ::testing::PrintToString(check().error());
  EXPECT_EQ(verifyContents(backup, manifest), "passes");

  const DamageCase cases[] = {
      {"one flipped byte",
       [this] { testing::overwrite(inBackup("contents/Proyecto/a.txt"), 2, "P"); },
       "BackupVerificationFailure.digest", "BackupVerificationFailure.digest"},
      {"one byte cut off",
       [this] {
         // The file was 2 MiB and 3 bytes long, so this cuts exactly one byte, and the size gives
         // it away.
         std::filesystem::resize_file(inBackup("contents/Proyecto/sub/b.bin"), 2 * 1024 * 1024 + 2);
       },
       "BackupVerificationFailure.sizeOrType", "BackupVerificationFailure.sizeOrType"},
      {"an extra file in contents",
       [this] { testing::writeFile(inBackup("contents/Proyecto/sub/nuevo")); },
       "BackupError.changed", "passes"},
      {"an extra file beside the manifest", [this] { testing::writeFile(inBackup(".DS_Store")); },
       "BackupError.changed", "passes"},
      {"a missing file",
       [this] { std::filesystem::remove(inBackup("contents/Proyecto/sub/c.txt")); },
       "BackupError.changed", "BackupError.changed"},
      {"an attribute added",
       [this] {
         // Flags of 0 create the attribute or replace it. A failing ASSERT here leaves only the
         // lambda, but it still fails the test.
         ASSERT_EQ(::setxattr(inBackup("contents/report.pdf").c_str(), "user.tag", "x", 1, 0), 0);
       },
       "BackupVerificationFailure.attributes", "BackupVerificationFailure.attributes"},
      {"a parent folder replaced by a link to identical data",
       [this] {
         // The bytes reached through the link are identical, so a lookup that followed links in
         // parent folders would pass.
         const std::string sub = inBackup("contents/Proyecto/sub");
         std::filesystem::rename(sub, drive + "/aparte");
         std::filesystem::create_symlink(drive + "/aparte", sub);
       },
       "BackupError.changed", "BackupVerificationFailure.sizeOrType"},
      {"a file replaced by a link",
       [this] {
         // The link leads to a real file, so it is refused for being a link and not for leading
         // nowhere.
         const std::string file = inBackup("contents/report.pdf");
         std::filesystem::remove(file);
         std::filesystem::create_symlink("Proyecto/a.txt", file);
       },
       "BackupVerificationFailure.sizeOrType", "BackupVerificationFailure.sizeOrType"},
      {"a link replaced by a file",
       [this] {
         const std::string link = inBackup("contents/Proyecto/enlace");
         std::filesystem::remove(link);
         testing::writeFile(link);
       },
       "BackupError.changed", "BackupError.changed"},
      {"the manifest edited",
       [this] {
         // Verify is handed the approved entries and does not read MANIFEST.json, so this edit is
         // invisible to it.
         BackupManifest edited = manifest;
         edited.retentionDays = 91;
         std::filesystem::remove(inBackup("MANIFEST.json"));
         testing::writeFile(inBackup("MANIFEST.json"), *edited.encode());
       },
       "BackupError.changed", "passes"},
      {"a manifest that no longer loads",
       [this] {
         std::filesystem::remove(inBackup("MANIFEST.json"));
         // An empty object is valid JSON, but it has none of the manifest's fields, so loading
         // fails.
         testing::writeFile(inBackup("MANIFEST.json"), "{}");
       },
       "ManifestDecodingError.dataCorrupted", "passes"},
  };
  for (const DamageCase& item : cases) {
    backUpAgain();
    item.damage();
    const auto checked = check();
    EXPECT_EQ(checked ? "passes" : named(checked.error()), item.wholeCheck) << item.name;
    EXPECT_EQ(verifyContents(backup, manifest), item.verifyAlone) << item.name;
  }
}

TEST_F(BackupRestoreTest, AFileTouchedWhileItIsHashedHasChangedMetadata) {
  backUp();
  FileSafetyCalls calls = FileSafetyCalls::system();
  bool touched = false;
  // The other calls stay the system's own. Only reading is wrapped, which puts the change after
  // the file was opened and before its hash is finished.
  calls.read = [&](int descriptor, void* buffer, size_t size) {
    if (!touched) {
      // Same contents, a new modification time, in the middle of the hash.
      const struct timespec times[2] = {{1'234'567'890, 0}, {1'234'567'890, 0}};
      // The flag is set only if the call succeeds, so a failed attempt is repeated at the next
      // read. The digest still matches afterwards: the new time shows only if metadata is compared
      // again after hashing.
      touched = ::futimens(descriptor, times) == 0;
    }
    return ::read(descriptor, buffer, size);
  };
  EXPECT_EQ(verifyContents(backup, manifest, {}, calls),
            "BackupVerificationFailure.metadataChanged");
  EXPECT_TRUE(touched);
}

TEST_F(BackupRestoreTest, CancellingStopsTheHashWithinOneRead) {
  backUp();
  BackupCancellation stop;
  FileSafetyCalls calls = FileSafetyCalls::system();
  int reads = 0;
  calls.read = [&](int descriptor, void* buffer, size_t size) {
    ++reads;
    // The stop arrives during the first read. That read still completes, and no second one may
    // follow, whether for the same file or the next.
    stop.requestStop();
    return ::read(descriptor, buffer, size);
  };
  // Opened here and not through verifyContents, which uses a stop flag of its own that no one can
  // set.
  const int contents = ::open(inBackup("contents").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const auto verified = BackupRetirement::verify(manifest.entries, contents, {}, stop, calls);
  ::close(contents);
  ASSERT_FALSE(verified);
  EXPECT_EQ(named(verified.error()), "BackupError.cancelled");
  EXPECT_EQ(reads, 1);
}

std::string digestOf(std::string_view bytes) {
  return Sha256Digest::of(bytes);
}

// Folders carry size 0 and no digest, since there are no contents to hash.
BackupEntry folderEntry(const std::string& path) {
  return {path, "directory", 0, 0700, 0, 0, "", {}, std::nullopt};
}

// Size and digest both come from `bytes`, so a row can describe other contents than the file on
// disk just by passing another string.
BackupEntry fileEntry(const std::string& path, const std::string& bytes) {
  return {path, "file",      static_cast<std::int64_t>(bytes.size()), 0600, 0, 0, digestOf(bytes),
          {},   std::nullopt};
}

// A missing target stands for a link whose target is not text and so could not be recorded.
BackupEntry linkEntry(const std::string& path, std::optional<std::string> target) {
  return {path, "link", 0, 0777, 0, 0, "", {}, std::move(target)};
}

// Verifies a hand-made tree against hand-made entries, without a real backup or manifest.
std::string verifyTree(const TemporaryFolder& tree, const std::vector<BackupEntry>& entries,
                       const BackupRetirement::Names& names = {}) {
  const int root = ::open(tree.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const BackupCancellation cancellation;
  const auto verified = BackupRetirement::verify(entries, root, names, cancellation);
  ::close(root);
  return verified ? "passes" : named(verified.error());
}

// With A mapped to B, the entry A/x is looked for at B/x, while C/A/y keeps its path because A is
// not its first component.
TEST(BackupVerifyTest, NamesRenameOnlyTheFirstComponent) {
  TemporaryFolder tree;
  tree.file("B/x", "equis");
  tree.file("C/A/y", "ye");
  const std::vector<BackupEntry> entries = {folderEntry("A"), fileEntry("A/x", "equis"),
                                            folderEntry("C"), folderEntry("C/A"),
                                            fileEntry("C/A/y", "ye")};
  EXPECT_EQ(verifyTree(tree, entries, {{"A", "B"}}), "passes");
  EXPECT_EQ(verifyTree(tree, entries), "BackupError.changed") << "A is not there";

  // Now only C/B/y exists. If the mapping also reached inner components, C/A/y would be found
  // there and pass.
  tree.file("C/B/y", "ye");
  std::filesystem::remove_all(tree / "C/A");
  EXPECT_EQ(verifyTree(tree, entries, {{"A", "B"}}), "BackupError.changed")
      << "C/A/y is not looked for at C/B/y";
}

TEST(BackupVerifyTest, EntriesAreJudgedByKindAndALinkByItsLiteralTarget) {
  TemporaryFolder tree;
  tree.file("f", "efe");
  tree.link("f", "to-f");
  tree.link(std::string("\xff\xfe"), "not-text");
  struct Case {
    const char* name;
    BackupEntry entry;
    std::string expected;
  };
  // A path without any piece is invalid. The recorded kind decides the error: a file or folder of
  // the wrong type is sizeOrType, while a link that cannot be read as one, or leads elsewhere, is
  // changed. "efe" has 3 bytes, so an entry made from "ef" records 2 and fails on size. Raw bytes
  // recorded as a target fail even though the link holds the same ones.
  const Case cases[] = {
      {"an empty path", fileEntry("", "efe"), "BackupError.invalid"},
      {"a path of slashes", fileEntry("//", "efe"), "BackupError.invalid"},
      {"a file", fileEntry("f", "efe"), "passes"},
      {"a file one byte longer than recorded", fileEntry("f", "ef"),
       "BackupVerificationFailure.sizeOrType"},
      {"a file that is now a link", fileEntry("to-f", "efe"),
       "BackupVerificationFailure.sizeOrType"},
      {"a folder that is now a file", folderEntry("f"), "BackupVerificationFailure.sizeOrType"},
      {"a link", linkEntry("to-f", "f"), "passes"},
      {"a link with another target", linkEntry("to-f", "g"), "BackupError.changed"},
      {"a link that is now a file", linkEntry("f", "f"), "BackupError.changed"},
      {"a target that is not text, recorded as none", linkEntry("not-text", std::nullopt),
       "passes"},
      {"a target that is not text, recorded as text", linkEntry("not-text", "\xff\xfe"),
       "BackupError.changed"},
      {"a missing item", fileEntry("g", "efe"), "BackupError.changed"},
  };
  for (const Case& item : cases) {
    EXPECT_EQ(verifyTree(tree, {item.entry}), item.expected) << item.name;
  }
}

TEST(BackupVerifyTest, AnItemOfAnotherUserIsChanged) {
  TemporaryFolder tree;
  tree.file("f", "efe");
  // Contents and size still match the entry, so the owner is the only reason to refuse.
  testing::giveToOtherUser((tree / "f").native());
  EXPECT_EQ(verifyTree(tree, {fileEntry("f", "efe")}), "BackupError.changed");
}

TEST(BackupVerifyTest, AttributeDigestsMapEachNameToTheDigestOfItsValue) {
  TemporaryFolder tree;
  const std::string file = tree.file("f", "efe").native();
  ASSERT_EQ(::setxattr(file.c_str(), "user.origen", "web", 3, 0), 0);
  // An empty value must still appear in the map, with the digest of zero bytes. Leaving it out
  // would make it look like a missing attribute.
  ASSERT_EQ(::setxattr(file.c_str(), "user.vacio", "", 0, 0), 0);
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  const auto digests = BackupRetirement::attributeDigests(fd);
  ::close(fd);
  ASSERT_TRUE(digests);
  EXPECT_EQ(*digests, (BackupEngine::AttributeDigests{{"user.origen", digestOf("web")},
                                                      {"user.vacio", digestOf("")}}));
}

struct InventoryCase {
  const char* name;
  std::function<void(const TemporaryFolder& tree)> build;
  std::optional<BackupError> expected;  // none: inventoried
};

TEST(BackupInventoryTest, TheWalkIsBoundedAndRefusesWhatABackupCannotHold) {
  // A tree of `total` items: itself, x, x/y, "many" and files in it.
  const auto files = [](int total) {
    return [total](const TemporaryFolder& tree) {
      tree.folder("many");
      // Starting at 4 accounts for the items that exist already, so a total of 2204 writes 2200
      // files and 2205 writes one more, the first to exceed the limit.
      for (int index = 4; index < total; ++index) {
        testing::writeFile((tree / ("many/" + std::to_string(index))).native());
      }
    };
  };
  // Both limits are tested on either side: 16 levels pass and 17 do not, 2204 items pass and 2205
  // do not. The error separates what a backup cannot hold, such as pipes and hard links, from what
  // counts as a change.
  const InventoryCase cases[] = {
      {"a folder 16 levels down", [](const auto& tree) { tree.folder(testing::nestedFolders(16)); },
       std::nullopt},
      {"a folder 17 levels down", [](const auto& tree) { tree.folder(testing::nestedFolders(17)); },
       BackupError::unsupported},
      {"2,204 items", files(2204), std::nullopt},
      {"2,205 items", files(2205), BackupError::changed},
      {"a hard link",
       [](const auto& tree) {
         tree.file("a", "a");
         testing::hardLink((tree / "a").native(), (tree / "b").native());
       },
       BackupError::unsupported},
      {"a named pipe", [](const auto& tree) { testing::makeFifo((tree / "pipe").native()); },
       BackupError::unsupported},
      {"a name that is not text", [](const auto& tree) { tree.file("\xff"); },
       BackupError::changed},
      {"an item of another user",
       [](const auto& tree) { testing::giveToOtherUser(tree.file("ajeno").native()); },
       BackupError::changed},
  };
  for (const InventoryCase& item : cases) {
    TemporaryFolder tree;
    // These two items, x and x/y, are part of the total that the counting rows rely on.
    tree.file("x/y", "y");
    item.build(tree);
    const int fd = ::open(tree.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const auto first = BackupRetirement::inventory(fd);
    if (item.expected) {
      ASSERT_FALSE(first) << item.name;
      EXPECT_EQ(first.error(), *item.expected) << item.name;
    } else {
      // Walking twice matters because reading a folder moves the descriptor's position. If the
      // first walk left it at the end, the second map would come out short.
      ASSERT_TRUE(first) << item.name << ": " << toString(first.error());
      // The same descriptor again gives the same map.
      EXPECT_EQ(BackupRetirement::inventory(fd), first) << item.name;
      // The empty path is the key of the root itself, and its identity must be that of the folder
      // opened.
      EXPECT_EQ(first->at("").identity, testing::identityOf(tree.path())) << item.name;
    }
    ::close(fd);
  }
}

TEST(BackupInventoryTest, AnotherMountInsideTheTreeIsChanged) {
  TemporaryFolder tree;
  tree.folder("mounted");
  EXPECT_EQ(testing::runInPrivateMounts([&] {
              // The body answers with a number: 10 if the mount could not be made, 11 if the
              // inventory gave a wrong result, 0 if it refused the tree as changed. A failure thus
              // tells which part went wrong.
              if (!testing::mountForTest("", (tree / "mounted").native())) return 10;
              const int fd = ::open(tree.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
              const auto inventory = BackupRetirement::inventory(fd);
              return !inventory && inventory.error() == BackupError::changed ? 0 : 11;
            }),
            0);
}

}  // namespace
}  // namespace quarvel
