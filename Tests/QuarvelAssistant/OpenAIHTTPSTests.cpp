/*
 * Runs the real HTTPS transport against a loopback server whose script plays one kind of reply,
 * then checks both what post() returned and what the server saw. The helpers build a request the
 * transport accepts, a transport bound to the server's address and certificate, and common
 * replies, so a test changes only the part it is about. Counting connections and requests on the
 * server's side shows what the returned error alone can't: that a refusal happened before
 * connecting, or that a redirect was not followed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "AssistantTestPrinting.h"
#include "LoopbackTLSServer.h"
#include "QuarvelAssistant/OpenAIHTTPS.h"
#include "QuarvelAssistant/OpenAIService.h"
#include "Support/HangDeadline.h"

namespace quarvel {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackTLSServer;
using testing::ReceivedRequest;
using Connection = LoopbackTLSServer::Connection;
using FailureKind = OpenAITransportFailure::Kind;

// Sent by requestTo() and expected back, unchanged, in the header the server records.
constexpr std::string_view testKey = "sk-test-0123456789abcdefghij";

// Acceptable by default when given the server's own address; the refusal tests spoil one part at a
// time.
OpenAIHTTPRequest requestTo(const std::string& address, std::string method = "POST") {
  OpenAIHTTPRequest request;
  request.address = address;
  request.method = std::move(method);
  request.headers.emplace_back("Content-Type", SecretBytes(std::string_view("application/json")));
  request.headers.emplace_back("Authorization", SecretBytes("Bearer " + std::string(testKey)));
  // Holds line breaks and three letters or signs that take two bytes each in UTF-8, so a length
  // counted in characters would come out three short.
  request.body = "{\n  \"model\": \"gpt-4.1-mini\",\n  \"input\": \"¿Qué ocupa más?\"\n}";
  return request;
}

// Accepts the server's default address and the shared certificate. The limits are for silence
// between bytes and for the whole exchange, short enough that a hang fails quickly.
OpenAIHTTPS transportFor(const LoopbackTLSServer& server, std::chrono::milliseconds idle = 2s,
                         std::chrono::milliseconds total = 5s) {
  return OpenAIHTTPS({server.address(), LoopbackTLSServer::sharedIdentity().pem(), idle, total});
}

// A reply with a declared length, as most servers send one.
LoopbackTLSServer::Script reply(std::string status, std::string body,
                                std::string extraHeaders = "") {
  // Captures copies, since the script runs after this function has returned.
  return [=](const ReceivedRequest&, Connection& connection) {
    connection.write("HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
                     "\r\n" + extraHeaders + "\r\n" + body);
  };
}

// A reply whose end is the end of the connection: no declared length.
LoopbackTLSServer::Script streamed(std::size_t bytes) {
  return [=](const ReceivedRequest&, Connection& connection) {
    connection.write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
    const std::string chunk(4096, 'x');
    // The last piece is trimmed to fit: 131,073 bytes go out as 32 chunks of 4096 and one of a
    // single byte. A failed write ends the loop, as the client may hang up once it has read too
    // much.
    for (std::size_t sent = 0; sent < bytes; sent += chunk.size()) {
      if (!connection.write(
              std::string_view(chunk).substr(0, std::min(chunk.size(), bytes - sent)))) {
        return;
      }
    }
  };
}

TEST(OpenAIHTTPSTest, TheRequestArrivesWithExactlyItsHeadersAndBody) {
  LoopbackTLSServer server(reply("200 OK", R"({"status":"completed"})"));
  const OpenAIHTTPS transport = transportFor(server);
  const OpenAIHTTPRequest request = requestTo(server.address());
  DiagnosticCancellation cancellation;

  const auto result = transport.post(request, cancellation);
  ASSERT_TRUE(result) << describe(result.error());
  EXPECT_EQ(result->status, 200);
  EXPECT_EQ(result->body, R"({"status":"completed"})");

  const auto received = server.requests();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].requestLine(), "POST /v1/responses HTTP/1.1");
  EXPECT_EQ(received[0].body, request.body);
  // No cookie, no user agent, no "Expect", nothing but what a POST needs.
  const std::vector<std::string> expected = {
      "Host: 127.0.0.1:" + std::to_string(server.port()),
      "Accept: */*",
      "Content-Type: application/json",
      "Authorization: Bearer " + std::string(testKey),
      "Content-Length: " + std::to_string(request.body.size()),
  };
  // Compares the whole list in order, so an added, missing or moved header fails the test.
  EXPECT_EQ(received[0].headerLines(), expected);
}

TEST(OpenAIHTTPSTest, ARedirectIsTheReplyAndIsNeverFollowed) {
  // The script needs the server's address, which exists only after construction, so it goes
  // through a pointer set before the first request.
  LoopbackTLSServer* self = nullptr;
  LoopbackTLSServer server([&](const ReceivedRequest&, Connection& connection) {
    // Points back at this same server, so a client that followed it would show up as a second
    // connection.
    connection.write("HTTP/1.1 302 Found\r\nLocation: " + self->address("/v1/other") +
                     "\r\nContent-Length: 5\r\n\r\nmoved");
  });
  self = &server;
  DiagnosticCancellation cancellation;
  const auto result = transportFor(server).post(requestTo(server.address()), cancellation);
  ASSERT_TRUE(result) << describe(result.error());
  EXPECT_EQ(result->status, 302);
  EXPECT_EQ(result->body, "moved");
  // Leaves time for a late follow-up to arrive before the counts are read.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(server.connections(), 1);
  EXPECT_EQ(server.requests().size(), 1u);
}

struct SizeCase {
  const char* name;
  LoopbackTLSServer::Script script;
  std::optional<std::size_t> acceptedBytes;  // none: refused as too large
};

TEST(OpenAIHTTPSTest, RepliesAreCappedAt131072Bytes) {
  // The cap is 128 times 1024 bytes: a body of exactly that size is accepted and one byte more is
  // refused. Streamed replies declare no length, so there the limit can act only on bytes counted
  // as they arrive.
  const std::string full(131'072, 'a');
  const SizeCase cases[] = {
      {"declared and sent at the cap", reply("200 OK", full), full.size()},
      {"streamed at the cap", streamed(131'072), 131'072},
      {"streamed one byte over", streamed(131'073), std::nullopt},
      {"streamed far over", streamed(1'000'000), std::nullopt},
      // Refused on the declaration: the body never comes, so waiting for it
      // would end in a time-out instead.
      {"declared one byte over",
       [](const ReceivedRequest&, Connection& connection) {
         connection.write("HTTP/1.1 200 OK\r\nContent-Length: 131073\r\n\r\n");
         connection.stall();
       },
       std::nullopt},
      {"a redirect declared over",
       [](const ReceivedRequest&, Connection& connection) {
         // The cap holds for a redirect's body as well, though the redirect itself would be an
         // ordinary reply.
         connection.write("HTTP/1.1 302 Found\r\nContent-Length: 999999\r\n\r\n");
         connection.stall();
       },
       std::nullopt},
  };
  for (const SizeCase& item : cases) {
    SCOPED_TRACE(item.name);
    // A new server for each case; its destructor, at the end of the round, releases a script that
    // is still stalling.
    LoopbackTLSServer server(item.script);
    DiagnosticCancellation cancellation;
    const auto result = transportFor(server).post(requestTo(server.address()), cancellation);
    if (item.acceptedBytes) {
      ASSERT_TRUE(result) << describe(result.error());
      EXPECT_EQ(result->body.size(), *item.acceptedBytes);
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), AssistantError(OpenAIPilotError::tooLarge));
    }
  }
}

TEST(OpenAIHTTPSTest, AQuietOrSlowServerTimesOutWithinTheLimits) {
  struct Case {
    const char* name;
    LoopbackTLSServer::Script script;
    std::chrono::milliseconds idle;
    std::chrono::milliseconds total;
  };
  // Each case makes one limit short and the other longer, so that the short one has to end the
  // exchange.
  const Case cases[] = {
      {"silent after the request",
       [](const ReceivedRequest&, Connection& connection) { connection.stall(); }, 300ms, 10s},
      {"a byte now and then, past the whole exchange's limit",
       [](const ReceivedRequest&, Connection& connection) {
         connection.write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
         // A byte every 100 ms keeps the 2 s idle limit from running out, so only the 800 ms total
         // can stop it, after about eight bytes. Left alone, the script would go on for ten
         // seconds.
         for (int i = 0; i < 100 && connection.write("x"); ++i) std::this_thread::sleep_for(100ms);
       },
       2s, 800ms},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    LoopbackTLSServer server(item.script);
    DiagnosticCancellation cancellation;
    const auto started = std::chrono::steady_clock::now();
    const auto result =
        transportFor(server, item.idle, item.total).post(requestTo(server.address()), cancellation);
    // Checked below against the shorter limit plus 3 s for a slow machine: 3.3 s in the first
    // case, where the total limit is 10 s, and 3.8 s in the second, where the script could drip
    // for 10 s.
    const auto elapsed = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(result);
    // Null when the error is of another kind, so the assertion must come before the pointer is
    // used.
    const auto* failure = std::get_if<OpenAITransportFailure>(&result.error());
    ASSERT_NE(failure, nullptr) << describe(result.error());
    EXPECT_EQ(failure->kind, FailureKind::timedOut);
    // Well before the other limit, and long before the server gives up.
    EXPECT_LT(elapsed, std::min(item.idle, item.total) + 3s);
  }
}

TEST(OpenAIHTTPSTest, OnlyTheGivenCertificateIsTrusted) {
  // Made the same way, for the same IP address, but with its own key. The transport is given the
  // shared certificate, so trust is the only thing that can fail.
  const testing::TestCertificate stranger = testing::TestCertificate::make();
  LoopbackTLSServer server(reply("200 OK", "{}"), stranger);
  DiagnosticCancellation cancellation;
  const auto result = transportFor(server).post(requestTo(server.address()), cancellation);
  ASSERT_FALSE(result);
  const auto* failure = std::get_if<OpenAITransportFailure>(&result.error());
  ASSERT_NE(failure, nullptr) << describe(result.error());
  EXPECT_EQ(failure->kind, FailureKind::secureConnection);
  // The handshake never finishes, so no request, and with it no Authorization header, reached the
  // server.
  EXPECT_TRUE(server.requests().empty());
}

TEST(OpenAIHTTPSTest, AnyOtherAddressOrMethodIsRefusedWithoutConnecting) {
  LoopbackTLSServer server(reply("200 OK", "{}"));
  const OpenAIHTTPS transport = transportFor(server);
  const std::string good = server.address();
  const std::vector<OpenAIHTTPRequest> refused = [&] {
    std::vector<OpenAIHTTPRequest> list;
    list.push_back(requestTo(good, "GET"));
    // Methods are case-sensitive, so lower case is refused rather than corrected.
    list.push_back(requestTo(good, "post"));
    list.push_back(requestTo(good, ""));
    list.push_back(requestTo(server.address("/v1/other")));
    // This and the next two differ from the accepted address only by a query, a trailing slash or
    // a fragment; the comparison has to cover the whole address.
    list.push_back(requestTo(server.address("/v1/responses?x=1")));
    list.push_back(requestTo(server.address("/v1/responses/")));
    list.push_back(requestTo(server.address("/v1/responses#top")));
    list.push_back(requestTo(""));
    auto plain = good;
    // Replaces the five letters of "https", leaving host, port and path as they were, so only the
    // scheme is wrong.
    plain.replace(0, 5, "http");
    list.push_back(requestTo(plain));
    // A line break in a header would smuggle in a header of its own.
    auto smuggled = requestTo(good);
    smuggled.headers.emplace_back("X-Note", SecretBytes(std::string_view("a\r\nCookie: b")));
    list.push_back(std::move(smuggled));
    return list;
  }();
  DiagnosticCancellation cancellation;
  for (const OpenAIHTTPRequest& request : refused) {
    SCOPED_TRACE(request.method + " " + request.address);
    const auto result = transport.post(request, cancellation);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), AssistantError(OpenAIPilotError::invalidInput));
  }
  // The server polls every 50 ms, so by now it would have counted a connection.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(server.connections(), 0);
}

TEST(OpenAIHTTPSTest, TheApplicationsTransportSpeaksOnlyToTheServiceEndpoint) {
  LoopbackTLSServer server(reply("200 OK", "{}"));
  // Built without options, it is bound to the service's address. The loopback server's address has
  // the right path, yet is refused.
  const OpenAIHTTPS production;
  EXPECT_EQ(production.address(), "https://api.openai.com/v1/responses");
  EXPECT_EQ(production.address(), OpenAIService::endpoint);
  DiagnosticCancellation cancellation;
  const auto result = production.post(requestTo(server.address()), cancellation);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), AssistantError(OpenAIPilotError::invalidInput));

  // The test transport takes loopback addresses with the endpoint's path
  // only; anything else, the service itself included, is refused.
  for (const std::string& address :
       {std::string(OpenAIService::endpoint), std::string("https://localhost:443/v1/responses"),
        std::string("https://127.0.0.1.example.com:443/v1/responses"),
        std::string("https://10.0.0.1:443/v1/responses"), server.address("/v1/other")}) {
    SCOPED_TRACE(address);
    const OpenAIHTTPS test({address, LoopbackTLSServer::sharedIdentity().pem(), 1s, 2s});
    const auto refused = test.post(requestTo(address), cancellation);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), AssistantError(OpenAIPilotError::invalidInput));
  }
  EXPECT_EQ(server.connections(), 0);
}

TEST(OpenAIHTTPSTest, CancellingWhileTheBodyStreamsEndsTheExchangeAndDropsTheConnection) {
  // Declared before the server, so it outlives the server's thread, which sets it.
  std::promise<bool> dropped;
  LoopbackTLSServer* self = nullptr;
  LoopbackTLSServer server([&](const ReceivedRequest&, Connection& connection) {
    // Sends 1,000 of the 100,000 declared bytes, so the client is left waiting in the middle of
    // the body.
    connection.write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(1000, 'x'));
    self->signal();
    // Keeps the server's side open, so the connection can end only from the client's side or at
    // the deadline.
    dropped.set_value(connection.closedByClient(testing::hangDeadline));
  });
  self = &server;
  // Limits far longer than the short pause before cancelling, so a time-out doesn't end the
  // exchange first.
  const OpenAIHTTPS transport = transportFor(server, 10s, 20s);
  DiagnosticCancellation cancellation;
  const OpenAIHTTPRequest request = requestTo(server.address());
  // post() blocks until the exchange ends, so it needs a thread of its own. The objects it refers
  // to are declared earlier and so outlive the future, whose destructor waits for that thread.
  auto pending =
      std::async(std::launch::async, [&] { return transport.post(request, cancellation); });
  ASSERT_TRUE(server.waitForSignal(testing::hangDeadline));
  // The signal says only that the bytes were sent; the pause lets the client take them in, so that
  // cancelling hits a body under way.
  std::this_thread::sleep_for(200ms);
  cancellation.cancel();
  ASSERT_EQ(pending.wait_for(testing::hangDeadline), std::future_status::ready);
  const auto result = pending.get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), AssistantError(AssistantCancelled{}));
  // Waits for the script's answer: true if it saw the client close, false if the deadline passed
  // first.
  EXPECT_TRUE(dropped.get_future().get());
}

}  // namespace
}  // namespace quarvel
