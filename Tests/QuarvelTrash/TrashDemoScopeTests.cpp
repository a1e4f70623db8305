/*
 * Exercises the rules that decide which folder a Trash review may work in. The policy judges a
 * path by its text and the user-dirs file, selection turns a path, switches and a context into an
 * optional scope, and validate then looks at the file system and returns the root's identity or an
 * error. The fixture gives personal-scope tests a temporary home; the sandbox and user-Trash tests
 * set up their own. Tables run through one loop that names the failing case. Some cases change
 * owners or mounts, so the process needs the rights to do that.
 */
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "QuarvelTrash/PersonalTrashPolicy.h"
#include "QuarvelTrash/TrashDemoScope.h"
#include "Support/TemporaryFolder.h"
#include "TrashFixtures.h"
#include "TrashTestPrinting.h"

namespace quarvel {
namespace {

using testing::TemporaryFolder;

// Upper-case UUID text with hyphens. Rejected variants below differ from it just in form: one
// drops the hyphens, another lowers the case.
constexpr const char* token = "EDDBEBE9-EF18-401A-8A26-AD6722BC44BA";

// Enough for a personal scope by itself, without localValidation.
const TrashReviewSwitches directCleanup{.directCleanupEnabled = true};

// A home of the test's own whose user-dirs file names a Spanish documents folder.
class TrashScopeTest : public ::testing::Test {
 protected:
  // Both members are built before this body runs, so the context exists before the file does. That
  // works because contextFor stores the home path and TMPDIR and reads no file.
  TrashScopeTest() {
    home.file(".config/user-dirs.dirs",
              "# written by xdg-user-dirs-update\n"
              "XDG_DOCUMENTS_DIR=\"$HOME/Documentos\"\n"
              "XDG_MUSIC_DIR=\"$HOME/Music\"\n");
  }

  // Joins the text without adding or cleaning up slashes, so the caller supplies the leading one
  // and odd spellings such as "//Documents" reach the tested code unchanged.
  std::string at(const std::string& relative) const { return home.path().native() + relative; }

  // Must stay declared before context, whose initialiser reads home.path(); members are
  // initialised in declaration order.
  TemporaryFolder home;
  LocationContext context = testing::contextFor(home.path());
};

struct RootCase {
  const char* name;
  std::string path;  // below the home unless it starts with "!"
  bool allowed;
};

// None of the listed folders is created, so the verdict cannot depend on their existence. Names
// are compared as whole components, so "/Documents2" fails although it begins with "/Documents",
// and a package extension counts in either case. Music stays refused although the fixture's
// user-dirs file names it.
TEST_F(TrashScopeTest, OnlyTheHomesPersonalFoldersAndWhatTheyHoldMayBeRoots) {
  TemporaryFolder otherHome;
  const RootCase cases[] = {
      {"Documents", "/Documents", true},
      {"the user-dirs documents folder", "/Documentos", true},
      {"a folder in Downloads", "/Downloads/Cosas", true},
      {"Desktop", "/Desktop", true},
      {"a directory-like name in Documents", "/Documents/Informe.2024", true},
      {"the home itself", "", false},
      {"the home with a slash", "/", false},
      {"the home Library", "/Library/Caches", false},
      {"a hidden folder in Documents", "/Documents/.secretos", false},
      {"a Library folder in Documents", "/Documents/Proyecto/Library", false},
      {"inside a photos library", "/Desktop/Fotos.photoslibrary/Masters", false},
      {"an upper-case APP", "/Documents/Herramienta.APP", false},
      {"two slashes after the home", "//Documents", false},
      {"two slashes inside", "/Documents//x", false},
      {"a trailing slash", "/Documents/", false},
      {"Music, even when user-dirs names it", "/Music", false},
      {"a name that merely starts like Documents", "/Documents2", false},
      {"another user's Documents", "!" + otherHome.path().native() + "/Documents", false},
      {"a relative path", "!Documents", false},
  };
  for (const RootCase& item : cases) {
    // The mark is needed because at() would otherwise put the home in front: "!Documents" becomes
    // the relative path "Documents", while an empty path becomes the home itself.
    const std::string path = item.path.starts_with('!') ? item.path.substr(1) : at(item.path);
    EXPECT_EQ(PersonalTrashPolicy::allowsRoot(path, context), item.allowed) << item.name;
  }
  // This path has the same shape as the accepted "/Downloads/Cosas", so the predicate answering
  // true is what turns the verdict.
  EXPECT_FALSE(PersonalTrashPolicy::allowsRoot(
      at("/Documents/Nube"), context, [](std::string_view path) { return path.ends_with("Nube"); }))
      << "a synchronised folder";
}

// The three English names come first, then the additions in the order documents, downloads,
// desktop. The first case lists its lines in the reverse order and still expects Documentos,
// Descargas, Escritorio. A home written out in full works like $HOME, and "$HOME/Documents" adds
// no second Documents.
TEST_F(TrashScopeTest, UserDirsAddOnlyPlainVisibleNamesDirectlyInTheHome) {
  struct UserDirsCase {
    const char* name;
    std::string contents;
    std::vector<std::string> folders;
  };
  const UserDirsCase cases[] = {
      {"a Spanish desktop",
       "XDG_DESKTOP_DIR=\"$HOME/Escritorio\"\nXDG_DOWNLOAD_DIR=\"$HOME/Descargas\"\n"
       "XDG_DOCUMENTS_DIR=\"" +
           home.path().native() + "/Documentos\"\n",
       {"Documents", "Downloads", "Desktop", "Documentos", "Descargas", "Escritorio"}},
      {"hidden, nested, outside and switched-off folders",
       "XDG_DOCUMENTS_DIR=\"$HOME/.docs\"\nXDG_DOWNLOAD_DIR=\"$HOME/a/b\"\n"
       "XDG_DESKTOP_DIR=\"/srv/Desktop\"\n",
       {"Documents", "Downloads", "Desktop"}},
      {"the usual English names",
       "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n",
       {"Documents", "Downloads", "Desktop"}},
  };
  for (const UserDirsCase& item : cases) {
    // The context stays the same while the file changes, so a list remembered from the first case
    // would fail the second.
    home.file(".config/user-dirs.dirs", item.contents);
    EXPECT_EQ(PersonalTrashPolicy::firstFolders(context), item.folders) << item.name;
  }
}

struct SwitchCase {
  const char* name;
  TrashReviewSwitches switches;
  std::string path;
  // False means the sandbox and true a personal scope.
  std::optional<bool> personal;  // none: no scope
};

// The sandbox is tried first and needs localValidation, a UUID token and a path equal to its root.
// Otherwise a personal scope needs an allowed folder plus either directCleanupEnabled, or
// personalTrashEnabled together with localValidation. So sandbox + "/x" gives nothing with local,
// but a personal scope with localPersonal.
TEST_F(TrashScopeTest, SelectionGivesTheSandboxByExactRootElseAPersonalScope) {
  // Lies below Documents so that the same path can also pass as a personal root; the switches then
  // decide which kind of scope comes out. The folder is not created, as selection does not need it
  // to exist.
  const std::string sandbox = at("/Documents/Demo");
  const TrashReviewSwitches local{
      .localValidation = true, .trashDemoRoot = sandbox, .trashDemoToken = std::string(token)};
  TrashReviewSwitches localPersonal = local;
  localPersonal.personalTrashEnabled = true;
  TrashReviewSwitches noUuid = local;
  noUuid.trashDemoToken = "EDDBEBE9EF18401A8A26AD6722BC44BA";
  TrashReviewSwitches sandboxOutsideLocal = local;
  // The sandbox root and token stay filled in, which shows that they have no effect without
  // localValidation: the path falls through to a personal scope.
  sandboxOutsideLocal.localValidation = false;
  sandboxOutsideLocal.directCleanupEnabled = true;

  const SwitchCase cases[] = {
      {"no switch", {}, at("/Documents"), std::nullopt},
      {"direct clean-up", directCleanup, at("/Documents"), true},
      {"personal Trash in a local build",
       {.localValidation = true, .personalTrashEnabled = true},
       at("/Documents"),
       true},
      {"personal Trash outside a local build",
       {.personalTrashEnabled = true},
       at("/Documents"),
       std::nullopt},
      {"a refused folder", directCleanup, at("/Music"), std::nullopt},
      {"the sandbox root with personal reviews off", local, sandbox, false},
      {"the sandbox root with a trailing slash", local, sandbox + "/", std::nullopt},
      {"inside the sandbox, personal reviews off", local, sandbox + "/x", std::nullopt},
      {"inside the sandbox, personal reviews on", localPersonal, sandbox + "/x", true},
      {"a token that is not UUID text", noUuid, sandbox, std::nullopt},
      {"the sandbox root outside a local build", sandboxOutsideLocal, sandbox, true},
  };
  for (const SwitchCase& item : cases) {
    SCOPED_TRACE(item.name);
    const auto scope = TrashDemoScope::selection(item.path, item.switches, context);
    // Has to be an ASSERT: the lines below dereference both optionals, which is valid only when
    // the two agree. A mismatch ends the whole test, so later cases do not run.
    ASSERT_EQ(scope.has_value(), item.personal.has_value());
    if (!scope) continue;
    EXPECT_EQ(scope->root, item.path);
    EXPECT_EQ(scope->personal, *item.personal);
    EXPECT_FALSE(scope->userTrash);
    // A personal scope has no marker file to match, so its token is empty.
    EXPECT_EQ(scope->token, *item.personal ? "" : token);
    EXPECT_EQ(scope->home, context.home);
  }
  // Without a path there is no fallback to the configured sandbox root, even with both kinds of
  // review switched on.
  EXPECT_FALSE(TrashDemoScope::selection(std::nullopt, localPersonal, context));
}

// Uses lstat, so a link yields its own identity and not its target's. Unlike the fixture helper of
// the same name, it returns nothing on failure instead of throwing.
std::optional<FileIdentity> identityOf(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
  return FileIdentity::of(status);
}

struct ValidateCase {
  const char* name;
  // Runs between selection and validate, to alter a root that was good when the scope was made.
  std::function<void(const TemporaryFolder& home)> change;
  std::string asked;  // the root handed to validate, below the home
  bool valid;
};

// Selection alone is not a lasting permission: validate checks the path, type, owner and mode
// again. Group write (0775) breaks the scope, while group read (0750) does not.
TEST_F(TrashScopeTest, APersonalScopeHoldsOnlyWhileItsRootIsPrivateAndAllowed) {
  const ValidateCase cases[] = {
      {"unchanged", [](auto&) {}, "/Documents", true},
      {"asked for another root", [](auto&) {}, "/Documents/x", false},
      {"asked with a trailing slash", [](auto&) {}, "/Documents/", false},
      {"mode 0775", [](auto& h) { ::chmod((h / "Documents").c_str(), 0775); }, "/Documents", false},
      {"mode 0750 is fine", [](auto& h) { ::chmod((h / "Documents").c_str(), 0750); }, "/Documents",
       true},
      {"another owner", [](auto& h) { testing::giveToOtherUser(h / "Documents"); }, "/Documents",
       false},
      {"replaced by a link",
       [](auto& h) {
         // The moved folder keeps its owner and mode, so a check that followed the link would
         // still find a good folder.
         std::filesystem::rename(h / "Documents", h / "Real");
         h.link("Real", "Documents");
       },
       "/Documents", false},
      {"replaced by a file",
       [](auto& h) {
         std::filesystem::remove(h / "Documents");
         h.file("Documents", "x");
       },
       "/Documents", false},
      {"gone", [](auto& h) { std::filesystem::remove(h / "Documents"); }, "/Documents", false},
  };
  for (const ValidateCase& item : cases) {
    SCOPED_TRACE(item.name);
    home.folder("Documents", 0700);
    const auto scope = TrashDemoScope::selection(at("/Documents"), directCleanup, context);
    ASSERT_TRUE(scope.has_value());
    // Taken before the change, so the 0750 case also proves that a new mode leaves the identity
    // equal.
    const auto before = identityOf(at("/Documents"));
    item.change(home);
    const auto validated = scope->validate(at(item.asked));
    EXPECT_EQ(validated.has_value(), item.valid);
    if (validated) {
      EXPECT_EQ(*validated, before);
    } else {
      // Each refusal in the table gives this same error, whatever its cause.
      EXPECT_EQ(validated.error(), TrashSafetyError::scope);
    }
    // Clears the way for a new 0700 folder in the next case. Removing a link leaves its target, so
    // "Real" needs its own call; remove_all accepts a missing path.
    std::filesystem::remove_all(home / "Documents");
    std::filesystem::remove_all(home / "Real");
  }

  // A scope built by hand for a folder the policy refuses does not hold.
  home.folder("Music", 0700);
  // The flags are userTrash, then personal. The folder exists with mode 0700, so the policy is
  // what refuses it.
  TrashDemoScope music{at("/Music"), "", false, true, context.home, context.environment};
  EXPECT_FALSE(music.validate(music.root).has_value());
}

TEST_F(TrashScopeTest, APersonalRootOnAReadOnlyMountPassesSelectionButNotValidation) {
  home.folder("Documents", 0700);
  const auto scope = TrashDemoScope::selection(at("/Documents"), directCleanup, context);
  ASSERT_TRUE(scope.has_value());
  ASSERT_TRUE(scope->validate(scope->root).has_value());
  // The callback reports by number: 10 and 12 mean a mount call failed, 11 that the writable bind
  // mount was refused, 13 that selection failed, and 14 that validate accepted the read-only
  // mount.
  const int status = testing::runInPrivateMounts([&] {
    const std::string folder = at("/Documents");
    if (!testing::mountForTest(folder, folder)) return 10;
    // Still writable: a bind mount of itself is the same place.
    if (!scope->validate(scope->root).has_value()) return 11;
    // With MS_BIND, the remount changes the flags of this one mount and not the whole file system.
    // It needs an existing mount point, which the bind mount above provides.
    if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      return 12;
    }
    if (!TrashDemoScope::selection(folder, directCleanup, context)) return 13;
    return scope->validate(scope->root).has_value() ? 14 : 0;
  });
  EXPECT_EQ(status, 0);
}

struct MarkerCase {
  const char* name;
  std::function<void(const TemporaryFolder& sandbox)> build;
  // The token put into the scope, which may differ from the constant and from what the marker
  // holds.
  std::string token;
  bool valid;
};

// The bytes must match exactly, so a trailing newline or a change of case fails. An empty marker
// fails even against an empty token. The pipe case would hang, not fail, if the marker were opened
// for reading in blocking mode, since nothing writes to it.
TEST(TrashSandboxScopeTest, TheMarkerMustHoldExactlyTheToken) {
  // The longest marker accepted. With 129 bytes the marker and token still agree, so the length
  // alone causes the refusal.
  const std::string longest(128, 'a');
  const MarkerCase cases[] = {
      {"the token", [](auto& s) { s.file(".quarvel-trash-demo", token); }, token, true},
      {"the token and a newline",
       [](auto& s) { s.file(".quarvel-trash-demo", std::string(token) + "\n"); }, token, false},
      {"the token in lower case",
       [](auto& s) { s.file(".quarvel-trash-demo", "eddbebe9-ef18-401a-8a26-ad6722bc44ba"); },
       token, false},
      {"an empty marker", [](auto& s) { s.file(".quarvel-trash-demo", ""); }, "", false},
      {"128 bytes", [&](auto& s) { s.file(".quarvel-trash-demo", longest); }, longest, true},
      {"129 bytes", [&](auto& s) { s.file(".quarvel-trash-demo", longest + "a"); }, longest + "a",
       false},
      {"a link to the token",
       [](auto& s) {
         // The content is right, so the refusal comes from the marker being a link.
         s.file("real", token);
         s.link("real", ".quarvel-trash-demo");
       },
       token, false},
      {"a marker of another user",
       [](auto& s) {
         s.file(".quarvel-trash-demo", token);
         testing::giveToOtherUser(s / ".quarvel-trash-demo");
       },
       token, false},
      {"a named pipe", [](auto& s) { testing::makeFifo(s / ".quarvel-trash-demo"); }, token, false},
      {"a folder", [](auto& s) { s.folder(".quarvel-trash-demo"); }, token, false},
      {"no marker", [](auto&) {}, token, false},
      {"a root of mode 0750",
       [](auto& s) {
         // A sandbox root is held to a stricter mode than a personal root, which may be 0750.
         s.file(".quarvel-trash-demo", token);
         ::chmod(s.path().c_str(), 0750);
       },
       token, false},
      {"a root of another user",
       [](auto& s) {
         s.file(".quarvel-trash-demo", token);
         // The marker keeps its owner; just the folder around it changes hands.
         testing::giveToOtherUser(s.path());
       },
       token, false},
  };
  TemporaryFolder home;
  const LocationContext context = testing::contextFor(home.path());
  for (const MarkerCase& item : cases) {
    SCOPED_TRACE(item.name);
    TemporaryFolder sandbox;
    item.build(sandbox);
    const TrashReviewSwitches switches{.localValidation = true,
                                       .trashDemoRoot = sandbox.path().native(),
                                       .trashDemoToken = std::string(token)};
    auto scope = TrashDemoScope::configured(switches, context);
    ASSERT_TRUE(scope.has_value());
    // Replaced after configured has accepted the UUID, so that tokens which are not UUID text,
    // such as the empty and the 128-byte ones, still reach validate.
    scope->token = item.token;
    const auto validated = scope->validate(sandbox.path().native());
    EXPECT_EQ(validated.has_value(), item.valid);
    if (validated) {
      // The identity returned is that of the root folder, not of the marker.
      EXPECT_EQ(*validated, identityOf(sandbox.path()));
    }
  }
}

TEST(TrashUserTrashScopeTest, OnlyTheUsersOwnTrashFolderQualifies) {
  TemporaryFolder home;
  TemporaryFolder data;
  LocationContext context = testing::contextFor(home.path());
  const std::string trash = home.folder(".local/share/Trash/files", 0700);
  const std::string other = home.folder("Documents", 0700);
  // Captures context by reference, so scopes made after XDG_DATA_HOME is set below carry the new
  // environment.
  const auto scope = [&](const std::string& root, bool personal) {
    return TrashDemoScope{root, "", true, personal, context.home, context.environment};
  };
  EXPECT_TRUE(scope(trash, false).validate(trash).has_value());
  EXPECT_TRUE(scope(trash, true).validate(trash).has_value()) << "the Trash rules win";
  // Documents would hold as a personal root, but with userTrash set the personal flag does not
  // help it.
  EXPECT_FALSE(scope(other, true).validate(other).has_value());

  // With XDG_DATA_HOME the Trash lives there instead.
  context.environment["XDG_DATA_HOME"] = data.path().native();
  const std::string moved = data.folder("Trash/files", 0700);
  EXPECT_TRUE(scope(moved, false).validate(moved).has_value());
  // The old folder is unchanged on disk; the environment alone disqualifies it.
  EXPECT_FALSE(scope(trash, false).validate(trash).has_value());

  ::chmod(moved.c_str(), 0770);
  // Group write is all that changed since this folder passed above.
  EXPECT_FALSE(scope(moved, false).validate(moved).has_value());
}

}  // namespace
}  // namespace quarvel
