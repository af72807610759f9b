// The package-information reader on any body: the same answer however the body is cut into reads,
// every refusal one of the reader's own messages at a position inside the body, a broken stream
// reported as the stream's text, and every accepted record written back and read again unchanged
// (and read the same way by an independent JSON parser).
#include <algorithm>
#include <array>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>

#include "package/version_info.h"
#include "support/checks.h"

namespace vellomark::fuzz {
namespace {

using package::VersionInfo;

/// Gives `text` in reads of at most `step` bytes, then the end or `failure`.
class ChunkedSource final : public ByteSource {
  public:
    ChunkedSource(std::string_view text, std::size_t step, std::optional<StreamError> failure = {})
        : text_(text), step_(step), failure_(std::move(failure)) {}

    std::expected<std::size_t, StreamError> read(std::span<std::byte> out) override {
        check(!out.empty(), "the reader asked for an empty read");
        check(!ended_, "the reader read again after the stream ended or failed");
        if (at_ == text_.size()) {
            ended_ = true;
            if (failure_) return std::unexpected(*failure_);
            return 0;
        }
        const std::size_t n = std::min({out.size(), step_, text_.size() - at_});
        std::memcpy(out.data(), text_.data() + at_, n);
        at_ += n;
        return n;
    }

  private:
    std::string_view text_;
    std::size_t step_;
    std::optional<StreamError> failure_;
    std::size_t at_ = 0;
    bool ended_ = false;
};

std::expected<VersionInfo, StreamError> read(std::string_view body, std::size_t step,
                                             std::optional<StreamError> failure = {}) {
    ChunkedSource source(body, step, std::move(failure));
    return package::deserialize_version_info(source);
}

// The reader's messages with fixed texts, as they stand before " at line L column C".
constexpr std::array<std::string_view, 21> kFixedMessages = {
    "EOF while parsing a value",
    "EOF while parsing an object",
    "EOF while parsing a list",
    "EOF while parsing a string",
    "expected value",
    "expected ident",
    "expected `:`",
    "expected `,` or `}`",
    "expected `,` or `]`",
    "key must be a string",
    "trailing comma",
    "trailing characters",
    "invalid escape",
    "invalid number",
    "number out of range",
    "invalid unicode code point",
    "control character (\\u0000-\\u001F) found while parsing a string",
    "lone leading surrogate in hex escape",
    "unexpected end of hex escape",
    "recursion limit exceeded",
    "invalid length 0, expected struct VersionInfo with 4 elements",
};

bool is_integer_text(std::string_view digits) {
    if (digits.starts_with('-')) digits.remove_prefix(1);
    return !digits.empty() &&
           std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; });
}

/// What "invalid type: {}" names: the kinds of JSON value.
bool is_description(std::string_view found) {
    if (found == "null" || found == "boolean `true`" || found == "boolean `false`" ||
        found == "sequence" || found == "map") {
        return true;
    }
    if (found.starts_with("integer `") && found.ends_with('`')) {
        return is_integer_text(found.substr(9, found.size() - 10));
    }
    if (found.starts_with("floating point `") && found.ends_with('`')) return found.size() > 17;
    return found.size() >= 9 && found.starts_with("string \"") && found.ends_with('"');
}

bool is_reader_message(std::string_view message) {
    if (std::ranges::find(kFixedMessages, message) != kFixedMessages.end()) return true;
    for (const std::string_view key : {"fileName", "fileSize", "version", "downloadUrl"}) {
        if (message == "duplicate field `" + std::string(key) + "`") return true;
    }
    for (const char count : {'1', '2', '3'}) {
        if (message == std::string("invalid length ") + count +
                           ", expected struct VersionInfo with 4 elements") {
            return true;
        }
    }
    if (message.starts_with("invalid value: integer `-") && message.ends_with("`, expected u64")) {
        return is_integer_text(message.substr(24, message.size() - 24 - 15));
    }
    if (!message.starts_with("invalid type: ")) return false;
    message.remove_prefix(14);
    for (const std::string_view expected :
         {", expected struct VersionInfo", ", expected a string", ", expected u64"}) {
        if (message.ends_with(expected)) {
            return is_description(message.substr(0, message.size() - expected.size()));
        }
    }
    return false;
}

bool is_number(std::string_view digits) {
    return !digits.empty() && digits.size() < 20 &&
           std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; });
}

struct Position {
    std::string message;
    std::uint64_t line;
    std::uint64_t column;
};

/// Splits "<message> at line L column C" and checks the position against the body.
Position split_position(const std::string& text, std::string_view body) {
    const auto at_line = text.rfind(" at line ");
    const auto at_column = text.rfind(" column ");
    if (at_line == std::string::npos || at_column == std::string::npos || at_column < at_line) {
        fail("no position in: " + text);
    }
    const std::string line = text.substr(at_line + 9, at_column - at_line - 9);
    const std::string column = text.substr(at_column + 8);
    check(is_number(line) && is_number(column), "malformed position in: " + text);
    const Position at{text.substr(0, at_line), std::stoull(line), std::stoull(column)};
    const auto lines = static_cast<std::uint64_t>(std::ranges::count(body, '\n')) + 1;
    check(at.line >= 1 && at.line <= lines, "line outside the body: " + text);
    check(at.column <= body.size(), "column beyond the body: " + text);
    return at;
}

void check_json_refusal(const StreamError& error, std::string_view body) {
    check(!error.timed_out, "a JSON failure marked as timed out: " + error.text);
    const Position at = split_position(error.text, body);
    check(is_reader_message(at.message), "not one of the reader's messages: " + error.text);
}

bool same(const std::expected<VersionInfo, StreamError>& a,
          const std::expected<VersionInfo, StreamError>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (a) return *a == *b;
    return a.error().text == b.error().text && a.error().timed_out == b.error().timed_out;
}

std::string shown(const std::expected<VersionInfo, StreamError>& r) {
    return r ? "record " + package::serialize_version_info(*r) : "error " + r.error().text;
}

/// An independent parser that reads the body too must find the same four values.
void check_against_nlohmann(const VersionInfo& info, std::string_view body) {
    const auto parsed = nlohmann::json::parse(body, nullptr, false);
    if (parsed.is_discarded()) return;  // ours passes over bytes in values it drops unchecked
    constexpr std::array<const char*, 4> kKeys = {"fileName", "fileSize", "version", "downloadUrl"};
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        const nlohmann::json* value = nullptr;
        if (parsed.is_object()) {
            const auto found = parsed.find(kKeys[i]);
            if (found != parsed.end()) value = &*found;
        } else {
            check(parsed.is_array() && parsed.size() == 4, "accepted neither object nor 4 array");
            value = &parsed[i];
        }
        const bool absent = value == nullptr || value->is_null();
        if (i == 1) {
            check(absent == !info.fileSize.has_value(), "fileSize presence differs");
            if (!absent) check(value->get<std::uint64_t>() == *info.fileSize, "fileSize differs");
            continue;
        }
        const auto& mine = i == 0 ? info.fileName : i == 2 ? info.version : info.downloadUrl;
        check(absent == !mine.has_value(), std::string(kKeys[i]) + " presence differs");
        if (!absent) check_equal(*mine, value->get<std::string>(), kKeys[i]);
    }
}

}  // namespace
}  // namespace vellomark::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vellomark;
    using namespace vellomark::fuzz;
    const std::string_view body = view_of(data, size);

    const auto whole = read(body, std::max<std::size_t>(size, 1));
    for (const std::size_t step : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
        const auto cut = read(body, step);
        if (!same(cut, whole)) {
            fail("answer depends on reads of " + std::to_string(step) + " bytes: " + shown(cut) +
                 " vs " + shown(whole));
        }
    }

    if (whole) {
        const std::string written = package::serialize_version_info(*whole);
        const auto again = read(written, 5);
        check(again.has_value() && *again == *whole,
              "written record reads back as " + shown(again) + " from " + written);
        check_equal(package::serialize_version_info(*again), written, "writing is not stable");
        check(!nlohmann::json::parse(written, nullptr, false).is_discarded(),
              "written record is not JSON: " + written);
        check_against_nlohmann(*whole, body);
    } else {
        check_json_refusal(whole.error(), body);
    }

    // The stream breaks somewhere in the body (or at its end): either the JSON had already failed
    // on what came before, or the stream's own text is reported with its flag.
    const std::size_t at = size == 0 ? 0 : data[0] % (size + 1);
    const bool timed_out = size > 0 && (data[size - 1] & 1U) != 0;
    const std::string_view head = body.substr(0, at);
    const auto broken = read(head, 3, StreamError{.text = "stream broke", .timed_out = timed_out});
    check(!broken.has_value(), "a broken stream gave a record");
    const std::string& text = broken.error().text;
    if (text.starts_with("stream broke at line ")) {
        check(broken.error().timed_out == timed_out, "stream's time-out flag lost: " + text);
        (void)split_position(text, head);
    } else {
        check_json_refusal(broken.error(), head);
        // What failed before the break fails the same way on the whole body; a duplicate key is
        // placed at the byte after it, which the break may have taken away.
        if (!text.starts_with("duplicate field")) {
            check(!whole.has_value(), "refused a prefix of an accepted body: " + text);
            check_equal(text, whole.error().text, "prefix refusal differs from the whole body's");
        }
    }
    return 0;
}
