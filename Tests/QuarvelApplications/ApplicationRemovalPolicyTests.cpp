/*
 * Checks which installed items the removal policy lets go to the Trash, and from which folder. The
 * tests build a policy for Linux or macOS, hand it hand-made application records and compare the
 * answer of `parent()`: the folder that directly holds the item, or an error. Two further tests
 * work on real temporary folders, because `validate()` and `demoRoot()` look at owner, mode and
 * links on disk. Those two give files to another user with `chown`, so they need a process
 * privileged to do that.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "QuarvelApplications/ApplicationRemovalPolicy.h"
#include "RemovalFixtures.h"

namespace quarvel {
namespace {

using testing::RemovalHome;
using testing::TemporaryFolder;

// A well-formed UUID. The marker test also uses a copy whose last digit alone differs, so a
// comparison of only the first part would be noticed.
constexpr const char* token = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";

// Builds a record that meets the policy's demands apart from its path: it has an identifier and
// readable metadata. Each case then spoils one thing, so a refusal can be put down to that thing.
InstalledApplication record(const std::string& path, const std::string& name = "Editor",
                            ApplicationKind kind = ApplicationKind::mac) {
  InstalledApplication application(path, name, kind, origin::unknown);
  application.bundleID = "org.example.editor";
  application.metadataReadable = true;
  return application;
}

TEST(ApplicationRemovalPolicyTest, ParentKeepsOnlyTheUsersOwnEntriesAndAppImages) {
  const std::string home = "/home/ana";
  const std::string entries = home + "/.local/share/applications";
  const std::string apps = home + "/Applications";
  ApplicationRemovalPolicy policy =
      ApplicationRemovalPolicy::forLinux({home, {}, ::geteuid()}, home + "/.local/share");
  policy.ownPath = "/opt/quarvel/bin/quarvel";
  // Free of the word "quarvel" on purpose: a record with this identifier can be refused only by
  // comparison with `ownBundleID`, not by the rule on names.
  policy.ownBundleID = "org.example.self";

  struct Case {
    const char* label;
    InstalledApplication application;
    std::optional<std::string> parent;  // none: protected
  };
  // Takes the record by value and returns the changed copy, so a case can alter one field inside
  // the list's initializer.
  const auto with = [](InstalledApplication application, auto change) {
    change(application);
    return application;
  };
  // The expected parent is the item's direct folder, not the root above it:
  // `vendor/editor.desktop` gives `entries/vendor`. Depth counts the pieces below the root, the
  // file included, so `a/b/c/d/editor.desktop` is five and passes, while one folder more is
  // refused. The NUL case passes its length, 12, because a string built from the bare literal
  // would end at `/x`.
  const std::vector<Case> cases = {
      {"a desktop entry", record(entries + "/editor.desktop"), entries},
      {"a vendor subfolder", record(entries + "/vendor/editor.desktop"), entries + "/vendor"},
      {"an AppImage, ending in any case", record(apps + "/Editor-2.4.appimage"), apps},
      {"a bundle in the user's applications", record(apps + "/Editor.app"), apps},
      {"a web app shortcut",
       record(entries + "/chrome-abc-Default.desktop", "Docs", ApplicationKind::web), entries},
      {"a web shim with an Apple identifier",
       with(record(entries + "/safari.desktop", "Docs", ApplicationKind::web),
            [](auto& a) { a.bundleID = "com.apple.Safari.WebApp.1"; }),
       entries},
      {"a formula", record(apps + "/Editor.AppImage", "Editor", ApplicationKind::formula), {}},
      {"a cask", record(apps + "/Editor.AppImage", "Editor", ApplicationKind::cask), {}},
      {"a brew token",
       with(record(apps + "/Editor.AppImage"), [](auto& a) { a.brewToken = "ed"; }),
       {}},
      {"a system entry", record("/usr/share/applications/editor.desktop"), {}},
      {"a Flatpak export",
       record("/var/lib/flatpak/exports/share/applications/org.gimp.GIMP.desktop"),
       {}},
      {"outside the roots", record(home + "/Downloads/Editor.AppImage"), {}},
      {"a root's own path", record(entries), {}},
      {"an entry in the AppImage folder", record(apps + "/editor.desktop"), {}},
      {"an AppImage in the entries folder", record(entries + "/Editor.AppImage"), {}},
      {"five levels below the root", record(entries + "/a/b/c/d/editor.desktop"),
       entries + "/a/b/c/d"},
      {"six levels below the root", record(entries + "/a/b/c/d/e/editor.desktop"), {}},
      {"a hidden entry", record(entries + "/.editor.desktop"), {}},
      {"a hidden folder on the way", record(entries + "/.old/editor.desktop"), {}},
      {"a dot-dot piece", record(entries + "/../applications/editor.desktop"), {}},
      {"a bundle inside a bundle", record(apps + "/Suite.app/Contents/Editor.app"), {}},
      {"an AppImage inside a bundle", record(apps + "/Suite.app/Editor.AppImage"), {}},
      {"quarvel in the identifier",
       with(record(entries + "/x.desktop"), [](auto& a) { a.bundleID = "org.QUARVEL.helper"; }),
       {}},
      {"a name starting with Quarvel", record(entries + "/x.desktop", "quarVel Lab"), {}},
      {"the app's own identifier",
       with(record(entries + "/x.desktop"), [](auto& a) { a.bundleID = "org.example.self"; }),
       {}},
      {"the app's own path", record("/opt/quarvel/bin/quarvel"), {}},
      {"an Apple identifier on an app",
       with(record(apps + "/Editor.app"), [](auto& a) { a.bundleID = "com.apple.TextEdit"; }),
       {}},
      {"unreadable metadata",
       with(record(entries + "/x.desktop"), [](auto& a) { a.metadataReadable = false; }),
       {}},
      {"no identifier",
       with(record(entries + "/x.desktop"), [](auto& a) { a.bundleID.reset(); }),
       {}},
      {"system protected",
       with(record(entries + "/x.desktop"), [](auto& a) { a.systemProtected = true; }),
       {}},
      {"under /System", record("/System/Applications/Editor.app"), {}},
      {"a NUL byte", record(entries + std::string("/x\0y.desktop", 12)), {}},
  };
  // Each refusal gives the same error, `protected_`, so the label is what tells a failing case
  // from the others.
  for (const Case& test : cases) {
    const auto parent = policy.parent(test.application);
    if (test.parent) {
      EXPECT_EQ(parent, *test.parent) << test.label;
    } else {
      EXPECT_EQ(parent, std::unexpected(ApplicationRemovalError::protected_)) << test.label;
    }
  }
}

// The folders below `/Applications` count too, and again the answer is the direct parent. An
// AppImage, which the Linux policy accepts in the user's `Applications`, is refused here.
TEST(ApplicationRemovalPolicyTest, MacRootsTakeBundlesOnly) {
  const auto policy = ApplicationRemovalPolicy::forMacOS({"/Users/ana", {}, ::geteuid()});
  EXPECT_EQ(policy.parent(record("/Applications/Editor.app")), "/Applications");
  EXPECT_EQ(policy.parent(record("/Applications/Utilities/Editor.app")), "/Applications/Utilities");
  EXPECT_EQ(policy.parent(record("/Users/ana/Applications/Editor.app")), "/Users/ana/Applications");
  EXPECT_FALSE(policy.parent(record("/Applications/Editor.AppImage")));
}

TEST(ApplicationRemovalPolicyTest, ValidateAcceptsOnlyAPrivateFolderOfTheUser) {
  RemovalHome home;
  const auto policy = home.policy();
  ASSERT_TRUE(policy.validate(home.entries));

  // Each folder breaks one rule: `shared` is writable by its group, `linked` is a link, `other`
  // belongs to someone else, and `missing` is never made. All four give `permissions`; a missing
  // folder has no error of its own.
  home.tree.folder("shared", 0775);
  home.tree.folder("real", 0700);
  // The link leads to a folder with mode 0700, so what it points to gives no reason to refuse it.
  home.tree.link(home.tree / "real", "linked");
  home.tree.folder("other", 0700);
  ASSERT_EQ(::chown((home.tree / "other").c_str(), testing::otherUser, testing::otherUser), 0);
  for (const char* folder : {"shared", "linked", "other", "missing"}) {
    EXPECT_EQ(policy.validate(home.tree / folder),
              std::unexpected(ApplicationRemovalError::permissions))
        << folder;
  }
}

TEST(ApplicationRemovalPolicyTest, DemoRootNeedsTheSwitchesAndAnExactMarker) {
  TemporaryFolder sandbox;
  const std::string root = sandbox.path().native();
  const ApplicationRemovalDemoSwitches on{true, root, token};
  const std::string marker = std::string(ApplicationRemovalPolicy::markerName);

  // The marker holds the token and nothing else, and only its owner can read or write it. The
  // refusals further down each depart from this state in one respect.
  sandbox.file(marker, token, 0600);
  EXPECT_EQ(ApplicationRemovalPolicy::demoRoot(on), root);
  const auto policy = ApplicationRemovalPolicy::forLinux({"/home/ana", {}, ::geteuid()},
                                                         "/home/ana/.local/share", on);
  // The demo root comes after the two ordinary ones. The assertion stops the test here if the
  // count is wrong, before `back()` is used.
  ASSERT_EQ(policy.roots.size(), 3u);
  EXPECT_EQ(policy.roots.back().path, root);
  // The demo root takes bundles and desktop entries alike, whereas the ordinary Linux roots each
  // refuse the other's kind of file.
  EXPECT_EQ(policy.parent(record(root + "/Editor.app")), root);
  EXPECT_EQ(policy.parent(record(root + "/editor.desktop")), root);

  // The valid marker is still in place for these three calls, so each refusal comes from the one
  // switch that is off, malformed or absent.
  EXPECT_FALSE(ApplicationRemovalPolicy::demoRoot({false, root, token})) << "switch off";
  EXPECT_FALSE(ApplicationRemovalPolicy::demoRoot({true, root, "not-a-uuid"})) << "no UUID";
  EXPECT_FALSE(ApplicationRemovalPolicy::demoRoot({true, std::nullopt, token})) << "no root";

  // The two flags default to false, so the cases about content give only a label and a text. The
  // trailing newline makes the marker 37 bytes instead of the token's 36, and that alone must
  // refuse it.
  struct Marker {
    const char* label;
    std::string content;
    bool link = false;
    bool otherOwner = false;
  };
  for (const Marker& test :
       std::vector<Marker>{{"a trailing newline", token + std::string("\n")},
                           {"another token", "3F2504E0-4F89-41D3-9A0C-0305E82C3302"},
                           {"a link", token, true},
                           {"another owner", token, false, true}}) {
    // A new folder for each case, so no marker of an earlier case can be found in its place.
    TemporaryFolder other;
    if (test.link) {
      // The file behind the link has the right token and mode; only the marker being a link is
      // wrong.
      other.file("real", test.content, 0600);
      other.link(other / "real", marker);
    } else {
      other.file(marker, test.content, 0600);
    }
    if (test.otherOwner) {
      ASSERT_EQ(::chown((other / marker).c_str(), testing::otherUser, testing::otherUser), 0);
    }
    EXPECT_FALSE(ApplicationRemovalPolicy::demoRoot({true, other.path().native(), token}))
        << test.label;
  }
}

}  // namespace
}  // namespace quarvel
