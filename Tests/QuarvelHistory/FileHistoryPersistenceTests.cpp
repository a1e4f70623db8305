/*
 * Runs FileHistoryPersistence against real folders and looks at both its answers and what is left
 * on disk. Most tests build a private History folder with makeFolder, spoil or fill it, then open
 * a store on the path and call read, write or remove. Each expected refusal, of a read or a remove
 * as well as a write, is the same HistoryError::fileWriteUnknown. One test runs the store as
 * another user to make a write fail, and the last compares just the path strings of the default
 * folder.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "QuarvelHistory/FileHistoryPersistence.h"
#include "Support/TemporaryFolder.h"

namespace quarvel {
namespace {

using testing::TemporaryFolder;
namespace fs = std::filesystem;

// Upper-case form of the middle part of a staging name; the leftover test puts it between
// ".history-" and ".tmp".
constexpr const char* stagingUuid = "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9";

// Uses lstat, so a link would report its own mode. The mask keeps the setuid, setgid and sticky
// bits, so a comparison with 0700 also fails if one of those is set.
mode_t modeOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// A file that cannot be opened gives an empty string without a failure, so expecting non-empty
// text also proves that the file exists.
std::string contentOf(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// A history folder as the store leaves it: 0700 with a 0600 file.
class HistoryFolder : public ::testing::Test {
 protected:
  // The folder has to come first, since the file is made inside it. A second call on the same
  // folder replaces the content, which the size test relies on.
  std::string makeFolder(const std::string& content = "{}") {
    const std::string folder = tree.folder("History");
    ::chmod(folder.c_str(), 0700);
    const std::string file = tree.file("History/history.json", content);
    ::chmod(file.c_str(), 0600);
    return folder;
  }
  std::string folder() const { return tree / "History"; }
  std::string file() const { return tree / "History/history.json"; }

  TemporaryFolder tree;
};

TEST_F(HistoryFolder, AMissingFolderIsNoHistoryAndTheFirstWriteMakesItPrivate) {
  FileHistoryPersistence store(folder());
  // Two layers: the outer result says the read went well, the inner optional is empty because
  // there is no history. Neither this read nor the remove below may create the folder, or the
  // modes checked later would not be those of a first write.
  auto read = store.read();
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, std::nullopt);
  EXPECT_TRUE(store.remove().has_value());
  EXPECT_FALSE(fs::exists(folder()));

  ASSERT_TRUE(store.write("first").has_value());
  EXPECT_EQ(modeOf(folder()), 0700);
  EXPECT_EQ(modeOf(file()), 0600);
  ASSERT_TRUE(store.write("second").has_value());
  EXPECT_EQ(store.read().value(), "second");
  // Only the file is left: the staging name was renamed over it.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 1);

  ASSERT_TRUE(store.remove().has_value());
  EXPECT_FALSE(fs::exists(file()));
  // Removing takes the file and leaves the folder, so the next read meets an existing folder
  // without a file, a different path from the missing folder above.
  EXPECT_TRUE(fs::is_directory(folder()));
  EXPECT_EQ(store.read().value(), std::nullopt);
}

TEST_F(HistoryFolder, MakesOnlyTheLastFolder) {
  // The parent is absent here. The write has to fail and leave no part of the path behind.
  FileHistoryPersistence store(tree / "Missing/History");
  EXPECT_EQ(store.write("x").error(), HistoryError::fileWriteUnknown);
  EXPECT_FALSE(fs::exists(tree / "Missing"));
}

TEST_F(HistoryFolder, RefusesAFolderOrFileThatIsNotPrivateToTheUser) {
  struct Case {
    const char* name;
    std::function<void(const std::string& folder, const std::string& file)> spoil;
    // True where the folder itself is spoilt, so that write and remove must be refused too.
    bool writeFails;  // the write does not look at the old file
  };
  const Case cases[] = {
      {"folder 0755", [](auto& d, auto&) { ::chmod(d.c_str(), 0755); }, true},
      {"folder 0710", [](auto& d, auto&) { ::chmod(d.c_str(), 0710); }, true},
      {"folder of another user",
       [](auto& d, auto&) { ASSERT_EQ(::chown(d.c_str(), testing::otherUser, -1), 0); }, true},
      {"file 0644", [](auto&, auto& f) { ::chmod(f.c_str(), 0644); }, false},
      {"file of another user",
       [](auto&, auto& f) { ASSERT_EQ(::chown(f.c_str(), testing::otherUser, -1), 0); }, false},
      {"file is a folder",
       [](auto&, auto& f) {
         fs::remove(f);
         ::mkdir(f.c_str(), 0700);
       },
       false},
      {"file is a FIFO",
       [](auto&, auto& f) {
         // Opening a FIFO for reading normally waits for a writer, so a store that opened it
         // plainly would hang here instead of failing.
         fs::remove(f);
         ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0);
       },
       false},
      {"file is a link to a private file",
       [this](auto&, auto& f) {
         // The target is private itself, which leaves the link as the sole ground for refusal.
         const std::string target = tree.file("elsewhere.json", "{}");
         ::chmod(target.c_str(), 0600);
         fs::remove(f);
         fs::create_symlink(target, f);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Start afresh each time: the previous case may have left a folder, FIFO or link under the
    // file's name, and writing through that link would change its target instead.
    fs::remove_all(folder());
    makeFolder();
    c.spoil(folder(), file());
    FileHistoryPersistence store(folder());
    EXPECT_EQ(store.read().error(), HistoryError::fileWriteUnknown);
    if (c.writeFails) {
      EXPECT_EQ(store.write("new").error(), HistoryError::fileWriteUnknown);
      EXPECT_EQ(store.remove().error(), HistoryError::fileWriteUnknown);
      EXPECT_TRUE(fs::exists(fs::symlink_status(file())));
    }
  }
}

TEST_F(HistoryFolder, RefusesALinkInPlaceOfTheFolder) {
  makeFolder("{}");
  // The link leads to a properly private folder, so it is refused for being a link and not for its
  // mode or owner.
  tree.link(folder(), "Linked");
  FileHistoryPersistence store(tree / "Linked");
  EXPECT_EQ(store.read().error(), HistoryError::fileWriteUnknown);
  EXPECT_EQ(store.write("x").error(), HistoryError::fileWriteUnknown);
  EXPECT_EQ(store.remove().error(), HistoryError::fileWriteUnknown);
  // Read through the real path, this shows that neither the write nor the remove went through the
  // link.
  EXPECT_EQ(contentOf(file()), "{}");
}

TEST_F(HistoryFolder, CapsReadsAndWritesAt256KiB) {
  // The cap is inclusive: 262,144 bytes (256 * 1024) pass in both directions and 262,145 are
  // refused.
  const std::size_t cap = FileHistoryPersistence::maximumBytes;
  ASSERT_EQ(cap, 262'144u);
  makeFolder(std::string(cap, 'a'));
  FileHistoryPersistence store(folder());
  EXPECT_EQ(store.read().value()->size(), cap);

  makeFolder(std::string(cap + 1, 'a'));
  EXPECT_EQ(store.read().error(), HistoryError::fileWriteUnknown);

  FileHistoryPersistence fresh(tree / "Fresh");
  EXPECT_EQ(fresh.write(std::string(cap + 1, 'a')).error(), HistoryError::fileWriteUnknown);
  // The oversized write must not leave even an empty folder; the write of exactly the cap then
  // creates it.
  EXPECT_FALSE(fs::exists(tree / "Fresh"));
  EXPECT_TRUE(fresh.write(std::string(cap, 'a')).has_value());
}

TEST_F(HistoryFolder, RemovesOnlyStagingLeftoversOfTheExactShape) {
  // The name has 9 + 36 + 4 = 49 characters. One of the kept names has the same length, so a check
  // of length, prefix and suffix alone would delete it.
  const std::string leftover = std::string(".history-") + stagingUuid + ".tmp";
  const std::string lowerCase = ".history-0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9.tmp";
  const std::string kept[] = {
      std::string("history-") + stagingUuid + ".tmp",       // no leading dot
      std::string(".history-") + stagingUuid + ".tmpx",     // longer
      std::string(".history-") + stagingUuid + "0.tmp",     // longer middle
      ".history-0F1E2D3C_4B5A_4978_8695_A4B3C2D1E0F9.tmp",  // 49 characters, not a UUID
      std::string(".History-") + stagingUuid + ".tmp",      // other case
      "notes.txt",
  };
  // The unary plus turns both lambdas into plain function pointers of one type, which the braced
  // list needs. Read and remove must each clear the leftovers, so the folder is rebuilt for each.
  for (auto step : {+[](FileHistoryPersistence& s) { return s.read().has_value(); },
                    +[](FileHistoryPersistence& s) { return s.remove().has_value(); }}) {
    fs::remove_all(folder());
    makeFolder();
    tree.file("History/" + leftover, "partial");
    tree.file("History/" + lowerCase, "partial");
    for (const std::string& name : kept) tree.file("History/" + name, "mine");
    FileHistoryPersistence store(folder());
    ASSERT_TRUE(step(store));
    EXPECT_FALSE(fs::exists(tree / ("History/" + leftover)));
    EXPECT_FALSE(fs::exists(tree / ("History/" + lowerCase)));
    for (const std::string& name : kept) {
      EXPECT_EQ(contentOf(tree / ("History/" + name)), "mine") << name;
    }
  }
}

TEST_F(HistoryFolder, ExaminesAtMost256FolderEntriesWhenReading) {
  // "." and ".." count: history.json and 253 more names make 256.
  struct Case {
    int extraNames;
    bool readable;
  };
  // 2 + 1 + 253 = 256 entries are still read; with 254 extra names the count is 257 and the read
  // is refused, although history.json itself is in order.
  for (const Case c : {Case{253, true}, Case{254, false}}) {
    SCOPED_TRACE(c.extraNames);
    fs::remove_all(folder());
    makeFolder("saved");
    for (int i = 0; i < c.extraNames; ++i) tree.file("History/other-" + std::to_string(i));
    FileHistoryPersistence store(folder());
    auto read = store.read();
    EXPECT_EQ(read.has_value(), c.readable);
    if (read) {
      EXPECT_EQ(**read, "saved");
    }
  }
}

TEST_F(HistoryFolder, ACrowdedFolderCanStillBeCleared) {
  makeFolder("saved");
  // With "." and "..", and history.json, this makes 303 entries, above the reading limit. Remove
  // and write must work regardless, or a crowded folder could not be recovered through the store.
  for (int i = 0; i < 300; ++i) tree.file("History/other-" + std::to_string(i));
  FileHistoryPersistence store(folder());
  EXPECT_EQ(store.read().error(), HistoryError::fileWriteUnknown);

  EXPECT_TRUE(store.remove().has_value());
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_TRUE(fs::exists(tree / "History/other-299"));
  EXPECT_TRUE(store.write("again").has_value());
  EXPECT_EQ(contentOf(file()), "again");
}

TEST(HistoryFolderAccess, AFailedWriteKeepsTheOldFile) {
  // The other user owns a folder it may not write into: the staging file
  // cannot be made, so nothing replaces the old history.
  TemporaryFolder tree(TemporaryFolder::Access::everyone);
  const std::string folder = tree.folder("History");
  const std::string file = tree.file("History/history.json", "old");
  ASSERT_EQ(::chown(file.c_str(), testing::otherUser, testing::otherUser), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  ASSERT_EQ(::chown(folder.c_str(), testing::otherUser, testing::otherUser), 0);
  // 0500 lets the owner list and enter the folder but not add or rename names in it. This comes
  // last because the file has to be made before.
  ASSERT_EQ(::chmod(folder.c_str(), 0500), 0);

  // The returned number names the step that went wrong: 1 the first read, 2 the write that should
  // be refused, 3 the old content afterwards.
  const int status = testing::runAsOtherUser([&] {
    FileHistoryPersistence store(folder);
    auto read = store.read();
    if (!read || *read != std::optional<std::string>("old")) return 1;
    if (store.write("new").error() != HistoryError::fileWriteUnknown) return 2;
    // A failed read is folded into "no history" here, so both count as losing the old content.
    return store.read().value_or(std::nullopt) == std::optional<std::string>("old") ? 0 : 3;
  });
  EXPECT_EQ(status, 0);
}

TEST(HistoryFolderName, LocalValidationKeepsAHistoryOfItsOwn) {
  // One input ends in a slash and the other does not; both must give exactly one separator. The
  // flag picks a different folder name, which keeps validation runs out of the ordinary history.
  EXPECT_EQ(FileHistoryPersistence::defaultDirectory("/home/u/.local/share/", false),
            "/home/u/.local/share/QuarvelHistory");
  EXPECT_EQ(FileHistoryPersistence::defaultDirectory("/home/u/.local/share", true),
            "/home/u/.local/share/QuarvelLargeFolderValidationHistory");
}

}  // namespace
}  // namespace quarvel
