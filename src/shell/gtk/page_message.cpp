/*
 * Reads the messages a page posts through the script-message bridge and writes the replies back. A
 * message counts as a call only when its "key" property matches the caller's key byte for byte.
 * The command name and the arguments then come from string properties. The "bytes" flag decides
 * whether the arguments are decoded as raw bytes or as text. Replies are JavaScript strings built
 * from UTF-8 bytes.
 */
#include "shell/gtk/page_message.h"

#include <string>

#include "shell/glib_ptr.h"
#include "shell/lone_surrogates.h"

namespace vellomark::shell {
namespace {

// The property's text in UTF-8, every byte of it: jsc_value_to_string would end at a NUL.
std::optional<std::string> property_bytes(JSCValue* object, const char* name) {
    GObjectPtr<JSCValue> value(jsc_value_object_get_property(object, name));
    if (!value || !jsc_value_is_string(value.get())) return std::nullopt;
    GBytesPtr bytes(jsc_value_to_string_as_bytes(value.get()));
    if (!bytes) return std::nullopt;
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    // A missing or non-string property gives nothing, while an empty string gives an empty value.
    return std::string(data != nullptr ? data : "", size);
}

bool same_key(std::string_view a, std::string_view b) {
    // Compared in full whatever the first difference, so timing tells a page nothing.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return diff == 0;
}

// The bridge sends each byte as one UTF-16 unit; UTF-8 gives units 0x80.. as two bytes.
std::string bytes_from_units(std::string_view text) {
    std::string raw;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        // A two-byte lead and its follower fold back into one byte: C3 A9 gives (0x03<<6)|0x29 =
        // 0xE9. Every other byte passes through unchanged.
        if ((c & 0xE0) == 0xC0 && i + 1 < text.size()) {
            c = static_cast<unsigned char>(((c & 0x1F) << 6) |
                                           (static_cast<unsigned char>(text[++i]) & 0x3F));
        }
        raw.push_back(static_cast<char>(c));
    }
    return raw;
}

}  // namespace

std::optional<PageCall> read_page_message(JSCValue* message, std::string_view key) {
    if (!jsc_value_is_object(message)) return std::nullopt;
    const auto sent_key = property_bytes(message, "key");
    if (!sent_key || !same_key(*sent_key, key)) return std::nullopt;

    PageCall call;
    // A missing name or missing arguments become empty strings rather than rejecting the call.
    call.name = property_bytes(message, "cmd").value_or("");
    const std::string args = property_bytes(message, "args").value_or("");
    GObjectPtr<JSCValue> bytes(jsc_value_object_get_property(message, "bytes"));
    // Only a real boolean true selects bytes. A string "true" or a number keeps the text path.
    call.is_bytes = bytes && jsc_value_is_boolean(bytes.get()) && jsc_value_to_boolean(bytes.get());
    call.payload = call.is_bytes ? bytes_from_units(args) : replace_lone_surrogate_escapes(args);
    return call;
}

bool is_key_request(JSCValue* message) {
    if (!jsc_value_is_object(message)) return false;
    GObjectPtr<JSCValue> hello(jsc_value_object_get_property(message, "hello"));
    return hello && jsc_value_is_boolean(hello.get()) && jsc_value_to_boolean(hello.get());
}

void return_page_text(WebKitScriptMessageReply* reply, JSCContext* context, std::string_view text) {
    const GBytesPtr bytes(g_bytes_new(text.data(), text.size()));
    GObjectPtr<JSCValue> value(jsc_value_new_string_from_bytes(context, bytes.get()));
    webkit_script_message_reply_return_value(reply, value.get());
}

void return_page_reply(WebKitScriptMessageReply* reply, JSCContext* context,
                       const PageReply& answer) {
    // The status digit goes first, so an ok answer whose JSON is [1] sends "1[1]".
    return_page_text(reply, context, (answer.ok ? "1" : "0") + answer.json);
}

}  // namespace vellomark::shell
