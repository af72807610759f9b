/// @brief Who may call the native commands: the local page and the remote manager's pages.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "permissions/permission_names.h"
#include "url/glob_pattern.h"
#include "url/url_pattern.h"

namespace vellomark::shell {

enum class CallerKind { local, remote };

/// The sender of one page call, as the shell knows it.
struct Caller {
    std::string_view window_label;
    /// The page on show was served from the shell's local origin.
    bool served_from_local_origin = false;
    std::string_view page_url;  ///< the web view's current URL
};

struct CallerCheckOptions {
    std::string_view window_label_glob = "main";
    /// REMOTE_MANAGER_URL: its pages are those matching it + "/*".
    std::string_view remote_manager_url;
};

using permissions::not_allowed_by_acl;

/// Deny by default: a call is accepted only from a window whose label matches the glob, and
/// only while that window shows the local page or a page matching the remote pattern.
class CallerCheck {
  public:
    [[nodiscard]] static std::expected<CallerCheck, std::string> create(
        const CallerCheckOptions& options);

    /// The kind of an accepted caller, or the rejection text for `command`.
    [[nodiscard]] std::expected<CallerKind, std::string> check(std::string_view command,
                                                               const Caller& caller) const;

  private:
    CallerCheck(url::GlobPattern window_label, url::UrlPattern remote)
        : window_label_(std::move(window_label)), remote_(std::move(remote)) {}

    url::GlobPattern window_label_;
    url::UrlPattern remote_;
};

}  // namespace vellomark::shell
