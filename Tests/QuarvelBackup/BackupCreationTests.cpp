/*
 * Runs backup creation on real files in temporary folders, while a fake probe decides which drive
 * each path seems to lie on. A test builds a Documents tree, turns it into a plan with review(),
 * and hands the plan to create(), which passes on the fixture's drive, cancellation and probe.
 * Hooks and replaced system calls change the tree at chosen moments, so the plan must be made
 * before the change under test. The outcome is read back from the drive: a finished folder with a
 * manifest, a working folder that was kept, or nothing at all.
 */
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "BackupCreationFixtures.h"
#include "QuarvelSystem/Sha256Digest.h"

namespace quarvel {
namespace {

using testing::BackupCreationTest;
using testing::bare;
using testing::namesIn;
using testing::readWhole;

// Uses lstat, so a link reports itself and not its target. The whole st_mode comes back, which
// lets one comparison check file type and permissions together.
mode_t modeOf(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) throw std::runtime_error("lstat failed: " + path);
  return status.st_mode;
}

// Keeps the manifest's own order and does not sort, because the expected lists check that order
// too.
std::vector<std::string> pathsOf(const BackupManifest& manifest) {
  std::vector<std::string> paths;
  for (const auto& entry : manifest.entries) paths.push_back(entry.path);
  return paths;
}

// The tree holds seven entries: two folders, four files and one link. The modes asked for the
// originals partly differ from 0600 and 0700, so a copy that took over the original's mode would
// be noticed.
TEST_F(BackupCreationTest, PublishesAVerifiedCopyOfTheReviewedItemsInManifestOrder) {
  home.file("Documents/Proyecto/b.txt", "bee", 0640);
  home.file("Documents/Proyecto/a.txt", "a", 0600);
  // Three full 1 MiB chunks and a tail of 5 bytes, so the copy has to handle a last read shorter
  // than a chunk.
  home.file("Documents/Proyecto/sub/z.bin", std::string(3 * 1024 * 1024 + 5, 'z'), 0600);
  home.folder("Documents/Proyecto/sub", 0750);
  // The target is relative to the link's own folder and leads out of Proyecto. The copy must keep
  // this text as it stands and not follow it.
  home.link("../informe.pdf", "Documents/Proyecto/enlace");
  home.file("Documents/informe.pdf", "pdf!", 0644);
  // The size 3 leaves out the terminating zero, so the digest expected below is that of the three
  // bytes "web".
  ASSERT_EQ(::setxattr(original("Proyecto/a.txt").c_str(), "user.origen", "web", 3, 0), 0);
  const TrashReviewPlan plan = review({"Proyecto"}, {"informe.pdf"}, {.includeProjectItems = true});

  std::vector<std::string> steps;
  const auto before = std::chrono::system_clock::now();
  // The hook notes the step names in the order they are reported; they are compared as a whole
  // further down.
  const auto result = create(plan, 120, [&](std::string_view step) { steps.emplace_back(step); });
  ASSERT_TRUE(result) << ::testing::PrintToString(result.error());

  // Only the finished folder is left on the drive, under the manifest's id.
  const auto names = namesIn(drive);
  // Must be fatal, since names[0] is used right after it.
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(result->url, drive + "/" + names[0]);
  const auto manifest = BackupEngine::load(result->url);
  ASSERT_TRUE(manifest);
  EXPECT_EQ(names[0], "Quarvel-Backup-" + manifest->id);
  // Parsing the id and printing it again must give the same text, so the id is already in the form
  // that Uuid itself writes.
  EXPECT_EQ(manifest->id, Uuid::fromString(manifest->id)->toString()) << "upper case";
  EXPECT_EQ(manifest->source, documents());
  EXPECT_EQ(manifest->retentionDays, 120);
  // The second of slack admits a completion time cut to whole seconds: a start at 10.9 and a
  // recorded 10 still pass.
  EXPECT_GE(manifest->completedAtTime(), before - std::chrono::seconds(1));
  EXPECT_LE(manifest->completedAtTime(), std::chrono::system_clock::now());

  // Items in plan order, each one's own entry first, then by depth and
  // byte order.
  EXPECT_EQ(
      pathsOf(*manifest),
      (std::vector<std::string>{"Proyecto", "Proyecto/a.txt", "Proyecto/b.txt", "Proyecto/enlace",
                                "Proyecto/sub", "Proyecto/sub/z.bin", "informe.pdf"}));
  EXPECT_EQ(result->files, 4) << "files only";
  // a.txt, b.txt, z.bin and informe.pdf give 1 + 3 + 3145733 + 4 = 3145741 bytes. Folders and the
  // link add nothing to either total.
  EXPECT_EQ(result->bytes, 1 + 3 + (3 * 1024 * 1024 + 5) + 4);
  EXPECT_TRUE(result->recoveredNames.empty());
  EXPECT_FALSE(result->backupRetired);
  EXPECT_FALSE(result->retainedBackup);

  // Entries record the originals; the copies are private.
  const std::string contents = result->url + "/contents/";
  // Expected values are read from the originals on disk and not repeated from the setup above, so
  // the check also holds where the umask or the file system altered a mode or a time.
  for (const BackupEntry& entry : manifest->entries) {
    const std::string source = original(entry.path);
    const std::string copy = contents + entry.path;
    struct stat status {};
    ASSERT_EQ(::lstat(source.c_str(), &status), 0);
    // The mask drops the file type bits, which the manifest keeps apart as the entry's kind.
    EXPECT_EQ(entry.mode, status.st_mode & 0777) << entry.path;
    EXPECT_EQ(entry.modified, status.st_mtim.tv_sec) << entry.path;
    EXPECT_EQ(entry.nanos, status.st_mtim.tv_nsec) << entry.path;
    if (entry.kind == "file") {
      EXPECT_EQ(readWhole(copy), readWhole(source)) << entry.path;
      EXPECT_EQ(entry.digest, Sha256Digest::of(readWhole(source))) << entry.path;
      EXPECT_EQ(entry.bytes, status.st_size) << entry.path;
      // The copy is 0600 whatever the original had. The original's mode survives in the manifest
      // entry alone.
      EXPECT_EQ(modeOf(copy), S_IFREG | 0600) << entry.path;
    } else if (entry.kind == "directory") {
      EXPECT_EQ(modeOf(copy), S_IFDIR | 0700) << entry.path;
    } else {
      // Just the type is compared, since Linux gives links fixed permission bits that say nothing
      // about privacy.
      EXPECT_TRUE(S_ISLNK(modeOf(copy))) << entry.path;
      EXPECT_EQ(std::filesystem::read_symlink(copy), "../informe.pdf");
      EXPECT_EQ(entry.link, "../informe.pdf");
    }
  }
  // Index 1 is Proyecto/a.txt in the order checked above. The whole map is compared, so an
  // additional attribute would fail as well as a missing one.
  EXPECT_EQ(manifest->entries[1].attributes,
            (BackupEngine::AttributeDigests{{"user.origen", Sha256Digest::of("web")}}));
  char value[8] = {};
  // getxattr returns the length of the value, so 3 shows that the attribute reached the copy at
  // its full size.
  EXPECT_EQ(::getxattr((contents + "Proyecto/a.txt").c_str(), "user.origen", value, sizeof value),
            3);
  EXPECT_EQ(modeOf(result->url), S_IFDIR | 0700);
  EXPECT_EQ(modeOf(result->url + "/contents"), S_IFDIR | 0700);
  EXPECT_EQ(modeOf(result->url + "/MANIFEST.json"), S_IFREG | 0600);
  // The exact list also shows that no temporary file stayed beside the manifest and the contents.
  EXPECT_EQ(namesIn(result->url), (std::vector<std::string>{"MANIFEST.json", "contents"}));

  // Later tests rely on these names and this order to change files before the copy, after it, or
  // before the manifest.
  EXPECT_EQ(steps,
            (std::vector<std::string>{"backup-working", "backup-copied", "backup-manifest"}));
  // One report for each manifest entry, folders and the link included, and not one for each chunk:
  // z.bin needs several reads but counts once.
  ASSERT_EQ(progress.size(), 7u);
  for (std::size_t index = 0; index < progress.size(); ++index) {
    // The count is reported after it went up, so the pairs run from (1, 7) to (7, 7).
    const std::pair<std::int64_t, std::int64_t> expected(index + 1, 7);
    EXPECT_EQ(progress[index], expected);
  }
  expectOriginalsUnchanged(plan);
}

// Limits are checked first, so a refused request touches neither the probe nor the drive. The
// errors are bare because there is no working folder to name yet.
TEST_F(BackupCreationTest, RefusesLimitsBeforeProbingAnything) {
  home.file("Documents/a.txt", "a");
  const TrashReviewPlan plan = review({}, {"a.txt"});
  TrashReviewPlan empty = plan;
  empty.items.clear();
  TrashReviewPlan tooMany = plan;
  // Copies of one valid item, so each of them would pass by itself and the number is what differs
  // from the accepted plan.
  tooMany.items.assign(221, plan.items.front());
  struct Case {
    const char* name;
    // A reference, so the three plans must outlive the loop.
    const TrashReviewPlan& plan;
    std::int64_t retention;
  };
  for (const Case& item : {Case{"89 days", plan, 89}, Case{"3651 days", plan, 3651},
                           Case{"no item", empty, 90}, Case{"221 items", tooMany, 90}}) {
    const auto result = create(item.plan, item.retention);
    ASSERT_FALSE(result) << item.name;
    EXPECT_EQ(result.error(), bare(BackupError::changed)) << item.name;
  }
  // Covers all four cases at once, because the fixture collects the probed folders across calls.
  // It comes before the cancelled run, about whose probes nothing is claimed.
  EXPECT_TRUE(probed.empty());

  // Comes last because every create() of the fixture shares this one cancellation object.
  cancellation.requestStop();
  const auto cancelled = create(plan);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error(), bare(BackupError::cancelled));
  EXPECT_TRUE(namesIn(drive).empty());
}

// Together with the refused 89 and 3651 this fixes the range of retention days at 90 to 3650, both
// ends included. The same plan may be used twice, and the second backup leaves the first in place.
TEST_F(BackupCreationTest, TheLimitsThemselvesAreAccepted) {
  home.file("Documents/a.txt", "a");
  const TrashReviewPlan plan = review({}, {"a.txt"});
  EXPECT_TRUE(create(plan, 90));
  EXPECT_TRUE(create(plan, 3650));
  EXPECT_EQ(namesIn(drive).size(), 2u);
}

// The source is VOLUME-A, PARTITION-A on disk0. A destination must differ from it in both volume
// and partition, and must then be external or lie on the same whole disk.
TEST_F(BackupCreationTest, AcceptsOnlyADriveThatSurvivesTheSource) {
  home.file("Documents/a.txt", "a");
  const TrashReviewPlan plan = review({}, {"a.txt"});
  struct Case {
    const char* name;
    BackupVolume destination;
    bool accepted;
  };
  // The first two cases are external, so being external does not outweigh a shared volume or
  // partition. The third differs in everything and is refused for being internal on another disk.
  const Case cases[] = {
      {"the source's volume", {"VOLUME-A", "PARTITION-B", "disk0", true}, false},
      {"another volume of the source's partition",
       {"VOLUME-B", "PARTITION-A", "disk0", true},
       false},
      {"an internal partition of another disk", {"VOLUME-B", "PARTITION-B", "disk1", false}, false},
      {"another partition of the source's disk", {"VOLUME-B", "PARTITION-B", "disk0", false}, true},
      {"an external drive", {"VOLUME-B", "PARTITION-B", "disk1", true}, true},
  };
  for (const Case& item : cases) {
    volumes[drive] = item.destination;
    // Backups of accepted cases stay on the drive, so each case is measured against the count just
    // before it.
    const auto before = namesIn(drive).size();
    const auto result = create(plan);
    if (item.accepted) {
      EXPECT_TRUE(result) << item.name;
      EXPECT_EQ(namesIn(drive).size(), before + 1) << item.name;
    } else {
      ASSERT_FALSE(result) << item.name;
      EXPECT_EQ(result.error(), bare(BackupError::volume)) << item.name;
      EXPECT_EQ(namesIn(drive).size(), before) << item.name;
    }
  }

  // A drive that cannot be identified stops creation with the probe's error.
  volumes.clear();
  // Refuses whichever folder is asked about. The probe's own error must come out unchanged and not
  // be turned into BackupError::volume.
  probe = [](std::string_view) -> std::expected<BackupVolume, BackupVolumeFailure> {
    return std::unexpected(BackupVolumeIssue::readOnly());
  };
  const auto refused = create(plan);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), bare(BackupVolumeIssue::readOnly()));
}

// Paths are compared by folder and not as raw text: a trailing slash, a doubled slash or a "."
// does not hide that the destination lies inside. Documents2 begins with the same letters as
// Documents but is a folder beside it.
TEST_F(BackupCreationTest, RefusesADestinationInsideTheReviewedFolder) {
  home.file("Documents/a.txt", "a");
  const TrashReviewPlan plan = review({}, {"a.txt"});
  // Made after the review, which picked a.txt alone, so they do not count as changes to a reviewed
  // item.
  home.folder("Documents/inner", 0700);
  home.folder("Documents2", 0700);
  struct Case {
    std::string destination;
    bool accepted;
  };
  const Case cases[] = {
      {documents(), false},
      {documents() + "/", false},
      {documents() + "/inner", false},
      {home.path().native() + "//Documents/./inner", false},
      {home.path().native() + "/Documents2", true},
  };
  // The source is probed first, whatever the paths.
  int probes = 0;
  // Answers by order of call and not by path. The fixture's own probe would place these folders on
  // the source's volume, and the refusal would then be BackupError::volume instead of the one
  // under test.
  probe = [&](std::string_view) -> std::expected<BackupVolume, BackupVolumeFailure> {
    return ++probes == 1 ? sourceVolume : destinationVolume;
  };
  for (const Case& item : cases) {
    drive = item.destination;
    // The first call of each creation must count as the source's again, so the counter restarts
    // for each case.
    probes = 0;
    const auto result = create(plan);
    if (item.accepted) {
      EXPECT_TRUE(result) << item.destination;
    } else {
      ASSERT_FALSE(result) << item.destination;
      EXPECT_EQ(result.error(), bare(BackupError::destination)) << item.destination;
    }
  }
  // Shows that refused attempts left neither a working folder nor a backup within the source.
  EXPECT_EQ(namesIn(documents()), (std::vector<std::string>{"a.txt", "inner"}));
  EXPECT_TRUE(namesIn(documents() + "/inner").empty());
}

TEST_F(BackupCreationTest, CountsEntriesOverAllItems) {
  // 2,200 entries are copied and one more is refused before anything is
  // written. Two folders, since one review stops at 2,000 entries; empty
  // folders, which are quick to copy.
  for (int index = 1; index < 1100; ++index) {
    // Numbers 1 to 1099 plus the folder itself make 1100 entries in each of a and b, so 2200
    // together.
    home.folder("Documents/a/" + std::to_string(index));
    home.folder("Documents/b/" + std::to_string(index));
  }
  // Entry number 2201. Neither folder is over the limit alone; the sum over both items is.
  home.file("Documents/b/1099/file", "");
  const auto refused = create(review({"a", "b"}, {}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), bare(BackupError::unsupported));
  EXPECT_TRUE(namesIn(drive).empty());

  // Copied to a tmpfs, where 2,200 flushes cost nothing.
  std::filesystem::remove(home / "Documents/b/1099/file");
  // Reviewed again, because the earlier plan still holds the removed file and would count as
  // changed.
  const TrashReviewPlan plan = review({"a", "b"}, {});
  const std::string mountPoint = elsewhere.folder("mount").native();
  // Each way to fail has a number of its own, so the comparison below shows where the callback
  // stopped.
  enum { ok, notMounted = 10, failed, incomplete };
  EXPECT_EQ(testing::runInPrivateMounts([&] {
              // The root of a new tmpfs is open to everyone by default, so its mode is narrowed to
              // 0700 as for the fixture's own drive.
              if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=80m") != 0 ||
                  ::chmod(mountPoint.c_str(), 0700) != 0) {
                return notMounted;
              }
              drive = mountPoint;
              // Without this entry the probe would report the mount as the source's volume, and
              // creation would be refused.
              volumes[drive] = destinationVolume;
              const auto copied = create(plan);
              if (!copied || copied->files != 0) return failed;
              // Read back inside the callback, while the tmpfs is mounted.
              const auto manifest = BackupEngine::load(copied->url);
              return manifest && manifest->entries.size() == 2200u ? ok : incomplete;
            }),
            ok);
}

// The entry is set before the review and does not block it, so the error is unsupported and not
// changed. Copying runs in byte order: a.jpg is already in the working folder when b.jpg stops it,
// and no empty b.jpg is left behind.
TEST_F(BackupCreationTest, AnAccessControlEntryStopsTheCopyInItsWorkingFolder) {
  home.file("Documents/Fotos/a.jpg", "jpeg", 0600);
  home.file("Documents/Fotos/b.jpg", "jpeg", 0600);
  testing::run("setfacl -m u:65534:r " + original("Fotos/b.jpg"));
  const TrashReviewPlan plan = review({"Fotos"}, {});
  const auto result = create(plan);
  ASSERT_FALSE(result);
  const auto names = namesIn(drive);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(names[0].starts_with(".Quarvel-Backup-incomplete-"));
  // Once the working folder exists, the error names it, so the user can be told where the partial
  // copy lies.
  EXPECT_EQ(result.error(),
            BackupOperationError(BackupFailure{BackupError::unsupported, drive + "/" + names[0]}));
  EXPECT_EQ(namesIn(drive + "/" + names[0] + "/contents/Fotos"),
            (std::vector<std::string>{"a.jpg"}));
  expectOriginalsUnchanged(plan);
}

// ---- changes after the review

TEST_F(BackupCreationTest, AnItemChangedAfterTheReviewStopsBeforeAnythingIsWritten) {
  // Each case reviews a folder "F" + n (a file and a link) and a file "n" + n.
  using Change = std::function<void(const std::string& folder, const std::string& file)>;
  const auto append = [this](const std::string& relative) {
    const int fd = ::open(original(relative).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "x", 1), 1);
    ::close(fd);
  };
  struct Case {
    const char* name;
    Change change;
    bool fileItemGone = false;
  };
  const Case cases[] = {
      {"a file grew",
       [&](const std::string& folder, const std::string&) { append(folder + "/a.jpg"); }},
      {"a file's time moved",
       [&](const std::string& folder, const std::string&) {
         // UTIME_OMIT leaves the access time alone. The modification time moves while content and
         // size stay the same, so the time must count by itself.
         const struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
         ASSERT_EQ(::utimensat(AT_FDCWD, original(folder + "/a.jpg").c_str(), times, 0), 0);
       }},
      {"a file's mode changed",
       [&](const std::string& folder, const std::string&) {
         ASSERT_EQ(::chmod(original(folder + "/a.jpg").c_str(), 0400), 0);
       }},
      {"a file was replaced",
       [&](const std::string& folder, const std::string&) {
         // The new file has the same name, content and mode as the old one but is another file, so
         // equal bytes are not enough.
         home.file("Documents/" + folder + "/new", "jpeg", 0600);
         std::filesystem::rename(original(folder + "/new"), original(folder + "/a.jpg"));
       }},
      {"a link was retargeted",
       [&](const std::string& folder, const std::string&) {
         std::filesystem::remove(original(folder + "/enlace"));
         home.link("/etc/passwd", "Documents/" + folder + "/enlace");
       }},
      {"an entry was added",
       [&](const std::string& folder, const std::string&) {
         home.file("Documents/" + folder + "/c.jpg");
       }},
      {"the file item was edited",
       [&](const std::string&, const std::string& file) { append(file); }},
      {"the file item was removed",
       [&](const std::string&, const std::string& file) {
         // A missing item cannot be read for comparison, so this case ends in the review's own
         // failure with the item's name and not in BackupError::changed.
         std::filesystem::remove(original(file));
       },
       true},
  };
  int index = 0;
  for (const Case& item : cases) {
    // Fresh names for each case, such as F1 and n1, keep the changes of one case out of the next
    // one's plan.
    const std::string number = std::to_string(++index);
    const std::string folder = std::string("F").append(number);
    const std::string file = std::string("n").append(number);
    home.file("Documents/" + folder + "/a.jpg", "jpeg", 0600);
    home.link("a.jpg", "Documents/" + folder + "/enlace");
    home.file("Documents/" + file, "nota", 0600);
    const TrashReviewPlan plan = review({folder}, {file}, {.includeProjectItems = true});
    // Must come between the review and the creation; made earlier, the change would be part of the
    // plan.
    item.change(folder, file);
    const auto result = create(plan);
    ASSERT_FALSE(result) << item.name;
    const BackupCause expected =
        item.fileItemGone
            ? BackupCause(TrashReviewFailure{TrashReviewFailure::Reason::unreadable, file, {}})
            : BackupCause(BackupError::changed);
    EXPECT_EQ(result.error(), bare(expected)) << item.name;
    EXPECT_TRUE(namesIn(drive).empty()) << item.name;
  }
}

// ---- changes and stops while creating

// The one working folder on the drive.
std::string workingFolder(const std::string& drive) {
  const auto names = namesIn(drive);
  // A finished backup or a second entry on the drive throws, which ends the calling test instead
  // of letting it look at the wrong folder.
  if (names.size() != 1 || !names[0].starts_with(".Quarvel-Backup-incomplete-")) {
    throw std::runtime_error("no single working folder in " + drive);
  }
  return drive + "/" + names[0];
}

// Each case lets creation get past its first checks and then changes something. The result must be
// BackupError::changed with the path of the working folder, and no manifest may exist, so the
// partial copy cannot pass for a finished backup.
TEST_F(BackupCreationTest, AChangeWhileCopyingStopsWithTheWorkingFolderKept) {
  const std::string large(3 * 1024 * 1024, 'L');
  const auto append = [this](const std::string& relative) {
    const int fd = ::open(original(relative).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    const bool done = fd >= 0 && ::write(fd, "x", 1) == 1;
    ::close(fd);
    if (!done) throw std::runtime_error("append failed");
  };
  bool grown = false;
  struct Case {
    const char* name;
    std::function<void(std::string_view)> hook;
    FileSafetyCalls calls;
  };
  const std::function<void(std::string_view)> none;
  const Case cases[] = {
      {"a file grew before it was copied",
       [&](std::string_view step) {
         if (step == "backup-working") append("F/big");
       },
       FileSafetyCalls::system()},
      {"a file grew while it was copied", none,
       [&] {
         // After the first 1 MiB of the large file was read.
         FileSafetyCalls calls = FileSafetyCalls::system();
         // Reads first and appends afterwards, so the chunk in hand is still the reviewed content.
         // A full chunk can come just from the large file, and the flag limits the change to one
         // append.
         calls.read = [&](int descriptor, void* buffer, size_t size) {
           const ssize_t count = ::read(descriptor, buffer, size);
           if (!grown && count == static_cast<ssize_t>(BackupEngine::chunkSize)) {
             grown = true;
             append("F/big");
           }
           return count;
         };
         return calls;
       }()},
      {"a link was retargeted before it was copied",
       [&](std::string_view step) {
         if (step != "backup-working") return;
         std::filesystem::remove(original("F/enlace"));
         home.link("/etc/passwd", "Documents/F/enlace");
       },
       FileSafetyCalls::system()},
      {"a file changed after it was copied",
       [&](std::string_view step) {
         // The copy of F/a is complete and correct by now, so the change shows up when the
         // originals are compared once more before the manifest.
         if (step == "backup-copied") append("F/a");
       },
       FileSafetyCalls::system()},
      {"the destination folder was replaced",
       [&](std::string_view step) {
         // The working folder moves along with the renamed drive, and an empty folder takes over
         // the path. The path still exists but no longer leads to the folder that was opened.
         if (step != "backup-copied") return;
         std::filesystem::rename(drive, drive + ".old");
         std::filesystem::create_directory(drive);
         ::chmod(drive.c_str(), 0700);
       },
       FileSafetyCalls::system()},
  };
  for (const Case& item : cases) {
    // Clears what the previous case left. A remaining .old folder would make the next case look as
    // if its drive had been replaced.
    std::filesystem::remove_all(home / "Documents/F");
    std::filesystem::remove_all(drive + ".old");
    for (const auto& name : namesIn(drive)) std::filesystem::remove_all(drive + "/" + name);
    home.file("Documents/F/a", "a", 0600);
    home.file("Documents/F/big", large, 0600);
    home.link("a", "Documents/F/enlace");
    grown = false;
    const TrashReviewPlan plan = review({"F"}, {}, {.includeProjectItems = true});
    const auto result = create(plan, 90, item.hook, item.calls);
    ASSERT_FALSE(result) << item.name;
    // A replaced destination keeps the working folder in the old one; the
    // failure names the path creation was given.
    const bool moved = std::filesystem::exists(drive + ".old");
    const std::string kept = workingFolder(moved ? drive + ".old" : drive);
    // With a replaced drive, "drive.old/.Quarvel-Backup-incomplete-X" becomes
    // "drive/.Quarvel-Backup-incomplete-X": same last part, but under the path that was passed in.
    const std::string named = drive + kept.substr(kept.rfind('/'));
    EXPECT_EQ(result.error(), BackupOperationError(BackupFailure{BackupError::changed, named}))
        << item.name;
    EXPECT_FALSE(std::filesystem::exists(kept + "/MANIFEST.json")) << item.name;
  }
}

TEST_F(BackupCreationTest, ADriveWhoseFactsChangeBetweenProbesIsRefused) {
  home.file("Documents/a.txt", "a");
  const TrashReviewPlan plan = review({}, {"a.txt"});
  // The destination is probed three times: before opening it, after, and
  // before the manifest is written.
  for (const int changedProbe : {2, 3}) {
    for (const auto& name : namesIn(drive)) std::filesystem::remove_all(drive + "/" + name);
    int seen = 0;
    probe = [&](std::string_view folder) -> std::expected<BackupVolume, BackupVolumeFailure> {
      // Answers for the source do not count, so the counter holds the destination's probes alone.
      if (folder != drive) return sourceVolume;
      BackupVolume volume = destinationVolume;
      // The changed drive would still be acceptable by itself, since volume and partition differ
      // from the source's. The refusal therefore comes from comparing it with the earlier answer.
      if (++seen == changedProbe) volume.external = true;
      return volume;
    };
    const auto result = create(plan);
    ASSERT_FALSE(result) << changedProbe;
    // At the second probe nothing has been written, so the error is bare. At the third the copy
    // exists and its working folder is kept and named.
    if (changedProbe == 2) {
      EXPECT_EQ(result.error(), bare(BackupError::changed));
      EXPECT_TRUE(namesIn(drive).empty());
    } else {
      EXPECT_EQ(result.error(),
                BackupOperationError(BackupFailure{BackupError::changed, workingFolder(drive)}));
    }
  }
}

TEST_F(BackupCreationTest, CancellingDuringALargeFileKeepsThePartialCopy) {
  home.file("Documents/F/big", std::string(3 * 1024 * 1024, 'L'), 0600);
  const TrashReviewPlan plan = review({"F"}, {});
  FileSafetyCalls calls = FileSafetyCalls::system();
  int reads = 0;
  calls.read = [&](int descriptor, void* buffer, size_t size) {
    // The stop arrives within the first read, which still returns its data. That chunk is written
    // out, and the next check ends the copy.
    if (++reads == 1) cancellation.requestStop();
    return ::read(descriptor, buffer, size);
  };
  const auto result = create(plan, 90, {}, calls);
  ASSERT_FALSE(result);
  const std::string kept = workingFolder(drive);
  EXPECT_EQ(result.error(), BackupOperationError(BackupFailure{BackupError::cancelled, kept}));
  EXPECT_EQ(reads, 1) << "the stop is seen before the next chunk";
  // Exactly one chunk of the three lies in the copy.
  EXPECT_EQ(std::filesystem::file_size(kept + "/contents/F/big"), BackupEngine::chunkSize);
  EXPECT_FALSE(std::filesystem::exists(kept + "/MANIFEST.json"));
  expectOriginalsUnchanged(plan);
}

}  // namespace
}  // namespace quarvel
