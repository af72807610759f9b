// The request as the server sees it, the status rules, redirects, failure texts and time limits.
#include "net/http_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "net/read_to_string.h"
#include "net/support/http_server.h"

namespace vellomark::net {
namespace {

using namespace std::chrono_literals;
using test::HttpServer;
using test::Reply;
using ::testing::HasSubstr;
using ::testing::StartsWith;

std::string body_of(Response& response) {
    auto all = read_to_string(*response.body);
    EXPECT_TRUE(all.has_value()) << all.error().text;
    return all.value_or("");
}

TEST(HttpRequest, SendsExactlyTheFourHeadersInOrder) {
    HttpServer server;
    server.on("/x", Reply::text(200, "hi"));
    for (Method method : {Method::get, Method::head}) {
        auto response = send_request(server.url("/x?q=1"), {.method = method});
        ASSERT_TRUE(response) << response.error();
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    const std::string rest =
        " /x?q=1 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
        "\r\nUser-Agent: " + user_agent() + "\r\nAccept: */*\r\naccept-encoding: gzip\r\n\r\n";
    EXPECT_EQ(requests[0].head, "GET" + rest);
    EXPECT_EQ(requests[1].head, "HEAD" + rest);
    EXPECT_THAT(user_agent(), StartsWith("curl/"));
}

TEST(HttpRequest, BytesOutsideAsciiAreEscapedInTheRequestLine) {
    HttpServer server;
    server.on("/caf%C3%A9", Reply::text(200, "menu"));
    auto response = send_request(server.url("/caf\xC3\xA9?q=\xC3\xA9t\xC3\xA9&x=%41#r\xC3\xA9"));
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(body_of(*response), "menu");
    EXPECT_EQ(response->url, server.url("/caf%C3%A9?q=%C3%A9t%C3%A9&x=%41#r\xC3\xA9"));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/caf%C3%A9?q=%C3%A9t%C3%A9&x=%41");
}

TEST(HttpRequest, CredentialsInTheAddressAreNeverSent) {
    HttpServer server;
    const std::string with_credentials =
        "http://user:secret@127.0.0.1:" + std::to_string(server.port());
    server.on("/start", Reply::redirect(302, with_credentials + "/next"));
    server.on("/next", Reply::text(200, "ok"));
    auto response = send_request(with_credentials + "/start");
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(body_of(*response), "ok");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.head, "GET " + request.target + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                                    std::to_string(server.port()) +
                                    "\r\nUser-Agent: " + user_agent() +
                                    "\r\nAccept: */*\r\naccept-encoding: gzip\r\n\r\n");
    }
}

TEST(HttpRequest, AnswersBelow400AreAnswers) {
    HttpServer server;
    server.on("/ok", Reply::text(200, "hello"));
    server.on("/empty", Reply{.status = 204});
    server.on("/other", Reply::text(399, "odd"));
    auto ok = send_request(server.url("/ok"));
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(ok->url, server.url("/ok"));
    EXPECT_EQ(ok->header("Content-Type"), "text/plain");
    EXPECT_EQ(body_of(*ok), "hello");

    auto empty = send_request(server.url("/empty"));
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_EQ(empty->status, 204);
    EXPECT_EQ(body_of(*empty), "");

    auto other = send_request(server.url("/other"));
    ASSERT_TRUE(other) << other.error();
    EXPECT_EQ(other->status, 399);
}

TEST(HttpRequest, StatusOf400OrMoreIsAnError) {
    HttpServer server;
    server.on("/gone", Reply::text(404, "not here"));
    server.on("/broken", Reply::text(500, "oops"));
    server.on("/moved", Reply::redirect(302, "/gone"));
    EXPECT_EQ(send_request(server.url("/gone")).error(), server.url("/gone") + ": status code 404");
    EXPECT_EQ(send_request(server.url("/broken"), {.method = Method::head}).error(),
              server.url("/broken") + ": status code 500");
    EXPECT_EQ(
        send_request(server.url("/moved")).error(),
        server.url("/gone") + ": status code 404 (redirected from " + server.url("/moved") + ")");
}

TEST(HttpRedirect, FollowsFourThenFailsOnTheFifth) {
    HttpServer server;
    for (int i = 1; i <= 5; ++i) {
        server.on("/r" + std::to_string(i), Reply::redirect(302, "/r" + std::to_string(i + 1)));
    }
    server.on("/r6", Reply::text(200, "end"));
    server.on("/s6", Reply{.status = 300});
    auto four = send_request(server.url("/r2"));
    ASSERT_TRUE(four) << four.error();
    EXPECT_EQ(four->status, 200);
    EXPECT_EQ(four->url, server.url("/r6"));
    EXPECT_EQ(body_of(*four), "end");

    EXPECT_EQ(send_request(server.url("/r1")).error(),
              server.url("/r5") + ": Too Many Redirects: reached max redirects (5)");

    // The fifth answer fails whenever it is in 300..398, followed kind or not.
    server.on("/r5", Reply{.status = 300});
    EXPECT_EQ(send_request(server.url("/r1")).error(),
              server.url("/r5") + ": Too Many Redirects: reached max redirects (5)");
    server.on("/r5", Reply{.status = 399});
    auto ordinary = send_request(server.url("/r1"));
    ASSERT_TRUE(ordinary) << ordinary.error();
    EXPECT_EQ(ordinary->status, 399);
}

TEST(HttpRedirect, FollowedStatusesKeepTheMethod) {
    for (int status : {301, 302, 303, 307, 308}) {
        HttpServer server;
        server.on("/from", Reply::redirect(status, "to"));
        server.on("/to", Reply::text(200, "here"));
        for (Method method : {Method::get, Method::head}) {
            auto response = send_request(server.url("/from"), {.method = method});
            ASSERT_TRUE(response) << status << ": " << response.error();
            EXPECT_EQ(response->status, 200);
        }
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 4u) << status;
        EXPECT_EQ(requests[1].method, "GET");
        EXPECT_EQ(requests[1].target, "/to");
        EXPECT_EQ(requests[3].method, "HEAD") << status;
        EXPECT_EQ(requests[3].target, "/to");
    }
}

TEST(HttpRedirect, OtherRedirectAnswersAreOrdinary) {
    HttpServer server;
    server.on("/to", Reply::text(200, "here"));
    server.on("/300", Reply::redirect(300, "/to"));
    server.on("/304", Reply::redirect(304, "/to"));
    server.on("/305", Reply::redirect(305, "/to"));
    server.on("/nolocation", Reply{.status = 302});
    for (auto [path, status] :
         {std::pair{"/300", 300}, {"/304", 304}, {"/305", 305}, {"/nolocation", 302}}) {
        auto response = send_request(server.url(path));
        ASSERT_TRUE(response) << path << ": " << response.error();
        EXPECT_EQ(response->status, status);
    }
    EXPECT_EQ(server.hits("/to"), 0u);
}

TEST(HttpRedirect, LocationsResolveAgainstTheAnsweringAddress) {
    HttpServer first;
    HttpServer second;
    first.on("/a/b", Reply::redirect(301, "../c?x=1"));
    first.on("/c", Reply::redirect(307, second.url("/d")));
    second.on("/d", Reply::redirect(308, "ftp://example.invalid/file"));
    EXPECT_EQ(send_request(first.url("/a/b")).error(),
              "ftp://example.invalid/file: Unknown Scheme: unsupported scheme ftp");
    EXPECT_EQ(first.requests().at(1).target, "/c?x=1");
    EXPECT_EQ(second.hits("/d"), 1u);
}

TEST(HttpRedirect, EmptyOrFragmentLocationIsTheSameAddress) {
    for (const char* location : {"", "#top"}) {
        HttpServer server;
        server.on("/loop", Reply::redirect(302, location));
        EXPECT_EQ(
            send_request(server.url("/loop?q=1")).error(),
            server.url("/loop?q=1") + location + ": Too Many Redirects: reached max redirects (5)")
            << location;
        const auto requests = server.requests();
        EXPECT_EQ(requests.size(), 5u) << location;
        for (const auto& request : requests) EXPECT_EQ(request.target, "/loop?q=1") << location;
    }
}

TEST(HttpFailure, AddressesThatCannotBeRequested) {
    EXPECT_EQ(send_request("").error(), "Bad URL: relative URL without a base");
    EXPECT_EQ(send_request("/api/x").error(), "Bad URL: relative URL without a base");
    EXPECT_THAT(send_request("http://").error(), StartsWith("Bad URL: "));
    EXPECT_EQ(send_request("ftp://host/file").error(),
              "ftp://host/file: Unknown Scheme: unsupported scheme ftp");
}

TEST(HttpFailure, RefusedConnection) {
    std::string url;
    {
        HttpServer closed;
        url = closed.url("/");
    }
    EXPECT_THAT(send_request(url).error(), StartsWith(url + ": Connection Failed: "));
}

TEST(HttpFailure, MalformedAnswers) {
    HttpServer server;
    server.on("/status", Reply{.raw = "SPDY/9 what\r\n\r\n"});
    server.on("/header",
              Reply{.raw = "HTTP/1.1 200 OK\r\nno colon here\r\ncontent-length: 0\r\n\r\n"});
    EXPECT_THAT(send_request(server.url("/status")).error(),
                StartsWith(server.url("/status") + ": Bad Status: "));
    EXPECT_EQ(send_request(server.url("/header")).error(),
              server.url("/header") + ": Bad Header: Header without colon");
}

/// Sets an environment variable, or removes it when `value` is null (on Windows: makes it empty,
/// which curl reads as unset).
void set_environment(const char* name, const char* value) {
#ifdef _WIN32
    ::_putenv_s(name, value != nullptr ? value : "");
#else
    if (value != nullptr) {
        ::setenv(name, value, 1);
    } else {
        ::unsetenv(name);
    }
#endif
}

TEST(HttpFailure, ProxySettingsOfTheEnvironmentAreNotRead) {
    HttpServer server;
    server.on("/direct", Reply::text(200, "direct"));
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "all_proxy", "ALL_PROXY"}) {
        set_environment(name, "http://127.0.0.1:9");
    }
    auto response = send_request(server.url("/direct"));
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "all_proxy", "ALL_PROXY"}) {
        set_environment(name, nullptr);
    }
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(body_of(*response), "direct");
}

TEST(HttpTimeLimits, SilentServerBeforeTheHead) {
    HttpServer server;
    server.on("/silent", Reply{.delay = 60s});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(send_request(server.url("/silent"), {.stall_limit = 300ms}).error(),
              server.url("/silent") + ": Network Error: timed out: no data received for 300 ms");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(HttpTimeLimits, DeadlineBoundsTheHeadAndTheRedirects) {
    HttpServer server;
    server.on("/slow", Reply{.delay = 3s});
    server.on("/quick", Reply{.status = 200});
    for (int i = 1; i <= 4; ++i) {
        server.on("/hop" + std::to_string(i),
                  Reply{.status = 302,
                        .headers = {{"location", "/hop" + std::to_string(i + 1)}},
                        .delay = 150ms});
    }
    // Far more than the socket buffers hold, so most of it is sent after the deadline has passed.
    const std::string big_body(16 << 20, 'b');
    server.on("/hop5", Reply{.status = 200, .body = big_body});
    const std::string timed_out =
        ": Network Error: timed out: no answer within the overall time limit";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(
        send_request(server.url("/slow"), {.method = Method::head, .deadline = 300ms}).error(),
        server.url("/slow") + timed_out);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_THAT(
        send_request(server.url("/hop1"), {.method = Method::head, .deadline = 400ms}).error(),
        HasSubstr(timed_out));

    auto quick = send_request(server.url("/quick"), {.method = Method::head, .deadline = 2s});
    ASSERT_TRUE(quick) << quick.error();
    EXPECT_EQ(quick->status, 200);
    // The deadline covers the head only: a body read after it has passed is not cut by it.
    const auto sent = std::chrono::steady_clock::now();
    auto hops = send_request(server.url("/hop1"), {.deadline = 1500ms});
    ASSERT_TRUE(hops) << hops.error();
    std::this_thread::sleep_until(sent + 1700ms);
    const std::string body = body_of(*hops);
    EXPECT_EQ(body.size(), big_body.size());
    EXPECT_TRUE(body == big_body);
}

}  // namespace
}  // namespace vellomark::net
