/// @brief A parsed absolute URL, after the URL standard's basic parser.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vellomark::url {

struct UrlRecord {
    std::string scheme;  ///< lower case, without ":"
    std::string username;
    std::string password;
    std::optional<std::string> host;    ///< serialized
    std::optional<std::uint16_t> port;  ///< absent when not given or the scheme's default
    std::string path;                   ///< serialized: "/a/b", "" or an opaque path
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

}  // namespace vellomark::url
