/*
 * Builds the page-side scripts of the native-call bridge: a random per-start key, a keyed bridge
 * and a refusing bridge made from one template, and a link-click interceptor. Placeholders are
 * filled by plain text substitution: the origin check, key and channel first, the JSON-escaped
 * window label last. The keyed script defines a working invoke only when the page's origin is in
 * the list written into it here.
 */
#include "shell/gtk/bridge_script.h"

#include <sys/random.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "common/json_string.h"
#include "shell/js_string.h"

namespace vellomark::shell {

// getrandom may return fewer bytes than asked, so the loop keeps filling from where it stopped
// until all 32 bytes are drawn; any failure aborts the process.
std::string draw_bridge_key() {
    std::array<unsigned char, 32> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const auto got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            // Without a key no page could ever be told apart from a foreign one.
            std::fputs("the system's random source failed\n", stderr);
            std::abort();
        }
        filled += static_cast<std::size_t>(got);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string key;
    // Each byte becomes two lowercase hex digits, high nibble first: 0xA7 gives 10 and 7, so "a7";
    // 32 bytes give 64 digits.
    for (const auto b : bytes) {
        key += kHex[b >> 4];
        key += kHex[b & 0xF];
    }
    return key;
}

namespace {

// The reply travels as text: "1" + JSON of the value, or "0" + JSON of the rejection value.
// The key is kept only in the closure of a document of an accepted origin: the check runs
// before any script of the page, so the page cannot have changed what it reads.
constexpr std::string_view kBridgeTemplate = R"JS((() => {
  const define = (invoke) => Object.defineProperty(window, "__VELLOMARK_INTERNALS__", {
    value: Object.freeze({ invoke, windowLabel: @LABEL@, webviewLabel: @LABEL@ }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
  const refuse = async (cmd) => {
    throw "Command " + String(cmd) + " not allowed by ACL";
  };
  const keyed = @KEYED@;
  if (!keyed) {
    define(refuse);
    return;
  }
  const key = "@KEY@";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers["@CHANNEL@"];
  const post = channel ? channel.postMessage.bind(channel) : null;
  const invoke = async (cmd, args = {}, options) => {
    if (post === null) {
      throw new Error("The native bridge is not available");
    }
    const bytes = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
    const payload = bytes
      ? Array.from(new Uint8Array(args instanceof ArrayBuffer ? args : args.buffer)).map((b) => String.fromCharCode(b)).join("")
      : JSON.stringify(args === undefined ? {} : args);
    const reply = await post({ key, cmd: String(cmd), args: payload === undefined ? "null" : payload, bytes });
    const value = JSON.parse(String(reply).slice(1));
    if (String(reply)[0] === "1") {
      return value;
    }
    throw value;
  };
  define(invoke);
})();
)JS";

// Acts only on left clicks on a link with target _blank, or with Ctrl or Shift held, whose URL
// parses and is http, https, mailto or tel. It cancels the navigation and hands the URL to
// opener.open_url through the bridge, ignoring any rejection. Clicks already prevented and Meta or
// Alt clicks are left alone.
constexpr std::string_view kLinkClickScript = R"JS((() => {
  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) {
      return;
    }
    const link = event.composedPath().find((node) => node instanceof Node && node.nodeName.toUpperCase() === "A");
    if (!link || !link.href) {
      return;
    }
    if (!(link.target === "_blank" || event.ctrlKey || event.shiftKey)) {
      return;
    }
    let url;
    try {
      url = new URL(link.href);
    } catch {
      return;
    }
    if (!["http:", "https:", "mailto:", "tel:"].includes(url.protocol)) {
      return;
    }
    event.preventDefault();
    window.__VELLOMARK_INTERNALS__.invoke("opener.open_url", { url: url.href }).catch(() => {});
  });
})();
)JS";

// Each search resumes just past the inserted text, so a placeholder inside a replacement is not
// expanded again.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

namespace {

// The template with the window's label in place: last, so that nothing in the label is taken
// for a placeholder.
std::string with_label(std::string script, std::string_view window_label) {
    std::string label = "\"";
    append_json_escaped(label, window_label, {.for_script = true});
    label += '"';
    replace_all(script, "@LABEL@", label);
    return script;
}

}  // namespace

std::string bridge_script(std::string_view key, std::span<const std::string> origins,
                          std::string_view window_label) {
    std::string list;
    // Joins the quoted origins with commas: origins a and b give "a", "b" as JS string literals.
    // No origins give an empty array, whose includes is always false, so every document takes the
    // refusing path.
    for (const auto& origin : origins) {
        list += (list.empty() ? "" : ", ") + quote_js_string(origin);
    }
    std::string script(kBridgeTemplate);
    replace_all(script, "@KEYED@",
                "[" + list + "].includes(location.protocol + \"//\" + location.host)");
    // The key is inserted raw between the template's quotes, which is why it must be hex digits
    // only.
    replace_all(script, "@KEY@", key);
    replace_all(script, "@CHANNEL@", kMessageChannel);
    return with_label(std::move(script), window_label);
}

std::string refusing_bridge_script(std::string_view window_label) {
    std::string script(kBridgeTemplate);
    // With KEYED false the script defines the refusing bridge and returns before the key or
    // channel is read, and the key slot is left empty so no key appears in the text.
    replace_all(script, "@KEYED@", "false");
    replace_all(script, "@KEY@", "");
    replace_all(script, "@CHANNEL@", kMessageChannel);
    return with_label(std::move(script), window_label);
}

std::string_view link_click_script() { return kLinkClickScript; }

}  // namespace vellomark::shell
