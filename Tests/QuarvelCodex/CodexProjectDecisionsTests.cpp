/*
 * Checks the decisions a user records about project folders, kept as one JSON document under a
 * single preference key. CodexProjectDecisions reads that document into records, changes it
 * through set and tells its listeners, while CodexProjectDecisionPolicy answers straight from the
 * store. The tests therefore write through one side and look through the other, or through a
 * second holder on the same store. Two rules run through them: a document that cannot be read
 * protects every folder, and a change that cannot be stored leaves the document as it was.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QuarvelCodex/CodexProjectDecisions.h"
#include "QuarvelCore/InMemoryPreferenceStore.h"

namespace quarvel {
namespace {

using Disposition = CodexProjectDisposition;
constexpr std::string_view key = CodexProjectDecisionPolicy::preferenceKey;
constexpr std::size_t limit = CodexProjectDecisionPolicy::maximumBytes;

// A readable document of exactly `size` bytes: one kept folder whose note
// pads it out.
std::string documentOf(std::size_t size) {
  const std::string head = R"({"/a/dev/app":{"disposition":"keep","note":")";
  const std::string tail = R"("}})";
  // The size must be at least 47, the 44 bytes of the head and the 3 of the tail; below that the
  // unsigned subtraction wraps and the string constructor throws.
  return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

// std::string can only repeat a single char; this repeats characters made of several bytes.
std::string repeated(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

class CodexProjectDecisionsTest : public ::testing::Test {
 protected:
  // The test framework builds a new fixture for each test, so each starts with an empty store.
  std::shared_ptr<InMemoryPreferenceStore> store = std::make_shared<InMemoryPreferenceStore>();
};

TEST_F(CodexProjectDecisionsTest, ReadsOnlyWellFormedDocumentsAndOtherwiseProtectsEverything) {
  // One bad entry makes the whole document unreadable, whereas no value at all reads as an empty
  // set of decisions. The key "/p/two/" loses its trailing slash when read. The note at the limit
  // is limit - 47 long and comes back whole: the cut to 280 characters belongs to set, not to
  // reading.
  const struct {
    const char* name;
    std::optional<std::string> stored;
    std::optional<CodexProjectDecisionMap> records;  // absent: unreadable
  } cases[] = {
      {"no value", std::nullopt, CodexProjectDecisionMap{}},
      {"two entries, unknown members ignored",
       R"({"/p/one":{"disposition":"paused","note":"n","extra":1},"/p/two/":{"note":"","disposition":"later"}})",
       CodexProjectDecisionMap{{"/p/one", {Disposition::paused, "n"}},
                               {"/p/two", {Disposition::later, ""}}}},
      {"exactly the limit", documentOf(limit),
       CodexProjectDecisionMap{{"/a/dev/app", {Disposition::keep, std::string(limit - 47, 'x')}}}},
      {"one byte over the limit", documentOf(limit + 1), std::nullopt},
      {"plain text", "keep /p/one", std::nullopt},
      {"an array", R"([{"disposition":"keep","note":""}])", std::nullopt},
      {"an entry that is not an object", R"({"/p":"keep"})", std::nullopt},
      {"a missing note", R"({"/p":{"disposition":"keep"}})", std::nullopt},
      {"a note that is a number", R"({"/p":{"disposition":"keep","note":3}})", std::nullopt},
      {"one unknown disposition among good ones",
       R"({"/p":{"disposition":"keep","note":""},"/q":{"disposition":"archived","note":""}})",
       std::nullopt},
      {"a disposition spelled in capitals", R"({"/p":{"disposition":"Keep","note":""}})",
       std::nullopt},
      {"malformed UTF-8", "{\"/p\xff\":{\"disposition\":\"keep\",\"note\":\"\"}}", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store = std::make_shared<InMemoryPreferenceStore>();
    if (c.stored) store->set(key, *c.stored);
    // Built after the value is stored, because the holder answers from what it read and not from
    // the store.
    CodexProjectDecisions decisions(store);
    EXPECT_EQ(decisions.unavailable(), !c.records);
    // No case mentions this folder, so it can only be protected because the document is
    // unreadable.
    EXPECT_EQ(CodexProjectDecisionPolicy::isProtected("/elsewhere/project", *store), !c.records);
    if (c.records) {
      EXPECT_EQ(decisions.records(), *c.records);
      continue;
    }
    EXPECT_TRUE(decisions.records().empty());
    // A damaged document is never replaced by one built from nothing.
    decisions.set("/p", Disposition::later, "note");
    EXPECT_TRUE(decisions.unavailable());
    EXPECT_TRUE(decisions.records().empty());
    // Byte for byte the damaged text, so it can still be recovered by hand.
    EXPECT_EQ(store->get(key), c.stored);
  }
}

TEST_F(CodexProjectDecisionsTest, KeepCoversTheFolderWhatIsAboveItAndWhatIsBelow) {
  CodexProjectDecisions decisions(store);
  decisions.set("/a/dev/app", Disposition::keep, std::nullopt);
  decisions.set("/a/dev/paused", Disposition::paused, std::nullopt);
  decisions.set("/a/caf\u00e9", Disposition::keep, std::nullopt);
  // Protection runs both ways along the path: /a holds a kept folder and /a/dev/app/sub lies in
  // one, while /a/other does neither. Names are compared by whole components and with case, after
  // cleaning the path: /a//dev/app/tmp/.. becomes /a/dev/app. None of these folders needs to
  // exist. Only keep protects; paused does not.
  const struct {
    const char* folder;
    bool isProtected;
  } cases[] = {
      {"/a/dev/app", true},
      {"/a/dev/app/sub", true},
      {"/a/dev", true},
      {"/a", true},
      {"/a/dev/./app/", true},
      {"/a//dev/app/tmp/..", true},
      {"/a/dev/app2", false},
      {"/a/dev/ap", false},
      {"/a/other", false},
      {"/A/dev/app", false},
      {"/a/dev/paused", false},
      {"/a/cafe\u0301/src", true},  // decomposed spelling of the kept folder
      {"/a/cafe", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CodexProjectDecisionPolicy::isProtected(c.folder, *store), c.isProtected) << c.folder;
  }
}

TEST_F(CodexProjectDecisionsTest, SetStoresUnderOneKeyPerFolderAndKeepsWhatIsNotGiven) {
  CodexProjectDecisions decisions(store);
  int heard = 0;
  decisions.addListener([&] { ++heard; });

  decisions.set("/a/dev/./app/", Disposition::keep, std::nullopt);
  // An absent argument leaves that part alone, so the disposition set just before stays. An empty
  // note is different: it clears the text, as the reset further down does.
  decisions.set("/a/dev/app", std::nullopt, "first note");
  EXPECT_EQ(decisions.decision("/a/dev/app//"),
            (CodexProjectDecision{Disposition::keep, "first note"}));
  decisions.set("/a/dev/app", Disposition::later, std::nullopt);
  EXPECT_EQ(decisions.decision("/a/dev/app"),
            (CodexProjectDecision{Disposition::later, "first note"}));

  // The two spellings of é, as e plus an accent and as one code point, must meet in one entry;
  // otherwise the disposition and the note would end up apart.
  decisions.set("/a/cafe\u0301", Disposition::paused, std::nullopt);
  decisions.set("/a/caf\u00e9", std::nullopt, "accent");
  EXPECT_EQ(decisions.decision("/a/cafe\u0301"),
            (CodexProjectDecision{Disposition::paused, "accent"}));

  // Set back to the empty decision: still stored.
  decisions.set("/a/dev/app", Disposition::unclassified, "");
  // One entry for app and one for café: resetting a decision does not remove its entry.
  EXPECT_EQ(decisions.records().size(), 2u);
  EXPECT_EQ(decisions.decision("/a/dev/app"), CodexProjectDecision{});
  EXPECT_EQ(decisions.decision("/never/set"), CodexProjectDecision{});
  // One call for each set above: three on app, two on café and the reset.
  EXPECT_EQ(heard, 6);

  // What was stored reads back as it is held.
  EXPECT_EQ(CodexProjectDecisionPolicy::load(*store).value(), decisions.records());
  const auto stored = nlohmann::json::parse(store->get(key).value());
  // The stored key is the cleaned path, although the first set was given /a/dev/./app/.
  EXPECT_EQ(stored["/a/dev/app"], (nlohmann::json{{"disposition", "unclassified"}, {"note", ""}}));
}

TEST_F(CodexProjectDecisionsTest, NotesKeepTheirFirst280Characters) {
  const std::string thumb = "\U0001F44D\U0001F3FD";  // one character, two code points
  // One character made of five code points, three people and two joiners, 18 bytes in UTF-8. A cut
  // by bytes or code points would split it.
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
  // The accents come back as e plus U+0301: notes, unlike folder names, keep the spelling they
  // were given.
  const struct {
    const char* name;
    std::string note;
    std::string kept;
  } cases[] = {
      {"300 letters", std::string(300, 'a'), std::string(280, 'a')},
      {"280 emoji with modifiers", repeated(thumb, 280), repeated(thumb, 280)},
      {"281 joined emoji", repeated(family, 281), repeated(family, 280)},
      {"decomposed accents", repeated("e\u0301", 290), repeated("e\u0301", 280)},
      {"short", "bien", "bien"},
  };
  CodexProjectDecisions decisions(store);
  for (const auto& c : cases) {
    decisions.set("/p", std::nullopt, c.note);
    EXPECT_EQ(decisions.decision("/p").note, c.kept) << c.name;
  }
}

TEST_F(CodexProjectDecisionsTest, AnotherHoldersWriteSurvivesAndIsSeenAfterReload) {
  // Both holders are built while the store is still empty, so each starts without records.
  CodexProjectDecisions mine(store);
  CodexProjectDecisions theirs(store);
  theirs.set("/p/theirs", Disposition::keep, "kept elsewhere");
  // Without a reload this holder still answers from what it read.
  EXPECT_EQ(mine.decision("/p/theirs"), CodexProjectDecision{});
  // Set takes in what the store holds now before writing. Writing from the records read at
  // construction would erase the other holder's entry.
  mine.set("/p/mine", Disposition::later, std::nullopt);
  EXPECT_EQ(mine.decision("/p/theirs").disposition, Disposition::keep);
  // Nothing tells a holder about another's write, so theirs needs the reload to learn of /p/mine.
  theirs.reload();
  EXPECT_EQ(theirs.records(), mine.records());
  EXPECT_EQ(theirs.records().size(), 2u);
}

TEST_F(CodexProjectDecisionsTest, AChangeThatWouldPassTheLimitIsRefusedAndWritesNothing) {
  // Ten bytes are left. The new entry takes 55 in compact form, comma included, so it cannot fit.
  const std::string document = documentOf(limit - 10);
  store->set(key, document);
  CodexProjectDecisions decisions(store);
  const auto before = decisions.records();
  decisions.set("/a/another/project", Disposition::later, std::nullopt);
  // Unavailable here means the change was refused; unlike with a damaged document, the records
  // read before stay in place.
  EXPECT_TRUE(decisions.unavailable());
  EXPECT_EQ(decisions.records(), before);
  EXPECT_EQ(store->get(key), document);
  // A change that fits clears the state again.
  decisions.set("/a/dev/app", std::nullopt, "short");
  EXPECT_FALSE(decisions.unavailable());
  EXPECT_EQ(decisions.decision("/a/dev/app"), (CodexProjectDecision{Disposition::keep, "short"}));
}

TEST(CodexProjectDisposition, RawValuesAndTitlesInBothLanguages) {
  // The raw words are what the stored documents contain. Changing one would make existing
  // documents unreadable, since a single unknown disposition spoils the whole; the titles are only
  // for display and can differ, as paused and "On hold" do.
  const struct {
    Disposition disposition;
    const char* raw;
    const char* spanish;
    const char* english;
  } cases[] = {
      {Disposition::unclassified, "unclassified", "Sin clasificar", "Unclassified"},
      {Disposition::keep, "keep", "Conservar", "Keep"},
      {Disposition::paused, "paused", "En pausa", "On hold"},
      {Disposition::later, "later", "Revisar después", "Review later"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toString(c.disposition), c.raw);
    EXPECT_EQ(codexProjectDispositionFromString(c.raw), c.disposition);
    EXPECT_EQ(title(c.disposition, false), c.spanish);
    EXPECT_EQ(title(c.disposition, true), c.english);
  }
  // Only the exact raw words are accepted; anything else gives no value rather than falling back
  // to unclassified.
  EXPECT_EQ(codexProjectDispositionFromString("onHold"), std::nullopt);
}

}  // namespace
}  // namespace quarvel
