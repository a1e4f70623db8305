#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "QuarvelTrash/TrashMover.h"
#include "Support/TemporaryFolder.h"
#include "TrashMoveFixtures.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;

mode_t modeOf(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return 0;
  return status.st_mode;
}

const std::regex infoShape(
    "\\[Trash Info\\]\nPath=([^\n]*)\nDeletionDate=\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\n"
    "X-Quarvel-Move=([0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})\n");

// A tree with the home's data folder and a folder of entries to trash.
struct MoverTree {
  MoverTree() {
    tree.folder("home/.local/share", 0700);
    tree.folder("work", 0700);
  }
  std::string trash() const { return tree / "home/.local/share/Trash"; }
  std::string work(const std::string& name) const { return tree / ("work/" + name); }

  // Every entry of the tree whose name starts with `prefix`, links not followed.
  std::vector<std::string> entriesNamed(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(tree.path())) {
      if (entry.path().filename().native().starts_with(prefix)) {
        found.push_back(fs::relative(entry.path(), tree.path()).native());
      }
    }
    return found;
  }

  TemporaryFolder tree;
};

class TrashMoverTest : public ::testing::Test, public MoverTree {};

TEST_F(TrashMoverTest, AnEntryGoesToTheHomeTrashAfterItsInfoFile) {
  tree.file("work/Fotos/a.jpg", "jpeg");
  tree.file("work/Fotos/viaje/b.jpg", "more");
  const auto before = testing::contentsOf(work("Fotos"));
  bool entryStillThere = false;
  std::string infoAtThatStep;
  const TrashMover mover(trash(), [&](TrashMoveStep step) {
    if (step != TrashMoveStep::trashInfoWritten) return;
    entryStillThere = testing::exists(work("Fotos"));
    infoAtThatStep = testing::readWhole(trash() + "/info/Fotos.trashinfo");
  });

  const auto trashed =
      mover.move(work("Fotos"), "/home/ana/Documentos/Fotos", testing::stampOf(work("Fotos")));
  ASSERT_TRUE(trashed.has_value()) << trashed.error().error;
  EXPECT_EQ(*trashed, (TrashedItem{trash(), "Fotos"}));
  EXPECT_EQ(trashed->path(), trash() + "/files/Fotos");
  EXPECT_TRUE(entryStillThere);
  EXPECT_EQ(infoAtThatStep, testing::readWhole(trash() + "/info/Fotos.trashinfo"));
  std::smatch match;
  ASSERT_TRUE(std::regex_match(infoAtThatStep, match, infoShape)) << infoAtThatStep;
  EXPECT_EQ(match[1], "/home/ana/Documentos/Fotos");
  EXPECT_FALSE(testing::exists(work("Fotos")));
  EXPECT_EQ(testing::contentsOf(trash() + "/files/Fotos"), before);
  for (const std::string& folder : {trash(), trash() + "/files", trash() + "/info"}) {
    EXPECT_EQ(modeOf(folder), S_IFDIR | 0700) << folder;
  }
  EXPECT_EQ(modeOf(trash() + "/info/Fotos.trashinfo"), S_IFREG | 0600);
}

TEST_F(TrashMoverTest, TheOriginalPathIsPercentEncoded) {
  const struct {
    const char* path;
    const char* encoded;
  } cases[] = {
      {"/home/ana/Fotos", "/home/ana/Fotos"},
      {"/home/ana/a b/Año 2024.pdf", "/home/ana/a%20b/A%C3%B1o%202024.pdf"},
      {"/x/100%#?&=+;:@,'\"\\", "/x/100%25%23%3F%26%3D%2B%3B%3A%40%2C%27%22%5C"},
      {"/x/-._~AZaz09", "/x/-._~AZaz09"},
      {"/x/line\nbreak", "/x/line%0Abreak"},
  };
  for (const auto& item : cases) {
    EXPECT_EQ(TrashMover::infoText(item.path, "2024-05-06T07:08:09",
                                   "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9"),
              std::string("[Trash Info]\nPath=") + item.encoded +
                  "\nDeletionDate=2024-05-06T07:08:09\nX-Quarvel-Move=0F1E2D3C-4B5A-4978-8695-"
                  "A4B3C2D1E0F9\n")
        << item.path;
  }
}

TEST_F(TrashMoverTest, ANameInUseInTheTrashGetsTheNextFreeOneAndNothingIsReplaced) {
  tree.file("home/.local/share/Trash/info/nota.txt.trashinfo", "someone's info");
  tree.file("home/.local/share/Trash/files/nota.txt.2", "an entry without info");
  fs::permissions(trash(), fs::perms::owner_all, fs::perm_options::replace);
  fs::permissions(trash() + "/info", fs::perms::owner_all, fs::perm_options::replace);
  fs::permissions(trash() + "/files", fs::perms::owner_all, fs::perm_options::replace);
  tree.file("work/nota.txt", "mine");

  const auto trashed = TrashMover(trash()).move(work("nota.txt"), work("nota.txt"),
                                                testing::stampOf(work("nota.txt")));
  ASSERT_TRUE(trashed.has_value()) << trashed.error().error;
  EXPECT_EQ(trashed->name, "nota.txt.3");
  EXPECT_EQ(testing::readWhole(trash() + "/files/nota.txt.3"), "mine");
  EXPECT_EQ(testing::readWhole(trash() + "/info/nota.txt.trashinfo"), "someone's info");
  EXPECT_EQ(testing::readWhole(trash() + "/files/nota.txt.2"), "an entry without info");
  EXPECT_EQ(testing::namesIn(trash() + "/info"),
            (std::vector<std::string>{"nota.txt.3.trashinfo", "nota.txt.trashinfo"}))
      << "the info file of the refused name is gone again";
  EXPECT_EQ(testing::infoPath(trash() + "/info/nota.txt.3.trashinfo"), work("nota.txt"));
}

TEST_F(TrashMoverTest, ALongNameIsShortenedInTheTrashWithoutCuttingACharacter) {
  std::string name(240, 'a');
  name += "ñññññ.txt";  // 254 bytes
  tree.file("work/" + name, "long");
  const auto trashed =
      TrashMover(trash()).move(work(name), work(name), testing::stampOf(work(name)));
  ASSERT_TRUE(trashed.has_value()) << trashed.error().error;
  EXPECT_EQ(trashed->name, std::string(240, 'a') + "ññ") << "245 bytes would cut the third";
  EXPECT_EQ(testing::infoPath(trash() + "/info/" + trashed->name + ".trashinfo"), work(name));
}

TEST_F(TrashMoverTest, AnUnsafeTrashRefusesTheMoveAndLeavesNoInfoFile) {
  struct RefusalCase {
    const char* name;
    std::function<void(const TemporaryFolder& tree, const std::string& trash)> build;
    int error;
  };
  const RefusalCase cases[] = {
      {"a Trash others may write to",
       [](auto&, const std::string& trash) {
         fs::create_directories(trash);
         fs::permissions(trash, fs::perms::all, fs::perm_options::replace);
       },
       EACCES},
      {"a Trash of another user",
       [](auto&, const std::string& trash) {
         fs::create_directories(trash);
         testing::giveToOtherUser(trash);
       },
       EACCES},
      {"a Trash that is a link",
       [](const TemporaryFolder& tree, const std::string& trash) {
         tree.folder("elsewhere/files", 0700);
         tree.folder("elsewhere/info", 0700);
         fs::create_directory_symlink(tree / "elsewhere", trash);
       },
       ENOTDIR},
      {"a data folder that is a link",
       [](const TemporaryFolder& tree, const std::string&) {
         fs::rename(tree / "home/.local/share", tree / "share");
         fs::create_directory_symlink(tree / "share", tree / "home/.local/share");
       },
       ELOOP},
      {"files/ that is a link",
       [](const TemporaryFolder& tree, const std::string& trash) {
         tree.folder("elsewhere", 0700);
         tree.folder("home/.local/share/Trash/info", 0700);
         fs::permissions(trash, fs::perms::owner_all, fs::perm_options::replace);
         fs::create_directory_symlink(tree / "elsewhere", trash + "/files");
       },
       ENOTDIR},
  };
  for (const RefusalCase& item : cases) {
    MoverTree fixture;
    fixture.tree.file("work/nota.txt", "mine");
    item.build(fixture.tree, fixture.trash());
    const auto trashed = TrashMover(fixture.trash())
                             .move(fixture.work("nota.txt"), fixture.work("nota.txt"),
                                   testing::stampOf(fixture.work("nota.txt")));
    ASSERT_FALSE(trashed.has_value()) << item.name;
    EXPECT_EQ(trashed.error(), item.error) << item.name;
    EXPECT_EQ(testing::readWhole(fixture.work("nota.txt")), "mine") << item.name;
    EXPECT_EQ(fixture.entriesNamed("nota.txt"), std::vector<std::string>{"work/nota.txt"})
        << item.name << ": no info file, no copy";
  }
}

TEST_F(TrashMoverTest, AFailedRenameRemovesItsInfoFile) {
  tree.file("work/nota.txt", "mine");
  // The entry leaves between the info file and the rename.
  const TrashMover mover(trash(), [&](TrashMoveStep step) {
    if (step == TrashMoveStep::trashInfoWritten) fs::rename(work("nota.txt"), work("gone.txt"));
  });
  const auto trashed =
      mover.move(work("nota.txt"), work("nota.txt"), testing::stampOf(work("nota.txt")));
  ASSERT_FALSE(trashed.has_value());
  EXPECT_EQ(trashed.error(), ENOENT);
  EXPECT_TRUE(testing::namesIn(trash() + "/info").empty());
  EXPECT_TRUE(testing::namesIn(trash() + "/files").empty());
  EXPECT_EQ(testing::readWhole(work("gone.txt")), "mine");
}

// What the rename took is looked at: another object is renamed back, its
// info file removed; when its name was taken meanwhile it stays in the
// Trash with its info file, restorable, and the failure says where.
TEST_F(TrashMoverTest, AnotherObjectTakenByTheRenameIsRenamedBackOrKeptRestorable) {
  for (const bool nameTaken : {false, true}) {
    SCOPED_TRACE(nameTaken ? "name taken" : "name free");
    MoverTree fixture;
    fixture.tree.file("work/nota.txt", "mine");
    fixture.tree.file("work/other.txt", "someone else's");
    const TrashMover mover(fixture.trash(), [&](TrashMoveStep step) {
      if (step != TrashMoveStep::trashRenamed) return;
      // The object in the Trash is swapped for another; the user's own
      // goes aside, and something may take its name.
      const std::string trashed = fixture.trash() + "/files/nota.txt";
      fs::rename(trashed, fixture.work("aside.txt"));
      fs::rename(fixture.work("other.txt"), trashed);
      if (nameTaken) fixture.tree.file("work/nota.txt", "new");
    });
    const auto trashed = mover.move(fixture.work("nota.txt"), fixture.work("nota.txt"),
                                    testing::stampOf(fixture.work("nota.txt")));
    ASSERT_FALSE(trashed.has_value());
    EXPECT_EQ(trashed.error().error, ESTALE);
    if (nameTaken) {
      ASSERT_TRUE(trashed.error().inTrash);
      EXPECT_EQ(trashed.error().inTrash->path(), fixture.trash() + "/files/nota.txt");
      EXPECT_EQ(testing::readWhole(fixture.trash() + "/files/nota.txt"), "someone else's");
      EXPECT_TRUE(testing::exists(fixture.trash() + "/info/nota.txt.trashinfo"));
      EXPECT_EQ(testing::readWhole(fixture.work("nota.txt")), "new");
    } else {
      EXPECT_FALSE(trashed.error().inTrash);
      EXPECT_EQ(testing::readWhole(fixture.work("nota.txt")), "someone else's");
      EXPECT_TRUE(testing::namesIn(fixture.trash() + "/files").empty());
      EXPECT_TRUE(testing::namesIn(fixture.trash() + "/info").empty());
    }
    EXPECT_EQ(testing::readWhole(fixture.work("aside.txt")), "mine");
  }
}

// An entry off the home Trash's mount goes to its own mount's top folder,
// never across: a tmpfs and a bind mount of this file system (same device,
// another mount) alike.
TEST_F(TrashMoverTest, AnEntryOnAnotherMountGoesToThatMountsTrash) {
  struct MountCase {
    const char* name;
    std::string source;  // empty: a fresh tmpfs
    std::function<void(const std::string& volume)> build;
    std::string trashFolder;  // relative to the volume
  };
  const std::string uid = std::to_string(::geteuid());
  tree.folder("bound", 0755);
  const MountCase cases[] = {
      {"a tmpfs without .Trash", "", [](const std::string&) {}, ".Trash-" + uid},
      {"a tmpfs with a sticky .Trash", "",
       [](const std::string& volume) {
         fs::create_directory(volume + "/.Trash");
         fs::permissions(volume + "/.Trash", fs::perms::all | fs::perms::sticky_bit,
                         fs::perm_options::replace);
       },
       ".Trash/" + uid},
      {"a tmpfs with a .Trash that is not sticky", "",
       [](const std::string& volume) {
         fs::create_directory(volume + "/.Trash");
         fs::permissions(volume + "/.Trash", fs::perms::all, fs::perm_options::replace);
       },
       ".Trash-" + uid},
      {"a tmpfs with a .Trash that is a link to a sticky folder", "",
       [](const std::string& volume) {
         fs::create_directory(volume + "/shared");
         fs::permissions(volume + "/shared", fs::perms::all | fs::perms::sticky_bit,
                         fs::perm_options::replace);
         fs::create_directory_symlink("shared", volume + "/.Trash");
       },
       ".Trash-" + uid},
      {"a bind mount of this file system", tree / "bound", [](const std::string&) {},
       ".Trash-" + uid},
  };
  for (const MountCase& item : cases) {
    SCOPED_TRACE(item.name);
    TemporaryFolder volumes;
    const std::string volume = volumes.folder("volume", 0755);
    const int status = testing::runInPrivateMounts([&] {
      if (!testing::mountForTest(item.source, volume)) return 10;
      item.build(volume);
      fs::create_directories(volume + "/docs/Fotos");
      {
        const int fd = ::open((volume + "/docs/Fotos/a.jpg").c_str(), O_WRONLY | O_CREAT, 0600);
        if (fd < 0 || ::write(fd, "jpeg", 4) != 4) return 11;
        ::close(fd);
      }
      const auto trashed = TrashMover(trash()).move(volume + "/docs/Fotos", volume + "/docs/Fotos",
                                                    testing::stampOf(volume + "/docs/Fotos"));
      if (!trashed) return 100 + trashed.error().error;
      if (trashed->trashFolder != volume + "/" + item.trashFolder) return 12;
      if (testing::readWhole(trashed->path() + "/a.jpg") != "jpeg") return 13;
      if (testing::infoPath(trashed->trashFolder + "/info/Fotos.trashinfo") !=
          volume + "/docs/Fotos") {
        return 14;
      }
      if (testing::exists(trash())) return 15;  // the home Trash was not even made
      return 0;
    });
    EXPECT_EQ(status, 0) << "249: no private mount namespace (the test needs root); "
                            "above 100: the errno plus 100";
  }
}

TEST_F(TrashMoverTest, AnEntryThatIsAMountPointStaysWhereItIs) {
  const std::string point = tree.folder("work/point", 0700);
  const int status = testing::runInPrivateMounts([&] {
    if (!testing::mountForTest("", point)) return 10;
    const auto trashed = TrashMover(trash()).move(point, point, testing::stampOf(point));
    if (trashed || trashed.error().error != EXDEV) return 11;
    if (testing::exists(trash())) return 12;
    return 0;
  });
  EXPECT_EQ(status, 0) << "249: no private mount namespace (the test needs root)";
}

}  // namespace
}  // namespace quarvel
