/*
 * Runs the history repository against two kinds of store: a counting one in memory, for expiry,
 * order, the cap of 20 and refusals, and a real file in a temporary folder, for the stored format
 * and unacceptable content. The in-memory tests place encoded entries straight into the store,
 * call load or append with a fixed time, then compare the result with what the store's bytes
 * decode to. Call counters tell a pure read from a rewrite or a removal. On disk, the input is
 * hand-written JSON that the encoder did not produce.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "QuarvelHistory/FileHistoryPersistence.h"
#include "QuarvelHistory/HistoryRepository.h"
#include "Support/TemporaryFolder.h"

namespace quarvel {
namespace {

using testing::TemporaryFolder;
using Entries = HistoryRepository::Entries;
namespace fs = std::filesystem;

constexpr double day = 86'400;
// The tests hand this time to load and append, so limits fall on exact seconds: 30 days is
// 2'592'000 s, which puts the expiry limit at 757'408'600.
constexpr ReferenceDate now{760'000'600};

// A store in memory that counts what the repository asks of it.
class MemoryStore : public HistoryPersistence {
 public:
  std::expected<std::optional<std::string>, HistoryError> read() override {
    ++reads;
    return bytes;
  }
  // The call is counted before it can fail, and a failed write leaves the old bytes in place.
  std::expected<void, HistoryError> write(const std::string& data) override {
    ++writes;
    if (failWrites) return std::unexpected(HistoryError::fileWriteUnknown);
    bytes = data;
    return {};
  }
  std::expected<void, HistoryError> remove() override {
    ++removes;
    bytes.reset();
    return {};
  }

  std::optional<std::string> bytes;
  int reads = 0, writes = 0, removes = 0;
  bool failWrites = false;
};

// Ids differ just in the last twelve digits, zero-padded, so their text sorts in number order: 9
// comes before 10. The buffer holds 36 characters and the terminating null.
Uuid idNumber(int n) {
  char text[37];
  std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
  return *Uuid::fromString(text);
}

HistoryEntry entry(int n, ReferenceDate capturedAt, ReferenceDate savedAt) {
  HistoryEntry e;
  e.id = idNumber(n);
  e.capturedAt = capturedAt;
  e.savedAt = savedAt;
  e.section = DiagnosticSection::storage;
  e.diagnosticID = "storage.capacity";
  e.status = DiagnosticStatus::ok;
  e.metrics = {{"totalBytes", 1000 + n}, {"freeBytes", n}};
  return e;
}

// Captured n minutes before now, saved a second later.
HistoryEntry recent(int n) {
  const ReferenceDate capturedAt = now.addingSeconds(-60.0 * n);
  return entry(n, capturedAt, capturedAt.addingSeconds(1));
}

class Repository : public ::testing::Test {
 protected:
  // Sets the bytes directly instead of through write(), so the counters show just the repository's
  // own calls.
  void store(const Entries& entries) { memory->bytes = HistoryRepository::encode(entries); }
  Entries stored() const { return HistoryRepository::decode(memory->bytes.value()).value(); }

  // Shared with the repository, so a test can change or inspect the store between calls. Declared
  // first because the repository's initializer uses it.
  std::shared_ptr<MemoryStore> memory = std::make_shared<MemoryStore>();
  HistoryRepository repository{memory};
};

TEST_F(Repository, NoFileIsAnEmptyHistoryAndTheFirstAppendMakesOne) {
  EXPECT_EQ(repository.load(now).value(), Entries());
  EXPECT_EQ(memory->writes + memory->removes, 0);
  EXPECT_EQ(repository.append(recent(1), now).value(), Entries{recent(1)});
  EXPECT_EQ(stored(), Entries{recent(1)});
}

TEST_F(Repository, ExpiresEntriesCapturedThirtyDaysAgoOrEarlier) {
  // An entry exactly 30 days old has already expired, while one a second younger stays.
  const HistoryEntry expired = entry(1, now.addingSeconds(-30 * day), now);
  const HistoryEntry kept = entry(2, now.addingSeconds(-30 * day + 1), now);
  // Saved now but captured 31 days ago: age is counted from the capture, so a late save does not
  // keep it.
  const HistoryEntry savedLateCapturedEarly = entry(3, now.addingSeconds(-31 * day), now);
  store({expired, kept, savedLateCapturedEarly});
  EXPECT_EQ(repository.load(now).value(), Entries{kept});
  EXPECT_EQ(memory->writes, 1);
  EXPECT_EQ(stored(), Entries{kept});

  // append applies the same age limit to a new entry, so it does not store what the next load
  // would drop.
  EXPECT_EQ(repository.append(savedLateCapturedEarly, now).error(),
            HistoryError::fileWriteInvalidFileName);
  EXPECT_EQ(repository.append(expired, now).error(), HistoryError::fileWriteInvalidFileName);

  // With no entry left, load removes the file instead of writing an empty list.
  store({expired, savedLateCapturedEarly});
  EXPECT_EQ(repository.load(now).value(), Entries());
  EXPECT_EQ(memory->bytes, std::nullopt);
  EXPECT_EQ(memory->removes, 1);
}

TEST_F(Repository, AFailedRewriteOfExpiredEntriesFailsTheLoad) {
  // One entry has expired and one is still good, yet load returns the write error and not the
  // surviving entry.
  store({entry(1, now.addingSeconds(-40 * day), now), recent(2)});
  memory->failWrites = true;
  EXPECT_EQ(repository.load(now).error(), HistoryError::fileWriteUnknown);
}

TEST_F(Repository, OrdersBySaveTimeThenIdTextWithoutRewriting) {
  const ReferenceDate t = now.addingSeconds(-day);
  // a and b share a save time and are stored out of id order.
  const HistoryEntry a = entry(10, t, t.addingSeconds(5));
  const HistoryEntry b = entry(9, t, t.addingSeconds(5));
  const HistoryEntry c = entry(1, t, t.addingSeconds(9));
  const HistoryEntry d = entry(2, t, t.addingSeconds(1));
  store({d, a, b, c});
  // Latest save first: c at t+9, a and b at t+5, d at t+1. The tie goes to the smaller id text, so
  // b (9) precedes a (10). Just the returned list is sorted; the store keeps its order.
  EXPECT_EQ(repository.load(now).value(), (Entries{c, b, a, d}));
  EXPECT_EQ(memory->writes, 0);
}

TEST_F(Repository, AppendRefusesAnInvalidOrFutureEntryWithoutTouchingTheStore) {
  HistoryEntry invalid = recent(1);
  invalid.metrics["pressureLevel"] = 1;
  const ReferenceDate future = now.addingSeconds(1);
  for (const HistoryEntry& refused : {invalid, entry(2, future, future)}) {
    EXPECT_EQ(repository.append(refused, now).error(), HistoryError::fileWriteInvalidFileName);
  }
  // The entry is checked before the store is read.
  EXPECT_EQ(memory->reads + memory->writes, 0);
  // A capture time equal to now is accepted; the one a second later was refused above.
  EXPECT_TRUE(repository.append(entry(3, now, now), now).has_value());
}

TEST_F(Repository, AppendingAStoredIdChangesNothing) {
  store({recent(1), recent(2)});
  // Same id as a stored entry but another value: the stored version wins, and append still
  // succeeds.
  HistoryEntry again = recent(2);
  again.metrics["freeBytes"] = 777;
  EXPECT_EQ(repository.append(again, now).value(), (Entries{recent(1), recent(2)}));
  EXPECT_EQ(memory->writes, 0);
}

TEST_F(Repository, TheTwentyFirstEntryPushesOutTheLastPosition) {
  Entries twenty;
  // recent(1) has the latest save time and recent(20) the earliest, so the list is already in load
  // order and recent(20) is the one to go.
  for (int n = 1; n <= 20; ++n) twenty.push_back(recent(n));
  store(twenty);
  // Saved earlier than every stored entry, and still put first.
  const HistoryEntry added = entry(99, now.addingSeconds(-2 * day), now.addingSeconds(-2 * day));
  // Sorting before the cut would drop the added entry itself, as it has the oldest save time.
  Entries expected = twenty;
  expected.pop_back();
  expected.insert(expected.begin(), added);
  EXPECT_EQ(repository.append(added, now).value(), expected);
  EXPECT_EQ(stored(), expected);
  // The next load sorts it back by save time.
  EXPECT_EQ(repository.load(now).value().back(), added);
}

TEST_F(Repository, AFailedStoreFailsTheAppend) {
  memory->failWrites = true;
  EXPECT_EQ(repository.append(recent(1), now).error(), HistoryError::fileWriteUnknown);
}

// Three sections, latest save first. Besides plain values it holds fractional times, a metric too
// large for 32 bits (17179869184 is 2^34), an entry with all three flags set, and an unknown key.
const char fixture[] =
    R"({"schemaVersion":1,"entries":[)"
    R"({"id":"A1B2C3D4-E5F6-4788-99AA-BBCCDDEEFF00","capturedAt":760000000.25,)"
    R"("savedAt":760000300,"section":"memory","diagnosticID":"memory.pressure","status":"ok",)"
    R"("incomplete":false,"cancelled":false,"truncated":false,)"
    R"("metrics":{"physicalBytes":17179869184,"swapUsedBytes":0,"pressureLevel":1}},)"
    R"({"id":"0C8F5B3E-1D2A-4E6F-8A9B-7C6D5E4F3A2B","capturedAt":759990000,)"
    R"("savedAt":759990000.5,"section":"files","diagnosticID":"files.candidates",)"
    R"("status":"unavailable","incomplete":true,"cancelled":true,"truncated":true,)"
    R"("metrics":{"visitedEntries":812,"omittedEntries":3,"matchingCount":4,"returnedCount":4},)"
    R"("note":"unknown keys are ignored"},)"
    R"({"id":"5F4E3D2C-1B0A-4987-A654-3210FEDCBA98","capturedAt":757000000,)"
    R"("savedAt":757000010,"section":"processes","diagnosticID":"processes.usage",)"
    R"("status":"warning","incomplete":false,"cancelled":false,"truncated":false,)"
    R"("metrics":{"sampleCount":3,"observedCount":214,"omittedReadCount":0,)"
    R"("maxCPUHundredthPercent":1250,"maxResidentBytes":524288000}}]})";

class HistoryOnDisk : public ::testing::Test {
 protected:
  void SetUp() override { ::chmod(tree.folder("History").c_str(), 0700); }
  void putFile(const std::string& content) {
    const std::string path = file();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before its mode is set and the repository reads it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    ::chmod(path.c_str(), 0600);
  }
  std::string file() const { return tree / "History/history.json"; }
  std::string fileContent() const {
    std::ifstream in(file(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  TemporaryFolder tree;
  HistoryRepository repository{std::make_shared<FileHistoryPersistence>(tree / "History")};
};

TEST_F(HistoryOnDisk, AStoredFileDecodesAndIsWrittenBackWithTheSameEntries) {
  // The third entry, captured at 757'000'000, lies before the expiry limit of 757'408'600; the
  // other two are less than three hours old.
  putFile(fixture);
  HistoryEntry memory;
  memory.id = *Uuid::fromString("A1B2C3D4-E5F6-4788-99AA-BBCCDDEEFF00");
  memory.capturedAt = {760000000.25};
  memory.savedAt = {760000300};
  memory.section = DiagnosticSection::memory;
  memory.diagnosticID = "memory.pressure";
  memory.status = DiagnosticStatus::ok;
  memory.metrics = {{"physicalBytes", 17179869184}, {"swapUsedBytes", 0}, {"pressureLevel", 1}};
  HistoryEntry files;
  files.id = *Uuid::fromString("0C8F5B3E-1D2A-4E6F-8A9B-7C6D5E4F3A2B");
  files.capturedAt = {759990000};
  files.savedAt = {759990000.5};
  files.section = DiagnosticSection::files;
  files.diagnosticID = "files.candidates";
  files.status = DiagnosticStatus::unavailable;
  files.incomplete = files.cancelled = files.truncated = true;
  files.metrics = {
      {"visitedEntries", 812}, {"omittedEntries", 3}, {"matchingCount", 4}, {"returnedCount", 4}};

  // The process entry was captured more than 30 days before now, so the
  // load writes the file back without it.
  EXPECT_EQ(repository.load(now).value(), (Entries{memory, files}));
  const std::string written = fileContent();
  EXPECT_NE(written, fixture);
  EXPECT_EQ(HistoryRepository::decode(written).value(), (Entries{memory, files}));
  EXPECT_TRUE(written.starts_with(R"({"schemaVersion":1,"entries":[{"id":"A1B2C3D4-E5F6-4788-)"))
      << written;

  // A file that needs no rewrite is left byte for byte.
  EXPECT_EQ(repository.load(now).value(), (Entries{memory, files}));
  EXPECT_EQ(fileContent(), written);
}

std::string withEntries(const std::string& entries, int version = 1) {
  return R"({"schemaVersion":)" + std::to_string(version) + R"(,"entries":[)" + entries + "]}";
}

// Both times are ten minutes before now and the defaults are valid, so a refusal comes from the
// part a case changes and not from age.
std::string entryText(int n, const std::string& metrics = R"({"freeBytes":1})",
                      const std::string& section = "storage") {
  char id[37];
  std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", n);
  return std::string(R"({"id":")") + id + R"(","capturedAt":760000000,"savedAt":760000000,)" +
         R"("section":")" + section + R"(","diagnosticID":"storage.capacity","status":"ok",)" +
         R"("incomplete":false,"cancelled":false,"truncated":false,"metrics":)" + metrics + "}";
}

TEST_F(HistoryOnDisk, AFileItCannotAcceptStaysOnDiskAndFailsEveryLoadAndAppend) {
  std::string twentyOne;
  // One more than the cap of 20, with distinct ids, so the count alone is wrong.
  for (int n = 1; n <= 21; ++n) {
    if (n > 1) twentyOne += ',';
    twentyOne += entryText(n);
  }
  struct Case {
    const char* name;
    std::string content;
    HistoryError error;
  };
  // Text that does not parse or lacks the expected shape gives coderReadCorrupt; text that parses
  // but breaks a rule on version, count, ids or metrics gives fileReadCorruptFile. The last case
  // is one byte over 256 KiB, and the store stops it before decoding, hence an error other than
  // the one for bad JSON.
  const Case cases[] = {
      {"not JSON", "{\"schemaVersion\":1,", HistoryError::coderReadCorrupt},
      {"not an object", "[]", HistoryError::coderReadCorrupt},
      {"entries missing", R"({"schemaVersion":1})", HistoryError::coderReadCorrupt},
      {"a key missing", withEntries(R"({"id":"00000000-0000-4000-8000-000000000001"})"),
       HistoryError::coderReadCorrupt},
      {"a section in another case", withEntries(entryText(1, "{}", "Storage")),
       HistoryError::coderReadCorrupt},
      {"a fractional metric", withEntries(entryText(1, R"({"freeBytes":1.5})")),
       HistoryError::coderReadCorrupt},
      {"schema version 2", withEntries(entryText(1), 2), HistoryError::fileReadCorruptFile},
      {"21 entries", withEntries(twentyOne), HistoryError::fileReadCorruptFile},
      {"a duplicate id", withEntries(entryText(1) + "," + entryText(1, R"({"freeBytes":2})")),
       HistoryError::fileReadCorruptFile},
      {"an invalid entry", withEntries(entryText(1, R"({"physicalBytes":1})")),
       HistoryError::fileReadCorruptFile},
      {"the store's size cap", std::string(262'145, ' '), HistoryError::fileWriteUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    putFile(c.content);
    EXPECT_EQ(repository.load(now).error(), c.error);
    // This entry is valid in itself. append has to read the file before it can add to it, so it
    // meets the same error as load and writes nothing.
    EXPECT_EQ(repository.append(recent(50), now).error(), c.error);
    EXPECT_EQ(fileContent(), c.content);
  }
  // Clearing does not read the file, so it is the way out.
  EXPECT_TRUE(repository.removeAll().has_value());
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_EQ(repository.load(now).value(), Entries());
}

TEST(HistoryDecoding, RefusesMoreBytesThanTheFileMayHold) {
  // The repository checks the size itself too, for stores without a cap.
  std::string padded = withEntries(entryText(1));
  // Spaces before the closing brace keep the JSON valid, so size is the one thing that changes:
  // 262'144 bytes decode, one more does not.
  padded.insert(padded.size() - 1, 262'144 - padded.size(), ' ');
  ASSERT_EQ(padded.size(), 262'144u);
  EXPECT_TRUE(HistoryRepository::decode(padded).has_value());
  padded.insert(padded.size() - 1, " ");
  EXPECT_EQ(HistoryRepository::decode(padded).error(), HistoryError::fileReadCorruptFile);
}

}  // namespace
}  // namespace quarvel
