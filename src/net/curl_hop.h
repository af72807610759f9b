/// @brief One request-answer exchange over a fresh libcurl transfer: the head, then the body as it
/// arrives.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_source.h"
#include "net/curl_api.h"
#include "net/declared_length.h"
#include "net/failure.h"
#include "net/http_client.h"
#include "net/url.h"

namespace vellomark::net {

using Clock = std::chrono::steady_clock;

struct HopSettings {
    bool head_only = false;
    std::string_view roots_pem{};
    std::chrono::milliseconds connect_timeout{};
    std::chrono::milliseconds stall_limit{};
    std::optional<Clock::time_point> deadline{};
};

/// The overall deadline passed before the answer's head was in.
[[nodiscard]] Failure deadline_failure();

/// libcurl's product token and version, "curl/" + version.
[[nodiscard]] std::string user_agent(const CurlApi& curl);

/// "{n} s" or "{n} ms", for the texts of time limits.
[[nodiscard]] std::string duration_text(std::chrono::milliseconds limit);

/// A transfer driven by a multi handle of its own in the caller's thread: nothing runs between
/// calls, and the body is paused while unread bytes are waiting, so memory stays bounded.
class CurlHop final : public ByteSource, public DeclaredLength {
  public:
    [[nodiscard]] static std::expected<std::unique_ptr<CurlHop>, Failure> start(
        const CurlApi& curl, const Url& url, const HopSettings& settings);
    ~CurlHop() override;
    CurlHop(const CurlHop&) = delete;
    CurlHop& operator=(const CurlHop&) = delete;

    /// Runs the exchange until the answer's head (the last one, after any 1xx) has arrived.
    [[nodiscard]] std::expected<void, Failure> wait_for_head();
    [[nodiscard]] int status() const { return status_; }
    [[nodiscard]] const std::vector<Header>& headers() const { return headers_; }
    [[nodiscard]] std::vector<Header> take_headers() { return std::move(headers_); }

    /// The body with its framing removed (not content-decoded).
    [[nodiscard]] std::expected<std::size_t, StreamError> read(std::span<std::byte> out) override;
    /// The "content-length" of an answer that has a body framed by it.
    [[nodiscard]] std::optional<std::uint64_t> declared_length() const override;

  private:
    struct EasyFree {
        const CurlApi* curl;
        void operator()(CURL* h) const { curl->easy_cleanup(h); }
    };
    struct MultiFree {
        const CurlApi* curl;
        void operator()(CURLM* h) const { curl->multi_cleanup(h); }
    };
    struct ListFree {
        const CurlApi* curl;
        void operator()(curl_slist* l) const { curl->slist_free_all(l); }
    };

    CurlHop(const CurlApi& curl, const HopSettings& settings);
    [[nodiscard]] CURLcode configure(const Url& url);
    /// Waits up to `wait` for activity, then lets curl work.
    void pump(std::chrono::milliseconds wait);
    [[nodiscard]] Failure head_failure() const;
    [[nodiscard]] StreamError body_failure() const;
    std::size_t on_header(std::string_view line);
    std::size_t on_body(const char* data, std::size_t size);
    static std::size_t header_callback(char* data, std::size_t size, std::size_t n, void* self);
    static std::size_t body_callback(char* data, std::size_t size, std::size_t n, void* self);

    const CurlApi& curl_;
    HopSettings settings_;
    // Declared so that the easy handle goes first, then the multi handle and the header list.
    std::unique_ptr<curl_slist, ListFree> request_headers_;
    std::unique_ptr<CURLM, MultiFree> multi_;
    std::unique_ptr<CURL, EasyFree> easy_;
    bool added_ = false;
    char error_buffer_[CURL_ERROR_SIZE] = {};

    bool connected_ = false;
    bool head_done_ = false;
    bool chunked_ = false;
    bool done_ = false;
    CURLcode result_ = CURLE_OK;
    int status_ = 0;
    std::vector<Header> headers_;
    std::string bad_header_;
    Clock::time_point last_byte_{};

    std::string pending_;
    std::size_t pending_pos_ = 0;
    bool paused_ = false;
    std::uint64_t received_ = 0;
};

}  // namespace vellomark::net
