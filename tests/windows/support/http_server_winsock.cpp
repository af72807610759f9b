// The loopback test server of tests/net/support/http_server.h over Winsock, plain HTTP only
// (the Windows build has no TLS server library; HTTPS is served to the Windows tests from the
// Linux side). What it sends is http_reply.cpp's, as on Linux.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "net/support/http_reply.h"
#include "net/support/http_server.h"

namespace vellomark::test {
namespace {

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test http server: ") + what);
}

/// WSAStartup for the life of the server.
struct Winsock {
    Winsock() {
        WSADATA data;
        check(::WSAStartup(MAKEWORD(2, 2), &data) == 0, "WSAStartup");
    }
    ~Winsock() { ::WSACleanup(); }
    Winsock(const Winsock&) = delete;
    Winsock& operator=(const Winsock&) = delete;
};

/// Waits until `s` is readable or `ms` passed (forever when negative); the server's stop flag
/// is checked every 50 ms so a held connection ends with the server.
bool wait_readable(SOCKET s, int ms, const std::atomic<bool>& stopping) {
    for (int waited = 0; ms < 0 || waited < ms; waited += 50) {
        if (stopping) return false;
        WSAPOLLFD fd{.fd = s, .events = POLLRDNORM, .revents = 0};
        const int slice = ms < 0 ? 50 : std::min(50, ms - waited);
        const int n = ::WSAPoll(&fd, 1, slice);
        if (n != 0) return n > 0;
    }
    return false;
}

bool send_all(SOCKET s, std::string_view data) {
    while (!data.empty()) {
        const int piece = static_cast<int>(std::min<std::size_t>(data.size(), 16 * 1024));
        const int n = ::send(s, data.data(), piece, 0);
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

/// Stays silent for `ms` (forever when negative); false when the peer went away (it is
/// readable then: end of stream) or the server stops.
bool hold(SOCKET s, int ms, const std::atomic<bool>& stopping) {
    return !wait_readable(s, ms, stopping) && !stopping;
}

}  // namespace

struct HttpServer::State {
    Winsock winsock;
    SOCKET listener = INVALID_SOCKET;
    std::uint16_t port = 0;
    std::string root_pem;
    std::atomic<bool> stopping{false};
    std::thread acceptor;

    mutable std::mutex mutex;
    ReplyBook book;
    std::vector<std::thread> connections;

    void accept_loop();
    void serve(SOCKET s);
};

void HttpServer::State::accept_loop() {
    while (!stopping) {
        if (!wait_readable(listener, -1, stopping)) return;
        const SOCKET s = ::accept(listener, nullptr, nullptr);
        if (s == INVALID_SOCKET) continue;
        std::lock_guard lock(mutex);
        connections.emplace_back([this, s] { serve(s); });
    }
}

void HttpServer::State::serve(SOCKET s) {
    std::string buffer;
    char chunk[16 * 1024];
    for (bool more = true; more;) {
        std::size_t end;
        while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
            const int n = wait_readable(s, -1, stopping) ? ::recv(s, chunk, sizeof chunk, 0) : 0;
            if (n <= 0 || buffer.size() > (1 << 20)) {
                more = false;
                break;
            }
            buffer.append(chunk, static_cast<std::size_t>(n));
        }
        if (!more) break;
        ReceivedRequest request = parse_request(buffer.substr(0, end + 4));
        buffer.erase(0, end + 4);
        const Reply reply = book.take(request);
        more = send_reply(
            request.method, reply, [&](std::string_view bytes) { return send_all(s, bytes); },
            [&](int ms) { return hold(s, ms, stopping); });
    }
    ::shutdown(s, SD_BOTH);
    ::closesocket(s);
}

HttpServer::HttpServer(Scheme scheme) : state_(std::make_unique<State>()) {
    check(scheme == Scheme::http, "HTTPS is not served on Windows");
    State& s = *state_;
    s.listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    check(s.listener != INVALID_SOCKET, "socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    check(::bind(s.listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "bind");
    check(::listen(s.listener, 64) == 0, "listen");
    int length = sizeof address;
    check(::getsockname(s.listener, reinterpret_cast<sockaddr*>(&address), &length) == 0,
          "getsockname");
    s.port = ntohs(address.sin_port);
    s.acceptor = std::thread([&s] { s.accept_loop(); });
}

HttpServer::~HttpServer() {
    State& s = *state_;
    s.stopping = true;
    s.acceptor.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(s.mutex);
        connections = std::move(s.connections);
    }
    for (std::thread& t : connections) t.join();
    ::closesocket(s.listener);
}

void HttpServer::on(std::string path, Reply reply) {
    state_->book.on(std::move(path), std::move(reply));
}

std::string HttpServer::origin() const {
    return "http://127.0.0.1:" + std::to_string(state_->port);
}

std::string HttpServer::url(std::string_view path) const { return origin() + std::string(path); }

std::uint16_t HttpServer::port() const { return state_->port; }

const std::string& HttpServer::root_pem() const { return state_->root_pem; }

std::vector<ReceivedRequest> HttpServer::requests() const { return state_->book.requests(); }

std::size_t HttpServer::hits(std::string_view path) const { return state_->book.hits(path); }

}  // namespace vellomark::test
