/*
 * Checks the small pieces the inventory is built on, with no folder scanned: kind names, default
 * roots, the result's exclusion of an item, text and host cleaning, desktop entry parsing and the
 * version in a metainfo file. Most tests walk a table of inputs with their expected output and
 * print the failing input. In those tables std::nullopt stands for a refusal, so each parser is
 * held to giving no value, rather than a partial one, for input it does not accept.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "QuarvelApplications/AppStreamRelease.h"
#include "QuarvelApplications/ApplicationInventoryOptions.h"
#include "QuarvelApplications/ApplicationInventoryResult.h"
#include "QuarvelApplications/DesktopEntry.h"
#include "QuarvelApplications/InventoryText.h"

namespace quarvel {
namespace {

TEST(InventoryRecords, KindRawValues) {
  // A round trip through text for each listed kind, so a kind missing from either conversion fails
  // here.
  for (ApplicationKind kind : allApplicationKinds) {
    EXPECT_EQ(applicationKindFromString(toString(kind)), kind);
  }
  EXPECT_EQ(applicationKindFromString("cask"), ApplicationKind::cask);
  // Matching is exact: a capital letter, a trailing space or an empty text gives no kind.
  for (const char* text : {"Mac", "brew", "", "formula "}) {
    EXPECT_EQ(applicationKindFromString(text), std::nullopt) << text;
  }
}

TEST(InventoryRecords, RootsOfEachPlatform) {
  // The home ends in a slash, yet the expected path is /Users/ana/Applications with a single one,
  // so joining has to absorb it.
  const auto mac = ApplicationInventoryOptions::forMacOS("/Users/ana/");
  EXPECT_EQ(mac.appRoots, (std::vector<std::string>{"/Applications", "/System/Applications",
                                                    "/Users/ana/Applications"}));
  EXPECT_EQ(mac.cellarRoots,
            (std::vector<std::string>{"/usr/local/Cellar", "/opt/homebrew/Cellar"}));
  EXPECT_EQ(mac.caskRoots,
            (std::vector<std::string>{"/usr/local/Caskroom", "/opt/homebrew/Caskroom"}));
  EXPECT_TRUE(mac.desktopEntryRoots.empty() && mac.flatpakRoots.empty());
  EXPECT_EQ(mac.maxItems, 800);
  EXPECT_EQ(mac.maxEntries, 100'000);
  EXPECT_EQ(mac.seconds, 12.0);
  EXPECT_TRUE(mac.spotlight);
  EXPECT_TRUE(mac.runningPaths.empty());

  const auto onLinux = ApplicationInventoryOptions::forLinux("/home/ana");
  EXPECT_EQ(onLinux.appRoots, std::vector<std::string>{"/home/ana/Applications"});
  EXPECT_EQ(
      onLinux.desktopEntryRoots,
      (std::vector<std::string>{"/home/ana/.local/share/applications", "/usr/share/applications"}));
  EXPECT_EQ(onLinux.flatpakRoots,
            (std::vector<std::string>{"/var/lib/flatpak", "/home/ana/.local/share/flatpak"}));
  EXPECT_EQ(onLinux.cellarRoots, std::vector<std::string>{"/home/linuxbrew/.linuxbrew/Cellar"});
  EXPECT_TRUE(onLinux.caskRoots.empty());
  // Giving just the home must equal the Linux factory with its default data folder and system
  // root.
  EXPECT_EQ(ApplicationInventoryOptions("/home/ana"), onLinux);

  // With a data folder and a system root given, the user's lists follow /data instead of
  // /h/.local/share, and system paths gain the /sandbox prefix without a double slash. The order
  // matters too: the user's entries come before the system's, but the system's Flatpak
  // installation comes before the user's.
  const auto moved = ApplicationInventoryOptions::forLinux("/h", "/data", "/sandbox/");
  EXPECT_EQ(moved.desktopEntryRoots,
            (std::vector<std::string>{"/data/applications", "/sandbox/usr/share/applications"}));
  EXPECT_EQ(moved.flatpakRoots,
            (std::vector<std::string>{"/sandbox/var/lib/flatpak", "/data/flatpak"}));
  EXPECT_EQ(moved.cellarRoots,
            std::vector<std::string>{"/sandbox/home/linuxbrew/.linuxbrew/Cellar"});
}

TEST(InventoryRecords, ExcludingAnObservedItemKeepsEverythingElse) {
  ApplicationInventoryResult result;
  result.rootsRead = 3;
  result.omissions = 2;
  result.limited = true;
  result.elapsed = 1.5;
  // The path /a occurs twice, so excluding it must drop both records and keep /b and /c in their
  // order.
  for (const char* path : {"/a", "/b", "/a", "/c"}) {
    result.applications.emplace_back(path, path, ApplicationKind::mac, "Unknown");
  }
  // Excluding a path that no record has changes nothing.
  EXPECT_EQ(result.excludingObservedItem("/x"), result);
  const auto without = result.excludingObservedItem("/a");
  ASSERT_EQ(without.applications.size(), 2u);
  EXPECT_EQ(without.applications[0].id(), "/b");
  EXPECT_EQ(without.applications[1].id(), "/c");
  // Putting the original list back and comparing whole results shows that the counters, the
  // limited flag and the elapsed time came through the exclusion untouched.
  auto restored = without;
  restored.applications = result.applications;
  EXPECT_EQ(restored, result);
}

TEST(InventoryRecords, PlainTextAndWebHosts) {
  // The length limit is inclusive: 512 letters pass and 513 are refused. Control characters, empty
  // text and bytes that are not valid UTF-8 are refused as well, while accented letters pass.
  const struct {
    std::optional<std::string> value;
    bool clean;
  } texts[] = {
      {"Editor", true},
      {std::string(512, 'e'), true},
      {std::string(513, 'e'), false},
      {"", false},
      {"tab\there", false},
      {"new\nline", false},
      {" spaced ", true},
      {"Café ñ", true},
      {std::string("\xff\xfe"), false},
      {std::nullopt, false},
  };
  for (const auto& item : texts) {
    // Accepted text comes back unchanged, so " spaced " keeps its outer spaces; nothing is trimmed
    // or shortened to make it fit.
    EXPECT_EQ(cleanText(item.value), item.clean ? item.value : std::nullopt)
        << item.value.value_or("(none)");
  }
  // The scheme is matched without regard to case, user information and port are dropped, and an
  // IPv6 host keeps its brackets. Other schemes, an empty host, a space in the host or a missing
  // scheme give no host.
  const struct {
    std::optional<std::string> address;
    std::optional<std::string> host;
  } addresses[] = {
      {"https://mail.example.com/inbox?x=1", "mail.example.com"},
      {"HTTP://user:pw@chat.example.com:8080/", "chat.example.com"},
      {"http://[::1]:80/", "[::1]"},
      {"ftp://files.example.com/", std::nullopt},
      {"https:///path", std::nullopt},
      {"mailto:a@example.com", std::nullopt},
      {"https://exa mple.com/", std::nullopt},
      {"example.com", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& item : addresses) {
    EXPECT_EQ(webHost(item.address), item.host) << item.address.value_or("(none)");
  }
}

TEST(InventoryRecords, DesktopEntriesAsTheInventoryReadsThem) {
  // Parsing and being an application are separate answers: a hidden entry, a directory or one
  // without a type still parses and keeps its name, but is no application. An unclosed quote in
  // Exec costs just the program. Text without a Desktop Entry group does not parse at all.
  const struct {
    const char* text;
    bool parses;
    bool application;
    std::optional<std::string> name;
    std::optional<std::string> program;
    bool web;
  } cases[] = {
      {"[Desktop Entry]\nType=Application\nName=Files\nExec=nautilus --new-window %U\n", true, true,
       "Files", "nautilus", false},
      {"# comment\n[Desktop Entry]\nType=Application\nName=Quoted\n"
       "Exec=\"/opt/My App/run\" --app-id=abc\n",
       true, true, "Quoted", "/opt/My App/run", true},
      // The flag is an argument of its own, not part of another.
      {"[Desktop Entry]\nType=Application\nName=A\nExec=run --name=--app-id=x\n", true, true, "A",
       "run", false},
      {"[Desktop Entry]\nType=Application\nName=A\nExec=run \"unclosed\n", true, true, "A",
       std::nullopt, false},
      {"[Desktop Entry]\nType=Application\nName=A\nNoDisplay=true\n", true, false, "A",
       std::nullopt, false},
      {"[Desktop Entry]\nType=Application\nName=A\nHidden=true\n", true, false, "A", std::nullopt,
       false},
      {"[Desktop Entry]\nName=No type\n", true, false, "No type", std::nullopt, false},
      {"[Desktop Entry]\nType=Directory\nName=Folder\n", true, false, "Folder", std::nullopt,
       false},
      {"[Other Group]\nType=Application\nName=A\n", false, false, {}, {}, false},
      {"Type=Application\n", false, false, {}, {}, false},
  };
  for (const auto& item : cases) {
    const auto entry = DesktopEntry::parse(item.text, false);
    ASSERT_EQ(entry.has_value(), item.parses) << item.text;
    // Rows that must not parse end here, since there is no entry to look into.
    if (!entry) continue;
    EXPECT_EQ(entry->application, item.application) << item.text;
    EXPECT_EQ(entry->name, item.name) << item.text;
    EXPECT_EQ(entry->program, item.program) << item.text;
    EXPECT_EQ(entry->launchesWebApp, item.web) << item.text;
  }
  const char* translated =
      "[Desktop Entry]\nType=Application\nName=Files\nName[es]=Archivos\nName[fr]=Fichiers\n";
  // The second argument asks for the Spanish name. Without a Name[es] key the plain Name is used,
  // as the last check shows.
  EXPECT_EQ(DesktopEntry::parse(translated, true)->name, "Archivos");
  EXPECT_EQ(DesktopEntry::parse(translated, false)->name, "Files");
  EXPECT_EQ(DesktopEntry::parse("[Desktop Entry]\nName=Files\n", true)->name, "Files");
}

TEST(InventoryRecords, FirstReleaseOfAMetainfo) {
  // The version comes from the first release inside releases and from nowhere else. In the second
  // row the 9 lies outside that list and the first release in it has no version, so the answer is
  // none, not 9 or 2. A document cut off after version 1 gives none either.
  const struct {
    const char* xml;
    std::optional<std::string> version;
  } cases[] = {
      {"<component><releases><release version=\"3.1\"/><release version=\"3.0\"/></releases>"
       "</component>",
       "3.1"},
      {"<?xml version=\"1.0\"?><!-- c --><component><release version=\"9\"/><releases>"
       "<release date=\"2024-01-01\"/><release version=\"2\"/></releases></component>",
       std::nullopt},
      {"<component><releases></releases></component>", std::nullopt},
      {"<component><releases><release version=\"1\">", std::nullopt},
      {"not xml", std::nullopt},
  };
  for (const auto& item : cases) {
    EXPECT_EQ(firstReleaseVersion(item.xml), item.version) << item.xml;
  }
}

}  // namespace
}  // namespace quarvel
