/*
 * Checks what an index answers from a database already on disk: overviews, pages of records, the
 * two combined, and the removal of a scope. Most tests seal a hand-written database through the
 * fixture and then ask a newly made index, so each answer comes from decrypting and parsing the
 * file. The time is passed in as an argument, which makes staleness and generated dates exact.
 * Several tests compare whole JSON strings, so the order and the presence of keys are part of what
 * they fix.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "IndexFixture.h"

namespace quarvel {
namespace {

using namespace testing;
using Error = MetadataIndexError;
using Json = nlohmann::json;

// Holds one fixture per test, so the folder, the key store and the index file start afresh each
// time. A test calls store or writeSealed first and queries afterwards; a second write replaces
// the database for the queries that follow.
class IndexQueryTest : public ::testing::Test {
 protected:
  // Scope A (observed at t0) with `count` records of falling sizes; scope B
  // (observed a day earlier) with two records.
  void store(int count) {
    // The total is count + 2 records. Sizes in scope A run down from 1,000, so with count = 43 the
    // smallest is 958, and the two records of scope B, with 5,000 bytes and 1 byte, enclose them
    // all in size order.
    Json a = Json::array();
    for (int i = 0; i < count; ++i) {
      a.push_back(recordJSON(i, 1000 - i, "Projects/file" + std::to_string(i) + ".bin"));
    }
    // Both elements are JSON objects, so the braces build an array; nlohmann::json makes an object
    // only when every element is a pair that starts with a string.
    Json b = {recordJSON(900, 5000, "Fotos/Año nuevo.JPG"), recordJSON(901, 1, "x/notes.txt")};
    // One record lacks the optional age, which lets a later test check that its JSON leaves the
    // key out.
    b[1].erase("modificationAgeDaysAtObservation");
    const Json database = {{"schemaVersion", 1},
                           {"scopes",
                            {scopeJSON(scopeA, "2025-03-01T09:30:00Z", a),
                             scopeJSON(scopeB, "2025-02-28T09:30:00Z", b)}}};
    fixture.writeSealed(database.dump());
  }

  std::expected<IndexQueryPage, Error> query(std::optional<std::string> scope,
                                             std::optional<std::string> text, std::int64_t page,
                                             std::int64_t size, bool paths = true) const {
    // Asks at t0, when scope A has age zero and scope B is exactly 86,400 seconds old and
    // therefore stale.
    return fixture.index().query(scope, text, page, size, paths, t0);
  }

  IndexFixture fixture;
};

// Reading must work before any refresh and must leave no trace: no folder content and no key.
TEST_F(IndexQueryTest, ANewIndexAnswersEmptyAndMakesNothing) {
  const auto index = fixture.index();
  const auto overview = index.overview(t0);
  ASSERT_TRUE(overview);
  EXPECT_FALSE(overview->initialized);
  EXPECT_TRUE(overview->scopes.empty());
  EXPECT_EQ(overview->toJSON().dump(),
            R"({"schemaVersion":1,"initialized":false,"generatedAt":"2025-03-01T09:30:00Z",)"
            R"("scopes":[],"metadataOnly":true,"inventoryComplete":false,)"
            R"("automaticDeletionAllowed":false,"staleAfterSeconds":86400})");

  const auto page = index.query(std::nullopt, std::nullopt, 1, 100, false, t0);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->totalMatches, 0);
  // An empty result still has one page, so page 1 is valid with zero matches, while page 2 below
  // is refused.
  EXPECT_EQ(page->totalPages, 1);
  EXPECT_FALSE(page->hasNext);
  EXPECT_TRUE(page->records.empty());
  EXPECT_EQ(index.query(std::nullopt, std::nullopt, 2, 20, false, t0).error(), Error::invalidQuery);
  EXPECT_EQ(index.query(scopeA, std::nullopt, 1, 20, false, t0).error(), Error::invalidQuery);
  // Without the index folder, forget reports notInitialized. A folder that lacks only the file
  // gives invalidQuery instead, as the last test of this file shows.
  EXPECT_EQ(index.forget(scopeA).error(), Error::notInitialized);

  // A folder without a file reads the same; nothing is created either way.
  fixture.tree.folder("Quarvel/MetadataIndex", 0700);
  EXPECT_TRUE(index.contextQuery(std::nullopt, std::nullopt, 1, 20, true, t0));
  EXPECT_TRUE(std::filesystem::is_empty(fixture.root));
  EXPECT_EQ(fixture.store->count(), 0u);
}

// Pages start at 1, sizes run from 1 to 100, and the text may take up to 256 bytes. A scope must
// be written as it is stored and must exist. Each case goes through both query and contextQuery,
// which have to agree on what they accept.
TEST_F(IndexQueryTest, ArgumentsOutOfRangeAreRefused) {
  store(3);
  struct Case {
    std::optional<std::string> scope;
    std::optional<std::string> text;
    std::int64_t page;
    std::int64_t size;
    bool accepted;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, 1, 1, true},
      {std::nullopt, std::nullopt, 1, 100, true},
      {std::nullopt, std::nullopt, 1, 0, false},
      {std::nullopt, std::nullopt, 1, 101, false},
      {std::nullopt, std::nullopt, 0, 20, false},
      {std::nullopt, std::nullopt, -1, 20, false},
      {std::nullopt, std::string(256, 'a'), 1, 20, true},
      {std::nullopt, std::string(257, 'a'), 1, 20, false},
      {std::nullopt,
       [] {
         std::string text;
         // The limit counts bytes, not characters: 129 letters of two bytes make 258 bytes, over
         // the limit of 256, although 129 characters would be well within it.
         for (int i = 0; i < 129; ++i) text += "\u00e9";  // two bytes each
         return text;
       }(),
       1, 20, false},
      {scopeA, std::nullopt, 1, 20, true},
      {"0e8f3d6c-1a2b-4c3d-8e9f-a0b1c2d3e4f5", std::nullopt, 1, 20, false},  // lower case
      {"00000000-0000-4000-8000-000000000000", std::nullopt, 1, 20, false},  // not stored
      {"scope", std::nullopt, 1, 20, false},
  };
  for (const auto& c : cases) {
    const auto page = query(c.scope, c.text, c.page, c.size);
    // Acceptance says nothing about matches: the text of 256 letters is a valid query that finds
    // no record among the five stored.
    EXPECT_EQ(page.has_value(), c.accepted)
        << c.scope.value_or("-") << " " << c.text.value_or("-").size() << " " << c.page << " "
        << c.size;
    if (!page) {
      EXPECT_EQ(page.error(), Error::invalidQuery);
    }
    const auto context = fixture.index().contextQuery(c.scope, c.text, c.page, c.size, true, t0);
    EXPECT_EQ(context.has_value(), c.accepted);
  }
}

// Order and page arithmetic across scopes: 45 records at 20 to a page give pages of 20, 20 and 5,
// and a page past the last is an error, not an empty page.
TEST_F(IndexQueryTest, PagesRunLargestFirstWithTiesByRecordID) {
  store(43);  // 45 records in all
  const auto first = query(std::nullopt, std::nullopt, 1, 20);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->totalMatches, 45);
  EXPECT_EQ(first->totalPages, 3);
  EXPECT_TRUE(first->hasNext);
  ASSERT_EQ(first->records.size(), 20u);
  // The largest record comes from scope B, which is stored second, so the records of all scopes
  // are merged before they are sorted and cut into pages.
  EXPECT_EQ(first->records[0].recordID, hexID(900));  // 5,000 bytes
  EXPECT_EQ(first->records[1].recordID, hexID(0));    // 1,000 bytes
  const auto last = query(std::nullopt, std::nullopt, 3, 20);
  ASSERT_TRUE(last);
  ASSERT_EQ(last->records.size(), 5u);
  EXPECT_FALSE(last->hasNext);
  EXPECT_EQ(last->records.back().recordID, hexID(901));  // 1 byte
  EXPECT_EQ(query(std::nullopt, std::nullopt, 4, 20).error(), Error::invalidQuery);

  // Equal sizes: record id order, whatever the stored order.
  Json same = {recordJSON(7, 50, "b"), recordJSON(3, 50, "c"), recordJSON(5, 50, "a")};
  fixture.writeSealed(
      Json{{"schemaVersion", 1}, {"scopes", {scopeJSON(scopeA, "2025-03-01T09:30:00Z", same)}}}
          .dump());
  const auto tied = query(std::nullopt, std::nullopt, 1, 10);
  ASSERT_TRUE(tied);
  std::vector<std::string> ids;
  for (const auto& record : tied->records) ids.push_back(record.recordID);
  EXPECT_EQ(ids, (std::vector<std::string>{hexID(3), hexID(5), hexID(7)}));
}

// The match is a substring test on the relative path that ignores case and treats composed and
// decomposed accents alike, but keeps accents distinct: "año" is found and "ano" is not. The dot
// in "PROJECTS/FILE1." shuts out file10 and file11. Hiding paths affects the output, not the
// selection.
TEST_F(IndexQueryTest, TheTextSelectsByPathEvenWhenPathsAreHidden) {
  store(12);
  struct Case {
    std::string text;
    std::int64_t matches;
  };
  const Case cases[] = {
      {"file1", 3},  // file1, file10, file11
      {"PROJECTS/FILE1.", 1},
      {"año", 1},
      {"AN\u0303O", 1},  // decomposed, upper case
      {"ano", 0},
      {"", 0},
      {"notes", 1},
      {".BIN", 12},
  };
  for (const auto& c : cases) {
    // A page size of 100 exceeds the 14 stored records, so the loop below sees every match.
    const auto page = query(std::nullopt, c.text, 1, 100, false);
    ASSERT_TRUE(page) << c.text;
    EXPECT_EQ(page->totalMatches, c.matches) << c.text;
    for (const auto& record : page->records) {
      EXPECT_FALSE(record.relativePath) << c.text;
      EXPECT_FALSE(record.toJSON().contains("relativePath"));
    }
  }
  const auto shown = query(scopeB, std::string("notes"), 1, 10, true);
  ASSERT_TRUE(shown);
  ASSERT_EQ(shown->records.size(), 1u);
  // The record stored without an age has no age key at all in its JSON. It is stale because t0 is
  // a full day after its observation.
  EXPECT_EQ(shown->records[0].toJSON().dump(),
            R"({"recordID":")" + hexID(901) + R"(","scopeID":")" + scopeB +
                R"(","kind":"file","logicalBytes":1,"reasons":["large"],)"
                R"("observedAt":"2025-02-28T09:30:00Z","stale":true,)"
                R"("classification":"requires-review","relativePath":"x/notes.txt"})");
}

// Staleness begins at exactly 86,400 seconds. An observation dated in the future is tolerated up
// to and including 300 seconds, so a small clock difference does not mark a scope stale, but 301
// seconds does.
TEST_F(IndexQueryTest, AScopeIsStaleFromADayOldOrFiveMinutesAhead) {
  struct Case {
    std::chrono::seconds age;
    bool stale;
  };
  const Case cases[] = {
      {86'399s, false}, {86'400s, true}, {0s, false}, {-300s, false}, {-301s, true}};
  for (const auto& c : cases) {
    // A negative age puts the query before the observation: -301s asks at 09:24:59 about a scope
    // observed at 09:30:00.
    const IndexTime now = t0 + c.age;
    fixture.writeSealed(
        Json{{"schemaVersion", 1},
             {"scopes", {scopeJSON(scopeA, "2025-03-01T09:30:00Z", {recordJSON(1, 5, "a")})}}}
            .dump());
    const auto context =
        fixture.index().contextQuery(std::nullopt, std::nullopt, 1, 20, false, now);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->overview.scopes.at(0).stale, c.stale) << c.age.count();
    // Records of a stale scope are still returned, marked.
    ASSERT_EQ(context->page.records.size(), 1u);
    EXPECT_EQ(context->page.records[0].stale, c.stale) << c.age.count();
  }
}

// Each stored coverage flag turns into a reason, listed in a fixed order that the expected JSON
// spells out. The cancelled flag, set together with the budget stop, adds no reason of its own
// here.
TEST_F(IndexQueryTest, SummariesSayHowPartialTheSampleIs) {
  Json scope = scopeJSON(scopeA, "2025-03-01T09:30:00Z", {recordJSON(1, 5, "a")});
  Json& coverage = scope["coverage"];
  coverage["traversalFinished"] = false;
  coverage["budgetStopped"] = true;
  coverage["cancelled"] = true;
  coverage["omitted"] = 4;
  coverage["candidateRetentionLimited"] = true;
  coverage["directoryLimit"] = true;
  coverage["logicalBytesOverflow"] = true;
  coverage["indexRowsOmitted"] = 9;
  Json whole = scopeJSON(scopeB, "2025-03-01T09:30:00Z", Json::array());
  whole["coverage"]["budgetStopped"] = true;  // with a finished walk it is not partial
  fixture.writeSealed(Json{{"schemaVersion", 1}, {"scopes", {scope, whole}}}.dump());

  const auto overview = fixture.index().overview(t0);
  ASSERT_TRUE(overview);
  EXPECT_EQ(overview->scopes[0].toJSON().dump(),
            R"({"scopeID":")" + scopeA +
                R"(","category":"downloads","observedAt":"2025-03-01T09:30:00Z","stale":false,)"
                R"("sourceTraversalFinished":false,"sourceCoveragePartial":true,"visited":10,)"
                R"("filesObserved":8,"logicalBytesObserved":4096,"recordCount":1,)"
                R"("omittedByIndex":9,"partialReasons":["tranche-budget",)"
                R"("source-exclusions-or-read-errors","candidate-retention-limit",)"
                R"("directory-tracking-limit","logical-size-overflow",)"
                R"("index-sample-limit-or-protected-records"]})");
  // Having a reason and being partial are separate things: the budget stop is listed, yet the
  // finished traversal keeps the scope from counting as partial.
  EXPECT_FALSE(overview->scopes[1].sourceCoveragePartial);
  EXPECT_EQ(overview->scopes[1].partialReasons, std::vector<std::string>{"tranche-budget"});
}

// The combined answer must equal the overview and the page asked for separately at the same time.
// With 32 records, page 2 of 20 holds the remaining 12.
TEST_F(IndexQueryTest, ContextIsTheOverviewAndOnePageOfOneRead) {
  store(30);
  const auto context = fixture.index().contextQuery(std::nullopt, std::nullopt, 2, 20, false, t0);
  ASSERT_TRUE(context);
  EXPECT_EQ(context->overview, *fixture.index().overview(t0));
  EXPECT_EQ(context->page, *query(std::nullopt, std::nullopt, 2, 20, false));
  const auto json = context->toJSON();
  EXPECT_EQ(json["overview"]["scopes"].size(), 2u);
  EXPECT_EQ(json["page"]["records"].size(), 12u);
  // The stored scopes carry the source path /home/user/Downloads, so this search would find it if
  // any part of the answer passed it on.
  EXPECT_FALSE(json.dump().find("/home/user") != std::string::npos);  // no source path
}

// Removing scopes one by one down to none leaves an index that is empty but still initialized.
// Forgetting an id that is malformed, unknown or already removed gives invalidQuery.
TEST_F(IndexQueryTest, ForgetRemovesOneScopeAndKeepsTheIndex) {
  store(2);
  const auto index = fixture.index();
  EXPECT_EQ(index.forget("not-a-uuid").error(), Error::invalidQuery);
  EXPECT_EQ(index.forget("00000000-0000-4000-8000-000000000000").error(), Error::invalidQuery);

  const auto rest = index.forget(scopeA);
  ASSERT_TRUE(rest);
  ASSERT_EQ(rest->scopes.size(), 1u);
  EXPECT_EQ(rest->scopes[0].scopeID, scopeB);
  EXPECT_EQ(rest->generatedAt, indexDate(t0 + 1h));  // the index's own clock

  const auto none = index.forget(scopeB);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->initialized);
  EXPECT_TRUE(none->scopes.empty());
  EXPECT_EQ(index.forget(scopeB).error(), Error::invalidQuery);
  const auto after = index.overview(t0);
  ASSERT_TRUE(after);
  EXPECT_TRUE(after->initialized);

  // A folder without a file has nothing to forget.
  std::filesystem::remove(fixture.root + "/index.qvx");
  EXPECT_EQ(index.forget(scopeB).error(), Error::invalidQuery);
}

}  // namespace
}  // namespace quarvel
