/*
 * Maps the page's names for node kinds and predefined items to their values, turns accelerator
 * text into GTK's accelerator form, and answers whether a node lies in a menu's subtree. Kind and
 * predefined names are matched case-sensitively by a linear search over fixed tables.
 * gtk_accelerator splits off the key part first and checks it with key(). It then walks the
 * remaining parts left to right through modifier(), so modifiers come out in the order they were
 * written. Accelerator parts are compared after ASCII lowercasing.
 */
#include "shell/services/menu_model.h"

#include <array>
#include <utility>

#include "common/ascii_case.h"

namespace vellomark::shell::services {
namespace {

// Read both ways: menu_type maps a name to a type, and menu_type_name maps a type back to its
// name. Each enum value appears once, so the reverse lookup finds exactly one name.
constexpr std::array<std::pair<std::string_view, MenuType>, 6> kTypes{{
    {"Menu", MenuType::menu},
    {"Submenu", MenuType::submenu},
    {"MenuItem", MenuType::item},
    {"Check", MenuType::check},
    {"Icon", MenuType::icon},
    {"Predefined", MenuType::predefined},
}};

// The second field is the item's default text; "Separator" has none, so its text is empty.
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kPredefined{{
    {"Separator", ""},
    {"Copy", "Copy"},
    {"Cut", "Cut"},
    {"Paste", "Paste"},
    {"SelectAll", "Select All"},
    {"Undo", "Undo"},
    {"Redo", "Redo"},
    {"Quit", "Quit"},
    {"CloseWindow", "Close Window"},
    {"Minimize", "Minimize"},
    {"Maximize", "Maximize"},
    {"Fullscreen", "Toggle Full Screen"},
}};

// Key names that accelerators may use beside single letters and digits, with GTK's names.
constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kKeys{{
    {"enter", "Return"},
    {"return", "Return"},
    {"escape", "Escape"},
    {"esc", "Escape"},
    {"tab", "Tab"},
    {"space", "space"},
    {"delete", "Delete"},
    {"backspace", "BackSpace"},
    {"up", "Up"},
    {"down", "Down"},
    {"left", "Left"},
    {"right", "Right"},
    {"home", "Home"},
    {"end", "End"},
    {"pageup", "Page_Up"},
    {"pagedown", "Page_Down"},
    {"insert", "Insert"},
}};

std::string ascii_lowercase(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = ascii_lower(c);
    return out;
}

// Matching ignores ASCII case, so "CmdOrCtrl", "cmd" and "Control" all give "<Control>". An
// unknown part gives nullopt, which gtk_accelerator turns into its invalid-accelerator error.
std::optional<std::string> modifier(std::string_view part) {
    const auto lower = ascii_lowercase(part);
    if (lower == "ctrl" || lower == "control" || lower == "cmdorctrl" ||
        lower == "commandorcontrol" || lower == "cmd" || lower == "command") {
        return "<Control>";
    }
    if (lower == "shift") return "<Shift>";
    if (lower == "alt" || lower == "option") return "<Alt>";
    if (lower == "super" || lower == "meta") return "<Super>";
    return std::nullopt;
}

std::optional<std::string> key(std::string_view part) {
    // A single character: letters are lowercased ("Q" becomes "q") and digits are kept. '+'
    // becomes "plus", '=' becomes "equal" and '-' becomes "minus"; any other punctuation is
    // refused.
    if (part.size() == 1) {
        const char c = part[0];
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            return ascii_lowercase(part);
        }
        if (c == '+' || c == '=') return std::string(c == '+' ? "plus" : "equal");
        if (c == '-') return std::string("minus");
        return std::nullopt;
    }
    const auto lower = ascii_lowercase(part);
    if (lower == "plus") return std::string("plus");
    if (lower == "minus") return std::string("minus");
    // Function keys are "f" plus one or two digits in 1..24. For example "F12" lowercases to
    // "f12", gives n = 12 and returns "F12"; "f0", "f25" and "fx" are all refused.
    if (lower.size() >= 2 && lower.size() <= 3 && lower[0] == 'f') {
        int n = 0;
        for (std::size_t i = 1; i < lower.size(); ++i) {
            if (lower[i] < '0' || lower[i] > '9') return std::nullopt;
            n = n * 10 + (lower[i] - '0');
        }
        if (n < 1 || n > 24) return std::nullopt;
        // Appended, not "F" + ...: g++ 12 sees a false overlap in the latter.
        std::string function_key = "F";
        function_key += std::to_string(n);
        return function_key;
    }
    // Any other name must be one of kKeys, compared in lowercase, and is returned in its GTK
    // spelling.
    for (const auto& [name, gtk] : kKeys) {
        if (lower == name) return std::string(gtk);
    }
    return std::nullopt;
}

}  // namespace

std::optional<MenuType> menu_type(std::string_view name) {
    for (const auto& [text, type] : kTypes) {
        if (text == name) return type;
    }
    return std::nullopt;
}

const char* menu_type_name(MenuType type) {
    for (const auto& [text, t] : kTypes) {
        // The views in kTypes come from string literals, so data() is null-terminated. An unlisted
        // type gives "".
        if (t == type) return text.data();
    }
    return "";
}

std::optional<std::string> predefined_text(std::string_view item) {
    for (const auto& [name, text] : kPredefined) {
        if (name == item) return std::string(text);
    }
    return std::nullopt;
}

// Example: "CmdOrCtrl+Shift+Q" gives key part "Q" ("q") and rest "CmdOrCtrl+Shift", so the result
// is "<Control><Shift>q". An empty accelerator gives an empty key part, which key() refuses.
std::expected<std::string, std::string> gtk_accelerator(std::string_view accelerator) {
    const auto invalid = [&] {
        return std::unexpected("invalid accelerator `" + std::string(accelerator) + "`");
    };
    // The key is the last part; "Ctrl++" names the "+" key.
    std::string_view rest = accelerator;
    std::string_view key_part;
    // "Ctrl++" ends in "++", so the key is "+" and rest is "Ctrl", giving "<Control>plus". The
    // size test keeps a bare "++" out of this branch.
    if (rest.size() > 2 && rest.ends_with("++")) {
        key_part = "+";
        rest.remove_suffix(2);
    } else {
        const auto plus = rest.rfind('+');
        key_part = plus == std::string_view::npos ? rest : rest.substr(plus + 1);
        rest = plus == std::string_view::npos ? std::string_view{} : rest.substr(0, plus);
    }
    auto k = key(key_part);
    if (!k) return invalid();
    std::string modifiers;
    while (!rest.empty()) {
        const auto plus = rest.find('+');
        auto m = modifier(rest.substr(0, plus));
        if (!m) return invalid();
        modifiers += *m;
        rest = plus == std::string_view::npos ? std::string_view{} : rest.substr(plus + 1);
    }
    return modifiers + *k;
}

// A depth-first search that counts the node itself, so a menu "contains" itself; check_can_hold
// relies on this to refuse cycles.
bool MenuNode::contains(const MenuNode* node) const {
    if (node == this) return true;
    for (const auto& item : items) {
        if (item->contains(node)) return true;
    }
    return false;
}

}  // namespace vellomark::shell::services
