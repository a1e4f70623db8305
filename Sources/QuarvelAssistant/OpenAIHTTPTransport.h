#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QuarvelAssistant/AssistantError.h"
#include "QuarvelCore/DiagnosticCancellation.h"
#include "QuarvelSystem/SecretBytes.h"

namespace quarvel {

// One HTTP request. Header values are kept as secrets, since one of them
// carries the API key: they are wiped when the request goes away. Move-only
// for the same reason.
struct OpenAIHTTPRequest {
  std::string address;
  std::string method;
  std::vector<std::pair<std::string, SecretBytes>> headers;
  std::string body;
  // The longest wait for more data.
  std::chrono::seconds timeout{45};

  // The value of the first header of that name (compared without case).
  std::optional<std::string_view> header(std::string_view name) const;
};

// The status and body of a reply; the body is at most 131,072 bytes.
struct OpenAIHTTPResult {
  std::int64_t status = 0;
  std::string body;

  bool operator==(const OpenAIHTTPResult&) const = default;
};

// Sends one request and waits for its whole reply, on the calling thread.
// Fails with `OpenAIPilotError`, `OpenAITransportFailure` or
// `AssistantCancelled`.
class OpenAIHTTPTransport {
 public:
  virtual ~OpenAIHTTPTransport() = default;

  virtual std::expected<OpenAIHTTPResult, AssistantError> post(
      const OpenAIHTTPRequest& request, const DiagnosticCancellation& cancellation) const = 0;
};

}  // namespace quarvel
