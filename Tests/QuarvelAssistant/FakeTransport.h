/*
 * Stands in for the network: post() copies the request into a Seen record, then returns whatever
 * the script returns. Tests read the records back through seen(), which copies the list under the
 * lock, so a caller's snapshot doesn't change while other threads post.
 */
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "QuarvelAssistant/OpenAIHTTPTransport.h"

namespace quarvel::testing {

// A transport that answers from the test's script and keeps a plain copy of
// every request it was handed.
class FakeTransport final : public OpenAIHTTPTransport {
 public:
  struct Seen {
    std::string address;
    std::string method;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::chrono::seconds timeout{};
  };

  using Script = std::function<std::expected<OpenAIHTTPResult, AssistantError>(
      const OpenAIHTTPRequest&, const DiagnosticCancellation&)>;

  explicit FakeTransport(Script script) : script_(std::move(script)) {}

  static std::shared_ptr<FakeTransport> replying(std::int64_t status, std::string body) {
    // Captures by value, because the script runs long after status and body have gone out of
    // scope.
    return std::make_shared<FakeTransport>(
        [=](const OpenAIHTTPRequest&,
            const DiagnosticCancellation&) -> std::expected<OpenAIHTTPResult, AssistantError> {
          return OpenAIHTTPResult{status, body};
        });
  }

  std::expected<OpenAIHTTPResult, AssistantError> post(
      const OpenAIHTTPRequest& request, const DiagnosticCancellation& cancellation) const override {
    Seen seen{request.address, request.method, {}, request.body, request.timeout};
    for (const auto& [name, value] : request.headers) {
      seen.headers.emplace_back(name, std::string(value.view()));
    }
    {
      std::lock_guard lock(mutex_);
      seen_.push_back(std::move(seen));
    }
    // Called after the lock is released, so a script may itself call seen() without deadlock and
    // finds its own request there.
    return script_(request, cancellation);
  }

  std::vector<Seen> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  Script script_;
  // Mutable, like the list it guards, because post() is const yet records.
  mutable std::mutex mutex_;
  mutable std::vector<Seen> seen_;
};

}  // namespace quarvel::testing
