/*
 * Checks which caches and applications are listed for measuring, and how the measure adds up
 * sizes, files and skipped entries. The tests build small trees in a temporary folder, list or
 * name rows for them, and pass a row together with the list of allowed rows to
 * AssistedMetadata::measure. A row that is not allowed, or a root that cannot be used, gives an
 * error; a walk cut short by its entry budget, depth or deadline still gives a result, marked
 * limited. The helpers `at` and `measure` build the row and allow it, so that those tests differ
 * just in path and budget.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <optional>
#include <string>

#include "QuarvelBackup/TestPrinting.h"
#include "Support/TemporaryFolder.h"
#include "Support/UnguardedScope.h"
#include "UI/Modules/AssistedMetadata.h"

namespace quarvel {
namespace {

using testing::TemporaryFolder;

inline void PrintTo(const MetadataFootprint& footprint, std::ostream* out) {
  *out << "{bytes " << footprint.logicalBytes << ", files " << footprint.files << ", skipped "
       << footprint.skipped << (footprint.limited ? ", limited}" : "}");
}

// The title is a fixed filler. `singleFile` keeps its default, so the row stands for a folder.
RecognizedLocation at(const std::filesystem::path& path, std::string id = "row") {
  return {std::move(id), "Row", path.string()};
}

// The row is also its own list of allowed rows, so a refusal seen through this helper comes from
// the path and not from the list.
std::expected<MetadataFootprint, BackupError> measure(const std::filesystem::path& path,
                                                      int budget = AssistedMetadata::pageBudget) {
  return AssistedMetadata::measure(at(path), {at(path)}, budget);
}

TEST(RecognizedLocation, CachesComeFromThePlatformsLocations) {
  const testing::UnguardedScope worker("the listing and the measure, as their tasks run them");
  // The locations are built from given values, not from the running system, so both platforms are
  // checked on either one.
  const auto linux = RecognizedLocation::caches(PlatformLocations::forLinux("/home/a", {}, 1000));
  EXPECT_EQ(linux, (std::vector<RecognizedLocation>{
                       {"homebrew", "Homebrew", "/home/a/.cache/Homebrew"},
                       {"chrome", "Google Chrome", "/home/a/.cache/google-chrome"},
                       {"xcode", "Xcode · DerivedData", ""},
                   }));
  const auto mac = RecognizedLocation::caches(PlatformLocations::forMacOS("/Users/a", {}, 501));
  EXPECT_EQ(mac,
            (std::vector<RecognizedLocation>{
                {"homebrew", "Homebrew", "/Users/a/Library/Caches/Homebrew"},
                {"chrome", "Google Chrome", "/Users/a/Library/Caches/Google/Chrome"},
                {"xcode", "Xcode · DerivedData", "/Users/a/Library/Developer/Xcode/DerivedData"},
            }));
  // Where the platform has no such folder the row reads as missing.
  EXPECT_EQ(AssistedMetadata::measure(linux[2], linux, 10).error(), BackupError::destination);
  // The folders listed for Linux give no application bundles; applications there come from
  // linuxApplications, tested below.
  EXPECT_TRUE(
      RecognizedLocation::installedApplications(
          RecognizedLocation::applications(PlatformLocations::forLinux("/home/a", {}, 1000)))
          .empty());
}

// Among the real bundles lie entries that must be left out: a folder without the extension, a
// hidden bundle, one a level deeper in Utilities, a plain file and a link to a bundle.
TEST(RecognizedLocation, InstalledApplicationsAreRealBundlesInNameOrder) {
  const testing::UnguardedScope worker("the listing and the measure, as their tasks run them");
  TemporaryFolder temporary;
  const auto system = temporary.folder("Applications", 0700);
  const auto user = temporary.folder("home/Applications", 0700);
  for (const char* name : {"Zed.app", "alpha.app", "Foo.APP", "My Tool.app", "notes", ".Hidden.app",
                           "Utilities", "Utilities/Inner.app"}) {
    std::filesystem::create_directories(system / name);
  }
  temporary.file("Applications/file.app", "", 0600);
  std::filesystem::create_directory_symlink(system / "Zed.app", system / "Bar.app");
  std::filesystem::create_directories(user / "Beta.app");

  // The missing folder stands in the middle to show that it adds no rows and does not keep the
  // folder after it from being read.
  const std::vector<RecognizedLocation> folders{
      at(system, "system-apps"), at(temporary.path() / "missing", "gone"), at(user, "user-apps")};
  const auto bundles = RecognizedLocation::installedApplications(folders);
  std::vector<std::pair<std::string, std::string>> found;
  for (const auto& bundle : bundles) {
    EXPECT_EQ(bundle.id, bundle.path);
    found.emplace_back(bundle.title, bundle.path);
  }
  // The extension matches in either case and is cut from the title. Names sort by byte within a
  // folder, so "Zed" comes before "alpha"; the folders keep their given order, so "Beta" comes
  // last.
  EXPECT_EQ(found, (std::vector<std::pair<std::string, std::string>>{
                       {"Foo", system / "Foo.APP"},
                       {"My Tool", system / "My Tool.app"},
                       {"Zed", system / "Zed.app"},
                       {"alpha", system / "alpha.app"},
                       {"Beta", user / "Beta.app"},
                   }));
}

// The limit covers all folders together: 150 rows from the first leave room for 50 of the 60 in
// the second.
TEST(RecognizedLocation, InstalledApplicationsStopAtTwoHundred) {
  const testing::UnguardedScope worker("the listing and the measure, as their tasks run them");
  TemporaryFolder temporary;
  const auto system = temporary.folder("Applications", 0700);
  const auto user = temporary.folder("User", 0700);
  // Adding 1000 and cutting the first digit pads to three places: 7 gives 1007 and then "007". The
  // order by name is thus the order by number.
  for (int i = 0; i < 150; ++i)
    std::filesystem::create_directory(system / ('S' + std::to_string(1000 + i).substr(1) + ".app"));
  for (int i = 0; i < 60; ++i)
    std::filesystem::create_directory(user / ('U' + std::to_string(1000 + i).substr(1) + ".app"));
  const auto bundles = RecognizedLocation::installedApplications({at(system), at(user)});
  ASSERT_EQ(bundles.size(), 200u);
  // Index 149 is the last of the first folder and 150 the first of the second. U049 fills the two
  // hundredth place, and U050 to U059 are dropped.
  EXPECT_EQ(bundles[149].title, "S149");
  EXPECT_EQ(bundles[150].title, "U000");
  EXPECT_EQ(bundles[199].title, "U049");
}

// On Linux the applications with something of their own to measure: the
// user's AppImages, the user's Flatpak apps and the Homebrew kegs.
TEST(RecognizedLocation, LinuxApplicationsAreAppImagesFlatpakAppsAndKegs) {
  const testing::UnguardedScope worker("the listing and the measure, as their tasks run them");
  TemporaryFolder temporary;
  const auto home = temporary.folder("home", 0700);
  // Stands in for the root of the system. It is passed to linuxApplications, which looks for the
  // Homebrew folder below it, so kegs installed on the test machine do not count.
  const auto system = temporary.folder("system", 0755);
  const auto apps = home / "Applications";
  const auto flatpak = home / ".local/share/flatpak/app";
  const auto cellar = system / "home/linuxbrew/.linuxbrew/Cellar";
  temporary.file("home/Applications/Tool.AppImage", std::string(300, 't'), 0700);
  temporary.file("home/Applications/Other.appimage", "o", 0700);
  temporary.file("home/Applications/notes.txt", "n", 0600);
  // Has the right name but is a folder; the link below has the right name but is no file of its
  // own. Neither may become a row.
  temporary.folder("home/Applications/Folder.AppImage", 0700);
  std::filesystem::create_symlink(apps / "Tool.AppImage", apps / "Alias.AppImage");
  temporary.file("home/.local/share/flatpak/app/org.gimp.GIMP/x86_64/stable/abc/files/gimp",
                 std::string(1000, 'g'), 0600);
  // A file where the Flatpak apps have folders. It must be left out, as must the link to an app
  // made below.
  temporary.file("home/.local/share/flatpak/app/stray", "", 0600);
  std::filesystem::create_directory_symlink(flatpak / "org.gimp.GIMP", flatpak / "org.alias.App");
  temporary.file("system/home/linuxbrew/.linuxbrew/Cellar/wget/1.21.3/bin/wget",
                 std::string(2000, 'w'), 0600);
  // A second version of the same formula: each version folder becomes a row. The receipt file
  // beside the versions does not.
  temporary.folder("system/home/linuxbrew/.linuxbrew/Cellar/wget/1.9", 0700);
  temporary.folder("system/home/linuxbrew/.linuxbrew/Cellar/jq/1.7", 0700);
  temporary.file("system/home/linuxbrew/.linuxbrew/Cellar/wget/INSTALL_RECEIPT.json", "{}", 0600);

  const auto rows = RecognizedLocation::linuxApplications(
      PlatformLocations::forLinux(home.string(), {}, 1000), system.string());
  // The path serves as the id too; `file` marks the rows that are measured as one file.
  const auto row = [](const std::filesystem::path& path, std::string title, bool file = false) {
    return RecognizedLocation{path.string(), std::move(title), path.string(), file};
  };
  // The kinds follow one another: AppImages, Flatpak apps, kegs. Versions are ordered as text, so
  // 1.21.3 comes before 1.9 because '2' is less than '9'.
  EXPECT_EQ(rows, (std::vector<RecognizedLocation>{
                      row(apps / "Other.appimage", "Other", true),
                      row(apps / "Tool.AppImage", "Tool", true),
                      row(flatpak / "org.gimp.GIMP", "org.gimp.GIMP"),
                      row(cellar / "jq/1.7", "jq 1.7"),
                      row(cellar / "wget/1.21.3", "wget 1.21.3"),
                      row(cellar / "wget/1.9", "wget 1.9"),
                  }));
  // Each is measured as what it is: the AppImage as its file, the others as
  // their folders.
  const MetadataFootprint tool{.logicalBytes = 300, .files = 1};
  EXPECT_EQ(AssistedMetadata::measure(rows[1], rows, AssistedMetadata::pageBudget), tool);
  const MetadataFootprint gimp{.logicalBytes = 1000, .files = 1};
  EXPECT_EQ(AssistedMetadata::measure(rows[2], rows, AssistedMetadata::pageBudget), gimp);
  const MetadataFootprint wget{.logicalBytes = 2000, .files = 1};
  EXPECT_EQ(AssistedMetadata::measure(rows[4], rows, AssistedMetadata::pageBudget), wget);
  // A file is measured only where its row says it is one.
  auto folderRow = rows[1];
  // The changed row is also the allowed one, so the refusal comes from the file not being a
  // folder.
  folderRow.singleFile = false;
  EXPECT_EQ(AssistedMetadata::measure(folderRow, {folderRow}, 10).error(),
            BackupError::destination);

  // The names A1000 to A1209 sort before "Other" and "Tool". The two hundredth row is therefore
  // A1199, and the later AppImages, the Flatpak app and the kegs no longer fit.
  for (int i = 0; i < 210; ++i) {
    temporary.file("home/Applications/A" + std::to_string(1000 + i) + ".AppImage", "", 0600);
  }
  const auto many = RecognizedLocation::linuxApplications(
      PlatformLocations::forLinux(home.string(), {}, 1000), system.string());
  ASSERT_EQ(many.size(), RecognizedLocation::mostApplications);
  EXPECT_EQ(many.back().title, "A1199");
}

// Both id and path must match an allowed row. A mismatch gives `invalid`, unlike the `destination`
// given for a root that cannot be used.
TEST(AssistedMetadata, OnlyAnAllowedRowWithTheSamePathIsMeasured) {
  const testing::UnguardedScope worker("the listing and the measure, as their tasks run them");
  TemporaryFolder temporary;
  const auto folder = temporary.folder("cache", 0700);
  const auto other = temporary.folder("other", 0700);
  const RecognizedLocation row = at(folder, "chrome");
  // In turn: no rows at all, the right id with another path, the right path with another id, and
  // the same folder spelled with a slash at the end. The last shows that paths are compared as
  // text.
  const std::vector<RecognizedLocation> refusing[] = {
      {},
      {at(other, "chrome")},
      {at(folder, "homebrew")},
      {at(folder.string() + "/", "chrome")},
  };
  for (const auto& allowed : refusing) {
    EXPECT_EQ(AssistedMetadata::measure(row, allowed, 100).error(), BackupError::invalid);
  }
  // The matching row need not be the first in the list.
  EXPECT_TRUE(AssistedMetadata::measure(row, {at(other, "x"), row}, 100));
}

// A link is refused both as the last part of the path and on the way to it: alias/inner leads to
// an existing folder and still fails.
TEST(AssistedMetadata, ARootThatIsMissingOrReachedThroughALinkIsRefused) {
  const testing::UnguardedScope worker("the listing and the measure, as their tasks run them");
  TemporaryFolder temporary;
  const auto real = temporary.folder("real/inner", 0700);
  std::filesystem::create_directory_symlink(temporary.path() / "real", temporary.path() / "alias");
  for (const auto& path : {temporary.path() / "missing", temporary.path() / "alias",
                           temporary.path() / "alias" / "inner"}) {
    EXPECT_EQ(measure(path).error(), BackupError::destination) << path;
  }
  // An existing file is no root either, as the row made by `at` stands for a folder.
  temporary.file("plain", "x", 0600);
  EXPECT_EQ(measure(temporary.path() / "plain").error(), BackupError::destination);
  // The same folder as alias/inner, reached without the link, is measured. The link alone made the
  // difference.
  EXPECT_TRUE(measure(real));
}

TEST(AssistedMetadata, CountsRegularFilesAndSkipsWhatItDoesNotEnter) {
  const testing::UnguardedScope worker("the listing and the measure, as their tasks run them");
  TemporaryFolder temporary;
  const auto root = temporary.folder("root", 0700);
  temporary.file("root/a", "123", 0600);
  temporary.file("root/empty", "", 0600);
  temporary.folder("root/sub/deeper", 0700);
  temporary.file("root/sub/b", "12345", 0600);
  temporary.file("root/sub/deeper/c", "1", 0600);
  std::filesystem::create_symlink(root / "a", root / "link");
  std::filesystem::create_directory_symlink(temporary.folder("outside", 0700),
                                            root / "folder-link");
  // Lies behind folder-link; its 1000 bytes would show in the sum if the link were followed.
  temporary.file("outside/big", std::string(1000, 'x'), 0600);
  // A pipe must be told apart by its metadata: opening one for reading can block until a writer
  // comes.
  ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);

  // Bytes: 3 + 0 + 5 + 1 = 9. Files: a, empty, b and c. Skipped: the two links and the pipe.
  // Sub-folders that are entered count in neither number.
  EXPECT_EQ(measure(root), (MetadataFootprint{9, 4, 3, false}));
  EXPECT_EQ(measure(temporary.folder("empty", 0700)), (MetadataFootprint{0, 0, 0, false}));
}

// A folder of the same file system bound inside the measured one keeps its
// device number; the walk must still see the mount and stay out of it.
TEST(AssistedMetadata, MountsInsideTheFolderAreNotEntered) {
  const testing::UnguardedScope worker("the listing and the measure, as their tasks run them");
  TemporaryFolder temporary;
  const auto root = temporary.folder("root", 0700);
  temporary.file("root/a", "123", 0600);
  temporary.folder("root/bound", 0700);
  temporary.folder("root/fresh", 0700);
  temporary.file("elsewhere/big", std::string(1000, 'x'), 0600);

  // Each step that fails returns a number of its own, so a status of 10, 11 or 12 tells which one
  // it was.
  const int status = testing::runInPrivateMounts([&] {
    if (!testing::mountForTest(temporary.path() / "elsewhere", root / "bound")) return 10;
    if (!testing::mountForTest("", root / "fresh")) return 11;
    // Written after the mount, so the file lies in the mounted file system and not in the folder
    // it covers.
    temporary.file("root/fresh/inside", "12345", 0600);
    // Three bytes in the one file `a`; the two mounts count as skipped, and nothing inside them is
    // added.
    return measure(root) == MetadataFootprint{3, 1, 2, false} ? 0 : 12;
  });
  EXPECT_EQ(status, 0);
}

TEST(AssistedMetadata, TheEntryBudgetIsSharedAndMarksTheResultLimited) {
  const testing::UnguardedScope worker("the listing and the measure, as their tasks run them");
  TemporaryFolder temporary;
  const auto root = temporary.folder("root", 0700);
  for (const char* name : {"a", "b", "c"}) temporary.file(std::string("root/") + name, "xy", 0600);

  EXPECT_EQ(measure(root, 3), (MetadataFootprint{6, 3, 0, true}));  // nothing left out, yet limited
  // One entry more than there are files lets the walk reach the end of the folder, so the result
  // is complete.
  EXPECT_EQ(measure(root, 4), (MetadataFootprint{6, 3, 0, false}));
  EXPECT_EQ(measure(root, 2), (MetadataFootprint{4, 2, 0, true}));
  // With nothing to spend, zero or less, the measure still succeeds: an empty result marked
  // limited, not an error.
  EXPECT_EQ(measure(root, 0), (MetadataFootprint{0, 0, 0, true}));
  EXPECT_EQ(measure(root, -5), (MetadataFootprint{0, 0, 0, true}));

  // A sub-folder counts as an entry and its entries draw from the same budget.
  temporary.folder("nested/inner", 0700);
  for (const char* name : {"a", "b", "c"})
    temporary.file(std::string("nested/inner/") + name, "z", 0600);
  // `inner` takes one of the three entries and two of its files the others. The third file is left
  // out: 2 bytes, 2 files, limited.
  EXPECT_EQ(measure(temporary.path() / "nested", 3), (MetadataFootprint{2, 2, 0, true}));
}

TEST(AssistedMetadata, FoldersBelowSixteenLevelsAreOpenedButNotRead) {
  const testing::UnguardedScope worker("the listing and the measure, as their tasks run them");
  TemporaryFolder temporary;
  std::filesystem::path folder = temporary.folder("root", 0700);
  for (int level = 1; level <= 17; ++level) {
    folder /= std::to_string(level);
    std::filesystem::create_directory(folder);
    // `temporary.file` takes a path relative to the temporary folder, hence the conversion.
    temporary.file(std::filesystem::relative(folder / "f", temporary.path()).string(), "x", 0600);
  }
  // Levels 1 to 16 are read, each with one file; level 17's file is not.
  EXPECT_EQ(measure(temporary.path() / "root"), (MetadataFootprint{16, 16, 0, true}));
  // The depth counts from the measured folder, not from the top of the tree. Starting at level 2,
  // the deepest folder is 15 levels down, so the files of levels 2 to 17 are all read, 16 in
  // number.
  EXPECT_EQ(measure(temporary.path() / "root" / "1" / "2"), (MetadataFootprint{16, 16, 0, false}));
}

TEST(AssistedMetadata, StopsAtTheDeadline) {
  const testing::UnguardedScope worker("the listing and the measure, as their tasks run them");
  TemporaryFolder temporary;
  const auto root = temporary.folder("root", 0700);
  for (int i = 0; i < 10; ++i) temporary.file("root/" + std::to_string(i), "x", 0600);
  // Each reading of the clock moves it on by 300 ms: the deadline of 2 s
  // passes after a handful of entries.
  auto now = std::chrono::steady_clock::time_point{};
  const MonotonicClock clock = [&] { return now += std::chrono::milliseconds(300); };
  // The budget of 10000 is far above the ten files, so the limited mark can come from the clock
  // alone.
  const auto footprint = AssistedMetadata::measure(at(root), {at(root)}, 10000, clock);
  ASSERT_TRUE(footprint);
  EXPECT_TRUE(footprint->limited);
  // With one reading at the start, at 300 ms, the deadline is 2300 ms. One further reading per
  // entry gives 600 for the first file and 2100 for the sixth; the seventh, at 2400, is too late.
  EXPECT_EQ(footprint->files, 6);
}

// Two sparse files of 2^62 bytes each, in a folder of the first file system
// that holds them (ext4 stops at 16 TiB, tmpfs does not).
std::optional<std::filesystem::path> hugeFiles(const std::filesystem::path& base) {
  // mkdtemp writes the chosen name over the X characters, so the string must be writable and is
  // read as the path afterwards.
  std::string pattern = (base / "quarvel-huge.XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return std::nullopt;
  const std::filesystem::path folder = pattern;
  // The largest off_t is 2^63 - 1. Halved and rounded down it is 2^62 - 1, and one more makes
  // 2^62. Two such files sum to 2^63, just one beyond the range.
  constexpr off_t half = std::numeric_limits<off_t>::max() / 2 + 1;
  for (const char* name : {"a", "b"}) {
    const auto file = folder / name;
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // ftruncate sets the size without writing data, so the files take up almost no space. It fails
    // where the file system does not allow such a size.
    const bool made = fd >= 0 && ::ftruncate(fd, half) == 0;
    if (fd >= 0) ::close(fd);
    if (!made) {
      // Nothing is left behind on failure, and the caller can try another place. On success the
      // caller has to remove the folder.
      std::filesystem::remove_all(folder);
      return std::nullopt;
    }
  }
  return folder;
}

TEST(AssistedMetadata, AByteSumBeyondTheSigned64BitRangeIsUnsupported) {
  const testing::UnguardedScope worker("the listing and the measure, as their tasks run them");
  TemporaryFolder temporary;
  auto folder = hugeFiles(temporary.path());
  if (!folder) folder = hugeFiles("/dev/shm");
  if (!folder) GTEST_SKIP() << "no file system here holds a sparse file of 2^62 bytes";
  // An EXPECT, not an ASSERT, so that the removal below runs even when the check fails: a folder
  // in /dev/shm is outside the temporary one and would stay.
  EXPECT_EQ(measure(*folder).error(), BackupError::unsupported);
  std::filesystem::remove_all(*folder);
}

}  // namespace
}  // namespace quarvel
