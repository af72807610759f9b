#include "app/setup_main_window.h"

#include "app/remote_manager_probe.h"
#include "net/builtin_roots.h"

namespace vellomark {

std::expected<void, std::string> setup_main_window(shell::ShellApp& app,
                                                   std::string_view remote_manager_url) {
    return switch_to_remote_manager(app, remote_manager_url,
                                    {.trusted_roots_pem = net::builtin_roots_pem(),
                                     .connect_timeout = std::chrono::seconds(30)});
}

}  // namespace vellomark
