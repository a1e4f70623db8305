/*
 * Takes the pilot through questions, key changes and switch changes, and checks what it publishes,
 * persists and sends. The tests prepare a PilotParts first and call make() last, because the pilot
 * receives its transport, preferences and key store at construction. Work started by ask, saveKey,
 * removeKey or detectSavedKey finishes later, so results are read after settle or keysSettled has
 * let them arrive. Gates hold a reader or the transport in the middle of a question while the test
 * changes something. Checks that something did not happen come after drain, which gives a wrong
 * result time to show up.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "AssistantFakes.h"
#include "QuarvelAssistant/AssistantTestPrinting.h"
#include "QuarvelAssistant/OpenAIService.h"

namespace quarvel {
namespace {

using Error = OpenAIPilotError;
using testing::completedReply;
using testing::drain;
using testing::FakeTransport;
using testing::Gate;
using testing::keysSettled;
using testing::PilotParts;
using testing::previewOf;
using testing::ScriptedReader;
using testing::settle;
using testing::validKey;

// Sending switched on with a stored key, as after a restart.
PilotParts readyParts() {
  // The parts are held by shared pointers, so the returned struct still refers to the store and
  // preferences filled here. A pilot made from it accepts ask at once, with no detectSavedKey
  // first.
  PilotParts parts;
  parts.storeKey(validKey);
  parts.preferences->set(AssistantOpenAIPilot::sendOnQuestionKey, "true");
  return parts;
}

TEST(AssistantOpenAIPilotTest, AnsweredQuestionSendsExactlyThePublishedPreview) {
  PilotParts parts = readyParts();
  parts.storeKey("  " + validKey + "\n");
  auto pilot = parts.make();
  auto reader = std::make_shared<ScriptedReader>();
  pilot->ask(QStringLiteral("¿Espacio?"), reader);
  EXPECT_TRUE(pilot->sending());
  // ask only starts the work: sending() is true right after it and turns false once the outcome
  // has been applied on this thread.
  ASSERT_TRUE(settle([&] { return !pilot->sending(); }));

  EXPECT_EQ(pilot->response(), QStringLiteral("12 GB"));
  EXPECT_EQ(pilot->failure(), std::nullopt);
  ASSERT_TRUE(pilot->preview());
  EXPECT_EQ(*pilot->preview(), previewOf("¿Espacio?"));
  const auto seen = parts.transport->seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].address, OpenAIService::endpoint);
  // The body that goes out has to be the one in the published preview, so the user can see what is
  // sent.
  EXPECT_EQ(seen[0].body, pilot->preview()->body);
  // Starts false so that a request with no Authorization header fails as well as one with a wrong
  // value.
  bool authorised = false;
  for (const auto& [name, value] : seen[0].headers) {
    if (name == "Authorization") authorised = value == "Bearer " + validKey;
  }
  EXPECT_TRUE(authorised) << "the trimmed key in the Authorization header";
  EXPECT_EQ(reader->calls, 1);
}

// Each row starts with the switch on and the key believed ready, then breaks one step: reading the
// key, preparing the question or the exchange. Whatever breaks, the switch stays on, in the pilot
// and in the preferences.
TEST(AssistantOpenAIPilotTest, AFailedQuestionKeepsItsPreviewAndSaysWhy) {
  struct Case {
    const char* name;
    bool keyStored;
    FakeTransport::Script reply;
    ScriptedReader::Script prepare;  // empty: the question's preview
    std::optional<Error> failure;
    bool previewShown;
    // False when the failure shows the key to be unusable, as with a 401 or a missing item. Quota,
    // model and connection failures say nothing about the key and leave it ready.
    bool keyReadyAfter;
    // Requests the transport saw; 0 means the question stopped before the exchange.
    std::size_t calls;
  };
  // The code is captured by value because the script runs long after this call has returned. In
  // the rows that use 200 the transport is not reached, so the empty JSON body is never read as an
  // answer.
  const auto status = [](std::int64_t code) -> FakeTransport::Script {
    return
        [code](const OpenAIHTTPRequest&,
               const DiagnosticCancellation&) -> std::expected<OpenAIHTTPResult, AssistantError> {
          return OpenAIHTTPResult{code, "{}"};
        };
  };
  const FakeTransport::Script unreachable =
      [](const OpenAIHTTPRequest&,
         const DiagnosticCancellation&) -> std::expected<OpenAIHTTPResult, AssistantError> {
    // An exchange that ends without any HTTP status is reported as unavailable, and the preview
    // stays since it was published before the exchange.
    return std::unexpected(OpenAITransportFailure{OpenAITransportFailure::Kind::timedOut, 28});
  };
  const Case cases[] = {
      {"401: the key is refused, the switch stays on",
       true,
       status(401),
       {},
       Error::invalidKey,
       true,
       false,
       1},
      {"429", true, status(429), {}, Error::quota, true, true, 1},
      {"404", true, status(404), {}, Error::unavailableModel, true, true, 1},
      {"no reply", true, unreachable, {}, Error::unavailable, true, true, 1},
      {"key deleted behind the app's back",
       false,
       status(200),
       {},
       Error::missingKey,
       true,
       false,
       0},
      {"question refused while preparing", true, status(200),
       [](const std::string&) -> std::expected<OpenAIRequestPreview, AssistantError> {
         // A pilot error from the reader is passed on as it is; the next row returns an error of
         // another type, which becomes unavailable. Neither leaves a preview, as none was
         // prepared.
         return std::unexpected(Error::invalidInput);
       },
       Error::invalidInput, false, true, 0},
      {"a reading that fails otherwise", true, status(200),
       [](const std::string&) -> std::expected<OpenAIRequestPreview, AssistantError> {
         return std::unexpected(AssistantConnectionError::disabled);
       },
       Error::unavailable, false, true, 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    PilotParts parts;
    if (test.keyStored) parts.storeKey(validKey);
    parts.preferences->set(AssistantOpenAIPilot::sendOnQuestionKey, "true");
    // Replaced before make(), which hands the pilot its own pointer; a later assignment would
    // leave the pilot on the old transport.
    parts.transport = std::make_shared<FakeTransport>(test.reply);
    auto pilot = parts.make();
    // A restart with the switch on trusts the key without reading it.
    parts.store->setUnavailable(true);
    pilot->detectSavedKey();
    // The ask needs the key itself, so the store must answer again by then. In the row without a
    // stored key the pilot is ready at this point all the same, and finds the key missing only
    // when asked.
    parts.store->setUnavailable(false);
    ASSERT_TRUE(pilot->keyReady());

    // An empty script must not reach the reader, because calling an empty std::function throws;
    // the default constructor supplies the question's preview instead.
    auto reader = test.prepare ? std::make_shared<ScriptedReader>(test.prepare)
                               : std::make_shared<ScriptedReader>();
    pilot->ask(QStringLiteral("Why?"), reader);
    ASSERT_TRUE(settle([&] { return !pilot->sending(); }));
    EXPECT_EQ(pilot->failure(), test.failure);
    EXPECT_EQ(pilot->preview().has_value(), test.previewShown);
    EXPECT_EQ(pilot->keyReady(), test.keyReadyAfter);
    EXPECT_TRUE(pilot->enabled());
    EXPECT_EQ(pilot->response(), QString());
    EXPECT_EQ(parts.transport->seen().size(), test.calls);
    EXPECT_EQ(parts.switchValue(), "true");
  }
}

TEST(AssistantOpenAIPilotTest, AskIsIgnoredWhileAQuestionRunsAndRefusedWhileSendingIsOff) {
  PilotParts parts = readyParts();
  auto pilot = parts.make();
  auto reader = std::make_shared<ScriptedReader>();
  // Holds the first question in preparation, so the second ask is certain to meet a running one.
  reader->gate = std::make_shared<Gate>();
  pilot->ask(QStringLiteral("first"), reader);
  const QUuid generation = pilot->generation();
  pilot->ask(QStringLiteral("second"), reader);
  // Both asks share one reader, so an unchanged generation here and a single call below show that
  // the second ask started nothing.
  EXPECT_EQ(pilot->generation(), generation);
  reader->gate->open();
  ASSERT_TRUE(settle([&] { return !pilot->sending(); }));
  EXPECT_EQ(reader->calls, 1);
  EXPECT_EQ(pilot->preview()->request.question, "first");

  // A key is in the store but the switch was never set. The refusal is immediate, with missingKey
  // as its failure, and neither the reader nor the transport is touched.
  PilotParts off;
  off.storeKey(validKey);
  auto idle = off.make();
  auto unused = std::make_shared<ScriptedReader>();
  idle->ask(QStringLiteral("anything"), unused);
  EXPECT_EQ(idle->failure(), Error::missingKey);
  EXPECT_FALSE(idle->sending());
  EXPECT_FALSE(idle->preview());
  drain();
  EXPECT_EQ(unused->calls, 0);
  EXPECT_TRUE(off.transport->seen().empty());
}

TEST(AssistantOpenAIPilotTest, InvalidatingWhileTheReplyArrivesDropsItAndStopsTheExchange) {
  PilotParts parts = readyParts();
  auto arrived = std::make_shared<Gate>();
  auto release = std::make_shared<Gate>();
  auto sawCancel = std::make_shared<std::atomic<bool>>(false);
  // The lambda copies the shared pointers, so the gates and the flag stay alive for as long as the
  // transport may still use them.
  parts.transport = std::make_shared<FakeTransport>(
      [=](const OpenAIHTTPRequest&, const DiagnosticCancellation& cancellation)
          -> std::expected<OpenAIHTTPResult, AssistantError> {
        arrived->open();
        release->pass(&cancellation);
        *sawCancel = cancellation.isCancelled();
        // A complete answer is returned even after cancellation, so dropping it is left to the
        // pilot.
        return OpenAIHTTPResult{200, completedReply("late")};
      });
  auto pilot = parts.make();
  pilot->ask(QStringLiteral("Why?"), std::make_shared<ScriptedReader>());
  ASSERT_TRUE(settle([&] { return pilot->preview().has_value(); }));
  // Blocks this thread until the exchange has begun, handling no events meanwhile, so the
  // transport has to run on another thread. Without the wait, invalidate could come before there
  // is an exchange to stop.
  arrived->pass();

  pilot->invalidate();
  EXPECT_FALSE(pilot->sending());
  EXPECT_FALSE(pilot->preview());
  EXPECT_EQ(pilot->response(), QString());
  EXPECT_EQ(pilot->failure(), std::nullopt);
  release->open();
  // sawCancel is set by the transport's thread after the gate, so it has to be waited for. Once it
  // is true the late answer is on its way, and drain gives it the chance to arrive.
  ASSERT_TRUE(settle([&] { return parts.transport->seen().size() == 1 && sawCancel->load(); }));
  drain();
  EXPECT_EQ(pilot->response(), QString());
  EXPECT_FALSE(pilot->preview());
  EXPECT_EQ(pilot->failure(), std::nullopt);
  // Invalidating ends the question only; the key stays ready for the next one.
  EXPECT_TRUE(pilot->keyReady());
}

TEST(AssistantOpenAIPilotTest, AStaleQuestionNeverPublishes) {
  PilotParts parts = readyParts();
  auto pilot = parts.make();
  auto stale = std::make_shared<ScriptedReader>();
  stale->gate = std::make_shared<Gate>();
  pilot->ask(QStringLiteral("old"), stale);
  // Frees the pilot for the next ask although the old reader is still held at its gate.
  pilot->invalidate();
  auto fresh = std::make_shared<ScriptedReader>();
  pilot->ask(QStringLiteral("new"), fresh);
  ASSERT_TRUE(settle([&] { return !pilot->sending(); }));
  EXPECT_EQ(pilot->preview()->request.question, "new");

  // Opened only after the new question is complete, so an old result that got through would
  // overwrite it. The single request seen below belongs to the new question.
  stale->gate->open();
  drain();
  EXPECT_EQ(pilot->preview()->request.question, "new");
  EXPECT_EQ(pilot->response(), QStringLiteral("12 GB"));
  EXPECT_EQ(parts.transport->seen().size(), 1u);
}

TEST(AssistantOpenAIPilotTest, TheKeyAndTheSwitchFollowTheirRules) {
  struct Case {
    const char* name;
    bool keyStored;
    // Returns void because the ASSERT macros need that. A failed one leaves only the lambda, so
    // the loop goes on to its own checks.
    std::function<void(AssistantOpenAIPilot&, PilotParts&)> act;
    bool enabled;
    bool keyReady;
    std::optional<Error> failure;
    // Empty means the switch was never written, which differs from a written "false": saving a
    // good key or detecting one writes nothing, while a removal or a failed save writes "false".
    std::optional<std::string> persisted;
    bool keyAfter;
  };
  const Case cases[] = {
      {"switching on without a key leaves it off", false,
       [](AssistantOpenAIPilot& pilot, PilotParts&) { pilot.setEnabled(true); }, false, false,
       std::nullopt, "false", false},
      {"a saved key is ready; the switch is not touched", false,
       [](AssistantOpenAIPilot& pilot, PilotParts&) {
         pilot.saveKey(QString::fromStdString(" " + validKey + " "));
         ASSERT_TRUE(keysSettled(pilot));
       },
       false, true, std::nullopt, std::nullopt, true},
      {"then switching on works", false,
       [](AssistantOpenAIPilot& pilot, PilotParts&) {
         pilot.saveKey(QString::fromStdString(validKey));
         ASSERT_TRUE(keysSettled(pilot));
         pilot.setEnabled(true);
       },
       true, true, std::nullopt, "true", true},
      {"an invalid key writes nothing and persists off", false,
       [](AssistantOpenAIPilot& pilot, PilotParts&) {
         pilot.saveKey(QStringLiteral("sk-short"));
         ASSERT_TRUE(keysSettled(pilot));
       },
       false, false, Error::missingKey, "false", false},
      {"a store that refuses the save", false,
       [](AssistantOpenAIPilot& pilot, PilotParts& parts) {
         // The save is carried out later, so the store has to stay unavailable until keysSettled
         // returns; restoring it earlier could let the save succeed.
         parts.store->setUnavailable(true);
         pilot.saveKey(QString::fromStdString(validKey));
         ASSERT_TRUE(keysSettled(pilot));
         parts.store->setUnavailable(false);
       },
       false, false, Error::missingKey, "false", false},
      {"removing a missing key succeeds", false,
       [](AssistantOpenAIPilot& pilot, PilotParts&) {
         pilot.removeKey();
         ASSERT_TRUE(keysSettled(pilot));
       },
       false, false, std::nullopt, "false", false},
      {"removing switches off and deletes", true,
       [](AssistantOpenAIPilot& pilot, PilotParts&) {
         // setEnabled(true) is refused without a ready key, so detection must finish first. The
         // "true" it then persists is what removeKey has to replace with "false".
         pilot.detectSavedKey();
         ASSERT_TRUE(keysSettled(pilot));
         pilot.setEnabled(true);
         pilot.removeKey();
         ASSERT_TRUE(keysSettled(pilot));
       },
       false, false, std::nullopt, "false", false},
      {"a refused delete keeps the key ready", true,
       [](AssistantOpenAIPilot& pilot, PilotParts& parts) {
         pilot.detectSavedKey();
         ASSERT_TRUE(keysSettled(pilot));
         parts.store->setUnavailable(true);
         // The switch goes off even though the delete fails, while the key stays ready because it
         // is still stored.
         pilot.removeKey();
         ASSERT_TRUE(keysSettled(pilot));
         parts.store->setUnavailable(false);
       },
       false, true, Error::missingKey, "false", true},
      {"detection finds a stored key", true,
       [](AssistantOpenAIPilot& pilot, PilotParts&) {
         pilot.detectSavedKey();
         ASSERT_TRUE(keysSettled(pilot));
       },
       false, true, std::nullopt, std::nullopt, true},
      {"detection refuses a stored key of the wrong shape", false,
       [](AssistantOpenAIPilot& pilot, PilotParts& parts) {
         // Stored here, not through keyStored, which would put in the valid key. The misshapen key
         // is not reported as a failure and is not deleted, so keyAfter is true.
         parts.storeKey("not-a-key-0123456789abcdef");
         pilot.detectSavedKey();
         ASSERT_TRUE(keysSettled(pilot));
       },
       false, false, std::nullopt, std::nullopt, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    PilotParts parts;
    if (test.keyStored) parts.storeKey(validKey);
    auto pilot = parts.make();
    test.act(*pilot, parts);
    // Covers rows whose act returned early; with no key work pending it passes at once.
    ASSERT_TRUE(keysSettled(*pilot));
    EXPECT_EQ(pilot->enabled(), test.enabled);
    EXPECT_EQ(pilot->keyReady(), test.keyReady);
    EXPECT_EQ(pilot->failure(), test.failure);
    EXPECT_EQ(parts.switchValue(), test.persisted);
    EXPECT_EQ(parts.hasKey(), test.keyAfter);
    // Nothing but the switch is ever written to the preferences.
    for (const auto& [key, value] : parts.preferences->snapshot()) {
      EXPECT_EQ(key, AssistantOpenAIPilot::sendOnQuestionKey);
    }
    EXPECT_TRUE(parts.transport->seen().empty());
  }
}

TEST(AssistantOpenAIPilotTest, ASavedKeyIsStoredTrimmedUnderTheApplicationsItem) {
  PilotParts parts;
  auto pilot = parts.make();
  pilot->saveKey(QString::fromStdString("\t" + validKey + "\r\n"));
  ASSERT_TRUE(keysSettled(*pilot));
  const auto item =
      parts.store->item(AssistantAPIKeyStore::itemService, AssistantAPIKeyStore::itemAccount);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->bytes, validKey);
  // The text is spelled out, so a change to the stored label fails here.
  EXPECT_EQ(item->label, "Quarvel private OpenAI pilot");
}

// Saving counts as a change even when the key equals the stored one, as in the second entry.
TEST(AssistantOpenAIPilotTest, ChangingTheKeyOrTheSwitchDropsTheQuestionInFlight) {
  const std::function<void(AssistantOpenAIPilot&)> changes[] = {
      [](AssistantOpenAIPilot& pilot) { pilot.setEnabled(false); },
      [](AssistantOpenAIPilot& pilot) {
        pilot.saveKey(QString::fromStdString(validKey));
        ASSERT_TRUE(keysSettled(pilot));
      },
      [](AssistantOpenAIPilot& pilot) {
        pilot.removeKey();
        ASSERT_TRUE(keysSettled(pilot));
      },
  };
  for (const auto& change : changes) {
    PilotParts parts = readyParts();
    auto pilot = parts.make();
    auto reader = std::make_shared<ScriptedReader>();
    reader->gate = std::make_shared<Gate>();
    pilot->ask(QStringLiteral("Why?"), reader);
    change(*pilot);
    // Checked while the reader is still held, so it is the change that ended the question and not
    // the reader finishing.
    EXPECT_FALSE(pilot->sending());
    reader->gate->open();
    ASSERT_TRUE(keysSettled(*pilot));
    // The released reader now returns a valid preview; it must be neither published nor sent.
    drain();
    EXPECT_FALSE(pilot->preview());
    EXPECT_TRUE(parts.transport->seen().empty());
  }
}

}  // namespace
}  // namespace quarvel
