/*
 * Checks how a refresh turns a walk over a folder into stored records, and when it must refuse and
 * leave everything as it was. Some tests inject a FakeAnalysis to control the rows exactly; others
 * run the real engine on files made in the temporary tree. Results are checked twice, in the
 * returned overview and in the database decrypted from disk with the same key. Refusals are
 * checked by their error and by what stays unchanged: the index bytes, the folder or the key
 * store. Repeated refreshes of one folder need a time no earlier than the stored one, hence the t0
 * + 1s in several calls.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "IndexFixture.h"
#include "QuarvelMetadataIndex/IndexDatabase.h"

namespace quarvel {
namespace {

using namespace testing;
using Error = MetadataIndexError;

// Each walk gets its own token unless the test cancels or inspects one, because a budget stop
// leaves the token it was given cancelled.
std::shared_ptr<DiagnosticCancellation> token() {
  return std::make_shared<DiagnosticCancellation>();
}

// Success and a ReaderError both give nullopt, so comparing the result with a particular Error
// fails for either of them. A test that expects a ReaderError has to look at the result itself.
std::optional<Error> indexError(const std::expected<IndexOverview, IndexRefreshError>& result) {
  if (result) return std::nullopt;
  if (const auto* error = std::get_if<Error>(&result.error())) return *error;
  return std::nullopt;
}

// A sparse file of the given size, dated `ageDays` back.
void sizedFile(const TemporaryFolder& tree, const std::string& relative, std::int64_t bytes,
               int ageDays = 0) {
  // Growing the file with resize_file writes no data, so files of 100 MiB and more cost next to no
  // disk space where the file system supports holes. An age of 0 leaves the modification time at
  // the moment of creation.
  const std::string path = tree.file(relative);
  std::filesystem::resize_file(path, static_cast<std::uintmax_t>(bytes));
  if (ageDays > 0) {
    const time_t when = ::time(nullptr) - static_cast<time_t>(ageDays) * 86400;
    const utimbuf times{when, when};
    ::utime(path.c_str(), &times);
  }
}

// Holds one fixture per test and reads the result back from disk, so a test can see fields that
// the overview does not show, such as source paths and record ids.
class IndexRefreshTest : public ::testing::Test {
 protected:
  // The decoded database as stored, read with the test key.
  index::Database stored() const {
    // The key must be the one that the refresh stored, so this is called after a successful
    // refresh. If opening or parsing fails, the result is an empty database, on which scopes.at(0)
    // throws.
    const auto plaintext = index::open(fixture.indexBytes(), fixture.key());
    EXPECT_TRUE(plaintext);
    return plaintext ? index::parse(*plaintext).value_or(index::Database{}) : index::Database{};
  }

  IndexFixture fixture;
};

// The 20 folders, 300 candidates and 40 direct files make 360 rows for 200 places. Folders take 20
// and candidates 0 to 179 take the other 180, which leaves 120 candidates and all 40 direct files,
// 160 rows, counted as omitted.
TEST_F(IndexRefreshTest, KeepsTwoHundredRecordsFoldersFirstThenCandidates) {
  FakeAnalysis analysis;
  for (int i = 0; i < 20; ++i)
    analysis.folders.push_back({"folder" + std::to_string(i), 1000 - i, {}});
  for (int i = 0; i < 300; ++i) {
    analysis.candidates.push_back({"deep/file" + std::to_string(i), 500 - i, i, {"large"}});
  }
  for (int i = 0; i < 40; ++i) analysis.directFiles.push_back({"top" + std::to_string(i), 7, {}});
  const std::string source = fixture.tree.folder("Downloads");

  const auto overview =
      fixture.index(analysis.function()).refresh(source, "downloads", t0, std::nullopt, token());
  ASSERT_TRUE(overview);
  ASSERT_EQ(overview->scopes.size(), 1u);
  const auto& summary = overview->scopes[0];
  EXPECT_EQ(summary.recordCount, 200);
  EXPECT_EQ(summary.omittedByIndex, 160);
  EXPECT_EQ(summary.partialReasons,
            std::vector<std::string>{"index-sample-limit-or-protected-records"});
  // Rows dropped by the index itself do not make the source coverage partial; the walk was
  // finished and omitted nothing.
  EXPECT_FALSE(summary.sourceCoveragePartial);

  const auto database = stored();
  const auto& scope = database.scopes[0];
  EXPECT_EQ(scope.sourcePath, source);
  EXPECT_EQ(scope.observedAt, indexDate(t0));
  ASSERT_EQ(scope.records.size(), 200u);
  EXPECT_EQ(scope.records[0].relativePath, "folder0");
  EXPECT_EQ(scope.records[0].kind, "folder");
  EXPECT_EQ(scope.records[0].reasons, std::vector<std::string>{"observed-folder-size"});
  // A folder record has no age, which differs from the age 0 of the first candidate below.
  EXPECT_EQ(scope.records[0].modificationAgeDaysAtObservation, std::nullopt);
  EXPECT_EQ(scope.records[20].relativePath, "deep/file0");
  EXPECT_EQ(scope.records[20].modificationAgeDaysAtObservation, 0);
  EXPECT_EQ(scope.records[199].relativePath, "deep/file179");
  // sourceRetained counts the 300 candidates the analysis returned, not the 180 that found a
  // place.
  EXPECT_EQ(scope.coverage.sourceRetained, 300);
  EXPECT_EQ(scope.coverage.indexRowsOmitted, 160);
  // Record ids: the keyed digest of scope id and entry, 64 lower-case digits.
  EXPECT_EQ(scope.records[0].id,
            index::recordID(fixture.key(), scope.id + ":folder:folder0").value());
  EXPECT_EQ(scope.records[0].id.find_first_not_of("0123456789abcdef"), std::string::npos);
}

// Runs the real engine on a small tree. Four records must remain: disk.img, notes.txt, the folder
// Photos and the trip.mov inside it. Protected names and the contents of an application bundle
// must not appear.
TEST_F(IndexRefreshTest, SamplesARealFolderAndCountsWhatItMayNotKeep) {
  const std::string source = fixture.tree.folder("Downloads");
  sizedFile(fixture.tree, "Downloads/disk.img", 200 << 20, 400);  // a candidate and a direct file
  sizedFile(fixture.tree, "Downloads/Photos/trip.mov", 150 << 20);
  sizedFile(fixture.tree, "Downloads/backups/old.tar", 120 << 20);  // protected name
  sizedFile(fixture.tree, "Downloads/Editor.app/Contents/core.bin", 110 << 20);
  sizedFile(fixture.tree, "Downloads/notes.txt", 10);

  const auto overview = fixture.index().refresh(source, "downloads", t0, std::nullopt, token());
  ASSERT_TRUE(overview) << std::holds_alternative<Error>(overview.error());
  // Copied by value on purpose: stored() returns a temporary, and a reference into its scopes
  // would dangle after this statement.
  const auto scope = stored().scopes.at(0);
  std::map<std::string, index::Record> byPath;
  // The kind is part of the key, so a file and a folder with the same path would not overwrite
  // each other.
  for (const auto& record : scope.records) byPath[record.kind + ":" + record.relativePath] = record;

  // The large old file is one file record, the candidate's, with its age.
  ASSERT_TRUE(byPath.contains("file:disk.img"));
  // Looking up an absent key with operator[] adds an empty record, so a missing record shows up in
  // these field checks and not in the final count.
  EXPECT_EQ(byPath["file:disk.img"].reasons,
            (std::vector<std::string>{"large", "oldModification"}));
  // The file is dated 400 days back; the lower bound of 399 allows for a day lost in rounding.
  EXPECT_GE(byPath["file:disk.img"].modificationAgeDaysAtObservation.value_or(0), 399);
  EXPECT_EQ(byPath["file:notes.txt"].reasons, std::vector<std::string>{"immediate-file"});
  EXPECT_EQ(byPath["folder:Photos"].logicalBytes, 150 << 20);
  EXPECT_TRUE(byPath.contains("file:Photos/trip.mov"));
  for (const auto& [key, record] : byPath) {
    EXPECT_TRUE(MetadataIndex::safeRelative(record.relativePath)) << key;
  }
  EXPECT_FALSE(byPath.contains("folder:backups"));
  EXPECT_FALSE(byPath.contains("folder:Editor.app"));
  // The folder "backups" and the candidate below it are counted; "disk.img"
  // seen again as a direct file is dropped without a count.
  EXPECT_EQ(scope.coverage.indexRowsOmitted, 2);
  EXPECT_EQ(byPath.size(), 4u);
  EXPECT_TRUE(scope.coverage.traversalFinished);
  EXPECT_FALSE(scope.coverage.budgetStopped);
}

// A scope is identified by its folder, so refreshing it again replaces its content and keeps its
// id. Record ids are derived from the scope id, the kind and the path, which is why unchanged
// files give equal records. The refreshed scope moves behind the others.
TEST_F(IndexRefreshTest, ARefreshKeepsTheScopeAndItsRecordIdsAndMovesItLast) {
  const std::string downloads = fixture.tree.folder("Downloads");
  const std::string music = fixture.tree.folder("Music");
  sizedFile(fixture.tree, "Downloads/a.bin", 1000);
  sizedFile(fixture.tree, "Music/b.bin", 2000);
  const auto index = fixture.index();
  ASSERT_TRUE(index.refresh(downloads, "downloads", t0, std::nullopt, token()));
  const auto first = stored().scopes.at(0);
  ASSERT_TRUE(index.refresh(music, "manual", t0, std::nullopt, token()));

  // The same `now` is accepted; an earlier one is not.
  const auto again = index.refresh(downloads, "downloads", t0, std::nullopt, token());
  ASSERT_TRUE(again);
  ASSERT_EQ(again->scopes.size(), 2u);
  EXPECT_EQ(again->scopes[1].scopeID, first.id);
  EXPECT_EQ(again->scopes[0].category, "manual");
  // Equality covers ids, sizes, ages and reasons, since whole records are compared.
  EXPECT_EQ(stored().scopes.at(1).records, first.records);

  const std::string before = fixture.indexBytes();
  // One second before the stored observation is enough for a refusal, and the file must stay byte
  // for byte the same.
  const auto older = index.refresh(downloads, "downloads", t0 - 1s, std::nullopt, token());
  EXPECT_EQ(indexError(older), Error::invalidQuery);
  EXPECT_EQ(fixture.indexBytes(), before);
  // A trailing slash names the same folder.
  const auto slashed = index.refresh(downloads + "/", "downloads", t0 + 1s, std::nullopt, token());
  ASSERT_TRUE(slashed);
  EXPECT_EQ(slashed->scopes.size(), 2u);
}

// Eight scopes fill the index. A ninth folder fails with capacity and pushes no older scope out,
// while a folder already stored can still be refreshed, since it replaces its own entry.
TEST_F(IndexRefreshTest, NineFoldersExceedTheIndexButTheEightStillRefresh) {
  const auto index = fixture.index(FakeAnalysis{}.function());
  std::vector<std::string> sources;
  for (int i = 0; i < 9; ++i) sources.push_back(fixture.tree.folder("Folder" + std::to_string(i)));
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(index.refresh(sources[i], "manual", t0, std::nullopt, token())) << i;
  }
  const std::string before = fixture.indexBytes();
  EXPECT_EQ(indexError(index.refresh(sources[8], "manual", t0, std::nullopt, token())),
            Error::capacity);
  EXPECT_EQ(fixture.indexBytes(), before);
  const auto refreshed = index.refresh(sources[3], "manual", t0 + 1h, std::nullopt, token());
  ASSERT_TRUE(refreshed);
  EXPECT_EQ(refreshed->scopes.size(), 8u);
  // The scope of the fourth folder now stands last, which shows that the refresh went to that
  // entry and moved it.
  EXPECT_EQ(stored().scopes.back().sourcePath, sources[3]);
}

// The tree holds 40 files in four folders, far more than the tranche of five entries allows, so
// the real engine stops early. Unlike a user's cancellation, this stop is a success and its
// partial sample is stored.
TEST_F(IndexRefreshTest, ABudgetStopIsStoredAsAPartialSample) {
  const std::string source = fixture.tree.folder("Big");
  for (int i = 0; i < 40; ++i)
    sizedFile(fixture.tree, "Big/d" + std::to_string(i % 4) + "/f" + std::to_string(i), 10);
  LargeFolderOptions options = MetadataIndex::defaultRefreshOptions();
  // With a block of a single entry the small limit of five can take effect; the default block of
  // 250 is larger than this whole tree.
  options.blockEntries = 1;
  options.trancheEntries = 5;
  const auto cancellation = token();

  const auto overview = fixture.index().refresh(source, "manual", t0, options, cancellation);
  ASSERT_TRUE(overview);
  // The stop is made through the caller's token, so a cancelled token alone does not mean that the
  // user gave up.
  EXPECT_TRUE(cancellation->isCancelled());
  const auto& summary = overview->scopes.at(0);
  EXPECT_FALSE(summary.sourceTraversalFinished);
  EXPECT_TRUE(summary.sourceCoveragePartial);
  ASSERT_FALSE(summary.partialReasons.empty());
  EXPECT_EQ(summary.partialReasons[0], "tranche-budget");
  EXPECT_TRUE(stored().scopes.at(0).coverage.budgetStopped);
}

// An unfinished walk without a budget stop is refused as unavailable, whether it was cancelled or
// simply incomplete. The refusal must come before anything is created, so neither the index folder
// nor a key may exist at the end.
TEST_F(IndexRefreshTest, ACancelledOrUnfinishedWalkStoresNothingAndMakesNoKey) {
  const std::string source = fixture.tree.folder("Downloads");
  FakeAnalysis cancelled;
  cancelled.cancelByUser = true;
  cancelled.finished = false;
  FakeAnalysis unfinished;
  unfinished.finished = false;
  for (const auto& analysis : {cancelled, unfinished}) {
    const auto result =
        fixture.index(analysis.function()).refresh(source, "downloads", t0, std::nullopt, token());
    EXPECT_EQ(indexError(result), Error::unavailable);
  }
  // Cancelled before the walk began, with the real engine.
  const auto early = token();
  early->cancel();
  EXPECT_EQ(indexError(fixture.index().refresh(source, "downloads", t0, std::nullopt, early)),
            Error::unavailable);
  EXPECT_FALSE(std::filesystem::exists(fixture.root));
  EXPECT_EQ(fixture.store->count(), 0u);
}

// The first successful refresh creates everything the index needs. The folder must then hold
// exactly the lock and the index, so no temporary file may be left behind.
TEST_F(IndexRefreshTest, TheFirstRefreshMakesFolderLockKeyAndFile) {
  const std::string source = fixture.tree.folder("Downloads");
  ASSERT_TRUE(fixture.index(FakeAnalysis{}.function())
                  .refresh(source, "downloads", t0, std::nullopt, token()));
  const auto item = fixture.store->item(KeychainMetadataIndexKey::itemService,
                                        KeychainMetadataIndexKey::itemAccount);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->label, "Quarvel local metadata index");
  EXPECT_EQ(item->bytes.size(), 32u);
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(fixture.root)) {
    names.insert(entry.path().filename());
  }
  EXPECT_EQ(names, (std::set<std::string>{"index.lock", "index.qvx"}));

  // A deleted key with the file still there: never a new key.
  ASSERT_TRUE(fixture.store->remove(KeychainMetadataIndexKey::itemService,
                                    KeychainMetadataIndexKey::itemAccount));
  // A new key could not open the existing file, so a refresh reports keyUnavailable instead of
  // creating one. The later time rules out a refusal for an outdated refresh.
  EXPECT_EQ(indexError(fixture.index(FakeAnalysis{}.function())
                           .refresh(source, "downloads", t0 + 1s, std::nullopt, token())),
            Error::keyUnavailable);
  EXPECT_EQ(fixture.store->count(), 0u);
}

// Every folder here must be refused before the exploration starts and before the index folder is
// made. Names, places, owners, volumes and categories that are not allowed give invalidQuery; a
// link on the path or a missing folder gives unavailable.
TEST_F(IndexRefreshTest, OnlyTheUsersOwnLocalSafeFoldersAreIndexed) {
  const std::string plain = fixture.tree.folder("Work");
  fixture.tree.folder("Work/.cache");
  fixture.tree.folder("Work/Backups");
  fixture.tree.folder("Work/Library");
  fixture.tree.folder("Work/Tool.app");
  fixture.tree.folder("Work/db.sqlite.d");
  fixture.tree.link(plain, "Linked");
  const std::string foreign = fixture.tree.folder("Foreign");
  // Giving a folder to another user normally needs privileges, so without them the test ends here.
  // The group argument -1 leaves the group unchanged.
  ASSERT_EQ(::chown(foreign.c_str(), otherUser, -1), 0);
  const std::string remote = fixture.tree.folder("Remote");
  struct stat remoteStatus {};
  ::stat(remote.c_str(), &remoteStatus);
  // Only the "Remote" folder is on a network volume.
  const auto volumes = [&](int fd) -> SystemResult<bool> {
    struct stat status {};
    ::fstat(fd, &status);
    return status.st_ino != remoteStatus.st_ino;
  };

  struct Case {
    std::string source;
    std::string category;
    Error error;
  };
  // The long path has 4,097 bytes with its slash. "Work" exists in the tree but is relative, and
  // the two Linked cases cover a link as the last part of the path and as a part in the middle.
  const Case cases[] = {
      {plain + "/.cache", "manual", Error::invalidQuery},
      {plain + "/Backups", "manual", Error::invalidQuery},
      {plain + "/Library", "manual", Error::invalidQuery},
      {plain + "/Tool.app", "manual", Error::invalidQuery},
      {plain + "/db.sqlite.d", "manual", Error::invalidQuery},
      {"/usr/share", "manual", Error::invalidQuery},
      {"/", "manual", Error::invalidQuery},
      {"Work", "manual", Error::invalidQuery},
      {"/" + std::string(4096, 'a'), "manual", Error::invalidQuery},
      {plain, "documents", Error::invalidQuery},
      {foreign, "manual", Error::invalidQuery},
      {remote, "manual", Error::invalidQuery},
      {fixture.tree / "Linked", "manual", Error::unavailable},
      {fixture.tree / "Linked/sub", "manual", Error::unavailable},
      {plain + "/missing", "manual", Error::unavailable},
  };
  bool explored = false;
  FakeAnalysis analysis;
  // The flag is captured by reference, so it is set even though each index receives its own copy
  // of this function. The fake result is passed on, which means a wrongly accepted folder would
  // run to the end and show up in both checks below.
  const auto watch = [&, inner = analysis.function()](auto&&... arguments) {
    explored = true;
    return inner(arguments...);
  };
  for (const auto& c : cases) {
    const auto result =
        fixture.index(watch, volumes).refresh(c.source, c.category, t0, std::nullopt, token());
    EXPECT_EQ(indexError(result), c.error) << c.source;
  }
  EXPECT_FALSE(explored);
  EXPECT_FALSE(std::filesystem::exists(fixture.root));
}

// Options from the caller reach the exploration unchanged except for restrictToCurrentUser, which
// is forced to true. Without options the defaults apply.
TEST_F(IndexRefreshTest, GivenOptionsAreKeptButOtherUsersAreAlwaysSkipped) {
  const std::string source = fixture.tree.folder("Downloads");
  std::optional<LargeFolderOptions> seen;
  const auto capture = [&, inner = FakeAnalysis{}.function()](
                           const std::string& path, const LargeFolderOptions& options,
                           const std::shared_ptr<DiagnosticCancellation>& cancellation,
                           const std::function<void(const FolderScanProgress&)>& progress) {
    seen = options;
    return inner(path, options, cancellation, progress);
  };
  LargeFolderOptions given(true);
  given.restrictToCurrentUser = false;
  given.trancheEntries = 77;
  ASSERT_TRUE(fixture.index(capture).refresh(source, "downloads", t0, given, token()));
  LargeFolderOptions expected = given;
  expected.restrictToCurrentUser = true;
  // Comparing the whole structure catches a change in any other compared field; the unusual 77
  // shows that the caller's value was not replaced by the default.
  EXPECT_EQ(seen, expected);

  ASSERT_TRUE(fixture.index(capture).refresh(source, "downloads", t0, std::nullopt, token()));
  // The second call must overwrite what the first one captured; otherwise 77 would still be here.
  EXPECT_EQ(seen->trancheEntries, 50'000);
  EXPECT_EQ(seen->trancheSeconds, 8.0);
  EXPECT_EQ(seen->blockEntries, 250);
  EXPECT_TRUE(seen->restrictToCurrentUser);
  EXPECT_FALSE(seen->excludeDependencies);
}

// The error type of a refresh holds either a MetadataIndexError or a ReaderError. A failure of the
// exploration must come back as the same ReaderError, not turned into unavailable.
TEST_F(IndexRefreshTest, TheExplorationsOwnFailurePassesThrough) {
  const std::string source = fixture.tree.folder("Downloads");
  const auto failing = [](auto&&...) -> std::expected<ReadOnlyAnalysisResult, ReaderError> {
    return std::unexpected(ReaderError::fileReadNoPermission);
  };
  const auto result =
      fixture.index(failing).refresh(source, "downloads", t0, std::nullopt, token());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), IndexRefreshError(ReaderError::fileReadNoPermission));
}

// Holds the lock through a second handle on the same folder while a refresh runs. Both are in one
// process, so the lock has to conflict between separate handles and not just between processes.
// The refresh has to give up with busy; waiting would hang, because the holder is the caller
// itself.
TEST_F(IndexRefreshTest, AnotherHolderOfTheLockMakesARefreshBusy) {
  const std::string source = fixture.tree.folder("Downloads");
  const auto index = fixture.index(FakeAnalysis{}.function());
  // This first refresh creates the folder and the lock file that the handle below opens.
  ASSERT_TRUE(index.refresh(source, "downloads", t0, std::nullopt, token()));
  const std::string before = fixture.indexBytes();
  auto directory = SecureIndexDirectory::open(fixture.root, false);
  ASSERT_TRUE(directory);
  const auto outcome = directory->locked(false, [&]() -> std::expected<bool, Error> {
    return indexError(index.refresh(source, "downloads", t0 + 1s, std::nullopt, token())) ==
           Error::busy;
  });
  // True needs two things: the outer lock was obtained, and the refresh inside it returned busy.
  // If the lock itself failed, the outcome would hold an error and the comparison would fail.
  EXPECT_EQ(outcome, true);
  EXPECT_EQ(fixture.indexBytes(), before);
}

}  // namespace
}  // namespace quarvel
