/// @brief The public web root certificates built into the program (PEM), used unless a test
/// replaces them.
#pragma once

#include <string_view>

namespace vellomark::net {

/// The PEM text of the bundle chosen at build time (VELLOMARK_CA_BUNDLE).
[[nodiscard]] std::string_view builtin_roots_pem();

}  // namespace vellomark::net
