/*
 * Runs one HTTP request through a libcurl multi handle that holds a single easy handle, and turns
 * curl's callbacks into a pull-style stream. start builds and configures both handles.
 * wait_for_head then pumps curl until the header callback has seen the blank line that ends the
 * final head, and read hands out body bytes that the body callback buffered, pausing curl while
 * too many are unread. Both waits measure a stall from the last byte received, and wait_for_head
 * also stops at an optional overall deadline. Once the transfer ends, curl's result code is mapped
 * to a Failure kind or a StreamError text.
 */
#include "net/curl_hop.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include "common/ascii_case.h"
#include "platform/fs.h"

namespace vellomark::net {
namespace {

/// Unread body bytes above which curl is paused until the reader catches up.
constexpr std::size_t kMaxPending = 64 * 1024;
/// How often the wait for a connection looks whether it has been made.
constexpr std::chrono::milliseconds kConnectCheck{200};

constexpr std::string_view kClosedEarly = "response body closed before all bytes were read";
constexpr std::string_view kBadChunks = "Error while decoding chunks";

// These result codes count as a failed TLS handshake or certificate check; head_failure reports
// every one of them as a failed connection.
bool is_tls_error(CURLcode code) {
    switch (code) {
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_USE_SSL_FAILED:
            return true;
        default:
            return false;
    }
}

// Strips spaces, tabs, CR and LF at both ends, which also drops the CRLF that header lines arrive
// with; all-blank text gives an empty view.
std::string_view trim(std::string_view s) {
    constexpr std::string_view ws = " \t\r\n";
    auto first = s.find_first_not_of(ws);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(ws) - first + 1);
}

// For example, a 30000 ms limit reads "timed out: no data received for 30 s".
std::string stall_text(std::chrono::milliseconds limit) {
    return fmt::format("timed out: no data received for {}", duration_text(limit));
}

}  // namespace

Failure deadline_failure() {
    return {FailureKind::network_error, "timed out: no answer within the overall time limit"};
}

// The version is read from the libcurl bound at run time, not from the headers, so the agent names
// whichever library is in use.
std::string user_agent(const CurlApi& curl) {
    return std::string("curl/") + curl.version_info(CURLVERSION_NOW)->version;
}

// Whole seconds are shown in s and anything else in ms: 5000 gives "5 s", 1500 gives "1500 ms".
std::string duration_text(std::chrono::milliseconds limit) {
    if (limit.count() % 1000 == 0) return fmt::format("{} s", limit.count() / 1000);
    return fmt::format("{} ms", limit.count());
}

// Each deleter carries the CurlApi pointer, so every handle is freed through the same bound
// functions; all three start empty and are filled by start.
CurlHop::CurlHop(const CurlApi& curl, const HopSettings& settings)
    : curl_(curl),
      settings_(settings),
      request_headers_(nullptr, ListFree{&curl}),
      multi_(nullptr, MultiFree{&curl}),
      easy_(nullptr, EasyFree{&curl}) {}

// The destructor body runs before the members' deleters, so the easy handle leaves the multi
// handle before either is cleaned up; this happens only when start added it.
CurlHop::~CurlHop() {
    if (added_) curl_.multi_remove_handle(multi_.get(), easy_.get());
}

std::expected<std::unique_ptr<CurlHop>, Failure> CurlHop::start(const CurlApi& curl, const Url& url,
                                                                const HopSettings& settings) {
    // The hop lives on the heap because configure gives curl `this` as callback data, so its
    // address must stay fixed while the unique_ptr moves.
    std::unique_ptr<CurlHop> hop(new CurlHop(curl, settings));
    hop->multi_.reset(curl.multi_init());
    hop->easy_.reset(curl.easy_init());
    // Either init returning null is taken as running out of memory.
    if (!hop->multi_ || !hop->easy_) {
        return std::unexpected(Failure{FailureKind::network_error, "out of memory"});
    }
    // The first option that fails is reported with curl's own text for its code.
    if (CURLcode rc = hop->configure(url); rc != CURLE_OK) {
        return std::unexpected(Failure{FailureKind::network_error, curl.easy_strerror(rc)});
    }
    if (curl.multi_add_handle(hop->multi_.get(), hop->easy_.get()) != CURLM_OK) {
        return std::unexpected(Failure{FailureKind::network_error, "out of memory"});
    }
    // Set only after a successful add, so the destructor removes exactly what was added.
    hop->added_ = true;
    return hop;
}

CURLcode CurlHop::configure(const Url& url) {
    CURL* h = easy_.get();
    CURLcode rc = CURLE_OK;
    // Each option is set only while every earlier one succeeded, so rc ends as the first failure
    // and the options after it are skipped.
    auto set = [&](CURLoption option, auto value) {
        if (rc == CURLE_OK) rc = curl_.easy_setopt(h, option, value);
    };
    // The list owns the one extra request header; curl only points at it, so the hop keeps it for
    // the whole transfer.
    request_headers_.reset(curl_.slist_append(nullptr, "accept-encoding: gzip"));
    if (!request_headers_) return CURLE_OUT_OF_MEMORY;
    // libcurl copies string options, so this local text may end with the function.
    const std::string agent = user_agent(curl_);
    // CURL_BLOB_COPY makes curl copy the PEM when the option is set, so this local blob may go out
    // of scope; the cast only fits curl's non-const field.
    curl_blob roots{.data = const_cast<char*>(settings_.roots_pem.data()),
                    .len = settings_.roots_pem.size(),
                    .flags = CURL_BLOB_COPY};

    set(CURLOPT_URL, url.request.c_str());
    set(CURLOPT_ERRORBUFFER, error_buffer_);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 0L);
    // An empty proxy and "*" for no-proxy keep both the environment's proxy variables and
    // any proxy curl was built with out of the way.
    set(CURLOPT_PROXY, "");
    set(CURLOPT_NOPROXY, "*");
    set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    set(CURLOPT_HTTP09_ALLOWED, 0L);
    set(CURLOPT_USERAGENT, agent.c_str());
    // Set as our own header so that it goes out lower-case and curl does not decode on its own.
    set(CURLOPT_HTTPHEADER, request_headers_.get());
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.connect_timeout.count()));
    // TLS 1.2 or 1.3: the default maximum is the newest libcurl knows, TLS 1.3. An explicit
    // 1.3 maximum would fail every handshake through Schannel on Windows before 11, which has
    // no TLS 1.3; the default lets it offer 1.2 there. CURL_SSLVERSION_MAX_DEFAULT spelt out
    // (TLSv1 << 16): g++ warns when that enumerator is converted.
    set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2) |
                                (static_cast<long>(CURL_SSLVERSION_TLSv1) << 16));
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    // Only the roots we hand over: no bundle file or folder of the system. A TLS back end that
    // reads no folder of roots (Schannel) refuses the folder option as not built in; with a
    // blob of roots it verifies against those alone, not the system store.
    set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    // CAPATH is set by hand so that CURLE_NOT_BUILT_IN can be forgiven; through the lambda that
    // code would skip every later option.
    if (rc == CURLE_OK) {
        rc = curl_.easy_setopt(h, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
        if (rc == CURLE_NOT_BUILT_IN) rc = CURLE_OK;
    }
    set(CURLOPT_CAINFO_BLOB, &roots);
    set(CURLOPT_HEADERFUNCTION, &CurlHop::header_callback);
    set(CURLOPT_HEADERDATA, static_cast<void*>(this));
    set(CURLOPT_WRITEFUNCTION, &CurlHop::body_callback);
    set(CURLOPT_WRITEDATA, static_cast<void*>(this));
    // A head-only request asks curl for no body, so declared_length then gives nothing.
    if (settings_.head_only) set(CURLOPT_NOBODY, 1L);
    return rc;
}

// One step of the transfer: wait up to `wait` for socket activity (not at all when zero), let curl
// work, then record completion and whether a connection now exists.
void CurlHop::pump(std::chrono::milliseconds wait) {
    if (wait.count() > 0) {
        curl_.multi_poll(multi_.get(), nullptr, 0, static_cast<int>(wait.count()), nullptr);
    }
    int running = 0;
    curl_.multi_perform(multi_.get(), &running);
    int left = 0;
    // Drains every queued message; with one easy handle a DONE message belongs to this transfer,
    // and its code is kept for the failure mapping.
    while (CURLMsg* msg = curl_.multi_info_read(multi_.get(), &left)) {
        if (msg->msg == CURLMSG_DONE) {
            done_ = true;
            result_ = msg->data.result;
        }
    }
    // A non-zero connect time is the first sign of a connection, and the stall clock starts from
    // the pump that sees it.
    if (!connected_) {
        curl_off_t connect_time = 0;
        curl_.easy_getinfo(easy_.get(), CURLINFO_CONNECT_TIME_T, &connect_time);
        if (connect_time > 0) {
            connected_ = true;
            last_byte_ = Clock::now();
        }
    }
}

std::expected<void, Failure> CurlHop::wait_for_head() {
    // A zero-wait pump first picks up any progress already made, without blocking.
    pump(std::chrono::milliseconds(0));
    for (;;) {
        // The head is checked before completion, so a transfer that ended with its head whole
        // still succeeds here and leaves read to report how the body ended.
        if (head_done_) return {};
        if (done_) return std::unexpected(head_failure());
        // Until a connection exists the loop only wakes every 200 ms to look for one; curl's
        // connect timeout ends a failed attempt.
        auto wait = kConnectCheck;
        // Name look-up and the connection attempt have their own limit; the clocks start after.
        if (connected_) {
            const auto now = Clock::now();
            const auto stall_end = last_byte_ + settings_.stall_limit;
            if (settings_.deadline && now >= *settings_.deadline) {
                return std::unexpected(deadline_failure());
            }
            if (now >= stall_end) {
                return std::unexpected(
                    Failure{FailureKind::network_error, stall_text(settings_.stall_limit)});
            }
            // Sleeps until the nearer of the stall end and the deadline: with a 30 s stall limit,
            // the last byte 10 s ago and a deadline 5 s away, it waits 5000 ms.
            auto end = settings_.deadline ? std::min(stall_end, *settings_.deadline) : stall_end;
            // Rounding up keeps the wait from ending just short of the limit, which would cost one
            // more pump before either check fires.
            wait = std::chrono::ceil<std::chrono::milliseconds>(end - now);
        }
        pump(wait);
    }
}

std::expected<std::size_t, StreamError> CurlHop::read(std::span<std::byte> out) {
    // An empty buffer reads nothing and leaves the stall clock alone.
    if (out.empty()) return 0;
    // Only time spent waiting here counts towards a stall, not the reader's own work.
    last_byte_ = Clock::now();
    for (;;) {
        // Buffered bytes are served first, even after the transfer has ended, so a finished body
        // is read out in full before 0 or an error.
        if (pending_pos_ < pending_.size()) {
            const std::size_t n = std::min(out.size(), pending_.size() - pending_pos_);
            std::memcpy(out.data(), pending_.data() + pending_pos_, n);
            pending_pos_ += n;
            // Once the buffer is empty, curl is resumed; the chunk that on_body refused with a
            // pause is delivered again after CURLPAUSE_CONT.
            if (pending_pos_ == pending_.size()) {
                pending_.clear();
                pending_pos_ = 0;
                if (paused_) {
                    paused_ = false;
                    curl_.easy_pause(easy_.get(), CURLPAUSE_CONT);
                }
            }
            // Gives at most what is buffered, which may be fewer bytes than `out` holds.
            return n;
        }
        if (done_) {
            // A clean finish with nothing left to read is end of body.
            if (result_ == CURLE_OK) return 0;
            return std::unexpected(body_failure());
        }
        const auto now = Clock::now();
        const auto stall_end = last_byte_ + settings_.stall_limit;
        // This wait ends on new data, on completion or on the stall limit, and the timed_out flag
        // marks the last case.
        if (now >= stall_end) {
            return std::unexpected(
                StreamError{.text = stall_text(settings_.stall_limit), .timed_out = true});
        }
        // on_body moves last_byte_ forward, so the next round measures the stall from the newest
        // byte.
        pump(std::chrono::ceil<std::chrono::milliseconds>(stall_end - now));
    }
}

// Nothing when no body is expected (head-only, 204, 304) or the body is chunked; otherwise curl's
// Content-Length, where -1 means the answer gave none.
std::optional<std::uint64_t> CurlHop::declared_length() const {
    if (settings_.head_only || status_ == 204 || status_ == 304 || chunked_) return std::nullopt;
    curl_off_t length = -1;
    curl_.easy_getinfo(easy_.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length < 0) return std::nullopt;
    return static_cast<std::uint64_t>(length);
}

Failure CurlHop::head_failure() const {
    // curl's detailed error buffer is preferred to the generic text for the code.
    std::string lower = error_buffer_[0] != '\0' ? error_buffer_ : curl_.easy_strerror(result_);
    if (is_tls_error(result_)) {
        return {FailureKind::connection_failed, fmt::format("TLS handshake failed: {}", lower)};
    }
    switch (result_) {
        case CURLE_COULDNT_RESOLVE_HOST:
            return {FailureKind::dns_failed, std::move(lower)};
        case CURLE_COULDNT_CONNECT:
            return {FailureKind::connection_failed, std::move(lower)};
        case CURLE_OPERATION_TIMEDOUT:
            // A timeout before any connection counts as a failed connection, and one after it as a
            // network error.
            return {connected_ ? FailureKind::network_error : FailureKind::connection_failed,
                    std::move(lower)};
        // curl's own checks of the head, e.g. "Received HTTP/0.9 when not allowed" for a status
        // line it cannot read, or "Header without colon".
        case CURLE_WEIRD_SERVER_REPLY:
            // curl's message tells the two apart: one naming a header is a bad header, and any
            // other is an unreadable status line.
            if (contains_ignoring_case(lower, "header"))
                return {FailureKind::bad_header, std::move(lower)};
            return {FailureKind::bad_status, std::move(lower)};
        case CURLE_UNSUPPORTED_PROTOCOL:
            return {FailureKind::bad_status, std::move(lower)};
        case CURLE_WRITE_ERROR:
            // A write error comes from on_header refusing a line, so that line's own text is
            // reported instead of curl's.
            if (!bad_header_.empty()) return {FailureKind::bad_header, bad_header_};
            break;
        default:
            break;
    }
    return {FailureKind::network_error, std::move(lower)};
}

StreamError CurlHop::body_failure() const {
    curl_off_t declared = -1;
    curl_.easy_getinfo(easy_.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
    const std::string_view lower = error_buffer_;
    // A chunked body that was cut short or failed curl's chunk decoding gets one fixed text; a
    // sized body that was cut short, or that gave fewer bytes than declared (e.g. 400 of 1000),
    // gets the other.
    if (chunked_) {
        if (result_ == CURLE_PARTIAL_FILE || contains_ignoring_case(lower, "chunk")) {
            return {.text = std::string(kBadChunks)};
        }
    } else if (result_ == CURLE_PARTIAL_FILE ||
               (declared >= 0 && received_ < static_cast<std::uint64_t>(declared))) {
        return {.text = std::string(kClosedEarly)};
    }
    if (result_ == CURLE_OPERATION_TIMEDOUT) {
        return {.text = std::string(lower.empty() ? curl_.easy_strerror(result_) : lower),
                .timed_out = true};
    }
    // Next comes the OS error behind a failed socket call, when curl recorded one, in the
    // platform's own words.
    long os_error = 0;
    curl_.easy_getinfo(easy_.get(), CURLINFO_OS_ERRNO, &os_error);
    if (os_error != 0) {
        return {.text = platform::os_error_text(static_cast<int>(os_error))};
    }
    return {.text = std::string(lower.empty() ? curl_.easy_strerror(result_) : lower)};
}

std::size_t CurlHop::on_header(std::string_view line) {
    // Returning the full size keeps curl going while the trailers are ignored.
    if (head_done_) return line.size();  // trailers after a chunked body
    const std::size_t size = line.size();
    // Header bytes count as received data for the stall clock.
    last_byte_ = Clock::now();
    const std::string_view text = trim(line);
    // Each status line starts a new head: "HTTP/1.1 100 Continue" followed by "HTTP/1.1 200 OK"
    // leaves status 200 and only the second head's headers.
    if (text.starts_with("HTTP/")) {
        headers_.clear();
        status_ = 0;
        if (auto space = text.find(' '); space != std::string_view::npos) {
            // The three characters after the first space; from_chars leaves status_ at 0 when they
            // are no number.
            const std::string_view code = text.substr(space + 1, 3);
            std::from_chars(code.data(), code.data() + code.size(), status_);
        }
        return size;
    }
    if (text.empty()) {
        // An interim 1xx answer is followed by the real one.
        if (status_ >= 100 && status_ < 200) return size;
        // The blank line after a final status ends the head, and chunked is decided once, from any
        // transfer-encoding header whose value names chunked.
        head_done_ = true;
        chunked_ = std::ranges::any_of(headers_, [](const Header& h) {
            return equal_ignoring_case(h.name, "transfer-encoding") &&
                   contains_ignoring_case(h.value, "chunked");
        });
        return size;
    }
    const auto colon = text.find(':');
    // A line with no colon or an empty name: returning 0 makes curl fail the transfer with a write
    // error, which head_failure maps back to this text.
    if (colon == std::string_view::npos || colon == 0) {
        bad_header_ = fmt::format("invalid header line '{}'", text);
        return 0;
    }
    // Name and value are trimmed, and repeated names are all kept in arrival order.
    headers_.push_back(Header{.name = std::string(trim(text.substr(0, colon))),
                              .value = std::string(trim(text.substr(colon + 1)))});
    return size;
}

std::size_t CurlHop::on_body(const char* data, std::size_t size) {
    // With 64 KiB or more unread, the chunk is refused with a pause instead of being stored; curl
    // offers it again on resume, so received_ never counts it twice.
    if (pending_.size() - pending_pos_ >= kMaxPending) {
        paused_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    // Bytes already read are dropped before appending, so the buffer holds under 64 KiB of unread
    // bytes plus the new chunk.
    if (pending_pos_ > 0) {
        pending_.erase(0, pending_pos_);
        pending_pos_ = 0;
    }
    pending_.append(data, size);
    // All body bytes delivered so far, compared with Content-Length when a body ends early.
    received_ += size;
    last_byte_ = Clock::now();
    return size;
}

// A static trampoline for curl's C callback: `self` is the `this` that configure gave as header
// data, and size * n is the byte count.
std::size_t CurlHop::header_callback(char* data, std::size_t size, std::size_t n, void* self) {
    return static_cast<CurlHop*>(self)->on_header(std::string_view(data, size * n));
}

std::size_t CurlHop::body_callback(char* data, std::size_t size, std::size_t n, void* self) {
    return static_cast<CurlHop*>(self)->on_body(data, size * n);
}

}  // namespace vellomark::net
