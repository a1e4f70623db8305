/*
 * Checks which folders RestoreDestinationPolicy::original accepts as a place to restore to, and
 * what the returned scope says about them. The fixture builds a home folder and a base folder with
 * two sandbox runs, and its switches name the configured run. A test prepares the disk, asks for a
 * path with those switches and context, and reads the optional scope: an empty result means
 * refused. The sibling run starts without a marker, so a test that wants it accepted writes one
 * first.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "QuarvelBackup/RestoreDestinationPolicy.h"
#include "QuarvelTrash/TrashFixtures.h"
#include "QuarvelTrash/TrashTestPrinting.h"
#include "Support/TemporaryFolder.h"

namespace quarvel {
namespace {

using testing::TemporaryFolder;

constexpr const char* configuredToken = "EDDBEBE9-EF18-401A-8A26-AD6722BC44BA";
constexpr const char* siblingToken = "6f9619ff-8b86-d011-b42d-00c04fc964ff";

// Sandbox runs side by side in one base folder: the configured one and a
// sibling, each "qrvl-..." holding "DEMO-LIMPIEZA" with its marker.
class RestoreDestinationTest : public ::testing::Test {
 public:
  RestoreDestinationTest() {
    home.folder("Documents", 0700);
    base.folder("qrvl-configured/DEMO-LIMPIEZA", 0700);
    base.file("qrvl-configured/DEMO-LIMPIEZA/.quarvel-trash-demo", configuredToken, 0600);
    base.folder("qrvl-sibling/DEMO-LIMPIEZA", 0700);
  }

  std::string at(const std::string& relative) const { return base.path().native() + relative; }
  std::string sibling() const { return at("/qrvl-sibling/DEMO-LIMPIEZA"); }
  std::string marker(const std::string& folder) const { return folder + "/.quarvel-trash-demo"; }

  // home and base are declared before context and switches because those two read them while being
  // initialized, and members are built in declaration order.
  TemporaryFolder home;
  TemporaryFolder base;
  LocationContext context = testing::contextFor(home.path());
  TrashReviewSwitches switches{.directCleanupEnabled = true,
                               .localValidation = true,
                               .trashDemoRoot = at("/qrvl-configured/DEMO-LIMPIEZA"),
                               .trashDemoToken = std::string(configuredToken)};
};

// Puts a fresh marker at the path with mode 0600. The old entry is removed first, since O_EXCL
// refuses an existing one; removing a symbolic link takes the link and leaves its target as it
// was. A failed ASSERT ends this helper, not the calling test.
void writeMarker(const std::string& path, std::string_view text) {
  std::filesystem::remove(path);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fd);
}

TEST_F(RestoreDestinationTest, PathsThatAreNotPlainAbsoluteFoldersAreRefusedFirst) {
  // The sibling is made acceptable first, so its variants below fail for the form of the path and
  // not for a missing marker.
  writeMarker(marker(sibling()), siblingToken);
  const std::string documents = home.path().native() + "/Documents";
  // The two strings with an embedded null byte are built with an explicit length; from a plain
  // literal they would stop at the null and name an acceptable folder.
  const std::string refused[] = {
      "",
      "Documents",
      "docker-image://sha256:abc",
      documents + "/../Documents",
      at("/qrvl-configured/../qrvl-sibling/DEMO-LIMPIEZA"),
      sibling() + "/..",
      sibling() + std::string("\0", 1),
      documents + std::string("\0/x", 3),
  };
  for (const std::string& path : refused) {
    EXPECT_FALSE(RestoreDestinationPolicy::original(path, switches, context)) << path;
  }
}

TEST_F(RestoreDestinationTest, AFolderAReviewMayActOnIsItsOwnScope) {
  const std::string documents = home.path().native() + "/Documents";
  const auto personal = RestoreDestinationPolicy::original(documents, switches, context);
  ASSERT_TRUE(personal);
  EXPECT_TRUE(personal->personal);
  EXPECT_EQ(personal->root, documents);

  const auto configured =
      RestoreDestinationPolicy::original(*switches.trashDemoRoot, switches, context);
  ASSERT_TRUE(configured);
  EXPECT_EQ(configured->token, configuredToken);
  EXPECT_FALSE(configured->personal);
}

struct SiblingCase {
  const char* name;
  std::function<std::string(RestoreDestinationTest& test)> build;  // the path to ask for
  std::optional<std::string> token;                                // none: refused
};

TEST_F(RestoreDestinationTest, ASiblingRunProvesItselfWithExactlyOneUuidInItsMarker) {
  const std::string uuid = siblingToken;
  const auto withMarker = [](std::string text) {
    return [text](RestoreDestinationTest& test) {
      writeMarker(test.marker(test.sibling()), text);
      return test.sibling();
    };
  };
  // In the first rows the marker's text is the difference: the UUID alone has 36 characters and is
  // accepted, while the same UUID with 93 spaces is 36 + 93 = 129 bytes and is refused.
  const SiblingCase cases[] = {
      {"one UUID text, kept as written", withMarker(uuid), uuid},
      {"a line break after it", withMarker(uuid + "\n"), std::nullopt},
      {"an empty marker", withMarker(""), std::nullopt},
      {"129 bytes", withMarker(uuid + std::string(93, ' ')), std::nullopt},
      {"no UUID", withMarker("not a uuid"), std::nullopt},
      {"a braced UUID", withMarker("{" + uuid + "}"), std::nullopt},
      {"a link to a good marker",
       [uuid](RestoreDestinationTest& test) {
         // The link's target holds a valid text, so the refusal can come from the link alone.
         writeMarker(test.at("/real-marker"), uuid);
         std::filesystem::remove(test.marker(test.sibling()));
         std::filesystem::create_symlink(test.at("/real-marker"), test.marker(test.sibling()));
         return test.sibling();
       },
       std::nullopt},
      {"a marker of another user",
       [uuid](RestoreDestinationTest& test) {
         writeMarker(test.marker(test.sibling()), uuid);
         testing::giveToOtherUser(test.marker(test.sibling()));
         return test.sibling();
       },
       std::nullopt},
      {"a named pipe",
       [](RestoreDestinationTest& test) {
         // Opening a pipe for reading normally waits for a writer, and none comes here, so a check
         // that did so would hang the test.
         std::filesystem::remove(test.marker(test.sibling()));
         testing::makeFifo(test.marker(test.sibling()));
         return test.sibling();
       },
       std::nullopt},
      {"a run folder without the prefix",
       [uuid](RestoreDestinationTest& test) {
         // From here on the rows keep a valid marker and change one thing about the place: the
         // run's prefix, the depth, the folder's name, then the mode.
         test.base.folder("run-other/DEMO-LIMPIEZA", 0700);
         writeMarker(test.marker(test.at("/run-other/DEMO-LIMPIEZA")), uuid);
         return test.at("/run-other/DEMO-LIMPIEZA");
       },
       std::nullopt},
      {"another depth",
       [uuid](RestoreDestinationTest& test) {
         test.base.folder("qrvl-deep/x/DEMO-LIMPIEZA", 0700);
         writeMarker(test.marker(test.at("/qrvl-deep/x/DEMO-LIMPIEZA")), uuid);
         return test.at("/qrvl-deep/x/DEMO-LIMPIEZA");
       },
       std::nullopt},
      {"another name than DEMO-LIMPIEZA",
       [uuid](RestoreDestinationTest& test) {
         test.base.folder("qrvl-sibling/demo-limpieza", 0700);
         writeMarker(test.marker(test.at("/qrvl-sibling/demo-limpieza")), uuid);
         return test.at("/qrvl-sibling/demo-limpieza");
       },
       std::nullopt},
      {"a folder others may read",
       [uuid](RestoreDestinationTest& test) {
         writeMarker(test.marker(test.sibling()), uuid);
         ::chmod(test.sibling().c_str(), 0755);
         return test.sibling();
       },
       std::nullopt},
  };
  // The rows share one sibling folder, so its mode is reset to 0700 before each build and a row
  // that widens it cannot affect a later one.
  for (const SiblingCase& item : cases) {
    ::chmod(sibling().c_str(), 0700);
    const std::string path = item.build(*this);
    const auto scope = RestoreDestinationPolicy::original(path, switches, context);
    EXPECT_EQ(scope.has_value(), item.token.has_value()) << item.name;
    if (scope && item.token) {
      EXPECT_EQ(scope->token, *item.token) << item.name;
      EXPECT_EQ(scope->root, path) << item.name;
      EXPECT_FALSE(scope->personal || scope->userTrash) << item.name;
      EXPECT_EQ(scope->home, home.path().native()) << item.name;
    }
  }
}

TEST_F(RestoreDestinationTest, ASiblingNeedsAConfiguredSandboxBelowTheSameBase) {
  writeMarker(marker(sibling()), siblingToken);
  // This acceptance is the control: the refusals below use the same marker text and differ in the
  // switches or in the base folder.
  ASSERT_TRUE(RestoreDestinationPolicy::original(sibling(), switches, context));

  TrashReviewSwitches unconfigured = switches;
  unconfigured.localValidation = false;
  EXPECT_FALSE(RestoreDestinationPolicy::original(sibling(), unconfigured, context));

  // The folder here has the expected names and a valid marker but lies in another base than the
  // configured run.
  TemporaryFolder otherBase;
  otherBase.folder("qrvl-elsewhere/DEMO-LIMPIEZA", 0700);
  const std::string elsewhere = otherBase.path().native() + "/qrvl-elsewhere/DEMO-LIMPIEZA";
  writeMarker(marker(elsewhere), siblingToken);
  EXPECT_FALSE(RestoreDestinationPolicy::original(elsewhere, switches, context));
}

}  // namespace
}  // namespace quarvel
