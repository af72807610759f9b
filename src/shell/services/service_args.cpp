/*
 * Turns one page call's payload into typed argument reads. The payload is parsed once in the
 * constructor; each reader then looks up its key, checks the JSON type and range, and returns
 * either the value or a complete error text for the page. Lookup and text errors come from the
 * common argument helpers and type errors from wrong_type, each given the command and the key.
 */
#include "shell/services/service_args.h"

#include <cmath>

#include "common/call_arguments.h"

namespace vellomark::shell::services {

ServiceArgs::ServiceArgs(std::string_view command, std::string_view payload, bool is_bytes)
    : command_(command), is_bytes_(is_bytes) {
    if (!is_bytes) {
        // Parsing does not throw: malformed JSON, like a bytes payload, leaves the arguments null,
        // so readers see no arguments rather than the constructor failing.
        args_ = nlohmann::json::parse(payload, nullptr, false);
        if (args_.is_discarded()) args_ = nullptr;
    }
}

ServiceArgs::ServiceArgs(std::string_view command, nlohmann::json args)
    : command_(command), args_(std::move(args)) {}

std::string ServiceArgs::invalid(std::string_view key, std::string_view reason) const {
    return invalid_args_text(command_, key, reason);
}

std::string ServiceArgs::wrong_type(std::string_view key, const nlohmann::json& value,
                                    std::string_view expected) const {
    return wrong_type_text(command_, key, value, expected);
}

const nlohmann::json& ServiceArgs::value(std::string_view key) const {
    // A static null lets callers keep the returned reference for absent keys and for non-object
    // arguments.
    static const nlohmann::json kNull;
    if (!args_.is_object()) return kNull;
    const auto found = args_.find(key);
    return found == args_.end() ? kNull : *found;
}

bool ServiceArgs::has(std::string_view key) const { return !value(key).is_null(); }

std::expected<const nlohmann::json*, std::string> ServiceArgs::find(std::string_view key) const {
    // A bytes call has no keyed arguments, so the lookup gets no object.
    return find_argument(is_bytes_ ? nullptr : &args_, command_, key, NullArgument::is_missing);
}

std::expected<std::string, std::string> ServiceArgs::text(std::string_view key) const {
    return read_text_argument(is_bytes_ ? nullptr : &args_, command_, key);
}

std::expected<std::optional<std::string>, std::string> ServiceArgs::optional_text(
    std::string_view key) const {
    // Absent or null gives an empty optional; a present value that is not text is still an error.
    if (!has(key)) return std::optional<std::string>{};
    auto found = text(key);
    if (!found) return std::unexpected(found.error());
    return std::optional<std::string>(std::move(*found));
}

std::expected<bool, std::string> ServiceArgs::boolean(std::string_view key) const {
    auto found = find(key);
    if (!found) return std::unexpected(found.error());
    if (!(*found)->is_boolean()) return std::unexpected(wrong_type(key, **found, "a boolean"));
    return (*found)->get<bool>();
}

std::expected<std::uint32_t, std::string> ServiceArgs::u32(std::string_view key) const {
    auto found = find(key);
    if (!found) return std::unexpected(found.error());
    const auto& v = **found;
    // A non-negative integer may be stored unsigned or signed, so both forms are checked against
    // 0..UINT32_MAX; 3.0, -1 and 4294967296 are all rejected.
    if (v.is_number_unsigned() && v.get<std::uint64_t>() <= UINT32_MAX) {
        return static_cast<std::uint32_t>(v.get<std::uint64_t>());
    }
    if (v.is_number_integer() && v.get<std::int64_t>() >= 0 &&
        v.get<std::int64_t>() <= UINT32_MAX) {
        return static_cast<std::uint32_t>(v.get<std::int64_t>());
    }
    return std::unexpected(wrong_type(key, v, "u32"));
}

std::expected<std::uint32_t, std::string> ServiceArgs::resource(std::string_view key) const {
    const auto& held = value(key);
    if (held.is_object() && held.contains("rid")) {
        // A {"rid": 7} object is rewritten as a one-key argument set under the same key and
        // command, so the rid gets the same u32 checks and error text.
        return ServiceArgs(command_, nlohmann::json{{std::string(key), held["rid"]}}).u32(key);
    }
    return u32(key);
}

std::expected<double, std::string> ServiceArgs::number(std::string_view key) const {
    auto found = find(key);
    if (!found) return std::unexpected(found.error());
    // NaN and infinities are rejected along with non-numbers.
    if (!(*found)->is_number() || !std::isfinite((*found)->get<double>())) {
        return std::unexpected(wrong_type(key, **found, "a number"));
    }
    return (*found)->get<double>();
}

std::expected<std::vector<std::uint8_t>, std::string> ServiceArgs::bytes(
    std::string_view key) const {
    auto found = find(key);
    if (!found) return std::unexpected(found.error());
    if (!(*found)->is_array())
        return std::unexpected(wrong_type(key, **found, "a sequence of bytes"));
    std::vector<std::uint8_t> out;
    out.reserve((*found)->size());
    for (const auto& item : **found) {
        // Each item must be an unsigned integer up to 255: [0, 255] passes, while 256, -1 or 1.5
        // rejects the whole list, naming that item.
        if (!item.is_number_unsigned() || item.get<std::uint64_t>() > 255) {
            return std::unexpected(wrong_type(key, item, "u8"));
        }
        out.push_back(static_cast<std::uint8_t>(item.get<std::uint64_t>()));
    }
    return out;
}

std::expected<std::vector<std::string>, std::string> ServiceArgs::texts(
    std::string_view key) const {
    auto found = find(key);
    if (!found) return std::unexpected(found.error());
    if (!(*found)->is_array()) return std::unexpected(wrong_type(key, **found, "a sequence"));
    std::vector<std::string> out;
    for (const auto& item : **found) {
        // The first non-string item rejects the whole list.
        if (!item.is_string()) return std::unexpected(wrong_type(key, item, "a string"));
        out.push_back(item.get<std::string>());
    }
    return out;
}

std::expected<std::string, std::string> ServiceArgs::text_or(std::string_view key,
                                                             std::string_view fallback) const {
    // Only absence or null falls back; a value of the wrong type is an error, not the fallback.
    if (!has(key)) return std::string(fallback);
    return text(key);
}

std::expected<std::string, std::string> ServiceArgs::label_or(std::string_view caller) const {
    return text_or("label", caller);
}

}  // namespace vellomark::shell::services
