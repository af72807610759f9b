/// @brief What the loopback test servers send and log, shared by the POSIX and the Winsock server.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "net/support/http_server.h"

namespace vellomark::test {

/// The path of a request target, without the query.
[[nodiscard]] std::string path_of(std::string_view target);

/// The method and target of a request, read from its head (request line and headers).
[[nodiscard]] ReceivedRequest parse_request(std::string head);

/// The replies a server is given and the requests it received, shared by its threads.
class ReplyBook {
  public:
    void on(std::string path, Reply reply);
    /// Logs `request` and gives the reply for its path (404 when there is none).
    [[nodiscard]] Reply take(const ReceivedRequest& request);
    [[nodiscard]] std::vector<ReceivedRequest> requests() const;
    /// How many requests asked for `path` (without the query).
    [[nodiscard]] std::size_t hits(std::string_view path) const;

  private:
    mutable std::mutex mutex_;
    std::map<std::string, Reply, std::less<>> replies_;
    std::vector<ReceivedRequest> log_;
};

/// Sends `reply` to a request of `method` through `send` (false once the peer is gone), waiting
/// with `hold` (milliseconds, negative: until the peer goes; false when the peer went away or the
/// server stops). True when the connection may carry another request.
bool send_reply(std::string_view method, const Reply& reply,
                const std::function<bool(std::string_view)>& send,
                const std::function<bool(int)>& hold);

}  // namespace vellomark::test
