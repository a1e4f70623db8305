/*
 * Runs the module registry against real files in a temporary folder and checks both the error it
 * returns and what stays on disk. The first tests pin the marker bytes of catalog records and the
 * default folder; the rest share a fixture whose registry points at a folder that is absent until
 * install or makeRoot creates it. They plant or spoil a marker, then call the registry on its
 * name. System failures are staged by swapping single functions in FileSafetyCalls.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "QuarvelBackup/TestPrinting.h"
#include "Support/TemporaryFolder.h"
#include "UI/Modules/ModuleRegistry.h"

namespace quarvel {
namespace {

using testing::readWhole;
using testing::TemporaryFolder;

// Hands back a reference to the catalog's own entry, so a test that wants a changed record copies
// it first. An unknown id throws and so fails the test at once.
const OptionalModule& module(std::string_view id) {
  for (const auto& candidate : OptionalModule::catalog()) {
    if (candidate.id == id) return candidate;
  }
  throw std::logic_error("no such module");
}

// Keys come out in alphabetical order, slashes as \/ and letters such as é as raw UTF-8. Markers
// on disk are held against these bytes, so a change in order, spacing or escaping would turn
// installed markers into foreign ones.
TEST(OptionalModule, MarkerBytesAreFixedForEveryCatalogModule) {
  const std::pair<std::string_view, std::string_view> expected[] = {
      {"codex",
       R"({"id":"codex","provider":"bundled.codex-metadata","title":"Codex · inventario \/ inventory","version":1})"},
      {"docker", R"({"id":"docker","provider":"bundled.docker","title":"Docker","version":1})"},
      {"caches",
       R"({"id":"caches","provider":"bundled.cache-metadata","title":"Cachés \/ Caches","version":1})"},
      {"applications",
       R"({"id":"applications","provider":"bundled.application-metadata","title":"Aplicaciones \/ Applications","version":1})"},
  };
  // Sizes count bytes, not characters: the caches entry has 90 characters but 91 bytes, because é
  // takes two.
  const std::size_t lengths[] = {105, 72, 91, 114};
  ASSERT_EQ(OptionalModule::catalog().size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    const OptionalModule& entry = OptionalModule::catalog()[i];
    EXPECT_EQ(entry.id, expected[i].first);
    EXPECT_EQ(entry.data(), expected[i].second) << entry.id;
    EXPECT_EQ(entry.data().size(), lengths[i]) << entry.id;
  }
}

TEST(OptionalModule, EscapesQuotesBackslashesAndControlCharacters) {
  const OptionalModule odd{"x", 12, "a\"b\\c\nd\x01", "p/q"};
  EXPECT_EQ(odd.data(), R"({"id":"x","provider":"p\/q","title":"a\"b\\c\nd\u0001","version":12})");
}

TEST(ModuleRegistry, DefaultFolderDependsOnTheLocalValidationSwitch) {
  EXPECT_EQ(ModuleRegistry::defaultRoot("/home/a/.local/share/", false),
            "/home/a/.local/share/Quarvel/Modules");
  EXPECT_EQ(ModuleRegistry::defaultRoot("/home/a/.local/share", true),
            "/home/a/.local/share/QuarvelLocalValidation/Modules");
}

// Members are built in the order written and each path derives from the one before it, so they
// cannot be reordered. Only support exists at the start, which lets a first install begin from
// nothing.
class ModuleRegistryTest : public ::testing::Test {
 protected:
  TemporaryFolder temporary;
  std::filesystem::path support = temporary.folder("support", 0700);
  std::filesystem::path root = support / "Quarvel" / "Modules";
  ModuleRegistry registry{root.string()};

  std::filesystem::path marker(std::string_view id) const {
    return root / (std::string(id) + ".json");
  }
  // Sets the mode explicitly because create_directories follows the umask. It also resets a folder
  // that exists already, so a test that loosens the mode has to do so after its last writeMarker.
  void makeRoot() const {
    std::filesystem::create_directories(root);
    ::chmod(root.c_str(), 0700);
  }
  // Bypasses the registry to put chosen bytes under a module's name. O_EXCL makes a taken name
  // fail the test instead of being overwritten. A failed assertion here ends this helper, not the
  // test that called it.
  void writeMarker(std::string_view id, const std::string& bytes) const {
    makeRoot();
    const int fd = ::open(marker(id).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
  }
  // Directory order is unspecified, hence the sort. A missing folder throws, so an empty result
  // also shows that the folder exists.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
      names.push_back(entry.path().filename());
    }
    std::ranges::sort(names);
    return names;
  }
};

TEST_F(ModuleRegistryTest, FirstInstallCreatesPrivateFoldersAndWritesTheMarker) {
  const testing::UnguardedScope worker("the registry, called as the catalog\'s task calls it");
  for (const auto& entry : OptionalModule::catalog()) {
    // With no folder yet the error is destination; once the folder exists and just the marker is
    // missing, as for docker at the end of this test, it is invalid.
    EXPECT_EQ(registry.read(entry).error(), BackupError::destination) << entry.id;
  }
  ::umask(0);  // the folders and the marker are private whatever the umask
  const auto installed = registry.install(module("codex"));
  ::umask(022);
  // Checked after the umask is back at 022, so that a failure returning here does not leave umask
  // 0 for later tests.
  ASSERT_TRUE(installed);

  for (const auto& folder : {support / "Quarvel", root}) {
    struct stat status {};
    ASSERT_EQ(::lstat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u) << folder;
  }
  struct stat status {};
  ASSERT_EQ(::lstat(marker("codex").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  EXPECT_EQ(status.st_size, 105);
  EXPECT_EQ(readWhole(marker("codex")), module("codex").data());
  EXPECT_EQ(registry.read(module("codex")), module("codex").data());
  // Only the marker: no staging file is left behind.
  EXPECT_EQ(entries(), std::vector<std::string>{"codex.json"});
  EXPECT_EQ(registry.read(module("docker")).error(), BackupError::invalid);
}

TEST_F(ModuleRegistryTest, ReinstallingWritesNothing) {
  const testing::UnguardedScope worker("the registry, called as the catalog\'s task calls it");
  ASSERT_TRUE(registry.install(module("docker")));
  struct stat before {};
  ASSERT_EQ(::lstat(marker("docker").c_str(), &before), 0);

  // Real calls with a counter on write. The unchanged inode checked below adds that the marker was
  // not swapped for a new file.
  FileSafetyCalls counting = FileSafetyCalls::system();
  int writes = 0;
  counting.write = [&](int fd, const void* buffer, size_t size) {
    ++writes;
    return ::write(fd, buffer, size);
  };
  ASSERT_TRUE(ModuleRegistry(root.string(), counting).install(module("docker")));
  EXPECT_EQ(writes, 0);
  struct stat after {};
  ASSERT_EQ(::lstat(marker("docker").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(entries(), std::vector<std::string>{"docker.json"});
}

TEST_F(ModuleRegistryTest, InstallNeverReplacesWhatHoldsTheName) {
  const testing::UnguardedScope worker("the registry, called as the catalog\'s task calls it");
  // Differs from the catalog's record in the version alone, 0 instead of 1. Even so, install
  // reports a conflict and does not upgrade it.
  const std::string older =
      R"({"id":"caches","provider":"bundled.cache-metadata","title":"Cachés \/ Caches","version":0})";
  writeMarker("caches", older);
  EXPECT_EQ(registry.install(module("caches")).error(), ModuleInstallError{BackupError::conflict});
  EXPECT_EQ(readWhole(marker("caches")), older);

  // A link in the marker's place is refused even when it leads to the right
  // bytes, and stays a link.
  const auto elsewhere = temporary.file("elsewhere.json", module("docker").data(), 0600);
  std::filesystem::create_symlink(elsewhere, marker("docker"));
  EXPECT_EQ(registry.install(module("docker")).error(), ModuleInstallError{BackupError::conflict});
  EXPECT_TRUE(std::filesystem::is_symlink(marker("docker")));
}

TEST_F(ModuleRegistryTest, UninstallRemovesOnlyTheExpectedMarker) {
  const testing::UnguardedScope worker("the registry, called as the catalog\'s task calls it");
  ASSERT_TRUE(registry.install(module("applications")));
  ASSERT_TRUE(registry.uninstall(module("applications")));
  EXPECT_FALSE(testing::pathExists(marker("applications")));
  EXPECT_EQ(registry.uninstall(module("applications")).error(), BackupError::changed);

  const std::string edited = module("codex").data() + "\n";
  writeMarker("codex", edited);
  EXPECT_EQ(registry.uninstall(module("codex")).error(), BackupError::changed);
  EXPECT_EQ(readWhole(marker("codex")), edited);
}

TEST_F(ModuleRegistryTest, RecordsThatDifferFromTheCatalogAreRefused) {
  const testing::UnguardedScope worker("the registry, called as the catalog\'s task calls it");
  ASSERT_TRUE(registry.install(module("docker")));
  OptionalModule newer = module("docker");
  newer.version = 2;
  OptionalModule retitled = module("docker");
  retitled.title = "Docker Desktop";
  // Both records keep the id docker and so lead to the valid marker on disk. Here install answers
  // invalid, whereas a good record that meets a wrong marker gets conflict.
  for (const auto& record : {newer, retitled}) {
    EXPECT_EQ(registry.read(record).error(), BackupError::invalid);
    EXPECT_EQ(registry.install(record).error(), ModuleInstallError{BackupError::invalid});
    EXPECT_EQ(registry.uninstall(record).error(), BackupError::changed);
  }
  EXPECT_EQ(readWhole(marker("docker")), module("docker").data());
}

TEST_F(ModuleRegistryTest, MarkersThatAreNotPlainPrivateFilesReadAsInvalid) {
  const testing::UnguardedScope worker("the registry, called as the catalog\'s task calls it");
  makeRoot();
  const std::string right = module("codex").data();
  struct Case {
    std::string name;
    std::function<void(const std::filesystem::path&)> make;
  };
  // The first case pads the 105 right bytes with 3992 spaces to reach 4097. The hard link leaves
  // bytes and mode right and changes just the link count, to 2.
  const Case cases[] = {
      {"4097 bytes",
       [&](const auto&) { writeMarker("codex", right + std::string(4097 - right.size(), ' ')); }},
      {"two links",
       [&](const auto& path) {
         writeMarker("codex", right);
         std::filesystem::create_hard_link(path, temporary.path() / "second");
       }},
      {"a link to the right bytes",
       [&](const auto& path) {
         std::filesystem::create_symlink(temporary.file("target", right, 0600), path);
       }},
      {"a folder", [&](const auto& path) { std::filesystem::create_directory(path); }},
      {"a pipe", [&](const auto& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
  };
  for (const auto& entry : cases) {
    entry.make(marker("codex"));
    // Opening a pipe that has no writer blocks unless O_NONBLOCK is given, so a registry that
    // opened it plainly would hang here.
    EXPECT_EQ(registry.read(module("codex")).error(), BackupError::invalid) << entry.name;
    EXPECT_EQ(registry.uninstall(module("codex")).error(), BackupError::changed) << entry.name;
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(marker("codex"))))
        << entry.name;
    std::filesystem::remove(marker("codex"));
    // remove returns false for a path that does not exist, so this can run after each case. The
    // names have to be free again, since writeMarker refuses a taken one.
    std::filesystem::remove(temporary.path() / "second");
    std::filesystem::remove(temporary.path() / "target");
  }
}

TEST_F(ModuleRegistryTest, AMarkerOwnedBySomeoneElseReadsAsInvalid) {
  const testing::UnguardedScope worker("the registry, called as the catalog\'s task calls it");
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
  writeMarker("docker", module("docker").data());
  // Bytes and mode stay right and root can still open the file, so the refusals below come from
  // its owner, not from a permission error.
  ASSERT_EQ(::chown(marker("docker").c_str(), 65534, 65534), 0) << std::strerror(errno);
  EXPECT_EQ(registry.read(module("docker")).error(), BackupError::invalid);
  EXPECT_EQ(registry.install(module("docker")).error(), ModuleInstallError{BackupError::conflict});
}

TEST_F(ModuleRegistryTest, AMarkerThatReadsShortIsChanged) {
  const testing::UnguardedScope worker("the registry, called as the catalog\'s task calls it");
  writeMarker("docker", module("docker").data());
  FileSafetyCalls shortRead = FileSafetyCalls::system();
  // Returns at most 10 of the marker's 72 bytes per call, whatever was asked for. The file is
  // intact, so reading on would give the right bytes; the registry takes the short read as a
  // change instead.
  shortRead.read = [](int fd, void* buffer, size_t) { return ::read(fd, buffer, 10); };
  const ModuleRegistry shortRegistry(root.string(), shortRead);
  EXPECT_EQ(shortRegistry.read(module("docker")).error(), BackupError::changed);
  EXPECT_EQ(shortRegistry.install(module("docker")).error(),
            ModuleInstallError{BackupError::conflict});
  EXPECT_EQ(shortRegistry.uninstall(module("docker")).error(), BackupError::changed);
  EXPECT_TRUE(testing::pathExists(marker("docker")));
}

TEST_F(ModuleRegistryTest, AFailedWriteOrFlushLeavesNoMarker) {
  const testing::UnguardedScope worker("the registry, called as the catalog\'s task calls it");
  FileSafetyCalls halfWrite = FileSafetyCalls::system();
  bool first = true;
  halfWrite.write = [&](int fd, const void* buffer, size_t size) -> ssize_t {
    // The first call finds the flag true and writes half, 52 of 105 bytes; later calls find it
    // false and fail with a full disk. That leaves a partial file to clean up.
    if (!std::exchange(first, false)) {
      errno = ENOSPC;
      return -1;
    }
    return ::write(fd, buffer, size / 2);
  };
  FileSafetyCalls failedFlush = FileSafetyCalls::system();
  failedFlush.fsync = [](int) {
    errno = EIO;
    return -1;
  };
  for (const auto& calls : {halfWrite, failedFlush}) {
    const ModuleRegistry failing(root.string(), calls);
    EXPECT_EQ(failing.install(module("codex")).error(), ModuleInstallError{BackupError::io});
    // Listing a missing folder would throw, so install has made the folder by now. The empty list
    // rules out a staging file as well as a marker.
    EXPECT_EQ(entries(), std::vector<std::string>{});
    // Nothing half-done stands in the way of the next attempt.
    EXPECT_EQ(registry.read(module("codex")).error(), BackupError::invalid);
  }
  EXPECT_TRUE(registry.install(module("codex")));
  EXPECT_EQ(readWhole(marker("codex")), module("codex").data());
}

TEST_F(ModuleRegistryTest, AnUntrustedFolderIsRefused) {
  const testing::UnguardedScope worker("the registry, called as the catalog\'s task calls it");
  makeRoot();
  writeMarker("docker", module("docker").data());
  // Has to follow writeMarker, which would put 0700 back. The docker marker inside is right, so
  // the folder's group access is what causes the refusals.
  ASSERT_EQ(::chmod(root.c_str(), 0770), 0);
  EXPECT_EQ(registry.read(module("docker")).error(), BackupError::destination);
  EXPECT_EQ(registry.install(module("caches")).error(),
            ModuleInstallError{BackupError::destination});
  EXPECT_EQ(registry.uninstall(module("docker")).error(), BackupError::changed);
  EXPECT_TRUE(testing::pathExists(marker("docker")));
  EXPECT_FALSE(testing::pathExists(marker("caches")));

  // Reached through a link: the folder behind it is never written.
  ASSERT_EQ(::chmod(root.c_str(), 0700), 0);
  // The folder is private again and holds a right docker marker, so the link is the one thing left
  // to refuse.
  std::filesystem::create_symlink(root, support / "Alias");
  const ModuleRegistry linked((support / "Alias").string());
  EXPECT_EQ(linked.read(module("docker")).error(), BackupError::destination);
  EXPECT_EQ(linked.install(module("caches")).error(), ModuleInstallError{BackupError::destination});
  EXPECT_FALSE(testing::pathExists(marker("caches")));
}

TEST_F(ModuleRegistryTest, AFolderThatCannotBeCreatedReportsTheSystemError) {
  const testing::UnguardedScope worker("the registry, called as the catalog\'s task calls it");
  // A name of 300 bytes is over the 255 that common Linux file systems allow, so creating the
  // folder fails. ModuleInstallError carries that system code itself instead of folding it into a
  // BackupError.
  const ModuleRegistry tooLong((support / std::string(300, 'x') / "Modules").string());
  EXPECT_EQ(tooLong.install(module("docker")).error(),
            ModuleInstallError{std::make_error_code(std::errc::filename_too_long)});
}

}  // namespace
}  // namespace quarvel
