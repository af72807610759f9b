/// @brief A loopback HTTP or HTTPS server for tests: scripted answers per path and a log of
/// requests.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellomark::test {

/// One scripted answer.
struct Reply {
    enum class Framing { length, chunked, close };

    int status = 200;
    /// Sent in this order after the status line. "content-length" or "transfer-encoding" is
    /// added after them as the framing needs, unless given here.
    std::vector<std::pair<std::string, std::string>> headers{};
    std::string body{};
    /// By declared length, by chunked coding (chunks of at most 4 KiB), or by closing the
    /// connection.
    Framing framing = Framing::length;
    /// Wait this long before answering; ends early when the client goes away.
    std::chrono::milliseconds delay{0};
    /// Send only this many bytes of the framed body, then close the connection.
    std::optional<std::size_t> cut_after{};
    /// Send this many bytes of the framed body, then stay silent until the client goes away.
    std::optional<std::size_t> stall_after{};
    /// When not empty, sent instead of everything above, byte for byte, then the connection closes.
    std::string raw{};
    /// Called on the server's thread once the request is in, before anything is answered: what
    /// a test does here happens while the client waits for the answer.
    std::function<void()> before_answer{};

    [[nodiscard]] static Reply text(int status, std::string body);
    [[nodiscard]] static Reply redirect(int status, std::string location);
};

struct ReceivedRequest {
    std::string method{};
    std::string target{};
    /// The request line and headers exactly as received, ending with the blank line.
    std::string head{};
};

/// Listens on 127.0.0.1 on a port of the system's choosing, one thread per connection, and
/// stops (closing every connection) in its destructor. Paths without a reply get 404.
class HttpServer {
  public:
    enum class Scheme { http, https };

    explicit HttpServer(Scheme scheme = Scheme::http);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    /// Answers every request whose path (without the query) is `path`.
    void on(std::string path, Reply reply);

    /// "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT", without a final "/".
    [[nodiscard]] std::string origin() const;
    /// origin() + path.
    [[nodiscard]] std::string url(std::string_view path) const;
    [[nodiscard]] std::uint16_t port() const;
    /// For https: the PEM of the freshly made root that signed the server's certificate
    /// (valid for 127.0.0.1 and localhost). Empty for http.
    [[nodiscard]] const std::string& root_pem() const;

    /// Every request received so far, in order.
    [[nodiscard]] std::vector<ReceivedRequest> requests() const;
    /// How many requests asked for `path` (without the query).
    [[nodiscard]] std::size_t hits(std::string_view path) const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

/// `data` as one gzip member.
[[nodiscard]] std::string gzip(std::string_view data);

}  // namespace vellomark::test
