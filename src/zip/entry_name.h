/// @brief Entry names in IBM code page 437, the encoding of names without the UTF-8 flag.
#pragma once

#include <string>
#include <string_view>

namespace vellomark::zip {

/// Code page 437 to UTF-8; the lower half is ASCII.
[[nodiscard]] std::string cp437_to_utf8(std::string_view bytes);

}  // namespace vellomark::zip
