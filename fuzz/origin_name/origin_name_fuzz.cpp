// The origin.txt name reader on any bytes, against a second reading of the rule written another
// way (UTF-16 units first, then the text as a path), and the fallback name on any folder name.
#include <algorithm>

#include "common/utf8.h"
#include "mt5/origin_name.h"
#include "support/checks.h"

namespace vellomark::fuzz {
namespace {

/// The rule read again: the units after the mark, the printable ASCII ones kept; spaces off both
/// ends; the backslashes at the end off; the last component.
std::optional<std::string> expected_name(std::string_view bytes) {
    if (bytes.size() <= 3) return std::nullopt;
    std::u16string units;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                              (static_cast<unsigned char>(bytes[i + 1]) << 8U)));
    }
    std::string text;
    for (const char16_t unit : units) {
        if (unit >= 0x20 && unit <= 0x7E) text.push_back(static_cast<char>(unit));
    }
    while (!text.empty() && text.front() == ' ') text.erase(text.begin());
    while (!text.empty() && text.back() == ' ') text.pop_back();
    while (!text.empty() && text.back() == '\\') text.pop_back();
    std::string last;
    for (const char c : text) {
        if (c == '\\') {
            last.clear();
        } else {
            last.push_back(c);
        }
    }
    return last;
}

}  // namespace
}  // namespace vellomark::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vellomark;
    using namespace vellomark::fuzz;
    const std::string_view bytes = view_of(data, size);

    const auto name = mt5::origin_name_from_bytes(bytes);
    const auto expected = expected_name(bytes);
    check(name.has_value() == expected.has_value(), "presence of a name differs");
    if (name) {
        check_equal(*name, *expected, "origin name");
        check(
            std::ranges::all_of(*name, [](char c) { return c >= 0x20 && c <= 0x7E && c != '\\'; }),
            "a name holds more than printable ASCII without backslashes");
    }

    // The same bytes as a folder name: at most its first 8 bytes, never a character cut in two.
    const std::string fallback = mt5::fallback_terminal_name(bytes);
    check(fallback.starts_with("MetaTrader 5 (") && fallback.ends_with(")"), "fallback's frame");
    const std::string_view inner = std::string_view(fallback).substr(14, fallback.size() - 15);
    check(bytes.starts_with(inner), "fallback does not hold the folder name's start");
    check(inner.size() <= 8, "fallback holds more than 8 bytes");
    // Folder names come from the system's UTF-16 names, so they are UTF-8: the cut moves back to
    // the first byte of a character that the 8th byte would split.
    if (is_valid_utf8(bytes)) {
        std::size_t cut = std::min<std::size_t>(size, 8);
        while (cut < size && (static_cast<unsigned char>(bytes[cut]) & 0xC0U) == 0x80U) --cut;
        check(inner.size() == cut, "fallback cut at the wrong place");
    }
    return 0;
}
