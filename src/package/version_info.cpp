/*
 * Reads a VersionInfo from a streamed JSON body and writes one back as JSON text.
 * deserialize_version_info calls read_record, which accepts either an object with the keys of
 * kKeys in any order or an array of exactly four values in that order. Both forms hand each value
 * to read_field, which picks read_text or read_size, and each of those lets null leave the field
 * absent. Every failure is recorded in the JsonPullReader, and the failure it holds is what gets
 * returned. serialize_version_info always writes an object with all four keys, using null for
 * absent ones.
 */
#include "package/version_info.h"

#include <array>
#include <string_view>

#include "common/json_string.h"
#include "package/json_pull_reader.h"

namespace vellomark::package {
namespace {

// In record order, which is also the order of the array form.
constexpr std::array<std::string_view, 4> kKeys = {"fileName", "fileSize", "version",
                                                   "downloadUrl"};
enum Field : std::size_t { kFileName, kFileSize, kVersion, kDownloadUrl };
// This is the length of "downloadUrl". Keys are read with one byte more, so a longer key such as
// "downloadUrlX" keeps 12 bytes and cannot match any known key.
constexpr std::size_t kLongestKey = 11;

// Null leaves the field absent; any other value goes to `read_value` with its first byte.
template <typename T, typename ReadValue>
bool read_optional(JsonPullReader& reader, std::optional<T>& out, ReadValue read_value) {
    const int c = reader.skip_whitespace();
    if (c == 'n') {
        reader.eat();
        out.reset();
        // Only the "n" was looked at; null resets the field, so it stays absent.
        return reader.expect_word("ull");
    }
    if (c == JsonPullReader::kEnd) {
        return reader.fail("EOF while parsing a value");
    }
    return read_value(c);
}

bool read_text(JsonPullReader& reader, std::optional<std::string>& out) {
    return read_optional(reader, out, [&](int c) {
        if (c != '"') {
            return reader.fail_invalid_type("a string");
        }
        reader.eat();
        std::string text;
        if (!reader.read_string(text)) {
            return false;
        }
        out = std::move(text);
        return true;
    });
}

bool read_size(JsonPullReader& reader, std::optional<std::uint64_t>& out) {
    return read_optional(reader, out, [&](int c) {
        if (c != '-' && !JsonPullReader::is_digit(c)) {
            return reader.fail_invalid_type("u64");
        }
        const auto number = reader.read_number();
        if (!number) {
            return false;
        }
        // Only an unsigned integer is accepted. "-5" comes back as a signed integer and fails as
        // an invalid value; "1.5" or "-0" comes back as a double and fails as an invalid type.
        if (const auto* size = std::get_if<std::uint64_t>(&*number)) {
            out = *size;
            return true;
        }
        // A negative integer has a wrong value; a double is of a wrong kind.
        const char* const problem =
            std::holds_alternative<std::int64_t>(*number) ? "invalid value: " : "invalid type: ";
        return reader.fail(problem + describe_number(*number) + ", expected u64");
    });
}

bool read_field(JsonPullReader& reader, std::size_t field, VersionInfo& info) {
    switch (field) {
        case kFileName:
            return read_text(reader, info.fileName);
        case kFileSize:
            return read_size(reader, info.fileSize);
        case kVersion:
            return read_text(reader, info.version);
        case kDownloadUrl:
        // Callers pass only indexes below kKeys.size(); the default shares the last case.
        default:
            return read_text(reader, info.downloadUrl);
    }
}

bool read_object(JsonPullReader& reader, VersionInfo& info) {
    std::array<bool, kKeys.size()> seen{};
    bool first = true;
    for (;;) {
        switch (reader.next_member(first)) {
            case JsonPullReader::Step::Failed:
                return false;
            // A closing brace ends the object whatever keys were met, so fields that never
            // appeared stay absent.
            case JsonPullReader::Step::End:
                reader.eat();
                return true;
            case JsonPullReader::Step::Item:
                break;
        }
        // next_member left the key's opening quote looked at; read_string starts after it.
        reader.eat();
        // Keys longer than the longest known one are cut: they match nothing either way.
        std::string key;
        if (!reader.read_string(key, kLongestKey + 1)) {
            return false;
        }
        std::size_t field = 0;
        while (field < kKeys.size() && kKeys[field] != key) {
            ++field;
        }
        // Unknown keys are allowed: their values are checked for syntax and then dropped.
        if (field == kKeys.size()) {
            if (!reader.expect_colon() || !reader.skip_value()) {
                return false;
            }
            continue;
        }
        if (seen[field]) {
            // The second value is never read; the position names the first byte after the key
            // (past white space), which the reader looks at before it stops.
            (void)reader.skip_whitespace();
            // fail_instead makes the duplicate message the one reported, even if the look-ahead
            // just recorded a failure of its own.
            return reader.fail_instead("duplicate field `" + std::string(kKeys[field]) + "`");
        }
        seen[field] = true;
        if (!reader.expect_colon() || !read_field(reader, field, info)) {
            return false;
        }
    }
}

bool read_array(JsonPullReader& reader, VersionInfo& info) {
    bool first = true;
    for (std::size_t field = 0; field < kKeys.size(); ++field) {
        switch (reader.next_element(first)) {
            case JsonPullReader::Step::Failed:
                return false;
            case JsonPullReader::Step::End:
                // Too few elements: ["a", 1] ends after two and is reported as invalid length 2.
                return reader.fail("invalid length " + std::to_string(field) +
                                   ", expected struct VersionInfo with 4 elements");
            case JsonPullReader::Step::Item:
                break;
        }
        if (!read_field(reader, field, info)) {
            return false;
        }
    }
    // After the fourth value only the closing bracket may come.
    const int c = reader.skip_whitespace();
    if (c == ']') {
        reader.eat();
        return true;
    }
    if (c == ',') {
        reader.eat();
        // A comma after the fourth value fails either way; the message tells a final comma apart
        // from a fifth value.
        return reader.fail(reader.skip_whitespace() == ']' ? "trailing comma"
                                                           : "trailing characters");
    }
    return reader.fail(c == JsonPullReader::kEnd ? "EOF while parsing a list"
                                                 : "trailing characters");
}

bool read_record(JsonPullReader& reader, VersionInfo& info) {
    const int c = reader.skip_whitespace();
    if (c == JsonPullReader::kEnd) {
        return reader.fail("EOF while parsing a value");
    }
    if (c != '{' && c != '[') {
        return reader.fail_invalid_type("struct VersionInfo");
    }
    // The level is counted before the bracket is eaten, so a nesting failure points at the
    // bracket. leave_level runs whichever way the read went, which keeps the count balanced.
    if (!reader.enter_level()) {
        return false;
    }
    reader.eat();
    const bool read = c == '{' ? read_object(reader, info) : read_array(reader, info);
    reader.leave_level();
    return read;
}

void append_optional_text(std::string& out, const std::optional<std::string>& text) {
    if (text) {
        append_json_string(out, *text);
    } else {
        out += "null";
    }
}

}  // namespace

std::expected<VersionInfo, StreamError> deserialize_version_info(ByteSource& body) {
    JsonPullReader reader(body);
    VersionInfo info;
    const bool read = read_record(reader, info) && reader.expect_end();
    // A stream failure may surface late (a number ends where the stream broke); any recorded
    // failure wins over what was read.
    if (!read || reader.error()) {
        // If reading failed with nothing recorded, value_or falls back to a default StreamError.
        return std::unexpected(reader.error().value_or(StreamError{}));
    }
    return info;
}

std::string serialize_version_info(const VersionInfo& info) {
    std::string out = "{\"fileName\":";
    append_optional_text(out, info.fileName);
    out += ",\"fileSize\":";
    // Sizes are written as plain decimal. append_json_string leaves bytes from 0x80 up unescaped
    // in the text fields.
    out += info.fileSize ? std::to_string(*info.fileSize) : "null";
    out += ",\"version\":";
    append_optional_text(out, info.version);
    out += ",\"downloadUrl\":";
    append_optional_text(out, info.downloadUrl);
    out += '}';
    return out;
}

}  // namespace vellomark::package
