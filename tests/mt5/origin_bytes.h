/// @brief origin.txt contents as MetaTrader 5 writes them: UTF-16LE behind a byte-order mark.
#pragma once

#include <string>
#include <string_view>

namespace vellomark::testing {

inline std::string utf16le_with_mark(std::u16string_view text) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

}  // namespace vellomark::testing
