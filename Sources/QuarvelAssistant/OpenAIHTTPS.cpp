/*
 * Carries out one POST exchange with libcurl and turns its outcome into a result or an error. The
 * request is checked first, then an easy handle is configured and driven through a multi handle,
 * which leaves room to look at the token and the idle clock between steps. The write and progress
 * callbacks run inside curl_multi_perform and report through a shared Exchange, whose flags are
 * read before libcurl's own result. Handles and header lines belong to a single call and are
 * released when it returns.
 */
#include "QuarvelAssistant/OpenAIHTTPS.h"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <regex>

#include "QuarvelAssistant/OpenAIService.h"
#include "QuarvelCore/CryptoLibrary.h"

namespace quarvel {
namespace {

using Clock = std::chrono::steady_clock;

// How often a quiet exchange wakes up to look at the token and the clock.
constexpr int pollMilliseconds = 100;

// The whole address must match, so a query or another path fails. The port is checked only as one
// to five digits.
bool isLoopbackEndpoint(const std::string& address) {
  static const std::regex pattern(R"(https://(127\.0\.0\.1|\[::1\]):[0-9]{1,5}/v1/responses)");
  return std::regex_match(address, pattern);
}

bool holdsLineBreakOrNul(std::string_view text) {
  // The explicit length of 3 keeps the NUL in the set; built from the bare literal, the view would
  // end before it.
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// What the callbacks of one exchange share with the loop that drives it.
struct Exchange {
  const DiagnosticCancellation& cancellation;
  std::string body;
  Clock::time_point lastActivity = Clock::now();
  // The totals last reported by libcurl, kept so that progress can tell movement from a mere
  // periodic call.
  curl_off_t downloaded = 0;
  curl_off_t uploaded = 0;
  bool cancelled = false;
  bool tooLarge = false;
};

std::size_t receive(char* data, std::size_t size, std::size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  const std::size_t length = size * count;
  exchange.lastActivity = Clock::now();
  if (exchange.cancellation.isCancelled()) {
    exchange.cancelled = true;
    // Taking fewer bytes than were offered makes libcurl abort the transfer; the flag set just
    // before records why.
    return 0;
  }
  // The body never grows past the cap, so the subtraction cannot wrap. With 131,000 bytes held, a
  // chunk of 72 fits and one of 73 is refused.
  if (length > OpenAIHTTPS::longestReplyBytes - exchange.body.size()) {
    exchange.tooLarge = true;
    return 0;
  }
  exchange.body.append(data, length);
  return length;
}

int progress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
  auto& exchange = *static_cast<Exchange*>(user);
  // libcurl also calls this while nothing moves, so only a changed total may renew the idle clock.
  // Uploads count as activity too.
  if (downloaded != exchange.downloaded || uploaded != exchange.uploaded) {
    exchange.downloaded = downloaded;
    exchange.uploaded = uploaded;
    exchange.lastActivity = Clock::now();
  }
  return 0;
}

OpenAITransportFailure failureOf(CURLcode code) {
  using Kind = OpenAITransportFailure::Kind;
  Kind kind = Kind::other;
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT: kind = Kind::connection; break;
    case CURLE_OPERATION_TIMEDOUT: kind = Kind::timedOut; break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED: kind = Kind::secureConnection; break;
    default: break;
  }
  // The numeric code is kept beside the kind, so cases folded into "other" can still be told
  // apart.
  return {kind, static_cast<int>(code)};
}

// The header lines, wiped before they are freed: one carries the key.
struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() {
    for (curl_slist* line = list; line != nullptr; line = line->next) {
      OPENSSL_cleanse(line->data, std::strlen(line->data));
    }
    curl_slist_free_all(list);
  }
  // libcurl stores its own copy of the line, so this one is wiped at once, whether or not the
  // append worked. On failure the old list stays in place for the destructor to wipe and free.
  bool append(std::string line) {
    curl_slist* grown = curl_slist_append(list, line.c_str());
    OPENSSL_cleanse(line.data(), line.size());
    if (grown == nullptr) return false;
    list = grown;
    return true;
  }
};

struct EasyHandle {
  CURL* handle = curl_easy_init();
  ~EasyHandle() {
    if (handle != nullptr) curl_easy_cleanup(handle);
  }
};

struct MultiHandle {
  CURLM* handle = curl_multi_init();
  CURL* added = nullptr;
  ~MultiHandle() {
    // The easy handle must be detached before either handle is cleaned up, which is why this type
    // remembers it.
    if (added != nullptr) curl_multi_remove_handle(handle, added);
    if (handle != nullptr) curl_multi_cleanup(handle);
  }
};

// The outcome of the first attempt is kept for the life of the process: if it fails, each later
// call reports failure without trying again.
bool initialiseOnce() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ready;
}

}  // namespace

OpenAIHTTPS::OpenAIHTTPS()
    : address_(OpenAIService::endpoint), idleTimeout_(idleTimeout), totalTimeout_(totalTimeout) {}

// Time-outs can only be shortened: asking for 90 s in total still gives 60 s. The address is moved
// into its member before it is checked, which relies on address_ being declared before usable_.
OpenAIHTTPS::OpenAIHTTPS(LoopbackServer server)
    : address_(std::move(server.address)),
      trustedCertificate_(std::move(server.certificate)),
      idleTimeout_(std::min(server.idleTimeout, idleTimeout)),
      totalTimeout_(std::min(server.totalTimeout, totalTimeout)),
      usable_(isLoopbackEndpoint(address_)) {}

std::expected<OpenAIHTTPResult, AssistantError> OpenAIHTTPS::post(
    const OpenAIHTTPRequest& request, const DiagnosticCancellation& cancellation) const {
  // The address is compared as text: another path, a query, a fragment or
  // another spelling of the host is another address.
  if (!usable_ || request.address != address_ || request.method != "POST") {
    return std::unexpected(OpenAIPilotError::invalidInput);
  }
  HeaderList headers;
  // All headers are checked before any line is built. A line break inside a name or value would
  // end the header early and start another one.
  for (const auto& [name, value] : request.headers) {
    if (name.empty() || holdsLineBreakOrNul(name) || name.find(':') != std::string::npos ||
        holdsLineBreakOrNul(value.view())) {
      return std::unexpected(OpenAIPilotError::invalidInput);
    }
  }
  if (cancellation.isCancelled()) return std::unexpected(AssistantCancelled{});
  if (!initialiseOnce()) return std::unexpected(failureOf(CURLE_FAILED_INIT));

  for (const auto& [name, value] : request.headers) {
    std::string line;
    // Reserving the full length, with 2 for the ": ", avoids a regrowth that would leave an
    // unwiped copy of the key in freed memory.
    line.reserve(name.size() + 2 + value.size());
    line.append(name).append(": ").append(value.view());
    if (!headers.append(std::move(line))) return std::unexpected(failureOf(CURLE_OUT_OF_MEMORY));
  }
  // No "Expect: 100-continue" round trip before the body.
  if (!headers.append("Expect:")) return std::unexpected(failureOf(CURLE_OUT_OF_MEMORY));

  // Locals are destroyed in reverse order: the multi handle detaches the easy one, the easy handle
  // is cleaned up, and only then are the header lines it points to freed.
  EasyHandle easy;
  MultiHandle multi;
  if (easy.handle == nullptr || multi.handle == nullptr) {
    return std::unexpected(failureOf(CURLE_FAILED_INIT));
  }
  // The stricter limit wins: a loopback idle time of 2,000 ms beats a request's 45 s.
  const auto idle = std::min<std::chrono::milliseconds>(idleTimeout_, request.timeout);
  Exchange exchange{cancellation, {}};
  CURL* handle = easy.handle;
  const auto set = [&](CURLoption option, auto value) {
    return curl_easy_setopt(handle, option, value) == CURLE_OK;
  };
  // The chain stops at the first option refused, and nothing is sent unless all were accepted.
  // libcurl does not copy the POST body, so the request must stay alive and unchanged until the
  // exchange ends.
  bool configured =
      set(CURLOPT_URL, address_.c_str()) && set(CURLOPT_PROTOCOLS_STR, "https") &&
      set(CURLOPT_REDIR_PROTOCOLS_STR, "https") && set(CURLOPT_FOLLOWLOCATION, 0L) &&
      set(CURLOPT_MAXREDIRS, 0L) && set(CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED)) &&
      set(CURLOPT_SSL_VERIFYPEER, 1L) && set(CURLOPT_SSL_VERIFYHOST, 2L) &&
      set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2)) &&
      set(CURLOPT_SSL_SESSIONID_CACHE, 0L) && set(CURLOPT_FORBID_REUSE, 1L) &&
      set(CURLOPT_FRESH_CONNECT, 1L) && set(CURLOPT_NOSIGNAL, 1L) && set(CURLOPT_VERBOSE, 0L) &&
      set(CURLOPT_POST, 1L) && set(CURLOPT_POSTFIELDS, request.body.data()) &&
      set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size())) &&
      set(CURLOPT_HTTPHEADER, headers.list) &&
      set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(longestReplyBytes)) &&
      set(CURLOPT_TIMEOUT_MS, static_cast<long>(totalTimeout_.count())) &&
      set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::min(idle, totalTimeout_).count())) &&
      set(CURLOPT_WRITEFUNCTION, &receive) && set(CURLOPT_WRITEDATA, &exchange) &&
      set(CURLOPT_XFERINFOFUNCTION, &progress) && set(CURLOPT_XFERINFODATA, &exchange) &&
      set(CURLOPT_NOPROGRESS, 0L);
  if (trustedCertificate_) {
    // The test's certificate and nothing else; never through a proxy.
    curl_blob blob{const_cast<char*>(trustedCertificate_->data()), trustedCertificate_->size(),
                   CURL_BLOB_COPY};
    // Clearing the CA directory keeps libcurl's default one from adding further trusted
    // certificates.
    configured = configured && set(CURLOPT_CAINFO_BLOB, &blob) &&
                 set(CURLOPT_CAPATH, static_cast<const char*>(nullptr)) &&
                 set(CURLOPT_NOPROXY, "*");
  }
  if (!configured) return std::unexpected(failureOf(CURLE_FAILED_INIT));
  if (curl_multi_add_handle(multi.handle, handle) != CURLM_OK) {
    return std::unexpected(failureOf(CURLE_FAILED_INIT));
  }
  // Recorded only after a successful add, so the destructor never detaches a handle that was not
  // attached.
  multi.added = handle;

  bool idleTimedOut = false;
  for (;;) {
    int running = 0;
    // This does whatever work is ready without waiting, and it is where the callbacks run, so
    // their flags are checked right after it.
    if (curl_multi_perform(multi.handle, &running) != CURLM_OK) {
      return std::unexpected(failureOf(CURLE_RECV_ERROR));
    }
    if (running == 0 || exchange.cancelled || exchange.tooLarge) break;
    if (cancellation.isCancelled()) {
      exchange.cancelled = true;
      break;
    }
    // The clock starts when the Exchange is created, so a slow connection counts as idle time as
    // well.
    if (Clock::now() - exchange.lastActivity > idle) {
      idleTimedOut = true;
      break;
    }
    // Returns early when a socket is ready; otherwise the poll interval bounds how late a
    // cancellation or idle time-out is noticed.
    if (curl_multi_poll(multi.handle, nullptr, 0, pollMilliseconds, nullptr) != CURLM_OK) {
      return std::unexpected(failureOf(CURLE_RECV_ERROR));
    }
  }
  // These flags come before libcurl's result, because a callback that stops the transfer would
  // otherwise surface as a plain write error.
  if (exchange.cancelled) return std::unexpected(AssistantCancelled{});
  if (exchange.tooLarge) return std::unexpected(OpenAIPilotError::tooLarge);
  if (idleTimedOut) return std::unexpected(failureOf(CURLE_OPERATION_TIMEDOUT));

  // Stands as the result if no completion message for this handle is found.
  CURLcode result = CURLE_RECV_ERROR;
  int pending = 0;
  while (CURLMsg* message = curl_multi_info_read(multi.handle, &pending)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == handle) {
      result = message->data.result;
    }
  }
  // Reported when the declared length is over the cap, so it gives the same error as a body cut
  // off by receive.
  if (result == CURLE_FILESIZE_EXCEEDED) return std::unexpected(OpenAIPilotError::tooLarge);
  if (result != CURLE_OK) return std::unexpected(failureOf(result));
  long status = 0;
  if (curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status < 100) {
    return std::unexpected(OpenAIPilotError::unavailable);
  }
  return OpenAIHTTPResult{status, std::move(exchange.body)};
}

}  // namespace quarvel
