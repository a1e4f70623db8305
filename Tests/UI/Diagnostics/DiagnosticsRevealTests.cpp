/*
 * Checks which paths may be revealed in the desktop's file manager, against a real directory tree
 * built afresh for each test. The first test runs tables of inputs through the two target
 * functions, which return a path or nothing. The second passes paths straight to the reveal
 * functions and expects false, so the refusal must hold there too, without a target having been
 * computed first.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Support/TemporaryFolder.h"
#include "UI/Diagnostics/DiagnosticsReveal.h"
#include "UI/Pages/FileManagerReveal.h"

namespace quarvel {
namespace {

using testing::TemporaryFolder;

// A chosen folder with a subfolder, a file, and links to both.
struct Tree {
  // Must stay the first member: folder and context are initialized from its path, and members
  // initialize in declaration order.
  TemporaryFolder home;
  std::string folder;
  LocationContext context;

  Tree() : folder(home.path() / "Chosen"), context{home.path(), {}, ::geteuid()} {
    home.folder("Chosen/Photos", 0700);
    home.file("Chosen/notes.txt", "x", 0600);
    std::filesystem::create_symlink(folder + "/Photos", folder + "/PhotosLink");
    std::filesystem::create_symlink(folder + "/notes.txt", folder + "/notesLink.txt");
  }
};

TEST(DiagnosticsRevealTest, TargetsOnlyWhenIdleWithAFolderAndALinkFreeEntry) {
  const testing::UnguardedScope worker("the checks, run as the reveal's task runs them");
  Tree tree;
  const std::optional<std::string> chosen = tree.folder;
  struct Case {
    bool busy;
    std::optional<std::string> folder;
    std::optional<std::string_view> child;
    std::optional<std::string> expected;
  };
  // A null child asks for the chosen folder itself, while "Photos" gives the folder plus
  // "/Photos". Busy, no folder, a link, a missing entry and a plain file each give nullopt.
  const std::vector<Case> folders{
      {false, chosen, std::nullopt, tree.folder},
      {false, chosen, "Photos", tree.folder + "/Photos"},
      {true, chosen, std::nullopt, std::nullopt},
      {false, std::nullopt, std::nullopt, std::nullopt},
      {false, chosen, "PhotosLink", std::nullopt},
      {false, chosen, "Gone", std::nullopt},
      {false, chosen, "notes.txt", std::nullopt},
  };
  for (const auto& testCase : folders) {
    EXPECT_EQ(folderRevealTarget(testCase.busy, testCase.folder, testCase.child, tree.context),
              testCase.expected)
        << testCase.child.value_or("(none)");
  }

  struct FileCase {
    bool busy;
    std::optional<std::string> folder;
    std::string_view name;
    std::optional<std::string> expected;
  };
  // The last row leads to the same existing file as the first, so it is refused for the form of
  // its name, not for what it reaches.
  const std::vector<FileCase> files{
      {false, chosen, "notes.txt", tree.folder + "/notes.txt"},
      {true, chosen, "notes.txt", std::nullopt},
      {false, std::nullopt, "notes.txt", std::nullopt},
      {false, chosen, "notesLink.txt", std::nullopt},
      {false, chosen, "Photos", std::nullopt},
      {false, chosen, "../Chosen/notes.txt", std::nullopt},
  };
  for (const auto& testCase : files) {
    EXPECT_EQ(fileRevealTarget(testCase.busy, testCase.folder, testCase.name, tree.context),
              testCase.expected)
        << testCase.name;
  }
}

// Only refusals: a reveal that passes its check asks the desktop for a
// window, which a test must not do.
TEST(DiagnosticsRevealTest, TheFileManagerIsNotAskedForLinksOrTheWrongKind) {
  const testing::UnguardedScope worker("the checks, run as the reveal's task runs them");
  Tree tree;
  EXPECT_FALSE(revealFileInFileManager(tree.folder + "/notesLink.txt"));
  EXPECT_FALSE(revealFileInFileManager(tree.folder + "/Photos"));
  EXPECT_FALSE(revealFileInFileManager(tree.folder + "/PhotosLink/missing.txt"));
  // A relative path is refused even though the tree holds a file of that name.
  EXPECT_FALSE(revealFileInFileManager("notes.txt"));
  EXPECT_FALSE(revealInFileManager(tree.folder + "/PhotosLink"));
  EXPECT_FALSE(revealInFileManager(tree.folder + "/notes.txt"));
}

}  // namespace
}  // namespace quarvel
