/*
 * Exercises OpenAIResponsesAdapter without a network: a FakeTransport takes the place of the HTTP
 * exchange, records the requests it sees and returns a prepared result. The tests follow a call
 * through its stages: make trims and checks the key, respond builds the preview's body and hands
 * one HTTP request to the transport unless the call is cancelled, and read turns the status and
 * body of a reply into an answer or an error. The reply rules are tested by calling read directly,
 * so they need neither a key nor a transport.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "AssistantTestPrinting.h"
#include "FakeTransport.h"
#include "QuarvelAssistant/OpenAIResponsesAdapter.h"
#include "QuarvelAssistant/OpenAIService.h"

namespace quarvel {
namespace {

using Error = OpenAIPilotError;
using Json = nlohmann::json;
using testing::FakeTransport;

// 28 bytes in all, well inside the 20 to 512 that are accepted. Several of the refused keys below
// are this one with a single change.
const std::string wellFormedKey = "sk-proj-ABCDEFGHIJ0123456789";

std::string repeated(char byte, std::size_t times) {
  return std::string(times, byte);
}

// Length is measured after trimming and includes the prefix: "sk-" and 17 letters make 20 bytes
// and pass, while 16 letters make 19 and are refused even when four blanks around them bring the
// input to 23. Trimming covers Unicode white space such as the no-break space and the line
// separator, but not the zero-width space, which stays in the key and gets it refused.
TEST(OpenAIResponsesAdapterTest, KeysAreTrimmedThenCheckedForShapeOnly) {
  struct Case {
    const char* name;
    std::string key;
    std::optional<std::string> sent;  // the header's key; none: refused
  };
  // Two literals are split right after their hex escape, because such an escape takes in every hex
  // digit that follows and would swallow the letters B to F of the key.
  const Case cases[] = {
      {"plain", wellFormedKey, wellFormedKey},
      {"blank and line break around it", " \t" + wellFormedKey + "\r\n", wellFormedKey},
      {"no-break space and line separator around it", "\u00A0" + wellFormedKey + "\u2028", wellFormedKey},
      {"20 bytes", "sk-" + repeated('a', 17), "sk-" + repeated('a', 17)},
      {"19 bytes", "sk-" + repeated('a', 16), std::nullopt},
      {"512 bytes", "sk-" + repeated('b', 509), "sk-" + repeated('b', 509)},
      {"513 bytes", "sk-" + repeated('b', 510), std::nullopt},
      {"19 bytes once trimmed", "  sk-" + repeated('a', 16) + "  ", std::nullopt},
      {"an inner space", "sk-proj ABCDEFGHIJ0123456789", std::nullopt},
      {"an inner tab", "sk-proj\tABCDEFGHIJ0123456789", std::nullopt},
      {"a non-ASCII letter", "sk-proj-\u00C1BCDEFGHIJ0123456789", std::nullopt},
      {"a zero-width space at the end", wellFormedKey + "\u200B", std::nullopt},
      {"a control character",
       "sk-proj-\x7F"
       "BCDEFGHIJ0123456789",
       std::nullopt},
      {"another prefix", "pk-proj-ABCDEFGHIJ0123456789", std::nullopt},
      {"the prefix in capitals", "SK-proj-ABCDEFGHIJ0123456789", std::nullopt},
      {"not UTF-8",
       "sk-proj-\xFF"
       "BCDEFGHIJ0123456789",
       std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    // A new transport for each key keeps the count of seen requests at one per case. The reply
    // itself does not matter: the result of respond is discarded and only the outgoing header is
    // examined.
    const auto transport = FakeTransport::replying(500, "");
    auto adapter = OpenAIResponsesAdapter::make(item.key, transport);
    if (!item.sent) {
      ASSERT_FALSE(adapter);
      EXPECT_EQ(adapter.error(), Error::missingKey);
      continue;
    }
    ASSERT_TRUE(adapter);
    DiagnosticCancellation cancellation;
    (void)adapter->respond({"q", "{}"}, "gpt-4.1-mini", cancellation);
    ASSERT_EQ(transport->seen().size(), 1u);
    const std::pair<std::string, std::string> authorization("Authorization",
                                                            "Bearer " + *item.sent);
    // The position is part of the check: Content-Type comes first and Authorization second. If the
    // second header were missing, at() would throw instead of reading past the end.
    EXPECT_EQ(transport->seen()[0].headers.at(1), authorization);
  }
}

TEST(OpenAIResponsesAdapterTest, OneRequestGoesToTheEndpointWithTheCheckedBody) {
  const auto transport = FakeTransport::replying(
      200, R"({"status":"completed","output":[{"type":"message","role":"assistant",)"
           R"("content":[{"type":"output_text","text":"Quedan 12 GB."}]}]})");
  auto adapter = OpenAIResponsesAdapter::make(wellFormedKey, transport);
  ASSERT_TRUE(adapter);
  EXPECT_EQ(adapter->kind(), AssistantProviderKind::remote);
  // The blanks around the question must survive. The sent body is compared below with a preview
  // made from this same untrimmed request, so an adapter that trimmed on its own would be caught.
  const AssistantRequest request{"  \u00BFEspacio?  ", "{\"index_available\": false}"};
  DiagnosticCancellation cancellation;

  const auto answer = adapter->respond(request, "gpt-4.1-mini", cancellation);
  ASSERT_TRUE(answer) << describe(answer.error());
  EXPECT_EQ(answer->text, "Quedan 12 GB.");
  // This is a copy, so the refused calls further down cannot change it; the last check asks the
  // transport again.
  const auto seen = transport->seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].address, OpenAIService::endpoint);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].timeout, std::chrono::seconds(45));
  const std::vector<std::pair<std::string, std::string>> headers = {
      {"Content-Type", "application/json"}, {"Authorization", "Bearer " + wellFormedKey}};
  EXPECT_EQ(seen[0].headers, headers);
  // Ties what is sent to what the preview shows, byte for byte, so the adapter may not build or
  // reformat a body of its own.
  EXPECT_EQ(seen[0].body, OpenAIRequestPreview::make(request, "gpt-4.1-mini")->body);
  // The key travels in the header only.
  EXPECT_EQ(seen[0].body.find(wellFormedKey), std::string::npos);

  // A request the preview refuses is never handed to the transport.
  for (const auto& [question, model] : {std::pair<std::string, std::string>{" ", "gpt-4.1-mini"},
                                        {"q", "gpt-4o"},
                                        {"my key is sk-123", "gpt-4.1-mini"}}) {
    // The refused calls go through the adapter and transport that have already sent one request.
    // The blank question, the other model and the key prefix must each stop before the transport,
    // which leaves the final count at one.
    const auto refused = adapter->respond({question, "{}"}, model, cancellation);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), AssistantError(Error::invalidInput));
  }
  EXPECT_EQ(transport->seen().size(), 1u);
}

// The cancellation has to count at two points: before the exchange, or the request would still go
// out, and after it, or a complete 200 reply would reach a user who has already stopped. Each
// block has a cancellation of its own, so a cancelled one does not affect the next.
TEST(OpenAIResponsesAdapterTest, CancellationBeforeSendingOrDuringTheExchangeDropsTheReply) {
  const std::string completed =
      R"({"status":"completed","output":[{"type":"message","role":"assistant",)"
      R"("content":[{"type":"output_text","text":"late"}]}]})";
  {
    const auto transport = FakeTransport::replying(200, completed);
    DiagnosticCancellation cancellation;
    cancellation.cancel();
    // The adapter is a temporary that is gone after this statement. The transport is also held by
    // the test, so it can still be asked what it saw.
    const auto answer = OpenAIResponsesAdapter::make(wellFormedKey, transport)
                            ->respond({"q", "{}"}, "gpt-4.1-mini", cancellation);
    EXPECT_EQ(answer.error(), AssistantError(AssistantCancelled{}));
    EXPECT_TRUE(transport->seen().empty());
  }
  {
    // Declared before the transport because the callback captures it by reference, so it has to
    // live at least as long.
    DiagnosticCancellation cancellation;
    const auto transport = std::make_shared<FakeTransport>(
        [&](const OpenAIHTTPRequest&,
            const DiagnosticCancellation&) -> std::expected<OpenAIHTTPResult, AssistantError> {
          cancellation.cancel();  // the user stops while the reply arrives
          return OpenAIHTTPResult{200, completed};
        });
    const auto answer = OpenAIResponsesAdapter::make(wellFormedKey, transport)
                            ->respond({"q", "{}"}, "gpt-4.1-mini", cancellation);
    EXPECT_EQ(answer.error(), AssistantError(AssistantCancelled{}));
  }
  {
    // The transport's own failures come through unchanged.
    const OpenAITransportFailure failure{OpenAITransportFailure::Kind::timedOut, 28};
    const auto transport = std::make_shared<FakeTransport>(
        [&](const OpenAIHTTPRequest&,
            const DiagnosticCancellation&) -> std::expected<OpenAIHTTPResult, AssistantError> {
          return std::unexpected(failure);
        });
    DiagnosticCancellation cancellation;
    const auto answer = OpenAIResponsesAdapter::make(wellFormedKey, transport)
                            ->respond({"q", "{}"}, "gpt-4.1-mini", cancellation);
    // The whole failure is compared, so a timeout may not be folded into a general error such as
    // unavailable.
    EXPECT_EQ(answer.error(), AssistantError(failure));
  }
}

// In nlohmann::json a braced list of pairs that each start with a string becomes an object, as
// here; the braces callers put around text(...) make an array instead. The defaults are the one
// combination of role and type whose text is read.
Json message(Json content, const char* role = "assistant", const char* type = "message") {
  return {{"type", type}, {"role", role}, {"content", std::move(content)}};
}

Json text(const std::string& value) {
  return {{"type", "output_text"}, {"text", value}};
}

// Fixes the status member at "completed", so rows built with it differ only in their output and
// get past the status check.
std::string completedWith(Json output) {
  return Json{{"status", "completed"}, {"output", std::move(output)}}.dump();
}

// The HTTP status decides first: the rows other than 200 fail even with a perfectly good body.
// Within a 200 reply the status member is checked before output, which is why an empty object is
// incomplete and not malformed.
TEST(OpenAIResponsesAdapterTest, RepliesAreReadByStatusThenByTheirAssistantText) {
  struct Case {
    const char* name;
    std::int64_t status;
    std::string body;
    // Holds either the answer's text or the expected error, so a row cannot ask for both.
    std::expected<std::string, Error> outcome;
  };
  const std::string fine = completedWith({message({text("ok")})});
  // 16,384 bytes, half of the answer's cap. The line feed that joins two texts counts as well:
  // 16,384 + 1 + 16,383 is exactly 32,768 and passes, while two full halves make 32,769.
  const std::string half(32'768 / 2, 'h');
  // Trailing spaces are valid JSON, so padding the good body to 131,072 or 131,073 bytes changes
  // nothing but its size. The nested arrays also total 131,072 bytes, exactly the reply cap, so it
  // is not their length that refuses them. A non-object in output fails the whole reply, whereas
  // one inside a message's content only drops that message. One empty text leaves an empty answer,
  // which is refused; two leave a line feed, which is not empty.
  const Case cases[] = {
      {"200", 200, fine, "ok"},
      {"201", 201, fine, std::unexpected(Error::unavailable)},
      {"204", 204, "", std::unexpected(Error::unavailable)},
      {"302", 302, fine, std::unexpected(Error::unavailable)},
      {"400", 400, fine, std::unexpected(Error::unavailable)},
      {"401", 401, fine, std::unexpected(Error::invalidKey)},
      {"403", 403, fine, std::unexpected(Error::unavailableModel)},
      {"404", 404, fine, std::unexpected(Error::unavailableModel)},
      {"429", 429, fine, std::unexpected(Error::quota)},
      {"500", 500, fine, std::unexpected(Error::unavailable)},
      {"not JSON", 200, "Quedan 12 GB.", std::unexpected(Error::malformed)},
      {"truncated JSON", 200, fine.substr(0, fine.size() - 1), std::unexpected(Error::malformed)},
      {"an array", 200, "[" + fine + "]", std::unexpected(Error::malformed)},
      {"a string", 200, "\"completed\"", std::unexpected(Error::malformed)},
      {"over the reply cap", 200, fine + std::string(131'073 - fine.size(), ' '),
       std::unexpected(Error::malformed)},
      {"at the reply cap", 200, fine + std::string(131'072 - fine.size(), ' '), "ok"},
      {"empty object", 200, "{}", std::unexpected(Error::incomplete)},
      {"status missing", 200, R"({"output":[]})", std::unexpected(Error::incomplete)},
      {"status in progress", 200, R"({"status":"in_progress"})",
       std::unexpected(Error::incomplete)},
      {"status with another case", 200, R"({"status":"Completed"})",
       std::unexpected(Error::incomplete)},
      {"status a number", 200, R"({"status":1})", std::unexpected(Error::incomplete)},
      {"no output", 200, R"({"status":"completed"})", std::unexpected(Error::malformed)},
      {"output not an array", 200, R"({"status":"completed","output":{}})",
       std::unexpected(Error::malformed)},
      {"an output element that is not an object spoils the rest", 200,
       completedWith({message({text("ok")}), 7}), std::unexpected(Error::malformed)},
      {"two assistant messages joined by one line feed", 200,
       completedWith({message({text("first")}), message({text("second")})}), "first\nsecond"},
      {"other parts, roles and types skipped", 200,
       completedWith({{{"type", "reasoning"}, {"content", {text("thinking")}}},
                      message({text("hidden")}, "user"),
                      message({{{"type", "refusal"}, {"refusal", "no"}},
                               {{"type", "output_text"}, {"text", 5}},
                               {{"type", "output_text"}},
                               text("kept")}),
                      message({text("too")}, "assistant", "Message")}),
       "kept"},
      {"content that is not all objects is empty", 200,
       completedWith({message({text("lost"), "x"}), message({text("found")})}), "found"},
      {"the only text empty", 200, completedWith({message({text("")})}),
       std::unexpected(Error::malformed)},
      {"two empty texts still make a line feed", 200,
       completedWith({message({text(""), text("")})}), "\n"},
      {"32,768 bytes of answer", 200, completedWith({message({text(half), text(half.substr(1))})}),
       half + "\n" + half.substr(1)},
      {"32,769 bytes of answer", 200, completedWith({message({text(half), text(half)})}),
       std::unexpected(Error::malformed)},
      // Deep nesting is refused without exhausting the stack.
      {"65,536 nested arrays", 200, std::string(65'536, '[') + std::string(65'536, ']'),
       std::unexpected(Error::malformed)},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    const auto read = OpenAIResponsesAdapter::read({item.status, item.body});
    if (item.outcome) {
      ASSERT_TRUE(read) << toString(read.error());
      EXPECT_EQ(read->text, *item.outcome);
    } else {
      ASSERT_FALSE(read) << read->text;
      EXPECT_EQ(read.error(), item.outcome.error());
    }
  }
}

}  // namespace
}  // namespace quarvel
