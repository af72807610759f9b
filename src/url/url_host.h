/// @brief The URL standard's host parser: domains (ASCII only), IPv4, IPv6 and opaque hosts.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace vellomark::url {

/// The serialized host of `input`: a lower-case domain, a dotted IPv4 address, "[" + compressed
/// IPv6 + "]", or for a non-special scheme an opaque host. Domains with non-ASCII letters are
/// refused: the program has no IDNA tables, and its own origins are ASCII.
[[nodiscard]] std::expected<std::string, std::string> parse_host(std::string_view input,
                                                                 bool special);

}  // namespace vellomark::url
