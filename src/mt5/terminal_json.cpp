/*
 * Writes terminal records as compact JSON by hand. Each record's fields go out in a fixed key
 * order through append_json_string, and terminal_list_json joins the records into one bracketed
 * array.
 */
#include "mt5/terminal_json.h"

#include "common/json_string.h"

namespace vellomark::mt5 {

void serialize_terminal_info(const TerminalInfo& terminal, std::string& out) {
    out += "{\"id\":";
    append_json_string(out, terminal.id);
    out += ",\"name\":";
    append_json_string(out, terminal.name);
    out += ",\"path\":";
    append_json_string(out, terminal.path);
    out += ",\"is_installed\":";
    out += terminal.is_installed ? "true" : "false";
    out += ",\"installed_version\":";
    if (terminal.installed_version) {
        append_json_string(out, *terminal.installed_version);
    } else {
        out += "null";
    }
    out += '}';
}

std::string terminal_list_json(std::span<const TerminalInfo> terminals) {
    std::string out = "[";
    for (const TerminalInfo& terminal : terminals) {
        // Before the first record the buffer holds just "[", so a size above one means a record
        // already precedes this one and needs a comma.
        if (out.size() > 1) out += ',';
        serialize_terminal_info(terminal, out);
    }
    out += ']';
    return out;
}

}  // namespace vellomark::mt5
