/*
 * Tests the stored index at file level: what is accepted when it is read, which error each kind of
 * damage gives, and what is written when it is saved. A JSON database is built, altered where a
 * case needs it, sealed with the fixture's key and written to disk, and then the index operations
 * are run on it. Damaged content must be reported as corrupt and a missing key as keyUnavailable,
 * with the file left byte for byte as it was. The last tests call the encoding and sealing
 * functions directly to check dates, the round trip and the size limit.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "IndexFixture.h"
#include "QuarvelMetadataIndex/IndexDatabase.h"

namespace quarvel {
namespace {

using namespace testing;
using Error = MetadataIndexError;
using Json = nlohmann::json;

// The base that the rule table alters: one scope with two records. The second record is needed by
// the case that gives two records the same id.
Json validDatabase() {
  return {{"schemaVersion", 1},
          {"scopes",
           {scopeJSON(scopeA, "2025-03-01T09:00:00Z",
                      {recordJSON(1, 500, "Projects/big.iso"), recordJSON(2, 20, "notes.txt")})}}};
}

class IndexFileTest : public ::testing::Test {
 protected:
  // Every operation's answer to the index as it stands.
  struct Answers {
    // An empty optional means that the operation succeeded, so comparing it with an Error also
    // fails when an operation wrongly goes through.
    std::optional<Error> overview, query, context, refresh, forget;
  };
  Answers ask() {
    const auto index = fixture.index(FakeAnalysis{}.function());
    const auto error = [](const auto& result) -> std::optional<Error> {
      if (result) return std::nullopt;
      // A refresh reports a wider error type than the other operations, a variant, so its branch
      // is chosen at compile time. std::get throws if the variant holds something other than a
      // MetadataIndexError, which fails the test instead of hiding a different kind of failure.
      if constexpr (std::is_same_v<std::decay_t<decltype(result.error())>, IndexRefreshError>) {
        return std::get<Error>(result.error());
      } else {
        return result.error();
      }
    };
    const std::string source = fixture.tree.folder("Downloads");
    return {error(index.overview(t0)),
            error(index.query(std::nullopt, std::nullopt, 1, 20, true, t0)),
            error(index.contextQuery(std::nullopt, std::nullopt, 1, 20, true, t0)),
            error(index.refresh(source, "downloads", t0, std::nullopt,
                                std::make_shared<DiagnosticCancellation>())),
            error(index.forget(scopeA))};
  }

  IndexFixture fixture;
};

TEST_F(IndexFileTest, AValidFileIsReadWhole) {
  fixture.writeSealed(validDatabase().dump());
  const auto overview = fixture.index().overview(t0);
  ASSERT_TRUE(overview);
  // ASSERT rather than EXPECT, because the checks below index the first scope and must not run on
  // an empty list.
  ASSERT_EQ(overview->scopes.size(), 1u);
  EXPECT_EQ(overview->scopes[0].scopeID, scopeA);
  EXPECT_EQ(overview->scopes[0].recordCount, 2);
}

TEST_F(IndexFileTest, ADamagedFileFailsClosedEverywhereAndIsNeverReplaced) {
  const std::string plaintext = validDatabase().dump();
  fixture.writeSealed(plaintext);
  // Read back once and used as the base for the flipped and shortened cases. Sealing again would
  // not do, as each seal uses a new nonce and gives different bytes.
  const std::string good = fixture.indexBytes();
  const auto flipped = [&](std::size_t at) {
    std::string bytes = good;
    // Flips the lowest bit only, the smallest possible change to a byte, and leaves the length
    // alone.
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    return bytes;
  };
  struct Case {
    const char* name;
    std::function<std::string()> bytes;
  };
  // A sealed file is a 12-byte nonce, the ciphertext and then the tag, which is why offset 0,
  // offset 12 plus half the text, and the last byte hit the three parts. The cases with other
  // associated data and another key are well-formed seals that must still fail to open. The last
  // case opens correctly and fails only when its content is parsed.
  const Case cases[] = {
      {"a flipped nonce byte", [&] { return flipped(0); }},
      {"a flipped ciphertext byte", [&] { return flipped(12 + plaintext.size() / 2); }},
      {"a flipped tag byte", [&] { return flipped(good.size() - 1); }},
      {"one byte short", [&] { return good.substr(0, good.size() - 1); }},
      {"28 bytes of anything", [&] { return std::string(28, 'x'); }},
      {"27 bytes", [&] { return good.substr(0, 27); }},
      {"other associated data",
       [&] { return *index::seal(plaintext, fixture.key(), "Another index format v1.000"); }},
      {"another key",
       [&] {
         const auto other = SymmetricKey::fromBytes(SecretBytes(std::string(32, 'k')));
         return *index::seal(plaintext, *other);
       }},
      {"not JSON inside", [&] { return *index::seal("{\"schemaVersion\":1,", fixture.key()); }},
  };
  for (const auto& c : cases) {
    const std::string bytes = c.bytes();
    fixture.writeIndexFile(bytes);
    const Answers answers = ask();
    for (const auto& [operation, answer] : {std::pair{"overview", answers.overview},
                                            {"query", answers.query},
                                            {"context", answers.context},
                                            {"refresh", answers.refresh},
                                            {"forget", answers.forget}}) {
      // All these kinds of damage share one error, and every operation must report it, including
      // those that would otherwise write.
      EXPECT_EQ(answer, Error::corrupt) << c.name << ", " << operation;
    }
    // Checked after refresh and forget have run, so it shows that neither replaced the damaged
    // file.
    EXPECT_EQ(fixture.indexBytes(), bytes) << c.name;
  }
}

TEST_F(IndexFileTest, EveryRuleOfTheStoredDatabaseIsEnforced) {
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    bool valid;
  };
  // The explicit Json& return type matters in these three helpers: with plain deduction they would
  // return copies, and the changes made by the cases would be lost.
  const auto scopes = [](Json& db) -> Json& { return db["scopes"]; };
  const auto scope = [&](Json& db) -> Json& { return scopes(db)[0]; };
  const auto record = [&](Json& db) -> Json& { return scope(db)["records"][0]; };
  // Every record gets its own id, size and name, so the number of records is the only thing that
  // can break a rule in the 200 and 201 cases.
  const auto manyRecords = [](int count) {
    Json records = Json::array();
    for (int i = 0; i < count; ++i) records.push_back(recordJSON(i, i, 'f' + std::to_string(i)));
    return records;
  };
  const auto manyScopes = [](int count) {
    Json list = Json::array();
    for (int i = 0; i < count; ++i) {
      // A UUID has 36 characters, and one more is needed for the terminating null. The counter
      // fills the last group, padded to 12 digits, which keeps the ids distinct.
      char id[37];
      std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", i);
      list.push_back(scopeJSON(id, "2025-03-01T09:00:00Z", Json::array()));
    }
    return list;
  };
  // Limits are tested on both sides: 8 and 9 scopes, 200 and 201 records, and paths of 4,096 and
  // 4,097 bytes counting the leading slash. A record id is held to its length of 64 but not to
  // hexadecimal digits, so 64 times "Z" passes. The day 2025-02-29 is refused because 2025 is not
  // a leap year, and 18446744073709551615 because it exceeds a signed 64-bit integer. Unknown keys
  // are tolerated, but missing required ones and values of the wrong type are not.
  const Case cases[] = {
      {"as written", [](Json&) {}, true},
      {"8 scopes", [&](Json& db) { scopes(db) = manyScopes(8); }, true},
      {"9 scopes", [&](Json& db) { scopes(db) = manyScopes(9); }, false},
      {"no scopes", [&](Json& db) { scopes(db) = Json::array(); }, true},
      {"schema version 2", [](Json& db) { db["schemaVersion"] = 2; }, false},
      {"two scopes with one id", [&](Json& db) { scopes(db).push_back(scope(db)); }, false},
      {"a lower-case scope id",
       [&](Json& db) { scope(db)["id"] = "0e8f3d6c-1a2b-4c3d-8e9f-a0b1c2d3e4f5"; }, true},
      {"a scope id that is no UUID", [&](Json& db) { scope(db)["id"] = "scope-1"; }, false},
      {"200 records", [&](Json& db) { scope(db)["records"] = manyRecords(200); }, true},
      {"201 records", [&](Json& db) { scope(db)["records"] = manyRecords(201); }, false},
      {"a relative source path", [&](Json& db) { scope(db)["sourcePath"] = "home/x"; }, false},
      {"a source path of 4,096 bytes",
       [&](Json& db) { scope(db)["sourcePath"] = "/" + std::string(4095, 'a'); }, true},
      {"a source path of 4,097 bytes",
       [&](Json& db) { scope(db)["sourcePath"] = "/" + std::string(4096, 'a'); }, false},
      {"policy version 2", [&](Json& db) { scope(db)["policyVersion"] = 2; }, false},
      {"another category", [&](Json& db) { scope(db)["category"] = "documents"; }, false},
      {"a date with a fraction",
       [&](Json& db) { scope(db)["observedAt"] = "2025-03-01T09:00:00.5Z"; }, false},
      {"a date with an offset",
       [&](Json& db) { scope(db)["observedAt"] = "2025-03-01T09:00:00+01:00"; }, false},
      {"a date that does not exist",
       [&](Json& db) { scope(db)["observedAt"] = "2025-02-29T09:00:00Z"; }, false},
      {"two records with one id",
       [&](Json& db) { scope(db)["records"][1]["id"] = record(db)["id"]; }, false},
      {"a record id of 63 characters", [&](Json& db) { record(db)["id"] = std::string(63, 'a'); },
       false},
      {"a record id of 65 characters", [&](Json& db) { record(db)["id"] = std::string(65, 'a'); },
       false},
      {"a record id of 64 other characters",
       [&](Json& db) { record(db)["id"] = std::string(64, 'Z'); }, true},
      {"a negative size", [&](Json& db) { record(db)["logicalBytes"] = -1; }, false},
      {"another kind", [&](Json& db) { record(db)["kind"] = "link"; }, false},
      {"a folder record", [&](Json& db) { record(db)["kind"] = "folder"; }, true},
      {"a hidden relative path", [&](Json& db) { record(db)["relativePath"] = "a/.ssh"; }, false},
      {"a protected relative path", [&](Json& db) { record(db)["relativePath"] = "Backups/x"; },
       false},
      {"a record without an age",
       [&](Json& db) { record(db).erase("modificationAgeDaysAtObservation"); }, true},
      {"keys nobody knows", [&](Json& db) { db["extra"] = 1, record(db)["note"] = "x"; }, true},
      {"a missing coverage count", [&](Json& db) { scope(db)["coverage"].erase("visited"); },
       false},
      {"a missing record list", [&](Json& db) { scope(db).erase("records"); }, false},
      {"a size written as text", [&](Json& db) { record(db)["logicalBytes"] = "500"; }, false},
      {"a size with a fraction", [&](Json& db) { record(db)["logicalBytes"] = 5.5; }, false},
      {"a flag written as a number", [&](Json& db) { scope(db)["coverage"]["cancelled"] = 0; },
       false},
      {"a reason that is no text", [&](Json& db) { record(db)["reasons"] = {1}; }, false},
      {"a size beyond 64 bits",
       [&](Json& db) { record(db)["logicalBytes"] = 18446744073709551615ull; }, false},
  };
  for (const auto& c : cases) {
    // Built anew for each case so that one change cannot carry over into the next.
    Json db = validDatabase();
    c.change(db);
    fixture.writeSealed(db.dump());
    const auto overview = fixture.index().overview(t0);
    if (c.valid) {
      EXPECT_TRUE(overview) << c.name;
    } else {
      // Must stop the test on an unexpected success, because error() may only be read from a
      // failed result.
      ASSERT_FALSE(overview) << c.name;
      EXPECT_EQ(overview.error(), Error::corrupt) << c.name;
    }
  }
}

TEST_F(IndexFileTest, AFileWithoutItsKeyIsKeyUnavailableAndNoKeyIsMade) {
  fixture.writeSealed(validDatabase().dump());
  const std::string bytes = fixture.indexBytes();
  // Removes only the key; the sealed file stays and is still intact.
  ASSERT_TRUE(fixture.store->remove(KeychainMetadataIndexKey::itemService,
                                    KeychainMetadataIndexKey::itemAccount));
  const Answers answers = ask();
  for (const auto& answer :
       {answers.overview, answers.query, answers.context, answers.refresh, answers.forget}) {
    EXPECT_EQ(answer, Error::keyUnavailable);
  }
  // Still empty after a refresh as well. A newly made key could not open the existing file.
  EXPECT_EQ(fixture.store->count(), 0u);
  EXPECT_EQ(fixture.indexBytes(), bytes);
}

TEST_F(IndexFileTest, SavedDatesDropTheirFractionAndAbsentAgesStayAbsent) {
  index::Database database;
  index::Scope scope;
  scope.id = scopeA;
  scope.sourcePath = "/home/user";
  scope.category = "home";
  // Three quarters of a second is used so that rounding would show: it would give 09:30:01, while
  // the expected text stays at 09:30:00.
  scope.observedAt = indexDate(t0 + 750ms);
  scope.records.push_back({hexID(1), "a.txt", "file", 5, std::nullopt, {"immediate-file"}});
  database.scopes.push_back(scope);
  const auto json = Json::parse(*index::encode(database));
  EXPECT_EQ(json["scopes"][0]["observedAt"], "2025-03-01T09:30:00Z");
  EXPECT_FALSE(json["scopes"][0]["records"][0].contains("modificationAgeDaysAtObservation"));
  // Keys come out sorted.
  EXPECT_EQ(index::encode(database)->substr(0, 20), R"({"schemaVersion":1,")");
  // The text carries whole seconds only, so the round trip can match only if observedAt has
  // already lost its fraction before encoding. The absent age must also come back as absent, not
  // as zero.
  EXPECT_EQ(index::parse(*index::encode(database)), database);
}

TEST_F(IndexFileTest, TheSealedFileMayHoldFourMebibytesAndNoMore) {
  const auto key = fixture.key();
  // Sealing adds a fixed number of bytes, so the largest text is the file limit less that
  // overhead.
  const std::size_t largest = SecureIndexDirectory::maximumIndexBytes - index::sealOverhead;
  const auto fits = index::seal(std::string(largest, ' '), key);
  ASSERT_TRUE(fits);
  EXPECT_EQ(fits->size(), SecureIndexDirectory::maximumIndexBytes);
  // The content is only spaces and not JSON, which shows that seal and open treat it as plain
  // bytes and leave the checking of its structure to parse.
  EXPECT_EQ(index::open(*fits, key), std::string(largest, ' '));
  const auto over = index::seal(std::string(largest + 1, ' '), key);
  ASSERT_FALSE(over);
  // One byte more is refused at sealing with capacity, so an oversized index fails before there is
  // anything to write.
  EXPECT_EQ(over.error(), Error::capacity);
  // Two seals of one text differ: the nonce is new every time.
  EXPECT_NE(*index::seal("{}", key), *index::seal("{}", key));
}

}  // namespace
}  // namespace quarvel
