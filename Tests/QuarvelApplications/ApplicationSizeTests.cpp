#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "InventoryFixtures.h"
#include "QuarvelApplications/SystemProgram.h"
#include "QuarvelSystem/FileSystem.h"

namespace quarvel {
namespace {

using testing::named;

// A system root whose desktop entries were installed by Debian packages, as
// dpkg records them: the lists of each package's files, and a status file
// larger than any metadata file the reading would read whole.
struct PackagedSystem {
  testing::TemporaryFolder tree;
  std::string system = tree / "system";
  std::string home = tree / "home";

  PackagedSystem() {
    for (const char* name : {"vim", "multi", "unlisted", "gone", "shared"}) {
      tree.file(
          std::string("system/usr/share/applications/") + name + ".desktop",
          std::string("[Desktop Entry]\nType=Application\nName=") + name + "\nExec=" + name + "\n");
    }
    tree.file("home/.local/share/applications/mine.desktop",
              "[Desktop Entry]\nType=Application\nName=mine\nExec=mine\n");
    const std::string info = "system/var/lib/dpkg/info/";
    tree.file(info + "vim.list", "/.\n/usr/bin/vim\n/usr/share/applications/vim.desktop\n");
    tree.file(info + "vim.md5sums", "0123  usr/share/applications/unlisted.desktop\n");
    // A package of several architectures names its list after one.
    tree.file(info + "multi:amd64.list", "/usr/share/applications/multi.desktop");
    tree.file(info + "gone.list", "/usr/share/applications/gone.desktop\n");
    tree.file(info + "one.list", "/usr/share/applications/shared.desktop\n");
    tree.file(info + "two.list", "/usr/share/applications/shared.desktop\n");
    std::string status;
    for (int index = 0; index < 6000; ++index) {
      status += "Package: filler" + std::to_string(index) +
                "\nStatus: install ok installed\nInstalled-Size: 1\n"
                "Description: a package\n so long described\n\n";
    }
    status +=
        "Package: vim\nStatus: install ok installed\nArchitecture: amd64\n"
        "Installed-Size: 3946\n\n"
        "Package: multi\nStatus: install ok installed\nArchitecture: i386\nInstalled-Size: 7\n\n"
        "Package: multi\nStatus: install ok installed\nArchitecture: amd64\nInstalled-Size: 20\n\n"
        "Package: gone\nStatus: deinstall ok config-files\nInstalled-Size: 500\n\n"
        "Package: one\nStatus: install ok installed\nInstalled-Size: 1\n\n"
        "Package: two\nStatus: install ok installed\nInstalled-Size: 2\n";
    tree.file("system/var/lib/dpkg/status", status);
  }

  ApplicationInventoryOptions options() const {
    auto options = ApplicationInventoryOptions::forLinux(home, home + "/.local/share", system);
    options.spotlight = false;
    return options;
  }
};

// An entry's size is its package's installed size; an entry no installed
// package owns alone has no size, never the entry file's. The package that
// owns it is its origin; any other entry's origin stays unverified.
TEST(ApplicationSizes, SystemEntriesTakeTheInstalledSizeOfTheirPackage) {
  PackagedSystem sandbox;
  ASSERT_GT(std::filesystem::file_size(sandbox.system + "/var/lib/dpkg/status"), 262'144u);
  const auto result = testing::scan(sandbox.options());
  const struct {
    const char* name;
    std::optional<std::int64_t> bytes;
    const char* origin;
  } cases[] = {
      {"vim", 3946 * 1024, "Debian package \u00B7 vim"},
      {"multi", 20 * 1024, "Debian package \u00B7 multi"},
      {"unlisted", std::nullopt, "Unknown"},  // named only in another of dpkg's files
      {"gone", std::nullopt, "Unknown"},      // only its configuration files are left
      {"shared", std::nullopt, "Unknown"},    // two packages list it
      {"mine", std::nullopt, "Unknown"},      // the user's own entry
  };
  for (const auto& item : cases) {
    const auto& record = named(result, item.name);
    EXPECT_EQ(record.logicalBytes, item.bytes) << item.name;
    EXPECT_FALSE(record.sizeLimited) << item.name;
    EXPECT_EQ(record.origin, item.origin) << item.name;
  }
  EXPECT_FALSE(result.limited);
}

// A system whose entries and programs come from different packages, as on
// Debian: data packages holding the entries, programs reached through
// update-alternatives, and a user whose home lies below the same root.
struct ProgramSystem {
  testing::TemporaryFolder tree;
  std::string system = tree / "system";
  std::string home = system + "/home/user";

  void entry(const std::string& path, const std::string& name, const std::string& exec,
             const std::string& extra = "") {
    tree.file("system" + path,
              "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n" + extra);
  }
  void package(const std::string& name, const std::string& list, int kib,
               const std::string& version) {
    tree.file("system/var/lib/dpkg/info/" + name + ".list", list);
    status += "Package: " + name + "\nStatus: install ok installed\nVersion: " + version +
              "\nInstalled-Size: " + std::to_string(kib) + "\n\n";
  }

  ProgramSystem() {
    const std::string apps = "/usr/share/applications/";
    // Two entries of one data package, one program through alternatives.
    entry(apps + "editor-a.desktop", "Editor A", "editor %F");
    entry(apps + "editor-b.desktop", "Editor B", "/usr/bin/editor --new");
    package("editor-data",
            "/usr/share/applications/editor-a.desktop\n" +
                std::string("/usr/share/applications/editor-b.desktop\n"),
            10, "2:1.0-1");
    tree.link("/etc/alternatives/editor", "system/usr/bin/editor");
    tree.link("../../usr/bin/editor.basic", "system/etc/alternatives/editor");
    tree.file("system/usr/bin/editor.basic", "elf");
    package("editor", "/usr/bin/editor.basic\n", 100, "2:1.0-1");
    // The entry in a common package, the program in its own.
    entry(apps + "vim.desktop", "Vim", "vim %F");
    tree.file("system/usr/bin/vim", "elf");
    package("vim-common", "/usr/share/applications/vim.desktop\n", 251, "2:9.1.0016-1");
    package("vim", "/usr/bin/vim\n", 3600, "2:9.1.0016-1");
    // One package holding both: counted once.
    entry(apps + "single.desktop", "Single", "single", "X-AppImage-Version=7.0\n");
    tree.file("system/usr/games/single", "elf");
    package("single", "/usr/share/applications/single.desktop\n/usr/games/single\n", 5, "3.2");
    // Programs the links never lead to: a loop, and a chain longer than the
    // steps allowed.
    entry(apps + "loop.desktop", "Loop", "loop");
    tree.link("loop", "system/usr/bin/loop");
    entry(apps + "far.desktop", "Far", "far0");
    for (int step = 0; step < 9; ++step) {
      tree.link("far" + std::to_string(step + 1), "system/usr/bin/far" + std::to_string(step));
    }
    tree.file("system/usr/bin/far9", "elf");
    package("loopy",
            "/usr/share/applications/loop.desktop\n/usr/share/applications/far.desktop\n"
            "/usr/bin/far9\n",
            7, "1");
    // A program that leaves the root: followed only inside it.
    entry(apps + "outside.desktop", "Outside", "outside");
    tree.link("/usr/bin/outside-real", "system/usr/bin/outside");
    package("outside", "/usr/share/applications/outside.desktop\n", 3, "1");
    // The user's own entry, whatever a package lists.
    tree.file("system/home/user/.local/share/applications/mine.desktop",
              "[Desktop Entry]\nType=Application\nName=Mine\nExec=vim\n");
    package("mine", "/home/user/.local/share/applications/mine.desktop\n", 9000, "1");
    tree.file("system/var/lib/dpkg/status", status);
  }

  ApplicationInventoryOptions options() const {
    auto options = ApplicationInventoryOptions::forLinux(home, home + "/.local/share", system);
    options.spotlight = false;
    return options;
  }

  std::string status;
};

// A system application is its entry's package and its program's, each once;
// a total over the list counts a package once however many entries share it.
TEST(ApplicationSizes, ASystemApplicationIsItsEntrysPackageAndItsProgramsPackage) {
  ProgramSystem sandbox;
  const auto result = testing::scan(sandbox.options());
  using Packages = std::map<std::string, std::int64_t>;
  const struct {
    const char* name;
    Packages packages;
    std::optional<std::string> version;
  } cases[] = {
      {"Editor A", {{"editor-data", 10 * 1024}, {"editor", 100 * 1024}}, "2:1.0-1"},
      {"Editor B", {{"editor-data", 10 * 1024}, {"editor", 100 * 1024}}, "2:1.0-1"},
      {"Vim", {{"vim-common", 251 * 1024}, {"vim", 3600 * 1024}}, "2:9.1.0016-1"},
      {"Single", {{"single", 5 * 1024}}, "7.0"},  // the entry's own version first
      {"Loop", {{"loopy", 7 * 1024}}, "1"},
      {"Far", {{"loopy", 7 * 1024}}, "1"},
      {"Outside", {{"outside", 3 * 1024}}, "1"},
      {"Mine", {}, std::nullopt},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    const auto& record = named(result, item.name);
    EXPECT_EQ(record.packageBytes, item.packages);
    std::optional<std::int64_t> bytes;
    for (const auto& [package, size] : item.packages) bytes = bytes.value_or(0) + size;
    EXPECT_EQ(record.logicalBytes, bytes);
    EXPECT_EQ(record.version, item.version);
    EXPECT_FALSE(record.sizeLimited);
  }
  EXPECT_EQ(result.measuredBytes(), (10 + 100 + 251 + 3600 + 5 + 7 + 3) * 1024);
}

// The program is looked for where the system keeps programs, and links are
// followed as the system would with the root as "/".
TEST(ApplicationSizes, TheProgramIsFoundInTheSystemsProgramFoldersThroughItsLinks) {
  ProgramSystem sandbox;
  const auto root = openNoLinks(sandbox.system, O_PATH | O_DIRECTORY);
  ASSERT_TRUE(root);
  using Chain = std::vector<std::string>;
  const struct {
    const char* program;
    Chain chain;
  } cases[] = {
      {"editor", {"/usr/bin/editor", "/etc/alternatives/editor", "/usr/bin/editor.basic"}},
      {"/usr/bin/editor", {"/usr/bin/editor", "/etc/alternatives/editor", "/usr/bin/editor.basic"}},
      {"/usr/bin/../bin/vim", {"/usr/bin/vim"}},
      {"single", {"/usr/games/single"}},
      {"/usr/games/single", {"/usr/games/single"}},
      {"far1",
       {"/usr/bin/far1", "/usr/bin/far2", "/usr/bin/far3", "/usr/bin/far4", "/usr/bin/far5",
        "/usr/bin/far6", "/usr/bin/far7", "/usr/bin/far8", "/usr/bin/far9"}},
      {"far0", {}},  // nine links
      {"loop", {}},
      {"outside", {}},
      {"missing", {}},
      {"/usr/share/applications/vim.desktop", {}},  // not a program folder
      {"/usr/bin", {}},
      {"bin/vim", {}},
      {"..", {}},
      {"", {}},
  };
  for (const auto& item : cases) {
    EXPECT_EQ(systemProgramChain(root->get(), item.program), item.chain) << item.program;
  }
}

// The package database is read within the reading's budget: cut short, it
// gives no size rather than a wrong one.
TEST(ApplicationSizes, ABudgetReachedInThePackageDatabaseLeavesNoSize) {
  PackagedSystem sandbox;
  auto options = testing::noRoots();
  options.desktopEntryRoots = {sandbox.system + "/usr/share/applications"};
  options.dpkgRoot = sandbox.system + "/var/lib/dpkg";
  options.systemRoot = sandbox.system;
  // The five entries are listed; dpkg's six files are one too many.
  options.maxEntries = 5 + 5;
  const auto result = testing::scan(options);
  ASSERT_EQ(result.applications.size(), 5u);
  EXPECT_EQ(named(result, "vim").logicalBytes, std::nullopt);
  EXPECT_TRUE(result.limited);

  options.maxEntries = 5 + 6 + 1;
  EXPECT_EQ(named(testing::scan(options), "vim").logicalBytes, 3946 * 1024);
}

// A database that cannot be read leaves the sizes it would give unknown and
// says so; a system without dpkg simply has none.
TEST(ApplicationSizes, AnUnreadablePackageDatabaseMarksTheSizeLimited) {
  PackagedSystem sandbox;
  auto options = sandbox.options();
  std::filesystem::rename(sandbox.system + "/var/lib/dpkg/status", sandbox.tree / "status");
  std::filesystem::create_symlink(sandbox.tree / "status", sandbox.system + "/var/lib/dpkg/status");
  auto result = testing::scan(options);
  EXPECT_EQ(named(result, "vim").logicalBytes, std::nullopt);
  EXPECT_TRUE(named(result, "vim").sizeLimited);

  std::filesystem::remove_all(sandbox.system + "/var/lib/dpkg");
  result = testing::scan(options);
  EXPECT_EQ(named(result, "vim").logicalBytes, std::nullopt);
  EXPECT_FALSE(named(result, "vim").sizeLimited);
}

// A Flatpak app is the size of its deployment, the folder whose "export"
// holds its entry, however the export's link reaches it.
TEST(ApplicationSizes, AFlatpakAppIsTheSizeOfItsDeployment) {
  testing::TemporaryFolder tree;
  const std::string installation = tree.folder("flatpak");
  const std::string exports = "flatpak/exports/share/applications/";
  for (const char* id : {"org.linked.App", "org.direct.App"}) {
    const std::string app = std::string("flatpak/app/") + id;
    tree.file(app + "/x86_64/stable/abc/export/share/applications/" + id + ".desktop",
              "[Desktop Entry]\nType=Application\nName=" + std::string(id) + "\n");
    tree.file(app + "/x86_64/stable/abc/files/bin/app", std::string(5000, 'a'));
    // An older deployment beside it is not the app's.
    tree.file(app + "/x86_64/stable/old/files/bin/app", std::string(7000, 'o'));
    tree.link("x86_64/stable", app + "/current");
    tree.link("abc", app + "/x86_64/stable/active");
  }
  tree.link(
      "../../../app/org.linked.App/current/active/export/share/applications/"
      "org.linked.App.desktop",
      exports + "org.linked.App.desktop");
  tree.link(
      "../../../app/org.direct.App/x86_64/stable/abc/export/share/applications/"
      "org.direct.App.desktop",
      exports + "org.direct.App.desktop");

  auto options = testing::noRoots();
  options.flatpakRoots = {installation};
  const auto result = testing::scan(options);
  for (const char* id : {"org.linked.App", "org.direct.App"}) {
    const auto entry = installation + "/app/" + id + "/x86_64/stable/abc/export/share/" +
                       "applications/" + id + ".desktop";
    const auto& record = named(result, id);
    EXPECT_EQ(record.logicalBytes, 5000 + std::filesystem::file_size(entry)) << id;
    EXPECT_FALSE(record.sizeLimited) << id;
  }
}

// The observed site of a downloaded file is the host of the address its
// attribute records, by the same rules as any other download address.
TEST(ApplicationSizes, TheObservedSiteIsTheHostOfTheFilesOriginAttribute) {
  testing::TemporaryFolder tree;
  const std::string folder = tree.folder("Applications");
  const auto file = tree.file("Applications/Tool.AppImage", std::string(64, 'x'), 0755);
  const auto origin = [&](const std::string& address) {
    return ::setxattr(file.c_str(), "user.xdg.origin.url", address.data(), address.size(), 0);
  };
  if (origin("https://example.org/") != 0) {
    GTEST_SKIP() << "the file system of " << folder
                 << " refuses user extended attributes: " << std::strerror(errno);
  }
  const struct {
    std::string address;
    std::optional<std::string> host;
  } cases[] = {
      {"https://github.com/owner/tool/releases/download/v1/Tool.AppImage", "github.com"},
      {"HTTP://downloads.example.org:8080/x", "downloads.example.org"},
      {std::string("https://example.net/a\0", 22), "example.net"},
      {"ftp://example.org/Tool.AppImage", std::nullopt},
      {"not an address", std::nullopt},
  };
  auto options = testing::noRoots();
  options.appRoots = {folder};
  options.spotlight = true;
  for (const auto& item : cases) {
    ASSERT_EQ(origin(item.address), 0);
    const auto result = testing::scan(options);
    ASSERT_EQ(result.applications.size(), 1u);
    EXPECT_EQ(result.applications[0].downloadHost, item.host) << item.address;
    EXPECT_EQ(result.applications[0].logicalBytes, 64);
  }
  options.spotlight = false;
  EXPECT_EQ(testing::scan(options).applications[0].downloadHost, std::nullopt);
}

}  // namespace
}  // namespace quarvel
