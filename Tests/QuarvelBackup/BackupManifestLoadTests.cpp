/*
 * Checks loading a finished backup: the folder's name, the folder itself, the manifest file's kind
 * and size, its decoding and its final checks. The fixture builds a backup folder from sample
 * JSON, each test spoils one thing, and the error shows which stage refused it. A load error holds
 * either a general backup error or a decoding error, so tests compare the value or ask which
 * alternative is held. Failing and endless reads are injected through the system call table.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "BackupPrinting.h"
#include "ManifestFixtures.h"
#include "QuarvelBackup/BackupEngine.h"
#include "Support/TemporaryFolder.h"

namespace quarvel {
namespace {

using testing::sampleId;
using testing::sampleManifest;
using testing::sampleManifestJSON;
using testing::TemporaryFolder;

constexpr std::size_t fourMiB = 4 * 1024 * 1024;

// The sample's bytes grown to exactly `size` by an unknown key, which
// readers ignore.
std::string paddedTo(std::size_t size) {
  // The head brings its own opening brace, so the tail drops the sample's first character and
  // joins on with a comma.
  const std::string head = R"({"padding":")";
  const std::string tail = R"(",)" + sampleManifestJSON.substr(1);
  // The size must be at least that of head and tail together, or the unsigned subtraction wraps.
  return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

// The framework builds a new fixture for each test, so every test has its own temporary folder and
// names may repeat between tests.
class BackupManifestLoad : public ::testing::Test {
 protected:
  // A backup folder as creation leaves it; the manifest written only when
  // given.
  std::string backup(const std::string& name, const std::string* bytes = &sampleManifestJSON) {
    const auto folder = temporary.folder(name, 0700);
    temporary.folder(name + "/contents", 0700);
    // A null pointer leaves the manifest out, which is not the same as an empty string: that
    // creates a file of zero bytes.
    if (bytes != nullptr) temporary.file(name + "/MANIFEST.json", *bytes, 0600);
    return folder.string();
  }

  TemporaryFolder temporary;
};

TEST_F(BackupManifestLoad, ReadsAndChecksAFinishedBackup) {
  const auto folder = backup("Quarvel-Backup-" + sampleId);
  // The trailing slash must not make the last part of the path count as empty when the name is
  // checked.
  for (const auto& path : {folder, folder + "/"}) {
    const auto loaded = BackupEngine::load(path);
    ASSERT_TRUE(loaded) << path;
    EXPECT_EQ(*loaded, sampleManifest());
  }
}

TEST_F(BackupManifestLoad, RefusesAFolderByItsNameBeforeTouchingIt) {
  const std::string lowerCaseId = "6f9619ff-8b86-d011-b42d-00c04fc964ff";
  // The names break the id, the prefix, the prefix's case and the length of the id, so the whole
  // name has to match and not just its beginning.
  for (const std::string& name : {std::string("Quarvel-Backup-not-a-uuid"), "Backup-" + sampleId,
                                  "quarvel-backup-" + sampleId, "Quarvel-Backup-" + sampleId + "x",
                                  std::string("Quarvel-Backup-")}) {
    // Writable by everyone: opening it would refuse it as `destination`.
    const auto folder = backup(name);
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    const auto loaded = BackupEngine::load(folder);
    ASSERT_FALSE(loaded) << name;
    EXPECT_EQ(loaded.error(), BackupLoadError(BackupError::invalid)) << name;
  }
  // The name passes at first, but must equal the manifest's id exactly.
  const auto loaded = BackupEngine::load(backup("Quarvel-Backup-" + lowerCaseId));
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), BackupLoadError(BackupError::invalid));
}

TEST_F(BackupManifestLoad, RefusesAManifestThatIsNotOnePlainFileOfTheRightSize) {
  const std::string name = "Quarvel-Backup-" + sampleId;
  const std::string oversized = paddedTo(fourMiB + 1);
  const std::string empty;
  using Setup = std::function<void(const std::string& folder)>;
  // Each setup runs on a backup folder without a manifest and puts the faulty one in place, or
  // nothing.
  const std::pair<const char*, Setup> cases[] = {
      {"missing", [&](const auto&) {}},
      {"a link to a good one",
       [&](const auto& folder) {
         temporary.file("elsewhere.json", sampleManifestJSON, 0600);
         // The target is a good manifest, so following the link would load it without complaint.
         std::filesystem::create_symlink(temporary / "elsewhere.json", folder + "/MANIFEST.json");
       }},
      {"a folder",
       [&](const auto& folder) { std::filesystem::create_directory(folder + "/MANIFEST.json"); }},
      {"a file with two links",
       [&](const auto& folder) {
         temporary.file(name + "/MANIFEST.json", sampleManifestJSON, 0600);
         // The contents are good and the file is a regular one; only its link count of 2 refuses
         // it.
         std::filesystem::create_hard_link(folder + "/MANIFEST.json", temporary / "second");
       }},
      {"empty", [&](const auto&) { temporary.file(name + "/MANIFEST.json", empty, 0600); }},
      {"4,194,305 bytes",
       [&](const auto&) { temporary.file(name + "/MANIFEST.json", oversized, 0600); }},
      {"a pipe",
       [&](const auto& folder) {
         // A plain open of a pipe for reading waits until someone opens it for writing, so a
         // careless load would hang here instead of failing.
         ASSERT_EQ(::mkfifo((folder + "/MANIFEST.json").c_str(), 0600), 0);
       }},
  };
  for (const auto& [label, setup] : cases) {
    // Every case needs the same folder name, because another id would be refused by the name check
    // before the manifest is looked at. So the folder is cleared each time.
    std::filesystem::remove_all(temporary / name);
    std::filesystem::remove(temporary / "second");
    const auto folder = backup(name, nullptr);
    setup(folder);
    const auto loaded = BackupEngine::load(folder);
    ASSERT_FALSE(loaded) << label;
    EXPECT_EQ(loaded.error(), BackupLoadError(BackupError::invalid)) << label;
  }
}

TEST_F(BackupManifestLoad, ReadsAManifestOfExactlyFourMebibytes) {
  const std::string bytes = paddedTo(fourMiB);
  // Guards the arithmetic of paddedTo: 4,194,304 bytes must pass here, while one byte more is
  // refused above.
  ASSERT_EQ(bytes.size(), fourMiB);
  const auto loaded = BackupEngine::load(backup("Quarvel-Backup-" + sampleId, &bytes));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, sampleManifest());
}

TEST_F(BackupManifestLoad, PassesOnTheFolderAndDecodingErrorsAndRefusesWhatFailsTheChecks) {
  const std::string name = "Quarvel-Backup-" + sampleId;
  auto folder = backup(name);
  ASSERT_EQ(::chmod(folder.c_str(), 0775), 0);
  EXPECT_EQ(BackupEngine::load(folder).error(), BackupLoadError(BackupError::destination));
  // Frees the name, so that the next backup can be made with the same id.
  std::filesystem::remove_all(folder);

  const std::string wrongType = [] {
    std::string text = sampleManifestJSON;
    // The text replaced is 9 characters long, from the quote to the 3. If the sample no longer
    // held it, find would return npos and replace would throw, so the change cannot silently do
    // nothing.
    return text.replace(text.find(R"("bytes":3)"), 9, R"("bytes":"3")");
  }();
  const auto undecodable = BackupEngine::load(backup(name, &wrongType));
  ASSERT_FALSE(undecodable);
  // A number given as a string fails while decoding, so the error is the decoder's own and not a
  // general one.
  EXPECT_TRUE(std::holds_alternative<ManifestDecodingError>(undecodable.error()));
  std::filesystem::remove_all(temporary / name);

  const std::string schema2 = [] {
    std::string text = sampleManifestJSON;
    return text.replace(text.find(R"("schema":1)"), 10, R"("schema":2)");
  }();
  // Schema 2 has the right type and decodes; it is the later check of the values that refuses it.
  EXPECT_EQ(BackupEngine::load(backup(name, &schema2)).error(),
            BackupLoadError(BackupError::invalid));
}

TEST_F(BackupManifestLoad, AReadThatFailsOrGrowsPastTheBoundIsInvalid) {
  const auto folder = backup("Quarvel-Backup-" + sampleId);
  auto failing = FileSafetyCalls::system();
  // When loading, a failed read counts as an invalid backup, whereas hashing reports it as an
  // input/output error.
  failing.read = [](int, void*, size_t) -> ssize_t {
    errno = EIO;
    return -1;
  };
  EXPECT_EQ(BackupEngine::load(folder, failing).error(), BackupLoadError(BackupError::invalid));
  // A file that keeps growing after its size was read stops at 4 MiB.
  std::size_t delivered = 0;
  auto endless = FileSafetyCalls::system();
  // Fills whatever buffer it is given and never returns 0, so no end of file stops the loop; only
  // the reader's own bound can.
  endless.read = [&](int, void* buffer, size_t size) -> ssize_t {
    std::memset(buffer, ' ', size);
    delivered += size;
    return static_cast<ssize_t>(size);
  };
  EXPECT_EQ(BackupEngine::load(folder, endless).error(), BackupLoadError(BackupError::invalid));
  // The reader may run past the limit by up to 64 KiB, about one buffer, which allows 4,259,840
  // bytes in all.
  EXPECT_LE(delivered, fourMiB + 65536);
}

}  // namespace
}  // namespace quarvel
