#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "QuarvelAssistant/OpenAIHTTPTransport.h"

namespace quarvel {

// The one transport of the assistant: a single HTTPS POST to the one fixed
// endpoint, on libcurl with a fresh handle per request. HTTPS only, peer and
// host verified against the system's trust store, no redirect followed (a
// 3xx is the reply), no cookies, no netrc, no cache, nothing persisted and
// nothing logged. Time-outs: 45 s without any data moving, 60 s for the
// whole exchange. A reply declaring more than 131,072 bytes is refused
// before its body; a body is cut off past 131,072 bytes. Cancellation is
// checked with every chunk received and at least every tenth of a second.
// Holds only its configuration: safe to share between threads.
class OpenAIHTTPS final : public OpenAIHTTPTransport {
 public:
  static constexpr std::size_t longestReplyBytes = 131'072;
  static constexpr std::chrono::milliseconds idleTimeout{45'000};
  static constexpr std::chrono::milliseconds totalTimeout{60'000};

  // For tests only: a server the test runs itself on 127.0.0.1 or ::1, the
  // one certificate (PEM) to trust, and shorter time-outs. Verification
  // stays on; an address that is not a loopback one with the endpoint's
  // path refuses every request.
  struct LoopbackServer {
    std::string address;  // "https://127.0.0.1:PORT/v1/responses"
    std::string certificate;
    std::chrono::milliseconds idleTimeout{2'000};
    std::chrono::milliseconds totalTimeout{5'000};
  };

  // The application's: the service's endpoint and the system's trust store.
  OpenAIHTTPS();
  explicit OpenAIHTTPS(LoopbackServer server);

  // The one address requests may name.
  const std::string& address() const { return address_; }

  // Refuses with `invalidInput`, before connecting, a request for any other
  // address (another path, a query, another host) or method than POST.
  std::expected<OpenAIHTTPResult, AssistantError> post(
      const OpenAIHTTPRequest& request, const DiagnosticCancellation& cancellation) const override;

 private:
  std::string address_;
  std::optional<std::string> trustedCertificate_;
  std::chrono::milliseconds idleTimeout_;
  std::chrono::milliseconds totalTimeout_;
  bool usable_ = true;
};

}  // namespace quarvel
