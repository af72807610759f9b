/*
 * Forwards the remote manager URL and the trusted roots to switch_to_remote_manager, wrapping the
 * roots in ProbeOptions.
 */
#include "app/setup_main_window.h"

#include "app/remote_manager_probe.h"

namespace vellomark {

std::expected<void, std::string> setup_main_window(shell::ShellApp& app,
                                                   std::string_view remote_manager_url,
                                                   std::string_view trusted_roots_pem) {
    return switch_to_remote_manager(app, remote_manager_url,
                                    {.trusted_roots_pem = trusted_roots_pem});
}

}  // namespace vellomark
