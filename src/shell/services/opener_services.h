/// @brief The URL-opening service: a URL in its default program (within the scope), items in the
/// file manager.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/services/service_table.h"

namespace vellomark::shell::services {

struct OpenerHooks {
    /// The URL scope: refuses with "Not allowed to open url {}" [" with {}"].
    std::function<std::expected<void, std::string>(std::string_view url,
                                                   std::optional<std::string_view> program)>
        check_url;
    /// Shows the items selected in the system's file manager (absolute paths of existing items);
    /// answers through `done` once the file manager has, on the main thread.
    std::function<void(const std::vector<std::string>& paths, ShellApp& app,
                       std::function<void(std::expected<void, std::string>)> done)>
        reveal;
};

/// opener.open_url, opener.reveal_item_in_dir.
void add_opener_services(ServiceTable& table, OpenerHooks hooks);

}  // namespace vellomark::shell::services
