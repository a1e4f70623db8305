/*
 * Checks the gate between an assistant request and the model adapter that answers it.
 * AssistantConnection refuses when it is switched off, when the selection is not remote, or when
 * the adapter is absent or not remote. Otherwise it hands over the request and model id and
 * returns the adapter's answer or error unchanged. RecordingAdapter stands in for a provider and
 * keeps what it receives, so a test can tell whether a refusal came before the adapter was called.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AssistantTestPrinting.h"
#include "QuarvelAssistant/AssistantConnection.h"

namespace quarvel {
namespace {

using Kind = AssistantProviderKind;

// An adapter of any kind that answers with the model id it was asked for, or
// with its own error, and remembers what it was handed.
class RecordingAdapter final : public AssistantModelAdapter {
 public:
  // Without a failure the adapter answers each call, and with one it fails each call with that
  // same error.
  RecordingAdapter(Kind kind, std::optional<AssistantError> failure = std::nullopt)
      : kind_(kind), failure_(std::move(failure)) {}

  Kind kind() const override { return kind_; }

  std::expected<AssistantResponse, AssistantError> respond(
      const AssistantRequest& request, const std::string& modelID,
      const DiagnosticCancellation&) const override {
    // The call is recorded before the outcome is chosen, so a failing call leaves a trace as well.
    received.push_back({request, modelID});
    if (failure_) return std::unexpected(*failure_);
    return AssistantResponse{"answer from " + modelID};
  }

  // It is mutable because respond is const in the interface, yet has to note its calls.
  mutable std::vector<std::pair<AssistantRequest, std::string>> received;

 private:
  Kind kind_;
  std::optional<AssistantError> failure_;
};

TEST(AssistantConnectionTest, TheGateLetsOnlyAnEnabledRemoteSelectionWithARemoteAdapterThrough) {
  struct Case {
    const char* name;
    bool enabled;
    Kind selected;
    std::optional<Kind> adapter;  // none: no adapter handed in
    std::optional<AssistantConnectionError> refusal;
  };
  // The row that is switched off with nothing chosen breaks several conditions and expects
  // disabled, so the switch is judged first. The local row shows that matching kinds are not
  // enough: both sides must be remote.
  const Case cases[] = {
      {"all in order", true, Kind::remote, Kind::remote, std::nullopt},
      {"switched off", false, Kind::remote, Kind::remote, AssistantConnectionError::disabled},
      {"switched off, nothing chosen", false, Kind::unconfigured, std::nullopt,
       AssistantConnectionError::disabled},
      {"no adapter", true, Kind::remote, std::nullopt,
       AssistantConnectionError::unavailableProvider},
      {"local with a local adapter", true, Kind::local, Kind::local,
       AssistantConnectionError::unavailableProvider},
      {"unconfigured", true, Kind::unconfigured, Kind::remote,
       AssistantConnectionError::unavailableProvider},
      {"remote with a local adapter", true, Kind::remote, Kind::local,
       AssistantConnectionError::unavailableProvider},
      {"remote with an unconfigured adapter", true, Kind::remote, Kind::unconfigured,
       AssistantConnectionError::unavailableProvider},
  };
  // The outer blanks, the line break and the non-ASCII mark would reveal trimming or rewriting on
  // the way to the adapter.
  const AssistantRequest request{"  \u00BFMemoria?\n", "{\"index_available\": false}"};
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    // The optional lets a row without an adapter pass a null pointer to the connection.
    std::optional<RecordingAdapter> adapter;
    if (item.adapter) adapter.emplace(*item.adapter);
    DiagnosticCancellation cancellation;
    const auto answer = AssistantConnection{item.enabled}.respond(
        request, {item.selected, "any-model"}, adapter ? &*adapter : nullptr, cancellation);
    if (item.refusal) {
      ASSERT_FALSE(answer);
      EXPECT_EQ(answer.error(), AssistantError(*item.refusal));
      if (adapter) {
        // An adapter that was called before the refusal would already have been handed the user's
        // question and context.
        EXPECT_TRUE(adapter->received.empty());
      }
    } else {
      ASSERT_TRUE(answer) << describe(answer.error());
      EXPECT_EQ(answer->text, "answer from any-model");
      // The request and the model id reach the adapter as they were given.
      ASSERT_EQ(adapter->received.size(), 1u);
      EXPECT_EQ(adapter->received[0].first, request);
      EXPECT_EQ(adapter->received[0].second, "any-model");
    }
  }
}

TEST(AssistantConnectionTest, TheAdaptersErrorsPassThroughUnchanged) {
  // These are three different alternatives of the error type. The last carries a kind and a
  // number, and both must survive.
  const AssistantError errors[] = {
      OpenAIPilotError::quota, AssistantCancelled{},
      OpenAITransportFailure{OpenAITransportFailure::Kind::timedOut, 28}};
  for (const AssistantError& error : errors) {
    SCOPED_TRACE(describe(error));
    const RecordingAdapter adapter(Kind::remote, error);
    DiagnosticCancellation cancellation;
    const auto answer =
        AssistantConnection{true}.respond({"q", "{}"}, {Kind::remote, "m"}, &adapter, cancellation);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), error);
  }
}

TEST(AssistantConnectionTest, ProviderKindsAndTheDefaultSelection) {
  std::vector<std::string_view> raw;
  for (const Kind kind : allAssistantProviderKinds) {
    raw.push_back(toString(kind));
    EXPECT_EQ(assistantProviderKindFromString(toString(kind)), kind);
  }
  // This pins the order of the list as well as the spellings. The loop above checks that each
  // spelling leads back to its kind.
  EXPECT_EQ(raw, (std::vector<std::string_view>{"unconfigured", "local", "remote"}));
  // Matching is exact, with no trimming or case folding. Unknown text gives no value instead of
  // unconfigured, so a caller can tell the two apart.
  for (const char* text : {"Remote", " remote", "remote ", "REMOTE", ""}) {
    EXPECT_EQ(assistantProviderKindFromString(text), std::nullopt) << text;
  }
  EXPECT_EQ(AssistantModelSelection{}, (AssistantModelSelection{Kind::unconfigured, ""}));
}

}  // namespace
}  // namespace quarvel
