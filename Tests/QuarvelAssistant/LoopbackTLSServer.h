/*
 * The constructor binds a port and starts one thread, which takes a connection, completes the
 * handshake, reads one request, records it, runs the script and closes before accepting the next.
 * The test's thread shares the recorded requests and two flags with it, all guarded by one mutex,
 * and a condition variable wakes whoever waits on a flag. Scripts run on the server's thread, so
 * one that blocks also holds up later connections. Destruction wakes a stalled script and joins
 * the thread.
 */
#pragma once

// An HTTPS server on 127.0.0.1 for the transport's tests, with a certificate
// made at test time. It answers each connection in turn with a script of the
// test's own and records what arrived.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quarvel::testing {

// A self-signed certificate for IP 127.0.0.1 and its key.
struct TestCertificate {
  std::shared_ptr<EVP_PKEY> key;
  std::shared_ptr<X509> certificate;

  static TestCertificate make() {
    TestCertificate made;
    made.key.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free);
    made.certificate.reset(X509_new(), X509_free);
    X509* x509 = made.certificate.get();
    if (!made.key || !x509) throw std::runtime_error("key or certificate");
    // The version field counts from zero: 2 means X.509 v3, the version that allows the extensions
    // added below.
    X509_set_version(x509, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x509), static_cast<long>(std::rand()) + 1);
    // Valid from an hour ago until a day ahead, so a small clock difference can't make it not yet
    // valid.
    X509_gmtime_adj(X509_getm_notBefore(x509), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x509), 86400);
    X509_NAME* name = X509_get_subject_name(x509);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Issuer and subject are the same name, as a self-signed certificate needs.
    X509_set_issuer_name(x509, name);
    X509_set_pubkey(x509, made.key.get());
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate is its own issuer here too. The "hash" value below is computed from the
    // subject's public key, so the key must be set before the extensions are made.
    X509V3_set_ctx(&context, x509, x509, nullptr, nullptr, 0);
    // The address goes into subjectAltName as an IP entry, which is where clients look when they
    // connect to a bare address.
    for (const auto& [extension, value] : {std::pair{"subjectAltName", "IP:127.0.0.1"},
                                           std::pair{"basicConstraints", "critical,CA:TRUE"},
                                           std::pair{"subjectKeyIdentifier", "hash"}}) {
      X509_EXTENSION* made_extension = X509V3_EXT_conf(nullptr, &context, extension, value);
      if (made_extension == nullptr) throw std::runtime_error("extension");
      // X509_add_ext stores a copy, so the one made here is still ours to free.
      X509_add_ext(x509, made_extension, -1);
      X509_EXTENSION_free(made_extension);
    }
    // Signing comes last because the signature covers every field set above; a later change would
    // invalidate it.
    if (X509_sign(x509, made.key.get(), EVP_sha256()) == 0) throw std::runtime_error("sign");
    return made;
  }

  std::string pem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, certificate.get());
    char* data = nullptr;
    // The pointer leads into the BIO's own memory, so the text is copied out before the BIO is
    // freed.
    const long length = BIO_get_mem_data(bio, &data);
    std::string text(data, static_cast<std::size_t>(length));
    BIO_free(bio);
    return text;
  }
};

// One request as it arrived.
struct ReceivedRequest {
  std::string head;  // request line and header lines, up to the blank line
  std::string body;

  std::string requestLine() const { return head.substr(0, head.find("\r\n")); }
  // Header lines in order, each as "Name: value".
  std::vector<std::string> headerLines() const {
    // Begins at the line break that ends the request line, and skips two characters each time
    // round. For "POST / HTTP/1.1\r\nA: 1\r\n" the first break is at 15, so the line runs from 17
    // to 21 and yields "A: 1"; the next search starts at 23, finds nothing and stops.
    std::vector<std::string> lines;
    std::size_t start = head.find("\r\n");
    while (start != std::string::npos) {
      start += 2;
      const std::size_t end = head.find("\r\n", start);
      if (end == std::string::npos || end == start) break;
      lines.push_back(head.substr(start, end - start));
      start = end;
    }
    return lines;
  }
};

class LoopbackTLSServer {
 public:
  // One accepted TLS connection, handed to the script after the request.
  class Connection {
   public:
    Connection(SSL* ssl, int socket, LoopbackTLSServer& server)
        : ssl_(ssl), socket_(socket), server_(server) {}

    // False means the bytes could not all be sent, usually because the client hung up; sending
    // scripts use it to stop early.
    bool write(std::string_view bytes) {
      while (!bytes.empty()) {
        const int written = SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()));
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
      }
      return true;
    }

    // Holds the connection open, sending nothing, until the server stops.
    void stall() { server_.waitForStop(std::chrono::hours(1)); }

    // Whether the client closed the connection within the time.
    bool closedByClient(std::chrono::milliseconds within) {
      const auto deadline = std::chrono::steady_clock::now() + within;
      while (std::chrono::steady_clock::now() < deadline) {
        // Polls in slices of 50 ms so the deadline is checked again even when nothing arrives.
        // Bytes that the client still sends are read and dropped; a read that returns none counts
        // as closed.
        pollfd entry{socket_, POLLIN, 0};
        if (::poll(&entry, 1, 50) > 0) {
          char byte;
          const int read = SSL_read(ssl_, &byte, 1);
          if (read <= 0) return true;
        }
      }
      return false;
    }

   private:
    SSL* ssl_;
    int socket_;
    LoopbackTLSServer& server_;
  };

  using Script = std::function<void(const ReceivedRequest&, Connection&)>;

  // The identity is needed only during construction, since the context takes its own references to
  // the certificate and key.
  LoopbackTLSServer(Script script, const TestCertificate& identity = sharedIdentity())
      : script_(std::move(script)) {
    // A client that hangs up mid-reply must not end the test program.
    ::signal(SIGPIPE, SIG_IGN);
    context_.reset(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
    if (!context_ || SSL_CTX_use_certificate(context_.get(), identity.certificate.get()) != 1 ||
        SSL_CTX_use_PrivateKey(context_.get(), identity.key.get()) != 1) {
      throw std::runtime_error("server context");
    }
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, so the system picks a free one, and getsockname() then reads back
    // which. Test programs can thus run side by side.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("listen");
    }
    port_ = ntohs(address.sin_port);
    // Started last, because serve() uses the context and the listening socket at once.
    thread_ = std::thread([this] { serve(); });
  }

  ~LoopbackTLSServer() {
    {
      // Set under the lock, so a thread between testing the flag and going to sleep can't miss the
      // notification.
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    // Joined before the socket is closed, because serve() still polls it until the loop ends.
    thread_.join();
    ::close(listener_);
  }

  // The certificate every server of a test program presents unless told
  // otherwise, made once.
  static const TestCertificate& sharedIdentity() {
    static const TestCertificate identity = TestCertificate::make();
    return identity;
  }

  std::string address(std::string_view path = "/v1/responses") const {
    return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }

  int port() const { return port_; }

  // Counted on accept, before the handshake, so a client that rejects the certificate shows up
  // here but not in requests().
  int connections() const { return connections_.load(); }

  std::vector<ReceivedRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  // Waits until the script has reached a point the test marks with signal().
  bool waitForSignal(std::chrono::milliseconds within) {
    std::unique_lock lock(mutex_);
    // The flag is never cleared, so a signal given before the wait begins still counts.
    return changed_.wait_for(lock, within, [&] { return signalled_; });
  }
  void signal() {
    {
      std::lock_guard lock(mutex_);
      signalled_ = true;
    }
    changed_.notify_all();
  }

 private:
  void waitForStop(std::chrono::milliseconds within) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, within, [&] { return stopping_; });
  }

  bool stopping() const {
    std::lock_guard lock(mutex_);
    return stopping_;
  }

  void serve() {
    while (!stopping()) {
      pollfd entry{listener_, POLLIN, 0};
      // Wakes every 50 ms without a client to look at the stop flag again, which bounds how long
      // an idle server takes to shut down.
      if (::poll(&entry, 1, 50) <= 0) continue;
      const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (socket < 0) continue;
      ++connections_;
      // A silent client can hold up a single read for five seconds at most; the handshake or
      // request then fails and the loop moves on.
      timeval limit{5, 0};
      ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      SSL* ssl = SSL_new(context_.get());
      SSL_set_fd(ssl, socket);
      ReceivedRequest request;
      if (SSL_accept(ssl) == 1 && readRequest(ssl, request)) {
        {
          std::lock_guard lock(mutex_);
          // Recorded before the script replies, so a test that has its reply also finds the
          // request.
          requests_.push_back(request);
        }
        Connection connection(ssl, socket, *this);
        script_(request, connection);
        SSL_shutdown(ssl);
      }
      // OpenSSL keeps errors in a queue per thread; leftovers from this connection could be
      // misread as errors of the next.
      ERR_clear_error();
      SSL_free(ssl);
      ::close(socket);
    }
  }

  // Reads up to the blank line, then as much body as Content-Length declares. False if the
  // connection closes, fails or times out first, and such a request is not recorded.
  static bool readRequest(SSL* ssl, ReceivedRequest& request) {
    std::string data;
    char buffer[4096];
    std::size_t headEnd = std::string::npos;
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
      const int read = SSL_read(ssl, buffer, sizeof buffer);
      if (read <= 0) return false;
      data.append(buffer, static_cast<std::size_t>(read));
    }
    // Keeps the line break after the last header, without which headerLines() would miss that
    // header.
    request.head = data.substr(0, headEnd + 2);
    std::size_t length = 0;
    for (const std::string& line : request.headerLines()) {
      // The prefix is 15 characters long and matches in any case. "Content-Length: 42" leaves "
      // 42", whose leading space stoul skips, giving 42. Without the header, the length stays 0.
      if (line.size() > 15 && ::strncasecmp(line.c_str(), "content-length:", 15) == 0) {
        length = std::stoul(line.substr(15));
      }
    }
    // The reads above may have fetched part of the body along with the head; only the rest is read
    // below.
    request.body = data.substr(headEnd + 4);
    while (request.body.size() < length) {
      const int read = SSL_read(ssl, buffer, sizeof buffer);
      if (read <= 0) return false;
      request.body.append(buffer, static_cast<std::size_t>(read));
    }
    return true;
  }

  Script script_;
  std::shared_ptr<SSL_CTX> context_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  bool signalled_ = false;
  std::atomic<int> connections_ = 0;
  std::vector<ReceivedRequest> requests_;
};

}  // namespace quarvel::testing
