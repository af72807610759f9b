/*
 * Runs a loopback HTTP or HTTPS server for tests. The constructor sets up TLS when asked, a wake
 * pipe and a listening socket on a free port, then starts an acceptor thread. The acceptor hands
 * each accepted socket to its own thread, which reads request heads, asks the shared ReplyBook for
 * the answer and writes it through send_reply until that says to close. The destructor writes one
 * byte into the wake pipe, which is never drained, so every later poll on it wakes. It then joins
 * the acceptor, shuts down the sockets in open_fds and joins every connection thread. open_fds and
 * the thread list are guarded by the State mutex.
 */
#include "net/support/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "net/support/http_reply.h"
#include "net/support/test_certificates.h"

namespace vellomark::test {
namespace {

// One deleter covers each OpenSSL type held in a unique_ptr here.
struct SslFree {
    void operator()(SSL_CTX* p) const { SSL_CTX_free(p); }
    void operator()(SSL* p) const { SSL_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};

// Setup failures throw, so a test never gets a half-built server.
void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test http server: ") + what);
}

/// A peer that has gone away must not kill the test with SIGPIPE (OpenSSL writes with write()).
void block_sigpipe() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    // The signal mask is per thread, so both the acceptor and every connection thread call this
    // first.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

}  // namespace

// Lives on the heap behind state_, and the threads hold its address for their whole lifetime.
struct HttpServer::State {
    Scheme scheme = Scheme::http;
    int listen_fd = -1;
    // The pipe's read end is polled by every thread alongside its socket. The byte written at
    // destruction makes it readable for good.
    int wake_read = -1;
    int wake_write = -1;
    std::uint16_t port = 0;
    std::string root_pem;
    std::unique_ptr<SSL_CTX, SslFree> tls;
    std::atomic<bool> stopping{false};
    std::thread acceptor;

    mutable std::mutex mutex;
    ReplyBook book;
    // Sockets still being served, so the destructor can shut them down.
    std::set<int> open_fds;
    std::vector<std::thread> connections;

    void accept_loop();
    void serve(int fd);
};

namespace {

/// One accepted connection, plain or TLS, closed on destruction.
class Connection {
  public:
    // Takes the TLS session but not the socket: serve closes the fd after this object is gone.
    Connection(int fd, int wake, std::unique_ptr<SSL, SslFree> ssl)
        : fd_(fd), wake_(wake), ssl_(std::move(ssl)) {}
    ~Connection() {
        // Sends the TLS close notification before the socket is closed.
        if (ssl_) SSL_shutdown(ssl_.get());
    }

    /// Some bytes, or 0 when the peer closed, failed or the server stops.
    std::size_t receive(char* buffer, std::size_t size) {
        // Bytes already decrypted inside OpenSSL do not make the socket readable, so polling first
        // while SSL_pending is nonzero could block with data at hand.
        if (!(ssl_ && SSL_pending(ssl_.get()) > 0) && !wait_readable(-1)) return 0;
        if (ssl_) {
            const int n = SSL_read(ssl_.get(), buffer, static_cast<int>(size));
            return n > 0 ? static_cast<std::size_t>(n) : 0;
        }
        const ssize_t n = ::recv(fd_, buffer, size, 0);
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }

    bool send_all(std::string_view data) {
        while (!data.empty()) {
            // At most 16 KiB per write. Partial writes advance by n, and any error or zero reports
            // the peer gone.
            const std::size_t piece = std::min<std::size_t>(data.size(), 16 * 1024);
            long n = 0;
            if (ssl_) {
                n = SSL_write(ssl_.get(), data.data(), static_cast<int>(piece));
            } else {
                // MSG_NOSIGNAL covers plain sockets. TLS writes rely on block_sigpipe.
                n = ::send(fd_, data.data(), piece, MSG_NOSIGNAL);
            }
            if (n <= 0) return false;
            data.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    /// Stays silent for `ms` (forever when negative); false when the peer closed or the server
    /// stops.
    bool hold(int ms) {
        // POLLRDHUP reports the peer's hang-up. Only a timeout with no event returns true, so a
        // negative ms, which has no timeout, can only return false.
        pollfd fds[2] = {{.fd = fd_, .events = POLLRDHUP, .revents = 0},
                         {.fd = wake_, .events = POLLIN, .revents = 0}};
        const int n = ::poll(fds, 2, ms);
        return n == 0;
    }

  private:
    bool wait_readable(int ms) {
        pollfd fds[2] = {{.fd = fd_, .events = POLLIN, .revents = 0},
                         {.fd = wake_, .events = POLLIN, .revents = 0}};
        const int n = ::poll(fds, 2, ms);
        // Once the wake pipe fires, this reports nothing to read, even if the socket holds data.
        return n > 0 && fds[1].revents == 0;
    }

    int fd_;
    int wake_;
    std::unique_ptr<SSL, SslFree> ssl_;
};

}  // namespace

void HttpServer::State::accept_loop() {
    block_sigpipe();
    for (;;) {
        pollfd fds[2] = {{.fd = listen_fd, .events = POLLIN, .revents = 0},
                         {.fd = wake_read, .events = POLLIN, .revents = 0}};
        // A poll error, the wake byte or the stopping flag ends the loop. A failed accept is only
        // skipped.
        if (::poll(fds, 2, -1) < 0 || fds[1].revents != 0 || stopping) return;
        const int fd = ::accept(listen_fd, nullptr, nullptr);
        if (fd < 0) continue;
        // The fd is recorded and its thread stored under the lock, so the destructor's shutdown
        // and join always see it.
        std::lock_guard lock(mutex);
        open_fds.insert(fd);
        connections.emplace_back([this, fd] { serve(fd); });
    }
}

void HttpServer::State::serve(int fd) {
    block_sigpipe();
    {
        std::unique_ptr<SSL, SslFree> ssl;
        if (tls) {
            ssl.reset(SSL_new(tls.get()));
            if (ssl) SSL_set_fd(ssl.get(), fd);
            // A failed handshake leaves ssl null, and the socket is then closed without reading a
            // single request.
            if (!ssl || SSL_accept(ssl.get()) != 1) ssl.reset();
        }
        if (!tls || ssl) {
            Connection conn(fd, wake_read, std::move(ssl));
            std::string buffer;
            char chunk[16 * 1024];
            for (bool more = true; more;) {
                std::size_t end;
                // Reads until a blank line ends a head. Bytes past it stay in buffer as the start
                // of the next pipelined request.
                while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
                    const std::size_t n = conn.receive(chunk, sizeof chunk);
                    // The size is checked before appending, so a head may grow one chunk past 1
                    // MiB before the connection is dropped.
                    if (n == 0 || buffer.size() > (1 << 20)) {
                        more = false;
                        break;
                    }
                    buffer.append(chunk, n);
                }
                if (!more) break;
                // end + 4 keeps the blank line in the head and removes it from the buffer.
                ReceivedRequest request = parse_request(buffer.substr(0, end + 4));
                buffer.erase(0, end + 4);
                const Reply reply = book.take(request);
                more = send_reply(
                    request.method, reply,
                    [&](std::string_view bytes) { return conn.send_all(bytes); },
                    [&](int ms) { return conn.hold(ms); });
            }
        }
    }
    // The close runs while the lock is held, so the destructor's shutdown loop never touches a
    // descriptor number that was already closed and reused.
    std::lock_guard lock(mutex);
    open_fds.erase(fd);
    ::close(fd);
}

HttpServer::HttpServer(Scheme scheme) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.scheme = scheme;
    if (scheme == Scheme::https) {
        const TestCertificates certs = make_test_certificates();
        s.root_pem = certs.root_pem;
        s.tls.reset(SSL_CTX_new(TLS_server_method()));
        check(s.tls != nullptr, "SSL_CTX_new");
        std::unique_ptr<BIO, SslFree> cert_bio(
            BIO_new_mem_buf(certs.server_certificate_pem.data(), -1));
        std::unique_ptr<X509, SslFree> cert(
            PEM_read_bio_X509(cert_bio.get(), nullptr, nullptr, nullptr));
        std::unique_ptr<BIO, SslFree> key_bio(BIO_new_mem_buf(certs.server_key_pem.data(), -1));
        std::unique_ptr<EVP_PKEY, SslFree> key(
            PEM_read_bio_PrivateKey(key_bio.get(), nullptr, nullptr, nullptr));
        check(cert && key, "reading the test certificate");
        check(SSL_CTX_use_certificate(s.tls.get(), cert.get()) == 1 &&
                  SSL_CTX_use_PrivateKey(s.tls.get(), key.get()) == 1,
              "loading the test certificate");
    }
    int wake[2];
    check(::pipe(wake) == 0, "pipe");
    s.wake_read = wake[0];
    s.wake_write = wake[1];
    s.listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    check(s.listen_fd >= 0, "socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, read back by getsockname.
    address.sin_port = 0;
    check(::bind(s.listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "bind");
    check(::listen(s.listen_fd, 64) == 0, "listen");
    socklen_t length = sizeof address;
    check(::getsockname(s.listen_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0,
          "getsockname");
    s.port = ntohs(address.sin_port);
    // Started last, once every field the acceptor reads is set.
    s.acceptor = std::thread([&s] { s.accept_loop(); });
}

HttpServer::~HttpServer() {
    State& s = *state_;
    // stopping is set before the wake byte, so the acceptor sees it once poll returns.
    s.stopping = true;
    const char byte = 'x';
    [[maybe_unused]] const ssize_t written = ::write(s.wake_write, &byte, 1);
    s.acceptor.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(s.mutex);
        // shutdown, not close: blocked polls in the serve threads wake up, while each fd stays
        // owned by its thread, which closes it.
        for (int fd : s.open_fds) ::shutdown(fd, SHUT_RDWR);
        // The acceptor is already joined, so no thread can be added after this move.
        connections = std::move(s.connections);
    }
    for (std::thread& t : connections) t.join();
    ::close(s.listen_fd);
    ::close(s.wake_read);
    ::close(s.wake_write);
}

void HttpServer::on(std::string path, Reply reply) {
    state_->book.on(std::move(path), std::move(reply));
}

std::string HttpServer::origin() const {
    return (state_->scheme == Scheme::https ? "https://127.0.0.1:" : "http://127.0.0.1:") +
           std::to_string(state_->port);
}

std::string HttpServer::url(std::string_view path) const { return origin() + std::string(path); }

std::uint16_t HttpServer::port() const { return state_->port; }

const std::string& HttpServer::root_pem() const { return state_->root_pem; }

std::vector<ReceivedRequest> HttpServer::requests() const { return state_->book.requests(); }

std::size_t HttpServer::hits(std::string_view path) const { return state_->book.hits(path); }

}  // namespace vellomark::test
