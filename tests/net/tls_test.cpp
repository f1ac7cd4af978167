/*
 * Checks that the network layer refuses a server whose certificate it can't verify. A small
 * OpenSSL server runs on its own thread and records how the handshake ended, while the test sends
 * a request and pumps the loop until the outcome is in. Both ends are then compared: the client
 * must report a connection failure, and the server must have seen the certificate turned down. The
 * server has to be stopped before its flags are read.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <atomic>
#include <memory>
#include <thread>

#include "net/TolvexNetwork.h"
#include "network_outcome.h"
#include "sdk_fixture.h"

namespace tolvex::testing {
namespace {

// A TLS server on loopback with a freshly made self-signed certificate that
// no trust store knows. It accepts one connection and remembers whether the
// client went through with the handshake.
class UntrustedTLSServer {
 public:
  UntrustedTLSServer() : context_(SSL_CTX_new(TLS_server_method()), SSL_CTX_free) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(2048), EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), X509_free);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0);
    // Valid from now for 3600 seconds, so expiry isn't what makes the client refuse it.
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 3600);
    X509_set_pubkey(certificate.get(), key.get());
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    // Issuer and subject are the same name and the key signs its own certificate, which makes it
    // self-signed. Signing comes after all fields are set, as a later change would invalidate the
    // signature.
    X509_set_issuer_name(certificate.get(), name);
    X509_sign(certificate.get(), key.get(), EVP_sha256());
    SSL_CTX_use_certificate(context_.get(), certificate.get());
    SSL_CTX_use_PrivateKey(context_.get(), key.get());

    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port was left at 0, so bind lets the kernel choose a free one and getsockname writes it
    // back into address. The socket listens before the thread starts, so a client can connect as
    // soon as the constructor returns.
    socklen_t length = sizeof(address);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    ::listen(fd_, 4);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serveOne(); });
  }

  ~UntrustedTLSServer() {
    stop();
    ::close(fd_);
  }

  // Waits until the connection (if any) has been dealt with.
  void stop() {
    ::shutdown(fd_, SHUT_RDWR);
    // The shutdown above wakes an accept still waiting for a client, without which join could
    // block forever. After the first call the thread is no longer joinable, so the destructor can
    // call stop again.
    if (thread_.joinable()) thread_.join();
  }

  [[nodiscard]] int port() const { return port_; }
  [[nodiscard]] bool handshakeCompleted() const { return handshakeCompleted_; }
  [[nodiscard]] bool clientRejectedCertificate() const { return clientRejectedCertificate_; }

 private:
  void serveOne() {
    const int client = ::accept(fd_, nullptr, nullptr);
    if (client < 0) return;
    SSL* ssl = SSL_new(context_.get());
    SSL_set_fd(ssl, client);
    if (SSL_accept(ssl) == 1) {
      handshakeCompleted_ = true;
      const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
      // The length leaves out the terminating zero of the literal; the two bytes of the body match
      // Content-Length.
      SSL_write(ssl, answer, sizeof(answer) - 1);
    } else {
      const unsigned long error = ERR_get_error();
      // An unknown-CA alert from the client tells a refused certificate apart from other handshake
      // failures, such as a dropped connection.
      clientRejectedCertificate_ = ERR_GET_REASON(error) == SSL_R_TLSV1_ALERT_UNKNOWN_CA;
    }
    SSL_free(ssl);
    ::close(client);
  }

  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context_;
  int fd_ = -1;
  int port_ = 0;
  // Written by the server thread and read by the test's thread, hence atomic.
  std::atomic<bool> handshakeCompleted_{false};
  std::atomic<bool> clientRejectedCertificate_{false};
  std::thread thread_;
};

TEST(NetworkTLSTest, AnUntrustedCertificateIsAConnectionFailure) {
  SdkFixture env;
  UntrustedTLSServer server;
  NetworkOutcome outcome;
  TolvexNetwork::sendAsyncRequest("https://127.0.0.1:" + std::to_string(server.port()) + "/v1/login.aspx?", "POST",
                                  bytesOf("{}"), recordInto(outcome));
  ASSERT_TRUE(env.pumpUntil([&] { return outcome.calls > 0; }));
  EXPECT_TRUE(outcome.isConnectionFailure());
  // The client can report its failure before the server thread has handled the alert. Joining the
  // thread first makes both flags final.
  server.stop();
  EXPECT_FALSE(server.handshakeCompleted());
  EXPECT_TRUE(server.clientRejectedCertificate());
}

}  // namespace
}  // namespace tolvex::testing
