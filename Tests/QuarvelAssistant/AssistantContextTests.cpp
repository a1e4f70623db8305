/*
 * Checks how a question, live readings and a saved index page become the JSON document of a model
 * request. SavedAssistantQuestionReader takes the readings first, asks a context reader for page
 * one without paths, and joins the two. When the index part is absent or refused, the document
 * keeps the readings and states why the index is missing. The question and the joined document are
 * checked last, and a failure there ends the preparation. Most tests use a fake reader with fixed
 * readings, and the fixture at the end uses a real sealed index.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

#include "AssistantTestPrinting.h"
#include "QuarvelAssistant/AssistantContextPreview.h"
#include "QuarvelAssistant/SavedAssistantContextReader.h"
#include "QuarvelAssistant/SavedAssistantQuestionReader.h"
#include "QuarvelMetadataIndex/IndexFixture.h"

namespace quarvel {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// Days count from midnight UTC, so the result does not depend on the machine's time zone. at(2025,
// 3, 1, 10, 30) is written as 2025-03-01T10:30:00Z.
IndexDate at(int year, unsigned month, unsigned day, int hour, int minute) {
  return std::chrono::sys_days{std::chrono::year(year) / month / day} + std::chrono::hours(hour) +
         std::chrono::minutes(minute);
}

// Readings with a metric of each kind that must be dropped.
AssistantReadings fixedReadings(std::function<void()> during = {}) {
  return {
      [] {
        // Nine of these ten metrics appear in formA. processCount is the one to be dropped, and
        // the message text must not reach the document either.
        return DiagnosticReport("memory.pressure", DiagnosticStatus::warning,
                                {{"physicalBytes", 17'179'869'184},
                                 {"availableEstimateBytes", 2'147'483'648},
                                 {"usedEstimateBytes", 15'032'385'536},
                                 {"freeBytes", 1'073'741'824},
                                 {"inactiveBytes", 1'073'741'824},
                                 {"wiredBytes", 2'147'483'648},
                                 {"compressedPhysicalBytes", 0},
                                 {"swapUsedBytes", 536'870'912},
                                 {"pressureLevel", 2},
                                 {"processCount", 300}},
                                "Presi\u00F3n de memoria elevada");
      },
      [] {
        // purgeableBytes is the metric to be dropped here. freeBytes also occurs in the memory
        // report, so the two groups must stay apart.
        return DiagnosticReport("storage.capacity", DiagnosticStatus::ok,
                                {{"totalBytes", 500'107'862'016},
                                 {"freeBytes", 123'456'789'012},
                                 {"purgeableBytes", 5}},
                                "Espacio suficiente");
      },
      [during] {
        // The hook runs when the time is asked for, which lets a test cancel while the readings
        // are being taken.
        if (during) during();
        // The extra 750 ms must be cut off, not rounded: formA expects 10:30:00Z, where rounding
        // would give 10:30:01Z.
        return IndexTime(at(2025, 3, 1, 10, 30)) + 750ms;
      },
  };
}

// One page as the index hands it out, paths and identifiers included, so
// that none of them may reach the document.
IndexContextPage savedPage() {
  IndexContextPage page;
  page.overview.initialized = true;
  page.overview.generatedAt = at(2025, 3, 1, 10, 30);
  IndexScopeSummary downloads;
  // The document replaces this identifier with the scope's position, so downloads becomes scope 1
  // and home scope 2.
  downloads.scopeID = "0E8F3D6C-1A2B-4C3D-8E9F-A0B1C2D3E4F5";
  downloads.category = "downloads";
  downloads.observedAt = at(2025, 3, 1, 9, 30);
  downloads.sourceTraversalFinished = true;
  downloads.visited = 10;
  downloads.filesObserved = 8;
  downloads.logicalBytesObserved = 4096;
  downloads.recordCount = 2;
  IndexScopeSummary home;
  home.scopeID = "5F4E3D2C-1B0A-4987-A654-3210FEDCBA98";
  home.category = "home";
  home.observedAt = at(2025, 2, 27, 8, 0);
  // The home scope is the opposite of downloads: stale, partial and with its traversal flag left
  // unset, which formA shows as traversal_finished false.
  home.stale = true;
  home.sourceCoveragePartial = true;
  home.visited = 500;
  home.filesObserved = 300;
  home.logicalBytesObserved = 9'000'000'000;
  home.recordCount = 1;
  home.omittedByIndex = 3;
  home.partialReasons = {"tranche-budget", "index-sample-limit-or-protected-records"};
  page.overview.scopes = {downloads, home};

  // The page number and page count keep their defaults, which formA shows as page 1 of 1.
  page.page.totalMatches = 3;
  IndexRecordView folder;
  folder.recordID = std::string(64, 'a');
  folder.scopeID = home.scopeID;
  folder.kind = "folder";
  folder.logicalBytes = 7'000'000'000;
  folder.reasons = {"largest-folder"};
  folder.observedAt = home.observedAt;
  folder.stale = true;
  folder.relativePath = "Proyectos/Cliente secreto";
  IndexRecordView photo;
  photo.recordID = std::string(64, 'b');
  photo.scopeID = downloads.scopeID;
  photo.kind = "file";
  photo.logicalBytes = 1500;
  // An age of zero is a real value and must be written. The folder above has no age, and its item
  // leaves the member out.
  photo.modificationAgeDaysAtObservation = 0;
  photo.reasons = {"large", "oldModification"};
  photo.observedAt = downloads.observedAt;
  photo.relativePath = "Fotos/A\u00F1o nuevo.JPG";
  // The copy keeps the photo's kind, scope and observation time. What follows changes the rest and
  // takes the path away, so a record without one is covered too.
  IndexRecordView old = photo;
  old.recordID = std::string(64, 'c');
  old.logicalBytes = 700;
  old.modificationAgeDaysAtObservation = 400;
  old.reasons = {"oldModification"};
  old.relativePath.reset();
  page.page.records = {folder, photo, old};
  return page;
}

// A context reader that hands out what the test says, and may act while it
// reads.
class FakeContextReader final : public AssistantContextReading {
 public:
  explicit FakeContextReader(std::expected<IndexContextPage, AssistantContextError> result,
                             std::function<void()> during = {})
      : result_(std::move(result)), during_(std::move(during)) {}

  std::expected<IndexContextPage, AssistantContextError> read(
      std::int64_t page, bool includePaths, const DiagnosticCancellation&) const override {
    // The call is noted before the hook runs, so a read that gets cancelled still counts as a
    // read.
    calls.push_back({page, includePaths});
    // The hook runs before the result is returned, so a cancellation is already in force when the
    // caller receives the page.
    if (during_) during_();
    return result_;
  }

  mutable std::vector<std::pair<std::int64_t, bool>> calls;

 private:
  std::expected<IndexContextPage, AssistantContextError> result_;
  std::function<void()> during_;
};

const std::string question = "\u00BFQu\u00E9 ocupa m\u00E1s espacio?";

// For tests that look at the result alone: the fake is made here and its calls cannot be inspected
// afterwards.
std::expected<OpenAIRequestPreview, AssistantError> prepareWith(
    std::expected<IndexContextPage, AssistantContextError> page,
    const std::string& asked = question) {
  DiagnosticCancellation cancellation;
  return SavedAssistantQuestionReader(std::make_shared<FakeContextReader>(std::move(page)),
                                      fixedReadings())
      .prepare(asked, cancellation);
}

// This is compared as text, so the alphabetical order of the members, the two-space indentation
// and the missing final line break all count. Items and scopes keep the order of savedPage and are
// numbered from 1.
const std::string formA = R"json({
  "absence_means_deleted": false,
  "automatic_deletion_allowed": false,
  "current_aggregates": {
    "memory_metrics": {
      "availableEstimateBytes": 2147483648,
      "compressedPhysicalBytes": 0,
      "freeBytes": 1073741824,
      "inactiveBytes": 1073741824,
      "physicalBytes": 17179869184,
      "pressureLevel": 2,
      "swapUsedBytes": 536870912,
      "usedEstimateBytes": 15032385536,
      "wiredBytes": 2147483648
    },
    "memory_status": "warning",
    "memory_values_are_estimates": true,
    "observed_at": "2025-03-01T10:30:00Z",
    "volume_is_container_host_not_all_disks": true,
    "volume_metrics": {
      "freeBytes": 123456789012,
      "totalBytes": 500107862016
    },
    "volume_status": "ok"
  },
  "index_available": true,
  "inventory_complete": false,
  "items": [
    {
      "item": 1,
      "kind": "folder",
      "logical_bytes": 7000000000,
      "observed_at": "2025-02-27T08:00:00Z",
      "reasons": [
        "largest-folder"
      ],
      "stale": true
    },
    {
      "item": 2,
      "kind": "file",
      "logical_bytes": 1500,
      "modification_age_days_when_observed": 0,
      "observed_at": "2025-03-01T09:30:00Z",
      "reasons": [
        "large",
        "oldModification"
      ],
      "stale": false
    },
    {
      "item": 3,
      "kind": "file",
      "logical_bytes": 700,
      "modification_age_days_when_observed": 400,
      "observed_at": "2025-03-01T09:30:00Z",
      "reasons": [
        "oldModification"
      ],
      "stale": false
    }
  ],
  "names_included": false,
  "page": 1,
  "paths_included": false,
  "process_details_available": false,
  "queried_at": "2025-03-01T10:30:00Z",
  "scopes": [
    {
      "category": "downloads",
      "coverage_partial": false,
      "logical_bytes": 4096,
      "observed_at": "2025-03-01T09:30:00Z",
      "observed_files": 8,
      "omitted_rows": 0,
      "partial_reasons": [],
      "saved_rows": 2,
      "scope": 1,
      "stale": false,
      "traversal_finished": true
    },
    {
      "category": "home",
      "coverage_partial": true,
      "logical_bytes": 9000000000,
      "observed_at": "2025-02-27T08:00:00Z",
      "observed_files": 300,
      "omitted_rows": 3,
      "partial_reasons": [
        "tranche-budget",
        "index-sample-limit-or-protected-records"
      ],
      "saved_rows": 1,
      "scope": 2,
      "stale": true,
      "traversal_finished": false
    }
  ],
  "total_matches": 3,
  "total_pages": 1
})json";

// The readings are the same as in formA. Members that describe index contents, such as items,
// scopes and page, are gone, and index_state gives the reason.
const std::string formB = R"json({
  "automatic_deletion_allowed": false,
  "current_aggregates": {
    "memory_metrics": {
      "availableEstimateBytes": 2147483648,
      "compressedPhysicalBytes": 0,
      "freeBytes": 1073741824,
      "inactiveBytes": 1073741824,
      "physicalBytes": 17179869184,
      "pressureLevel": 2,
      "swapUsedBytes": 536870912,
      "usedEstimateBytes": 15032385536,
      "wiredBytes": 2147483648
    },
    "memory_status": "warning",
    "memory_values_are_estimates": true,
    "observed_at": "2025-03-01T10:30:00Z",
    "volume_is_container_host_not_all_disks": true,
    "volume_metrics": {
      "freeBytes": 123456789012,
      "totalBytes": 500107862016
    },
    "volume_status": "ok"
  },
  "index_available": false,
  "index_state": "not_initialized",
  "inventory_complete": false,
  "names_included": false,
  "paths_included": false,
  "process_details_available": false
})json";

std::string formWithoutIndex(std::string_view state) {
  std::string text = formB;
  const std::string_view placeholder = "not_initialized";
  // formB must contain the placeholder: if find failed, replace would throw for a position past
  // the end. The rest of the document stays as it is.
  text.replace(text.find(placeholder), placeholder.size(), state);
  return text;
}

TEST(AssistantContextTest, SavedDataGivesTheIndexPartWithTheReadings) {
  const auto fake = std::make_shared<FakeContextReader>(savedPage());
  DiagnosticCancellation cancellation;
  const auto preview =
      SavedAssistantQuestionReader(fake, fixedReadings()).prepare(question, cancellation);
  ASSERT_TRUE(preview) << describe(preview.error());
  EXPECT_EQ(preview->request.question, question);
  EXPECT_EQ(preview->request.contextSummary, formA);
  // Building the preview directly from the same question and document must give an equal one, so
  // the reader adds nothing else and uses this model id.
  EXPECT_EQ(*preview, *OpenAIRequestPreview::make({question, formA}, "gpt-4.1-mini"));
  // The first page, never with paths.
  EXPECT_EQ(fake->calls, (std::vector<std::pair<std::int64_t, bool>>{{1, false}}));
}

TEST(AssistantContextTest, NoSavedDataOrAFailedReadLeavesTheReadingsAlone) {
  // The initialized flag stays unset, which means a read that worked but found nothing saved. That
  // is a different state from a failed read.
  IndexContextPage empty;
  empty.overview.generatedAt = at(2025, 3, 1, 10, 30);
  struct Case {
    const char* name;
    std::expected<IndexContextPage, AssistantContextError> page;
    std::string document;
  };
  // Both read errors give the same text, so the document does not reveal which one occurred.
  const Case cases[] = {
      {"nothing saved yet", empty, formB},
      {"index busy", std::unexpected(MetadataIndexError::busy),
       formWithoutIndex("unavailable; no folder sizes known")},
      {"key unavailable", std::unexpected(MetadataIndexError::keyUnavailable),
       formWithoutIndex("unavailable; no folder sizes known")},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    const auto preview = prepareWith(item.page);
    ASSERT_TRUE(preview) << describe(preview.error());
    EXPECT_EQ(preview->request.contextSummary, item.document);
  }
}

TEST(AssistantContextTest, AnIndexPartTheChecksRefuseIsDroppedWhole) {
  // Over 24,000 bytes on its own.
  IndexContextPage large = savedPage();
  // The three records stay and copies of the photo fill the page up to 20.
  large.page.records.resize(20, large.page.records[1]);
  // Twenty reasons of 1,300 bytes make 26,000 bytes, which is over the limit before the other
  // members are counted.
  for (auto& record : large.page.records) record.reasons = {std::string(1'300, 'r')};
  // A record whose text holds the key prefix.
  IndexContextPage prefixed = savedPage();
  // The word holds "sk-" in its middle (ta-sk-list without the first hyphen), so the prefix is
  // looked for anywhere in the text and not just at its start.
  prefixed.page.records[0].kind = "task-list";
  // Text the writer cannot write.
  IndexContextPage broken = savedPage();
  // A lone \xE9 announces a longer UTF-8 sequence that never follows, and the JSON library refuses
  // to write such a string by default.
  broken.overview.scopes[0].category = "caf\xE9";
  for (const auto& [name, page] : {std::pair{"oversize", large}, std::pair{"prefix", prefixed},
                                   std::pair{"not UTF-8", broken}}) {
    SCOPED_TRACE(name);
    const auto preview = prepareWith(page);
    ASSERT_TRUE(preview) << describe(preview.error());
    // The preparation still succeeds. The refused part costs the index data alone and reads the
    // same as an index that could not be read.
    EXPECT_EQ(preview->request.contextSummary,
              formWithoutIndex("unavailable; no folder sizes known"));
  }
}

TEST(AssistantContextTest, TheWholeDocumentIsCheckedAgainAfterTheReadingsJoin) {
  // The longest reason that keeps the index part within 24,000 bytes.
  IndexContextPage page = savedPage();
  // Each call leaves the tried length in page, so the page always holds the last attempt and not
  // the best one.
  const auto partFits = [&](std::size_t length) {
    page.page.records[0].reasons = {std::string(length, 'r')};
    return AssistantContextPreview::make("q", page).has_value();
  };
  // A bisection: low is taken to fit and high not to, until they are neighbours. The first try is
  // 12,000; if that fits, low moves there and the next try is 18,000.
  std::size_t low = 0, high = 24'000;
  while (low + 1 < high) {
    const std::size_t middle = (low + high) / 2;
    (partFits(middle) ? low : high) = middle;
  }
  // This confirms the result and also puts the page back to that length, since the last try of the
  // loop may have been one that was too long.
  ASSERT_TRUE(partFits(low));
  // The index part now passes by itself, and the readings push the joined document over the limit.
  // That refuses the whole preparation instead of falling back to a document without the index.
  // The question is "q" in both places, so it makes no difference.
  const auto preview = prepareWith(page, "q");
  ASSERT_FALSE(preview);
  EXPECT_EQ(preview.error(), AssistantError(OpenAIPilotError::invalidInput));
}

TEST(AssistantContextTest, ItemsAreNumberedAcrossPagesWithoutPathsOrIdentifiers) {
  IndexContextPage second = savedPage();
  // With 20 items to a page, the second page starts at (2 - 1) * 20 + 1 = 21, and its three
  // records reach the total of 23.
  second.page.page = 2;
  second.page.totalPages = 2;
  second.page.totalMatches = 23;
  const auto preview = AssistantContextPreview::make(question, second);
  ASSERT_TRUE(preview);
  const Json part = Json::parse(preview->request.contextSummary);
  std::vector<std::int64_t> numbers;
  for (const Json& item : part["items"]) numbers.push_back(item["item"]);
  EXPECT_EQ(numbers, (std::vector<std::int64_t>{21, 22, 23}));
  EXPECT_EQ(part["page"], 2);
  // Only Form A's index members: the readings come later.
  std::vector<std::string> keys;
  // The JSON library iterates an object in key order, so the expected list is alphabetical.
  for (const auto& [key, value] : part.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"absence_means_deleted", "automatic_deletion_allowed",
                                            "inventory_complete", "items", "names_included", "page",
                                            "paths_included", "queried_at", "scopes",
                                            "total_matches", "total_pages"}));
  // These are pieces of both paths, a record identifier and the starts of both scope identifiers.
  // A fragment is enough to show a leak.
  for (const std::string& secret : std::vector<std::string>{
           "Proyectos", "Fotos", "A\u00F1o", std::string(64, 'a'), "0E8F3D6C", "5F4E3D2C"}) {
    EXPECT_EQ(preview->request.contextSummary.find(secret), std::string::npos) << secret;
  }

  IndexContextPage empty;
  // Built by itself, an index part needs an initialized index. The fallback to the readings
  // belongs to the question reader.
  EXPECT_EQ(AssistantContextPreview::make(question, empty).error(), OpenAIPilotError::invalidInput);
}

TEST(AssistantContextTest, TheQuestionIsJudgedAfterTheContextIsBuilt) {
  // The refused questions are blank text, 2,001 characters, and text that begins with the key
  // prefix.
  for (const std::string& refused :
       {std::string(" \n "), std::string(2'001, 'a'), std::string("sk-live")}) {
    SCOPED_TRACE(refused);
    const auto fake = std::make_shared<FakeContextReader>(savedPage());
    DiagnosticCancellation cancellation;
    const auto preview =
        SavedAssistantQuestionReader(fake, fixedReadings()).prepare(refused, cancellation);
    ASSERT_FALSE(preview);
    EXPECT_EQ(preview.error(), AssistantError(OpenAIPilotError::invalidInput));
    // One recorded read shows that the context was fetched before the question was turned down.
    EXPECT_EQ(fake->calls.size(), 1u);
  }
}

TEST(AssistantContextTest, CancellationAtEachCheckpointEndsThePreparation) {
  struct Case {
    const char* name;
    bool cancelDuringReadings;
    bool cancelDuringIndexRead;
    std::expected<IndexContextPage, AssistantContextError> page;
    std::size_t indexReads;
  };
  // In the third row a good page arrives and must still be thrown away. In the last, a busy index
  // would normally fall back to the readings, but the cancellation takes precedence.
  const Case cases[] = {
      {"during the readings", true, false, savedPage(), 0},
      {"during the index read, which says so", false, true, std::unexpected(AssistantCancelled{}),
       1},
      {"during the index read, whose page arrives anyway", false, true, savedPage(), 1},
      {"during a read that fails", false, true, std::unexpected(MetadataIndexError::busy), 1},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    DiagnosticCancellation cancellation;
    // The function refers to the cancellation declared above it, which therefore has to outlive
    // the readers that call it.
    const auto cancel = [&] { cancellation.cancel(); };
    const auto fake = std::make_shared<FakeContextReader>(
        item.page, item.cancelDuringIndexRead ? std::function<void()>(cancel) : nullptr);
    // A null hook becomes an empty function, which the fakes test for before calling.
    const auto preview =
        SavedAssistantQuestionReader(
            fake,
            fixedReadings(item.cancelDuringReadings ? std::function<void()>(cancel) : nullptr))
            .prepare(question, cancellation);
    ASSERT_FALSE(preview);
    EXPECT_EQ(preview.error(), AssistantError(AssistantCancelled{}));
    // A cancellation during the readings leaves zero reads, so there is a checkpoint between the
    // readings and the index.
    EXPECT_EQ(fake->calls.size(), item.indexReads);
  }
}

TEST(AssistantContextTest, ReadingsCarryOnlyAllowedMetricsWhateverTheirStatus) {
  AssistantReadings readings = fixedReadings();
  // An unavailable status does not hide the metrics: freeBytes must still be passed on. The name
  // pressure is close to the allowed pressureLevel but not equal to it, so it is dropped.
  readings.memory = [] {
    return DiagnosticReport("memory.pressure", DiagnosticStatus::unavailable,
                            {{"freeBytes", 10}, {"pressure", 4}}, "x");
  };
  // A report without metrics must give an empty object, not a missing member.
  readings.storage = [] {
    return DiagnosticReport("storage.capacity", DiagnosticStatus::unavailable, {}, "x");
  };
  // Both sides are JSON values, so layout and member order play no part in this comparison.
  EXPECT_EQ(readings.aggregate(), Json::parse(R"({
    "memory_metrics": {"freeBytes": 10}, "memory_status": "unavailable",
    "memory_values_are_estimates": true, "observed_at": "2025-03-01T10:30:00Z",
    "volume_is_container_host_not_all_disks": true, "volume_metrics": {},
    "volume_status": "unavailable"})"));
}

// The reader over a real sealed index in a temporary folder.
class SavedContextReaderTest : public ::testing::Test {
 protected:
  // Both the index reader and the readings get fixed clocks, so the dates in the document do not
  // depend on when the test runs. The cancellation is new on each call.
  std::expected<OpenAIRequestPreview, AssistantError> prepare() const {
    const auto reader = std::make_shared<SavedAssistantContextReader>(
        fixture.index(), [] { return testing::t0 + 1h; });
    DiagnosticCancellation cancellation;
    return SavedAssistantQuestionReader(reader, fixedReadings()).prepare(question, cancellation);
  }

  // GoogleTest builds a new object for each test, so no index or key carries over from one to the
  // next.
  testing::IndexFixture fixture;
};

TEST_F(SavedContextReaderTest, ReadsTheFirstPageOfTwentyAndKeepsPathsOut) {
  Json records = Json::array();
  for (int i = 0; i < 25; ++i) {
    // Sizes fall from 1000 to 976 in the order given, so listing the largest first keeps file i at
    // position i + 1.
    records.push_back(
        testing::recordJSON(i, 1000 - i, "Secreto/file" + std::to_string(i) + ".bin"));
  }
  // The first record loses its age, so that the document can be checked for leaving the member
  // out.
  records[0].erase("modificationAgeDaysAtObservation");
  fixture.writeSealed(
      Json{{"schemaVersion", 1},
           {"scopes", {testing::scopeJSON(testing::scopeA, "2025-03-01T09:30:00Z", records)}}}
          .dump());

  const SavedAssistantContextReader reader(fixture.index(), [] { return testing::t0 + 1h; });
  DiagnosticCancellation cancellation;
  // Asked for paths, the reader does return them. Their absence from the document below is
  // therefore not due to an index without paths.
  const auto withPaths = reader.read(2, true, cancellation);
  ASSERT_TRUE(withPaths);
  // Twenty of the 25 records fill the first page, which leaves five, starting with file20.
  ASSERT_EQ(withPaths->page.records.size(), 5u);
  EXPECT_EQ(withPaths->page.records[0].relativePath, "Secreto/file20.bin");
  // This has to follow the successful read, which used the same object. From here on the reader
  // must report the cancellation, even for a page that exists.
  cancellation.cancel();
  EXPECT_EQ(reader.read(1, false, cancellation).error(),
            AssistantContextError(AssistantCancelled{}));

  const auto preview = prepare();
  ASSERT_TRUE(preview) << describe(preview.error());
  const Json document = Json::parse(preview->request.contextSummary);
  EXPECT_EQ(document["index_available"], true);
  EXPECT_EQ(document["queried_at"], "2025-03-01T10:30:00Z");
  EXPECT_EQ(document["total_matches"], 25);
  EXPECT_EQ(document["total_pages"], 2);
  ASSERT_EQ(document["items"].size(), 20u);
  EXPECT_FALSE(document["items"][0].contains("modification_age_days_when_observed"));
  EXPECT_EQ(document["items"][1]["modification_age_days_when_observed"], 3);
  // Positions in the array start at 0 and item numbers at 1, so the last of the twenty is item 20.
  EXPECT_EQ(document["items"][19]["item"], 20);
  EXPECT_EQ(document["scopes"][0]["category"], "downloads");
  for (const std::string& secret :
       std::vector<std::string>{"Secreto", "/home/user", testing::scopeA, testing::hexID(0)}) {
    // The category may be named, but neither the folder, the home path, the scope identifier nor a
    // record identifier may appear.
    EXPECT_EQ(preview->request.contextSummary.find(secret), std::string::npos) << secret;
  }
}

TEST_F(SavedContextReaderTest, AMissingOrDamagedIndexStillPreparesTheQuestion) {
  // No index has been written at this point, so this is the state of a first use.
  const auto missing = prepare();
  ASSERT_TRUE(missing);
  EXPECT_EQ(Json::parse(missing->request.contextSummary)["index_state"], "not_initialized");
  // Nothing was made on disk, and no key was asked for.
  EXPECT_FALSE(std::filesystem::exists(fixture.root));
  EXPECT_EQ(fixture.store->count(), 0u);

  // The file now exists but cannot be opened as an index. That must read as unavailable, not as an
  // index that was never made.
  fixture.writeIndexFile("not a sealed index");
  const auto damaged = prepare();
  ASSERT_TRUE(damaged);
  EXPECT_EQ(Json::parse(damaged->request.contextSummary)["index_state"],
            "unavailable; no folder sizes known");
}

}  // namespace
}  // namespace quarvel
