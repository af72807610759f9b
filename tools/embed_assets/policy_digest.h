/// @brief The content-security-policy source of a script: "'sha256-" + Base64(SHA-256) + "'".
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace vellomark::embed {

[[nodiscard]] std::expected<std::string, std::string> sha256_policy_source(
    std::span<const std::uint8_t> plain);

}  // namespace vellomark::embed
