#include "mt5/origin_name.h"

#include "platform/fs.h"
#include "platform/paths.h"

namespace vellomark::mt5 {
namespace {

// The longest path Windows has, 32767 UTF-16 units, behind its byte-order mark and a line end:
// no real origin.txt is longer, and a longer one is treated as one that cannot be read.
constexpr std::size_t kMaxOriginBytes = 2 + 2 * 32767 + 4;

}  // namespace

std::optional<std::string> origin_name_from_bytes(std::string_view bytes) {
    if (bytes.size() <= 3) return std::nullopt;
    // The first two bytes are the byte-order mark, taken as such without a look.
    std::string text;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        const auto low = static_cast<unsigned char>(bytes[i]);
        const auto high = static_cast<unsigned char>(bytes[i + 1]);
        if (high == 0 && low >= 0x20 && low <= 0x7E) text.push_back(static_cast<char>(low));
    }
    std::string_view kept = text;
    const auto first = kept.find_first_not_of(' ');
    kept = first == std::string_view::npos ? std::string_view() : kept.substr(first);
    kept = kept.substr(0, kept.find_last_not_of(' ') + 1);
    // Spaces go first, so "\Broker \" keeps the space before the backslash.
    kept = kept.substr(0, kept.find_last_not_of('\\') + 1);
    if (const auto slash = kept.rfind('\\'); slash != std::string_view::npos) {
        kept = kept.substr(slash + 1);
    }
    return std::string(kept);
}

std::string fallback_terminal_name(std::string_view id) {
    std::size_t cut = id.size() < 8 ? id.size() : 8;
    while (cut > 0 && cut < id.size() && (static_cast<unsigned char>(id[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    std::string name = "MetaTrader 5 (";
    name.append(id.substr(0, cut));
    name.push_back(')');
    return name;
}

std::string read_origin_name(std::string_view path, std::string_view id) {
    const std::string file = platform::join(path, "origin.txt");
    if (platform::exists(file)) {
        if (const auto bytes = platform::read_file_up_to(file, kMaxOriginBytes)) {
            if (auto name = origin_name_from_bytes(*bytes)) return std::move(*name);
        }
    }
    return fallback_terminal_name(id);
}

}  // namespace vellomark::mt5
