#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "InventoryFixtures.h"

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
// package owns alone has no size, never the entry file's.
TEST(ApplicationSizes, SystemEntriesTakeTheInstalledSizeOfTheirPackage) {
  PackagedSystem sandbox;
  ASSERT_GT(std::filesystem::file_size(sandbox.system + "/var/lib/dpkg/status"), 262'144u);
  const auto result = testing::scan(sandbox.options());
  const struct {
    const char* name;
    std::optional<std::int64_t> bytes;
  } cases[] = {
      {"vim", 3946 * 1024},       {"multi", 20 * 1024},
      {"unlisted", std::nullopt},  // named only in another of dpkg's files
      {"gone", std::nullopt},      // only its configuration files are left
      {"shared", std::nullopt},    // two packages list it
      {"mine", std::nullopt},      // the user's own entry
  };
  for (const auto& item : cases) {
    const auto& record = named(result, item.name);
    EXPECT_EQ(record.logicalBytes, item.bytes) << item.name;
    EXPECT_FALSE(record.sizeLimited) << item.name;
  }
  EXPECT_FALSE(result.limited);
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
