/*
 * Scans made-up Linux homes and system roots and checks which records, counters and running flags
 * come out. The sandbox writes a complete desktop layout, its options point the inventory at it,
 * and the first tests compare whole records, translated names and running programs against it.
 * Later tests build smaller trees for entries that must be refused and for links that try to leave
 * a Flatpak installation. The last one reads the host's own application folder with a simple line
 * search and expects the inventory to agree.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "InventoryFixtures.h"
#include "QuarvelApplications/ApplicationGrouping.h"

namespace quarvel {
namespace {

using testing::identityOf;
using testing::named;

// The length 11 is given because the literal holds a zero byte, where a plain conversion would
// stop. The literal is split because a hex escape swallows each hex digit after it, so E or A
// directly behind one would become part of it. With 53 zeros the file has 64 bytes.
const std::string appImageHeader = std::string(
                                       "\x7f"
                                       "ELF\x02\x01\x01\x00"
                                       "AI\x02",
                                       11) +
                                   std::string(53, '\0');

// A home and a system root laid out as a Linux desktop's: desktop entries of
// the user and of the system, a Flatpak installation with one app exported
// through its links, AppImages and a Homebrew Cellar holding two versions of
// one formula.
struct LinuxSandbox {
  // Declared first because the paths below are built from it, in order of declaration.
  testing::TemporaryFolder tree;
  std::string home = tree / "home";
  std::string system = tree / "system";
  std::string user = home + "/.local/share/applications";
  std::string flatpak = system + "/var/lib/flatpak";
  std::string gimpDeployment = flatpak + "/app/org.gimp.GIMP/x86_64/stable/0123abcd";

  LinuxSandbox() {
    entry("home/.local/share/applications/chrome-abcdef-Default.desktop",
          "Version=1.0\nType=Application\nName=Docs\n"
          "Exec=/opt/google/chrome/google-chrome --profile-directory=Default --app-id=abcdef\n");
    entry("home/.local/share/applications/brave-xyz-Default.desktop",
          "Type=Application\nName=Mail\nExec=/usr/bin/brave-browser --app-id=xyz\n");
    // Neither the file name nor the display name hints at a web app. The --app-id argument and the
    // browser in Exec are what must give this record its web kind and Brave origin.
    entry("home/.local/share/applications/calendar.desktop",
          "Type=Application\nName=Calendar\n"
          "Exec=/opt/brave.com/brave/brave-browser --profile-directory=Default --app-id=qq\n");
    // Written without the entry helper, which would add the group header. An entry that can be
    // read but not parsed still gives a record, named after its file and marked as having
    // unreadable metadata.
    tree.file("home/.local/share/applications/broken.desktop", "not a key file\n[[[\n");
    entry("home/.local/share/applications/editor.desktop",
          "Type=Application\nVersion=1.5\nName=Editor\nName[es]=Editor de textos\n"
          "Exec=\"/opt/editor/bin/editor\" %F\nX-AppImage-Version=2.4.1\n");
    entry("home/.local/share/applications/hidden.desktop",
          "Type=Application\nName=Hidden\nHidden=true\nExec=hidden\n");
    entry("home/.local/share/applications/helper.desktop",
          "Type=Application\nName=Helper\nNoDisplay=true\nExec=helper\n");
    // A link entry is no application, so it gives no record; it is no omission either.
    entry("home/.local/share/applications/site.desktop",
          "Type=Link\nName=Site\nURL=https://example.org\n");
    // A symbolic link among the user's entries is skipped and counted as an omission, even though
    // its target is a good entry in the same folder.
    tree.link("editor.desktop", "home/.local/share/applications/linked.desktop");
    // Without the .desktop extension this is neither a record nor an omission.
    tree.file("home/.local/share/applications/mimeinfo.cache", "[MIME Cache]\n");
    entry("system/usr/share/applications/vim.desktop",
          "Type=Application\nName=Vim\nName[es]=Vim\nTryExec=vim\nExec=vim %F\n");
    // The package that installed Vim's entry, as dpkg records it.
    tree.file("system/var/lib/dpkg/info/vim-gtk3.list",
              "/.\n/usr\n/usr/bin/vim.gtk3\n/usr/share/applications/vim.desktop\n");
    // Installed-Size is counted in units of 1024 bytes, so 3946 becomes the 4,040,704 bytes
    // expected for Vim.
    tree.file("system/var/lib/dpkg/status",
              "Package: vim-gtk3\nStatus: install ok installed\nInstalled-Size: 3946\n"
              "Architecture: amd64\n");

    // Flatpak deploys its files as hard links into its repository, and links
    // the current deployment and the exported entry.
    entry("system/var/lib/flatpak/repo/objects/aa/entry.file",
          "Type=Application\nName=GNU Image Manipulation Program\n"
          "Name[es]=Programa de manipulación de imágenes de GNU\n"
          "Exec=/usr/bin/flatpak run --branch=stable org.gimp.GIMP @@u %U @@\n");
    std::filesystem::create_directories(gimpDeployment + "/export/share/applications");
    // The stored object and the folder must exist before this link is made. The entry now has two
    // names, which would make it unreadable in an ordinary entry folder but has to be accepted in
    // a Flatpak deployment.
    std::filesystem::create_hard_link(
        flatpak + "/repo/objects/aa/entry.file",
        gimpDeployment + "/export/share/applications/org.gimp.GIMP.desktop");
    tree.file(
        "system/var/lib/flatpak/app/org.gimp.GIMP/x86_64/stable/0123abcd/files/share/"
        "metainfo/org.gimp.GIMP.metainfo.xml",
        "<?xml version=\"1.0\"?>\n<component type=\"desktop-application\">"
        "<id>org.gimp.GIMP</id><releases><release version=\"2.10.38\" date=\"2024-05-02\"/>"
        "<release version=\"2.10.36\"/></releases></component>\n");
    // From the export the path runs through current to x86_64/stable, then through active to
    // 0123abcd, and ends at the deployed entry. All of these hops stay inside the installation.
    tree.link("0123abcd", "system/var/lib/flatpak/app/org.gimp.GIMP/x86_64/stable/active");
    tree.link("x86_64/stable", "system/var/lib/flatpak/app/org.gimp.GIMP/current");
    tree.link(
        "../../../app/org.gimp.GIMP/current/active/export/share/applications/"
        "org.gimp.GIMP.desktop",
        "system/var/lib/flatpak/exports/share/applications/org.gimp.GIMP.desktop");
    // An export that leads out of its installation.
    entry("system/var/lib/outside.desktop", "Type=Application\nName=Outside\nExec=outside\n");
    // Three steps up from the exports folder reach the installation, and the fourth leaves it. The
    // target is a valid entry, so its place alone must cause the omission.
    tree.link("../../../../outside.desktop",
              "system/var/lib/flatpak/exports/share/applications/outside.desktop");

    // Deep lies one folder down to show that subfolders are read. Fake has the extension but holds
    // a script, so it is listed with unreadable metadata instead of being dropped.
    tree.file("home/Applications/Tool-1.2.AppImage", appImageHeader, 0755);
    tree.file("home/Applications/Sub/Deep.AppImage", appImageHeader, 0755);
    tree.file("home/Applications/Fake.AppImage", "#!/bin/sh\necho fake\n", 0755);

    const std::string cellar = "system/home/linuxbrew/.linuxbrew/Cellar/wget/";
    // The two runtime dependencies become a dependency count of 2. The receipt of 1.9 lists none,
    // so no count is expected there.
    tree.file(cellar + "1.21.3/INSTALL_RECEIPT.json",
              R"({"installed_as_dependency":false,"runtime_dependencies":[{"a":1},{"b":2}]})");
    tree.file(cellar + "1.21.3/bin/wget", std::string(1000, 'w'));
    tree.file(cellar + "1.9/INSTALL_RECEIPT.json", R"({"installed_as_dependency":true})");
  }

  void entry(const std::string& relative, const std::string& keys) const {
    tree.file(relative, "[Desktop Entry]\n" + keys);
  }

  ApplicationInventoryOptions options(const std::string& language = "en") const {
    // Passing the sandbox's system folder as root keeps the host's own entries, Flatpak
    // installation and Cellar out of the scan.
    auto options = ApplicationInventoryOptions::forLinux(home, home + "/.local/share", system);
    options.spotlight = false;
    options.language = language;
    return options;
  }
};

// A record with the fields the reading cannot fix in advance cleared.
InstalledApplication comparable(InstalledApplication record) {
  // The creation time depends on when the sandbox was written, so it is cleared to let whole
  // records be compared with ==.
  record.created.reset();
  return record;
}

// The sum of the regular files below a folder.
std::int64_t folderBytes(const std::filesystem::path& folder) {
  std::int64_t total = 0;
  for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
    // The regular-file test follows links, so links need their own check or their target's size
    // would be added.
    if (item.is_regular_file() && !item.is_symlink()) {
      total += static_cast<std::int64_t>(item.file_size());
    }
  }
  return total;
}

// A record as read; an AppImage's size is its file's, a desktop entry has
// only the size the caller gives it.
InstalledApplication expected(const std::string& path, const std::string& name,
                              ApplicationKind kind, const std::string& origin,
                              std::optional<std::string> bundleID,
                              std::optional<std::string> version, bool readable,
                              std::optional<std::string> identityPath = {},
                              std::optional<std::int64_t> bytes = {}) {
  InstalledApplication record(path, name, kind, origin);
  record.bundleID = std::move(bundleID);
  record.version = std::move(version);
  record.metadataReadable = readable;
  // A Flatpak export is itself a link, and identityOf does not follow links, so the caller names
  // the deployed file whose identity the record should carry.
  const std::string measured = identityPath.value_or(path);
  record.observedIdentity = identityOf(measured);
  record.logicalBytes = bytes;
  // For an AppImage the file's own size replaces the byte count passed in.
  if (path.ends_with(".AppImage")) {
    record.logicalBytes = static_cast<std::int64_t>(std::filesystem::file_size(measured));
  }
  return record;
}

TEST(LinuxApplications, ReadsEntriesExportsAppImagesAndTheCellarIntoExactRecords) {
  LinuxSandbox sandbox;
  auto options = sandbox.options();
  // The Chrome path ends in chrome while Docs launches google-chrome, so that record can be marked
  // running only through its browser. The Vim entry names a bare program and is matched by file
  // name.
  options.runningPaths = {"/opt/editor/bin/editor", "/usr/bin/vim", "/opt/google/chrome/chrome",
                          sandbox.home + "/Applications/Tool-1.2.AppImage"};
  const auto result = testing::scan(options);

  // Home Applications, both entry folders, the system's Flatpak installation
  // and the Cellar; the user has no Flatpak installation. The linked entry
  // and the export leading out of its installation are the two omissions.
  EXPECT_EQ(result.rootsRead, 5);
  EXPECT_EQ(result.missingRoots, 1);
  EXPECT_EQ(result.omissions, 2);
  EXPECT_FALSE(result.limited);
  EXPECT_FALSE(result.cancelled);

  const std::string& user = sandbox.user;
  const std::string apps = sandbox.home + "/Applications";
  const std::string cellar = sandbox.system + "/home/linuxbrew/.linuxbrew/Cellar/wget";
  const std::string gimpExport =
      sandbox.flatpak + "/exports/share/applications/org.gimp.GIMP.desktop";
  // Listed in the order the scan must return, by name without regard to case: broken comes before
  // Calendar, and wget follows Vim. The ten records here take indexes 0 to 9.
  std::vector<InstalledApplication> records = {
      expected(user + "/broken.desktop", "broken", ApplicationKind::mac, "Unknown", "broken", {},
               false),
      expected(user + "/calendar.desktop", "Calendar", ApplicationKind::web, "Brave web app",
               "calendar", {}, true),
      expected(apps + "/Sub/Deep.AppImage", "Deep", ApplicationKind::mac, "Unknown", "Deep", {},
               true),
      expected(user + "/chrome-abcdef-Default.desktop", "Docs", ApplicationKind::web,
               "Chrome web app", "chrome-abcdef-Default", {}, true),
      expected(user + "/editor.desktop", "Editor", ApplicationKind::mac, "Unknown", "editor",
               "2.4.1", true),
      expected(apps + "/Fake.AppImage", "Fake", ApplicationKind::mac, "Unknown", "Fake", {}, false),
      expected(gimpExport, "GNU Image Manipulation Program", ApplicationKind::mac, "Unknown",
               "org.gimp.GIMP", "2.10.38", true,
               sandbox.gimpDeployment + "/export/share/applications/org.gimp.GIMP.desktop",
               folderBytes(sandbox.gimpDeployment)),
      expected(user + "/brave-xyz-Default.desktop", "Mail", ApplicationKind::web, "Brave web app",
               "brave-xyz-Default", {}, true),
      expected(apps + "/Tool-1.2.AppImage", "Tool-1.2", ApplicationKind::mac, "Unknown", "Tool-1.2",
               {}, true),
      expected(sandbox.system + "/usr/share/applications/vim.desktop", "Vim", ApplicationKind::mac,
               "Debian package \u00B7 vim-gtk3", "vim", {}, true, {}, 3946 * 1024),
  };
  // The older version comes first. Compared as plain text, 1.21.3 would precede 1.9, because 2
  // sorts before 9.
  for (const char* version : {"1.9", "1.21.3"}) {
    InstalledApplication formula(cellar + "/" + version, "wget", ApplicationKind::formula,
                                 "Homebrew");
    formula.version = version;
    formula.brewToken = "wget";
    formula.metadataReadable = true;
    formula.observedIdentity = identityOf(formula.path());
    records.push_back(formula);
  }
  // Indexes 10 and 11 are the formula records just added, 1.9 and then 1.21.3. Adding a record to
  // the list above shifts them.
  records[11].installedAsDependency = false;
  records[11].dependencyCount = 2;
  // The size covers the whole version folder: the 1000 bytes of bin/wget plus the receipt.
  records[11].logicalBytes =
      1000 + std::filesystem::file_size(cellar + "/1.21.3/INSTALL_RECEIPT.json");
  records[10].installedAsDependency = true;
  records[10].logicalBytes = std::filesystem::file_size(cellar + "/1.9/INSTALL_RECEIPT.json");
  std::ranges::find(records, "Vim", &InstalledApplication::name)->packageBytes = {
      {"vim-gtk3", 3946 * 1024}};
  for (const char* runs : {"Docs", "Editor", "Tool-1.2", "Vim"}) {
    std::ranges::find(records, runs, &InstalledApplication::name)->running = true;
  }

  // Stops the test on a different count, so the loop below cannot index past the shorter list; the
  // names show which record is missing or extra.
  ASSERT_EQ(result.applications.size(), records.size())
      << ::testing::PrintToString(testing::names(result));
  for (std::size_t index = 0; index < records.size(); ++index) {
    EXPECT_EQ(comparable(result.applications[index]), records[index])
        << "record " << index << ": " << result.applications[index].path();
  }

  // An omission: no record may vouch that no Homebrew link was missed.
  for (const auto& record : result.applications) EXPECT_FALSE(record.homebrewAssociationChecked);
  // Two versions of one formula, one family: the older may be replaced.
  const auto comparisons = ApplicationGrouping::comparisons(result.applications);
  // Version parts count as numbers, so 9 is less than 21 and 1.9 is the older one. It points to
  // the newer version and its path.
  EXPECT_EQ(comparisons.at(cellar + "/1.9"),
            ApplicationComparison::possibleOlder("1.21.3", cellar + "/1.21.3"));
  EXPECT_EQ(comparisons.at(cellar + "/1.21.3"), ApplicationComparison::insufficientEvidence());
}

TEST(LinuxApplications, SpanishReadsTranslatedNamesAndSortsThem) {
  LinuxSandbox sandbox;
  // The GIMP entry moves from before Mail to after it once its name starts with Programa, so
  // sorting must use the translated name. Entries without a Spanish name keep their plain one.
  const auto result = testing::scan(sandbox.options("es"));
  EXPECT_EQ(testing::names(result),
            (std::vector<std::string>{"broken", "Calendar", "Deep", "Docs", "Editor de textos",
                                      "Fake", "Mail", "Programa de manipulación de imágenes de GNU",
                                      "Tool-1.2", "Vim", "wget", "wget"}));
}

// The running state of an entry follows its launch line: an absolute
// program by its path, a bare one by its name, a web app by its browser,
// an AppImage by its own path.
TEST(LinuxApplications, RunningFollowsTheProgramsOfTheEntries) {
  LinuxSandbox sandbox;
  const std::string tool = sandbox.home + "/Applications/Tool-1.2.AppImage";
  // Linux appends " (deleted)" to a running program's path once its file has been removed or
  // replaced, and such a path must still match. A longer path that merely ends in
  // /opt/editor/bin/editor, the name vim.basic and the shortened AppImage path Tool must not.
  const struct {
    std::set<std::string> running;
    std::set<std::string> expected;
  } cases[] = {
      {{}, {}},
      {{"/opt/editor/bin/editor"}, {"Editor"}},
      {{"/opt/editor/bin/editor (deleted)"}, {"Editor"}},
      {{"/usr/local/opt/editor/bin/editor"}, {}},
      // A bare TryExec or Exec matches any executable of that name.
      {{"/usr/bin/vim"}, {"Vim"}},
      {{"/usr/bin/vim.basic"}, {}},
      {{"/opt/google/chrome/chrome"}, {"Docs"}},
      {{"/opt/brave.com/brave/brave"}, {"Calendar", "Mail"}},
      {{tool}, {"Tool-1.2"}},
      {{sandbox.home + "/Applications/Tool"}, {}},
  };
  for (const auto& item : cases) {
    auto options = sandbox.options();
    options.runningPaths = item.running;
    // Collected by name, so one browser path can be seen to mark both of its web apps, Calendar
    // and Mail.
    std::set<std::string> running;
    for (const auto& record : testing::scan(options).applications) {
      if (record.running) running.insert(record.name);
    }
    EXPECT_EQ(running, item.expected) << ::testing::PrintToString(item.running);
  }
}

// Only an entry that is a link, or cannot be read, is left out; one too
// large to read or hard-linked elsewhere is unreadable too.
TEST(LinuxApplications, UnreadableEntriesAreOmissionsAndNoRecord) {
  testing::TemporaryFolder tree;
  const std::string folder = tree.folder("applications");
  // The padding alone is 262,144 bytes, 256 KiB, and the keys before it push the file over that.
  // It sits behind a # so that the size is the sole reason to refuse the entry.
  tree.file("applications/large.desktop",
            "[Desktop Entry]\nType=Application\nName=Large\n#" + std::string(262'144, 'x'));
  tree.file("applications/shared.desktop", "[Desktop Entry]\nType=Application\nName=Shared\n");
  // The second name lies outside the scanned folder, and the link count of two is what makes the
  // entry unreadable.
  std::filesystem::create_hard_link(folder + "/shared.desktop", tree / "elsewhere.desktop");
  // Opening a pipe for reading normally waits for a writer, so an inventory that did not guard
  // against this would hang here.
  ASSERT_EQ(::mkfifo((folder + "/pipe.desktop").c_str(), 0600), 0);
  tree.file("applications/fine.desktop", "[Desktop Entry]\nType=Application\nName=Fine\n");
  auto options = testing::noRoots();
  options.desktopEntryRoots = {folder};
  const auto result = testing::scan(options);
  EXPECT_EQ(testing::names(result), std::vector<std::string>{"Fine"});
  // The large, the shared and the pipe entry. Unlike a malformed entry, these leave no record
  // behind.
  EXPECT_EQ(result.omissions, 3);
}

// A Flatpak export is opened only below its installation, whichever way its
// link tries to leave.
TEST(LinuxApplications, FlatpakExportsStayInsideTheirInstallation) {
  testing::TemporaryFolder tree;
  const std::string installation = tree.folder("flatpak");
  const std::string exports = "flatpak/exports/share/applications/";
  tree.file("flatpak/app/a/export/a.desktop", "[Desktop Entry]\nType=Application\nName=A\n");
  tree.file("secret.desktop", "[Desktop Entry]\nType=Application\nName=Secret\n");
  tree.link("../../../app/a/export/a.desktop", exports + "a.desktop");
  // An absolute link is accepted as long as its target lies inside the installation. It leads to
  // the same file as a.desktop, so it adds neither a record nor an omission.
  tree.link(installation + "/app/a/export/a.desktop", exports + "absolute.desktop");
  tree.link(tree / "secret.desktop", exports + "absolute-out.desktop");
  // Four steps up from the exports folder reach the top of the tree, one level above the
  // installation.
  tree.link("../../../../secret.desktop", exports + "climbing.desktop");
  // A link inside the installation that points out of it again.
  tree.link(tree / "secret.desktop", "flatpak/app/b.desktop");
  // The first hop stays inside and the second leaves, so checking just the export's own target
  // would not be enough.
  tree.link("../../../app/b.desktop", exports + "relay.desktop");
  tree.link("../../../app/missing.desktop", exports + "dangling.desktop");

  auto options = testing::noRoots();
  options.flatpakRoots = {installation};
  const auto result = testing::scan(options);
  // The one app, once although two exports lead to it.
  EXPECT_EQ(testing::paths(result),
            std::vector<std::string>{installation + "/exports/share/applications/a.desktop"});
  // The four are absolute-out, climbing, relay and dangling.
  EXPECT_EQ(result.omissions, 4);
  // The record's path is the export, but its identity belongs to the file the link leads to.
  EXPECT_EQ(result.applications[0].observedIdentity,
            identityOf(installation + "/app/a/export/a.desktop"));
}

// The folder every desktop lists its installed applications in.
TEST(LinuxApplications, ListsEveryApplicationOfTheSystemFolder) {
  const std::filesystem::path folder = "/usr/share/applications";
  // The result depends on the host, so a machine without this folder skips the test instead of
  // failing.
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no " << folder;
  // What is an application, read line by line: the reading uses GLib.
  std::set<std::string> applications;
  std::int64_t unreadable = 0;
  // Subfolders are read to the depth the reading goes; hidden names never.
  auto items = std::filesystem::recursive_directory_iterator(folder);
  for (auto it = items; it != std::filesystem::recursive_directory_iterator(); ++it) {
    const auto& item = *it;
    // Depth 0 is the folder itself, so entries down to three subfolders below it are compared.
    if (item.path().filename().string().starts_with('.') || it.depth() > 3) {
      // Without this the walk would go on into a hidden folder, whose files may have ordinary
      // names and pass the check above.
      if (item.is_directory() && !item.is_symlink()) it.disable_recursion_pending();
      continue;
    }
    if (item.path().extension() != ".desktop" || item.is_directory()) continue;
    // Links and special files are counted the way the inventory counts its omissions, so that both
    // totals can be compared at the end.
    if (item.is_symlink() || !item.is_regular_file()) {
      ++unreadable;
      continue;
    }
    std::string contents;
    try {
      contents = testing::readWhole(item.path());
    } catch (const std::exception&) {
      ++unreadable;
      continue;
    }
    const auto group = contents.find("[Desktop Entry]");
    const auto next = contents.find("\n[", group + 1);
    // Just the first group is searched, so keys of later groups, such as actions, have no say. The
    // leading newline lets a key match at the start of a line. With no later group the length runs
    // past the end, and substr cuts it there.
    const std::string keys = "\n" + contents.substr(group, next - group);
    if (keys.find("\nType=Application") != std::string::npos &&
        keys.find("\nHidden=true") == std::string::npos &&
        keys.find("\nNoDisplay=true") == std::string::npos) {
      applications.insert(item.path());
    }
  }
  auto options = testing::noRoots();
  options.desktopEntryRoots = {folder};
  // Raised above the default of 800 so that a host with many applications does not end the scan
  // early and set the limited flag.
  options.maxItems = 2000;
  const auto result = testing::scan(options);
  std::set<std::string> listed;
  for (const auto& record : result.applications) listed.insert(record.path());
  // Sets are compared because the directory walk and the sorted result come in different orders.
  EXPECT_EQ(listed, applications);
  EXPECT_EQ(result.omissions, unreadable);
  EXPECT_FALSE(result.limited);
}

}  // namespace
}  // namespace quarvel
