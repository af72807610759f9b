#include "app/setup_main_window.h"

#include "app/remote_manager_probe.h"

namespace vellomark {

std::expected<void, std::string> setup_main_window(shell::ShellApp& app,
                                                   std::string_view remote_manager_url) {
    // Empty roots: the built-in set.
    return switch_to_remote_manager(app, remote_manager_url, {});
}

}  // namespace vellomark
