/*
 * Decides whether a page call is accepted. create compiles the window-label glob and the remote
 * page pattern once and fails with their own error text. check then applies both to each call.
 */
#include "shell/caller_check.h"

namespace vellomark::shell {

std::expected<CallerCheck, std::string> CallerCheck::create(const CallerCheckOptions& options) {
    auto window_label = url::GlobPattern::compile(options.window_label_glob);
    if (!window_label) {
        return std::unexpected(window_label.error());
    }
    auto remote = url::remote_page_pattern(options.remote_manager_url);
    if (!remote) {
        return std::unexpected(remote.error());
    }
    return CallerCheck(std::move(*window_label), std::move(*remote));
}

std::expected<CallerKind, std::string> CallerCheck::check(std::string_view command,
                                                          const Caller& caller) const {
    if (window_label_.matches(caller.window_label)) {
        // The local origin is accepted before the remote pattern is tried, so a local page always
        // counts as local.
        if (caller.served_from_local_origin) {
            return CallerKind::local;
        }
        if (remote_.matches(caller.page_url)) {
            return CallerKind::remote;
        }
    }
    return std::unexpected(not_allowed_by_acl(command));
}

}  // namespace vellomark::shell
