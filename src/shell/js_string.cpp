/*
 * Wraps the shared JSON escaper in its script mode, as bare text or between double quotes. The
 * reserve leaves a little room for escapes beyond the text's own length.
 */
#include "shell/js_string.h"

#include "common/json_string.h"

namespace vellomark::shell {

std::string escape_js_string(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    append_json_escaped(out, text, {.for_script = true});
    return out;
}

std::string quote_js_string(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 10);
    out += '"';
    append_json_escaped(out, text, {.for_script = true});
    out += '"';
    return out;
}

}  // namespace vellomark::shell
