#include "shell/bridge_script.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "common/json_string.h"
#include "platform/random.h"
#include "shell/js_string.h"

namespace vellomark::shell {

std::string draw_bridge_key() {
    std::array<unsigned char, 32> bytes{};
    if (!platform::random_bytes(bytes)) {
        // Without a key no page could ever be told apart from a foreign one.
        std::fputs("the system's random source failed\n", stderr);
        std::abort();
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

// The page's world never reaches the native side: the script-message channel lives in the
// bridge's own world, which only the shell's script runs in, in the top frame alone. The page's
// invoke hands each call to that world through the document, as text (only primitives cross
// between worlds), and the answer comes back the same way: "1" + JSON of the value, or "0" +
// JSON of the rejection value. Frames (of other origins) cannot touch the top document, so they
// have no way in, whatever they know.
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
  // Taken before any script of the page runs, so the page cannot change what the bridge uses.
  const doc = document;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const listen = EventTarget.prototype.addEventListener;
  const Custom = CustomEvent;
  const Pending = Map;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const pending = new Pending();
  let next = 0;
  listen.call(doc, "@REPLY@", (event) => {
    let answer;
    try {
      answer = parse(String(event.detail));
    } catch {
      return;
    }
    const waiting = pending.get(answer.id);
    if (!waiting) {
      return;
    }
    pending.delete(answer.id);
    const reply = String(answer.reply);
    let value;
    try {
      value = parse(reply.slice(1));
    } catch (error) {
      waiting.reject(error);
      return;
    }
    (reply[0] === "1" ? waiting.resolve : waiting.reject)(value);
  });
  const invoke = (cmd, args = {}, options) => new Promise((resolve, reject) => {
    const bytes = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
    const payload = bytes
      ? Array.from(new Uint8Array(args instanceof ArrayBuffer ? args : args.buffer)).map((b) => String.fromCharCode(b)).join("")
      : stringify(args === undefined ? {} : args);
    const id = next++;
    pending.set(id, { resolve, reject });
    const call = { id, cmd: String(cmd), args: payload === undefined ? "null" : payload, bytes };
    dispatch.call(doc, new Custom("@CALL@", { detail: stringify(call) }));
  });
  define(invoke);
})();
)JS";

// The bridge's own world, in the top frame of an accepted caller's document. It holds no key: it
// asks the shell, which gives the key only when the document committed in the window is an
// accepted caller's (scheme, host and port).
constexpr std::string_view kBridgeWorldTemplate = R"JS((() => {
  if (![@ORIGINS@].includes(location.protocol + "//" + location.host)) {
    return;
  }
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers["@CHANNEL@"];
  const post = channel ? channel.postMessage.bind(channel) : null;
  const refused = (cmd) => "0" + JSON.stringify("Command " + cmd + " not allowed by ACL");
  const key = post === null
    ? Promise.resolve(null)
    : post({ hello: true }).then((k) => (typeof k === "string" && k !== "" ? k : null), () => null);
  const answer = (id, reply) => document.dispatchEvent(
    new CustomEvent("@REPLY@", { detail: JSON.stringify({ id, reply }) }));
  document.addEventListener("@CALL@", (event) => {
    let call;
    try {
      call = JSON.parse(String(event.detail));
    } catch {
      return;
    }
    if (typeof call !== "object" || call === null) {
      return;
    }
    const cmd = String(call.cmd);
    key.then((k) => {
      if (post === null) {
        return "0" + JSON.stringify("The native bridge is not available");
      }
      if (k === null) {
        return refused(cmd);
      }
      return post({ key: k, cmd, args: String(call.args), bytes: call.bytes === true }).then(
        (reply) => (typeof reply === "string" ? reply : "0" + JSON.stringify("The call was not answered")),
        (error) => "0" + JSON.stringify(String(error)));
    }).then((reply) => answer(call.id, reply));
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

namespace {

std::string with_events(std::string script) {
    replace_all(script, "@CALL@", "vellomark-bridge-call");
    replace_all(script, "@REPLY@", "vellomark-bridge-reply");
    return script;
}

std::string origin_list(std::span<const std::string> origins) {
    std::string list;
    for (const auto& origin : origins) {
        list += (list.empty() ? "" : ", ") + quote_js_string(origin);
    }
    return list;
}

}  // namespace

std::string bridge_script(std::span<const std::string> origins, std::string_view window_label) {
    std::string script(kBridgeTemplate);
    std::string keyed = "[";  // appended: g++ 12 sees an overlap in "literal" + std::string
    keyed.append(origin_list(origins))
        .append("].includes(location.protocol + \"//\" + location.host)");
    replace_all(script, "@KEYED@", keyed);
    return with_label(with_events(std::move(script)), window_label);
}

std::string refusing_bridge_script(std::string_view window_label) {
    std::string script(kBridgeTemplate);
    replace_all(script, "@KEYED@", "false");
    return with_label(with_events(std::move(script)), window_label);
}

std::string bridge_world_script(std::span<const std::string> origins) {
    std::string script(kBridgeWorldTemplate);
    replace_all(script, "@CHANNEL@", kMessageChannel);
    replace_all(script, "@ORIGINS@", origin_list(origins));
    return with_events(std::move(script));
}

std::string_view link_click_script() { return kLinkClickScript; }

}  // namespace vellomark::shell
