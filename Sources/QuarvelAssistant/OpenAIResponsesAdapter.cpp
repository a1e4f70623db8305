/*
 * Validates a key, sends one question with it through the transport and extracts the answer from
 * the JSON reply. A key must pass make before an adapter exists; respond then builds the body
 * through the preview, adds the headers, posts and hands the reply to read. Reading is separate
 * from sending and needs no key, so it works on a reply from any source. Each stage returns its
 * error at once, and a cancellation seen after the post outranks whatever the transport returned.
 */
#include "QuarvelAssistant/OpenAIResponsesAdapter.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuarvelAssistant/AssistantText.h"
#include "QuarvelAssistant/OpenAIService.h"
#include "QuarvelCore/CryptoLibrary.h"
#include "QuarvelSystem/PathText.h"

namespace quarvel {
namespace {

using Json = nlohmann::json;

// "Bearer " and the key, built in place so that no stray copy of the key is
// left in a temporary.
SecretBytes bearer(const SecretBytes& key) {
  constexpr std::string_view word = "Bearer ";
  // Sized in full at the start, so the buffer never regrows and leaves part of the key behind: a
  // 20-byte key needs 27 bytes.
  std::vector<std::uint8_t> bytes(word.size() + key.size());
  std::copy(word.begin(), word.end(), bytes.begin());
  std::copy(key.span().begin(), key.span().end(), bytes.begin() + word.size());
  SecretBytes value(bytes);
  // The vector would free its memory without clearing it, so it is wiped first.
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return value;
}

// The object must already be known to be a JSON object. The type is tested before get_ref, which
// throws on a mismatch.
bool isString(const Json& object, const char* name, std::string_view expected) {
  const auto found = object.find(name);
  return found != object.end() && found->is_string() &&
         found->get_ref<const std::string&>() == expected;
}

// An array whose elements are all objects; anything else counts as empty.
const Json& objectsIn(const Json& object, const char* name) {
  // Static, so that the returned reference stays valid after the call. A single element that is
  // not an object makes the whole array count as empty.
  static const Json none = Json::array();
  const auto found = object.find(name);
  if (found == object.end() || !found->is_array()) return none;
  for (const Json& element : *found) {
    if (!element.is_object()) return none;
  }
  return *found;
}

}  // namespace

OpenAIResponsesAdapter::OpenAIResponsesAdapter(SecretBytes key,
                                               std::shared_ptr<const OpenAIHTTPTransport> transport)
    : key_(std::move(key)), transport_(std::move(transport)) {}

std::expected<OpenAIResponsesAdapter, OpenAIPilotError> OpenAIResponsesAdapter::make(
    std::string_view apiKey, std::shared_ptr<const OpenAIHTTPTransport> transport) {
  using Error = OpenAIPilotError;
  // Comes first because trimming requires valid UTF-8.
  if (!isValidUtf8(apiKey)) return std::unexpected(Error::missingKey);
  const std::string_view key = trimmedOfWhitespaceAndNewlines(apiKey);
  if (!key.starts_with(OpenAIService::secretKeyPrefix) || key.size() < shortestKeyBytes ||
      key.size() > longestKeyBytes) {
    return std::unexpected(Error::missingKey);
  }
  for (const char byte : key) {
    // Where char is signed, bytes from 0x80 up would be negative, so the range is tested on the
    // unsigned value. White space inside the key fails here too.
    const auto value = static_cast<unsigned char>(byte);
    if (value < 33 || value > 126) return std::unexpected(Error::missingKey);
  }
  return OpenAIResponsesAdapter(SecretBytes(key), std::move(transport));
}

std::expected<AssistantResponse, AssistantError> OpenAIResponsesAdapter::respond(
    const AssistantRequest& request, const std::string& modelID,
    const DiagnosticCancellation& cancellation) const {
  auto preview = OpenAIRequestPreview::make(request, modelID);
  if (!preview) return std::unexpected(preview.error());

  OpenAIHTTPRequest http;
  http.address = OpenAIService::endpoint;
  http.method = "POST";
  http.headers.emplace_back("Content-Type", SecretBytes(std::string_view("application/json")));
  http.headers.emplace_back("Authorization", bearer(key_));
  http.body = std::move(preview->body);
  http.timeout = std::chrono::seconds(45);

  if (cancellation.isCancelled()) return std::unexpected(AssistantCancelled{});
  if (!transport_) return std::unexpected(OpenAIPilotError::unavailable);
  auto reply = transport_->post(http, cancellation);
  // Checked before the reply is looked at, so an answer that arrives after cancellation is
  // dropped.
  if (cancellation.isCancelled()) return std::unexpected(AssistantCancelled{});
  if (!reply) return std::unexpected(reply.error());
  auto answer = read(*reply);
  if (!answer) return std::unexpected(answer.error());
  return std::move(*answer);
}

std::expected<AssistantResponse, OpenAIPilotError> OpenAIResponsesAdapter::read(
    const OpenAIHTTPResult& reply) {
  using Error = OpenAIPilotError;
  switch (reply.status) {
    case 200: break;
    case 401: return std::unexpected(Error::invalidKey);
    case 403:
    case 404: return std::unexpected(Error::unavailableModel);
    case 429: return std::unexpected(Error::quota);
    // Other 2xx codes and every 3xx too: redirects are never followed.
    default: return std::unexpected(Error::unavailable);
  }
  if (reply.body.size() > longestReplyBytes) return std::unexpected(Error::malformed);
  // With exceptions turned off, a syntax error gives a discarded value, which the next line turns
  // into "malformed".
  const Json document = Json::parse(reply.body, nullptr, false);
  if (document.is_discarded() || !document.is_object()) return std::unexpected(Error::malformed);
  // Judged before any text is collected, so a partial answer is reported as incomplete and not
  // returned.
  if (!isString(document, "status", "completed")) return std::unexpected(Error::incomplete);

  std::string text;
  bool first = true;
  for (const Json& output : objectsIn(document, "output")) {
    if (!isString(output, "type", "message") || !isString(output, "role", "assistant")) continue;
    for (const Json& part : objectsIn(output, "content")) {
      if (!isString(part, "type", "output_text")) continue;
      const auto found = part.find("text");
      if (found == part.end() || !found->is_string()) continue;
      // The flag, not an empty text, decides on the separator: parts "A" and "B" give "A\nB", and
      // an empty first part still gets its line break.
      if (!first) text += '\n';
      text += found->get_ref<const std::string&>();
      first = false;
    }
  }
  // An answer of exactly 32,768 bytes passes. A completed reply without any usable text part ends
  // here as malformed.
  if (text.empty() || text.size() > longestAnswerBytes) return std::unexpected(Error::malformed);
  return AssistantResponse{std::move(text)};
}

}  // namespace quarvel
