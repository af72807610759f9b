/// @brief Reads one message of the page's bridge: the key, the command name and its arguments.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string_view>

#include "shell/shell_api.h"

namespace vellomark::shell {

struct ScriptReplyUnref {
    void operator()(WebKitScriptMessageReply* reply) const {
        webkit_script_message_reply_unref(reply);
    }
};
/// The page's pending promise of one call (a boxed type, not a GObject).
using ScriptReplyPtr = std::unique_ptr<WebKitScriptMessageReply, ScriptReplyUnref>;

/// The call in `message`, with its name and arguments as the bytes the page sent (a NUL inside
/// stays; lone surrogates in the arguments' strings become U+FFFD); nothing when the message
/// does not carry `key`. The labels and the page address are left to the caller.
[[nodiscard]] std::optional<PageCall> read_page_message(JSCValue* message, std::string_view key);

/// Whether `message` is the bridge world's request for the key (`{hello: true}`).
[[nodiscard]] bool is_key_request(JSCValue* message);

/// Hands `reply` a bare text.
void return_page_text(WebKitScriptMessageReply* reply, JSCContext* context, std::string_view text);

/// Hands `reply` the answer as the bridge reads it: "1" + JSON of the value, or "0" + JSON of
/// the rejection value. The text is made in `context`, any context the shell keeps.
void return_page_reply(WebKitScriptMessageReply* reply, JSCContext* context,
                       const PageReply& answer);

}  // namespace vellomark::shell
