#include "app/remote_manager_probe.h"

#include "net/http_client.h"
#include "shell/js_string.h"

namespace vellomark {

bool probe_remote_manager(std::string_view url, const ProbeOptions& options) {
    // The connection attempt gets the deadline too (the client's own deadline starts once
    // connected); the shell's wait, bounded by the same deadline, covers any redirect's.
    // The answer (and with it the connection) is closed when it goes out of scope here.
    const auto answer = net::send_request(url, {.method = net::Method::head,
                                                .trusted_roots_pem = options.trusted_roots_pem,
                                                .deadline = kProbeDeadline,
                                                .connect_timeout = kProbeDeadline});
    return answer.has_value() && answer->status == 200;
}

std::string navigation_script(std::string_view url) {
    return "window.location.replace('" + shell::escape_js_string(url) + "');";
}

std::expected<void, std::string> switch_to_remote_manager(shell::ShellApp& app,
                                                          std::string_view url,
                                                          const ProbeOptions& options) {
    if (app.find_window("main") == nullptr) {
        return std::unexpected(
            "expected window \"main\" to exist when the setup hook runs, but it is absent");
    }
    return app.continue_setup_off_thread(
        kProbeDeadline, [url = std::string(url), roots = std::string(options.trusted_roots_pem)] {
            const bool answered = probe_remote_manager(url, {.trusted_roots_pem = roots});
            return shell::SetupStep([answered, url](shell::ShellApp& main) {
                shell::ShellWindow* window = main.find_window("main");
                if (answered && window != nullptr) {
                    // replace(), not an assignment: the local page must leave no history entry.
                    window->evaluate_script(navigation_script(url));
                }
                return std::expected<void, std::string>{};
            });
        });
}

}  // namespace vellomark
