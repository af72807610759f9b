#include "common/float_text.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace vellomark {

std::string float_text(double value) {
    if (!std::isfinite(value)) {
        return value != value ? "NaN" : (value > 0 ? "inf" : "-inf");
    }
    // Fixed notation of a double needs at most about 330 characters (1e308 or 5e-324).
    std::vector<char> buffer(400);
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                   std::chars_format::fixed);
    std::string text(buffer.data(), ec == std::errc{} ? end : buffer.data());
    if (text.find('.') == std::string::npos) {
        text += ".0";
    }
    return text;
}

}  // namespace vellomark
