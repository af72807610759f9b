#include "app/remote_manager_probe.h"

#include "net/http_client.h"
#include "shell/js_string.h"

namespace vellomark {

bool probe_remote_manager(std::string_view url, const ProbeOptions& options) {
    // The answer (and with it the connection) is closed when it goes out of scope here.
    const auto answer = net::send_request(url, {.method = net::Method::head,
                                                .trusted_roots_pem = options.trusted_roots_pem,
                                                .deadline = kProbeDeadline,
                                                .connect_timeout = options.connect_timeout});
    return answer.has_value() && answer->status == 200;
}

std::string navigation_script(std::string_view url) {
    return "window.location.replace('" + shell::escape_js_string(url) + "');";
}

std::expected<void, std::string> switch_to_remote_manager(shell::ShellApp& app,
                                                          std::string_view url,
                                                          const ProbeOptions& options) {
    shell::ShellWindow* window = app.find_window("main");
    if (window == nullptr) {
        return std::unexpected(
            "expected window \"main\" to exist when the setup hook runs, but it is absent");
    }
    if (probe_remote_manager(url, options)) {
        // replace(), not an assignment: the local page must leave no history entry.
        window->evaluate_script(navigation_script(url));
    }
    return {};
}

}  // namespace vellomark
