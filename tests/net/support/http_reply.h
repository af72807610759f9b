/// @brief What the loopback test servers send and log, shared by the POSIX and the Winsock server.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "net/support/http_server.h"

namespace vellomark::test {

/// The path of a request target, without the query.
[[nodiscard]] std::string path_of(std::string_view target);

/// The method and target of a request, read from its head (request line and headers).
[[nodiscard]] ReceivedRequest parse_request(std::string head);

/// How many requests of `log` asked for `path` (without the query).
[[nodiscard]] std::size_t count_hits(const std::vector<ReceivedRequest>& log,
                                     std::string_view path);

/// Sends `reply` to a request of `method` through `send` (false once the peer is gone), waiting
/// with `hold` (milliseconds, negative: until the peer goes; false when the peer went away or the
/// server stops). True when the connection may carry another request.
bool send_reply(std::string_view method, const Reply& reply,
                const std::function<bool(std::string_view)>& send,
                const std::function<bool(int)>& hold);

}  // namespace vellomark::test
