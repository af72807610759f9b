// The start-up probe against loopback HTTPS servers signed by a test root: which answers switch
// window "main" to the remote manager, which leave the local page, and how long each takes.
#include "app/remote_manager_probe.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "net/support/http_server.h"

namespace vellomark {
namespace {

using namespace std::chrono_literals;
using test::HttpServer;
using test::Reply;
using Clock = std::chrono::steady_clock;

// Stands in for window "main": each script the probe asks it to evaluate is stored in `scripts`
// rather than run, so a test can tell whether the probe switched pages by comparing `scripts` with
// replace_script.
class FakeWindow final : public shell::ShellWindow {
  public:
    [[nodiscard]] std::string label() const override { return "main"; }
    void evaluate_script(std::string script) override { scripts.push_back(std::move(script)); }
    [[nodiscard]] std::string title() const override { return "Vellomark Manager"; }
    std::vector<std::string> scripts;
};

// find_window hands back the one FakeWindow only for the label "main", and only when `has_main` is
// true. Opening a program always fails, so no test here can depend on it.
class FakeApp final : public shell::ShellApp {
  public:
    explicit FakeApp(bool has_main = true) : has_main_(has_main) {}
    shell::ShellWindow* find_window(std::string_view label) override {
        return has_main_ && label == "main" ? &window : nullptr;
    }
    std::expected<void, std::string> open_with_default_program(std::string_view) override {
        return std::unexpected("not in this test");
    }
    FakeWindow window;

  private:
    bool has_main_;
};

std::string replace_script(const std::string& url) {
    return "window.location.replace('" + url + "');";
}

struct Outcome {
    std::expected<void, std::string> result;
    std::vector<std::string> scripts;
    Clock::duration elapsed;
};

// Each call builds a fresh FakeApp, so the scripts of one probe never show up in the next.
// `elapsed` times only the switch_to_remote_manager call, which is what the deadline tests bound.
Outcome run_probe(const std::string& url, const ProbeOptions& options) {
    FakeApp app;
    const auto start = Clock::now();
    auto result = switch_to_remote_manager(app, url, options);
    return {std::move(result), app.window.scripts, Clock::now() - start};
}

// A socket bound to a loopback port of its own: connecting to it is refused while it does not
// listen, and goes unanswered once it listens with a full accept queue.
class LoopbackSocket {
  public:
    // Binding port 0 lets the kernel pick a free port, which getsockname reads back. Without
    // listen, connections to that port are refused.
    LoopbackSocket() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopback(0);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        socklen_t length = sizeof address;
        EXPECT_EQ(::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length), 0);
        port_ = ntohs(address.sin_port);
    }
    // The filler connections are closed together with the socket, so the accept queue stays full
    // for as long as the object lives.
    ~LoopbackSocket() {
        for (const int fd : fillers_) ::close(fd);
        ::close(fd_);
    }
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;

    [[nodiscard]] std::string origin() const {
        return "https://127.0.0.1:" + std::to_string(port_);
    }

    /// Listens without ever accepting, and connects until a connection attempt stays unanswered.
    /// True once the accept queue is full.
    [[nodiscard]] bool listen_with_full_queue() {
        // Backlog 0 keeps the queue as small as possible. Each nonblocking connect that completes
        // at once only takes a slot, so the loop moves on. A connect in progress is polled for 300
        // ms, and a timeout means the handshake stalled, i.e. the queue is full. A poll that
        // returns ready, whether connected or failed, just leads to another try. After 16 tries
        // without a stall the method gives up with false.
        if (::listen(fd_, 0) != 0) return false;
        for (int i = 0; i < 16; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            fillers_.push_back(fd);
            sockaddr_in address = loopback(port_);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) continue;
            pollfd wait{.fd = fd, .events = POLLOUT, .revents = 0};
            if (::poll(&wait, 1, 300) == 0) return true;  // the handshake got no answer
        }
        return false;
    }

  private:
    static sockaddr_in loopback(std::uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        return address;
    }
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::vector<int> fillers_;
};

// The second half checks escaping: a quote that would end the literal, a raw newline and
// "</script>" must not appear as written in the result.
TEST(RemoteManagerProbe, TheNavigationScriptReplacesThePageWithTheUrlAsGiven) {
    EXPECT_EQ(navigation_script("https://manager.vellomark.com"),
              "window.location.replace('https://manager.vellomark.com');");
    // A malformed setting stays inside the string literal.
    const std::string hostile = navigation_script("https://x');alert(1);('\\\n</script>");
    EXPECT_EQ(hostile.find("');alert"), std::string::npos) << hostile;
    EXPECT_EQ(hostile.find('\n'), std::string::npos) << hostile;
    EXPECT_EQ(hostile.find("</script>"), std::string::npos) << hostile;
}

// Each status gets its own server. Whatever the answer, the probe sends exactly one HEAD to "/"
// and never a GET, and only 200 yields the navigation script.
TEST(RemoteManagerProbe, OnlyStatus200Switches) {
    struct Case {
        int status;
        bool switches;
    };
    for (const Case c : {Case{200, true}, Case{204, false}, Case{304, false}, Case{404, false},
                         Case{500, false}}) {
        SCOPED_TRACE(c.status);
        HttpServer server(HttpServer::Scheme::https);
        server.on("/", Reply{.status = c.status});
        const auto outcome = run_probe(server.origin(), {.trusted_roots_pem = server.root_pem()});
        ASSERT_TRUE(outcome.result.has_value());
        EXPECT_EQ(outcome.scripts, c.switches ? std::vector{replace_script(server.origin())}
                                              : std::vector<std::string>{});
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "HEAD");
        EXPECT_EQ(requests[0].target, "/");
    }
}

// The probe follows the 301 to the second server, whose HEAD gets the 200, yet the script
// navigates to the URL first given. The two root certificates are concatenated so both servers
// verify.
TEST(RemoteManagerProbe, ARedirectedProbeSwitchesToTheOriginalUrl) {
    HttpServer other(HttpServer::Scheme::https);
    other.on("/elsewhere", Reply{.status = 200});
    HttpServer server(HttpServer::Scheme::https);
    server.on("/", Reply::redirect(301, other.url("/elsewhere")));
    const std::string roots = server.root_pem() + other.root_pem();

    const auto outcome = run_probe(server.origin(), {.trusted_roots_pem = roots});
    ASSERT_TRUE(outcome.result.has_value());
    EXPECT_EQ(outcome.scripts, std::vector{replace_script(server.origin())});
    ASSERT_EQ(other.requests().size(), 1u);
    EXPECT_EQ(other.requests()[0].method, "HEAD");
}

// Five hops (four redirects and the final 200) still switch. Registering "/r4" again replaces its
// reply, so the second run needs a fifth redirect. The probe then stops without requesting "/r5"
// and leaves the local page.
TEST(RemoteManagerProbe, FourRedirectsThen200SwitchFiveStay) {
    HttpServer server(HttpServer::Scheme::https);
    server.on("/", Reply::redirect(301, "/r1"));
    server.on("/r1", Reply::redirect(302, "/r2"));
    server.on("/r2", Reply::redirect(303, "/r3"));
    server.on("/r3", Reply::redirect(307, "/r4"));
    server.on("/r4", Reply{.status = 200});
    const auto four = run_probe(server.origin(), {.trusted_roots_pem = server.root_pem()});
    ASSERT_TRUE(four.result.has_value());
    EXPECT_EQ(four.scripts, std::vector{replace_script(server.origin())});

    server.on("/r4", Reply::redirect(308, "/r5"));
    server.on("/r5", Reply{.status = 200});
    const auto five = run_probe(server.origin(), {.trusted_roots_pem = server.root_pem()});
    ASSERT_TRUE(five.result.has_value());
    EXPECT_TRUE(five.scripts.empty());
    EXPECT_EQ(server.hits("/r5"), 0u);
}

// Empty options fall back to the built-in roots, which do not include the test root. The TLS
// handshake fails before any request reaches the server, so its request list stays empty.
TEST(RemoteManagerProbe, AServerOutsideTheTrustedRootsStays) {
    HttpServer server(HttpServer::Scheme::https);
    server.on("/", Reply{.status = 200});
    const auto outcome = run_probe(server.origin(), {});  // the built-in roots
    ASSERT_TRUE(outcome.result.has_value());
    EXPECT_TRUE(outcome.scripts.empty());
    EXPECT_TRUE(server.requests().empty());
}

// The reply is held for 3 s. The request did arrive (one hit), yet the probe stayed and took at
// least 1900 ms, which allows some timer slack below the 2 s deadline.
TEST(RemoteManagerProbe, AnAnswerAfterTheDeadlineStaysAndTheProbeEndsAtTwoSeconds) {
    HttpServer server(HttpServer::Scheme::https);
    server.on("/", Reply{.status = 200, .delay = 3s});
    const auto outcome = run_probe(server.origin(), {.trusted_roots_pem = server.root_pem()});
    ASSERT_TRUE(outcome.result.has_value());
    // Staying proves the probe ended before the answer came at 3 s.
    EXPECT_TRUE(outcome.scripts.empty());
    EXPECT_GE(outcome.elapsed, 1900ms);
    EXPECT_EQ(server.hits("/"), 1u);
}

// A network that drops the packets to the manager's host: the connection attempt gets no answer.
// The deadline bounds it too, so the probe ends (with the local page) long before the client's
// 30 s connect limit; the bound here is generous, far from the deadline itself.
TEST(RemoteManagerProbe, AnUnansweredConnectionEndsWithTheDeadline) {
    // With the queue full the connect gets no answer, so only the probe's own deadline can end the
    // attempt.
    LoopbackSocket socket;
    ASSERT_TRUE(socket.listen_with_full_queue());
    const auto outcome = run_probe(socket.origin(), {});
    ASSERT_TRUE(outcome.result.has_value());
    EXPECT_TRUE(outcome.scripts.empty());
    EXPECT_LT(outcome.elapsed, 20s);
}

TEST(RemoteManagerProbe, NothingListeningStaysAtOnce) {
    // A refused port fails the connect at once, so the probe returns well under a second without
    // switching.
    const LoopbackSocket socket;  // bound, not listening: the port refuses
    const auto outcome = run_probe(socket.origin(), {});
    ASSERT_TRUE(outcome.result.has_value());
    EXPECT_TRUE(outcome.scripts.empty());
    EXPECT_LT(outcome.elapsed, 1s);
}

// Without window "main" the probe returns an error, and the server's empty request list shows the
// window check comes before any network traffic.
TEST(RemoteManagerProbe, AMissingMainWindowEndsStartUpWithoutARequest) {
    HttpServer server(HttpServer::Scheme::https);
    server.on("/", Reply{.status = 200});
    FakeApp app(/*has_main=*/false);
    const auto result =
        switch_to_remote_manager(app, server.origin(), {.trusted_roots_pem = server.root_pem()});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(),
              "expected window \"main\" to exist when the setup hook runs, but it is absent");
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace vellomark
