#include "shell/gtk/bridge_script.h"

#include <sys/random.h>

#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstdio>

#include "common/json_string.h"

namespace vellomark::shell {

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
    for (const auto b : bytes) {
        key += kHex[b >> 4];
        key += kHex[b & 0xF];
    }
    return key;
}

namespace {

// The reply travels as text: "1" + JSON of the value, or "0" + JSON of the rejection value.
constexpr std::string_view kBridgeTemplate = R"JS((() => {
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
  Object.defineProperty(window, "__VELLOMARK_INTERNALS__", {
    value: Object.freeze({ invoke, windowLabel: @LABEL@, webviewLabel: @LABEL@ }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
)JS";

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

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

std::string bridge_script(std::string_view key, std::string_view window_label) {
    std::string script(kBridgeTemplate);
    std::string label = "\"";
    append_json_escaped(label, window_label, {.for_script = true});
    label += '"';
    replace_all(script, "@KEY@", key);
    replace_all(script, "@CHANNEL@", kMessageChannel);
    // Last, so that nothing in the label is taken for a placeholder.
    replace_all(script, "@LABEL@", label);
    return script;
}

std::string_view link_click_script() { return kLinkClickScript; }

}  // namespace vellomark::shell
