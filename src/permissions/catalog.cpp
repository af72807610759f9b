/*
 * Builds the fixed permission catalog. Each of ten services gets an allow and a deny permission
 * per command, and the allow identifiers of its grouped commands become its default group's
 * members. The opener also gets a scope-only permission holding the default URL patterns, and that
 * permission joins its default group. A "core" entry has no permissions, only a default group of
 * "<service>:default" references to nine core services, which the group expander follows. No
 * default group lists a deny permission, and no group lists a command from an ungrouped list.
 */
#include "permissions/catalog.h"

#include <array>
#include <span>
#include <string_view>

#include "permissions/permission_names.h"

namespace vellomark::permissions {
namespace {

using Names = std::span<const std::string_view>;

/// One service: its default group's commands in member order, then the commands no group reaches.
struct ServiceCommands {
    // Key of the service in the catalog, and the service passed on when its commands are expanded.
    std::string_view name;
    // Commands whose allow permission joins the service's default group, so expanding that group
    // grants them.
    Names grouped;
    // Commands that get allow and deny permissions that no group lists, so expanding default
    // groups never reaches them.
    Names ungrouped;
};

// Each declared size must equal the number of names, because the whole array is viewed as a span
// in kServices.
constexpr std::array<std::string_view, 7> kAppGrouped{
    "version",           "name",           "shell_version", "identifier", "bundle_type",
    "register_listener", "remove_listener"};
// These app commands get permissions but stay out of the app's default group.
constexpr std::array<std::string_view, 7> kAppUngrouped{"hide",
                                                        "show",
                                                        "default_window_icon",
                                                        "data_store_identifiers",
                                                        "remove_data_store",
                                                        "set_theme",
                                                        "set_dock_visibility"};

// Every event command is grouped; the event entry in kServices passes an empty span for ungrouped
// commands.
constexpr std::array<std::string_view, 4> kEventGrouped{"listen", "unlisten", "emit", "emit_to"};

// All five image commands are grouped.
constexpr std::array<std::string_view, 5> kImageGrouped{"new", "from_bytes", "from_path", "rgba",
                                                        "size"};

// All 22 menu commands are grouped. No permission gets a platforms list, so the macOS-named ones
// are not limited to any platform by the catalog.
constexpr std::array<std::string_view, 22> kMenuGrouped{"new",
                                                        "append",
                                                        "prepend",
                                                        "insert",
                                                        "remove",
                                                        "remove_at",
                                                        "items",
                                                        "get",
                                                        "popup",
                                                        "create_default",
                                                        "set_as_app_menu",
                                                        "set_as_window_menu",
                                                        "text",
                                                        "set_text",
                                                        "is_enabled",
                                                        "set_enabled",
                                                        "set_accelerator",
                                                        "set_as_macos_window_menu",
                                                        "set_as_macos_help_menu",
                                                        "is_checked",
                                                        "set_checked",
                                                        "set_icon"};

// All path commands are grouped.
constexpr std::array<std::string_view, 8> kPathGrouped{
    "resolve_directory", "resolve", "normalize", "join",
    "dirname",           "extname", "basename",  "is_absolute"};

// The resources service has a single command, and it is grouped.
constexpr std::array<std::string_view, 1> kResourcesGrouped{"close"};

// All tray commands are grouped.
constexpr std::array<std::string_view, 11> kTrayGrouped{"new",
                                                        "get_by_id",
                                                        "remove_by_id",
                                                        "set_icon",
                                                        "set_menu",
                                                        "set_tooltip",
                                                        "set_title",
                                                        "set_visible",
                                                        "set_temp_dir_path",
                                                        "set_icon_as_template",
                                                        "set_show_menu_on_left_click"};

// Of the web-view commands only these four are in the default group.
constexpr std::array<std::string_view, 4> kWebviewGrouped{"list", "position", "size",
                                                          "internal_toggle_devtools"};
// Web-view commands with permissions that no group lists.
constexpr std::array<std::string_view, 14> kWebviewUngrouped{"create",
                                                             "create_window",
                                                             "close",
                                                             "hide",
                                                             "show",
                                                             "reparent",
                                                             "set_position",
                                                             "set_size",
                                                             "set_zoom",
                                                             "set_focus",
                                                             "set_background_color",
                                                             "set_auto_resize",
                                                             "print",
                                                             "clear_all_browsing_data"};

// The read-only queries, and the shell's own maximize toggle for double clicks on a drag region.
constexpr std::array<std::string_view, 26> kWindowGrouped{"list",
                                                          "scale_factor",
                                                          "inner_position",
                                                          "outer_position",
                                                          "inner_size",
                                                          "outer_size",
                                                          "is_fullscreen",
                                                          "is_minimized",
                                                          "is_maximized",
                                                          "is_focused",
                                                          "is_decorated",
                                                          "is_resizable",
                                                          "is_maximizable",
                                                          "is_minimizable",
                                                          "is_closable",
                                                          "is_visible",
                                                          "is_enabled",
                                                          "title",
                                                          "current_monitor",
                                                          "primary_monitor",
                                                          "monitor_from_point",
                                                          "available_monitors",
                                                          "cursor_position",
                                                          "theme",
                                                          "is_always_on_top",
                                                          "internal_toggle_maximize"};
// Everything that changes a window.
constexpr std::array<std::string_view, 50> kWindowUngrouped{"create",
                                                            "show",
                                                            "hide",
                                                            "close",
                                                            "destroy",
                                                            "set_position",
                                                            "center",
                                                            "set_size",
                                                            "set_min_size",
                                                            "set_max_size",
                                                            "set_size_constraints",
                                                            "minimize",
                                                            "maximize",
                                                            "unminimize",
                                                            "unmaximize",
                                                            "toggle_maximize",
                                                            "set_fullscreen",
                                                            "set_simple_fullscreen",
                                                            "set_focus",
                                                            "set_focusable",
                                                            "set_enabled",
                                                            "set_closable",
                                                            "set_maximizable",
                                                            "set_minimizable",
                                                            "set_resizable",
                                                            "set_decorations",
                                                            "set_shadow",
                                                            "set_effects",
                                                            "set_background_color",
                                                            "set_title",
                                                            "set_title_bar_style",
                                                            "set_theme",
                                                            "set_icon",
                                                            "set_overlay_icon",
                                                            "set_badge_count",
                                                            "set_badge_label",
                                                            "set_progress_bar",
                                                            "set_skip_taskbar",
                                                            "set_always_on_top",
                                                            "set_always_on_bottom",
                                                            "set_visible_on_all_workspaces",
                                                            "set_content_protected",
                                                            "set_cursor_icon",
                                                            "set_cursor_position",
                                                            "set_cursor_visible",
                                                            "set_cursor_grab",
                                                            "set_ignore_cursor_events",
                                                            "request_user_attention",
                                                            "start_dragging",
                                                            "start_resize_dragging"};

// The opener's default group reaches these two commands, plus the URL scope permission added in
// service_manifest.
constexpr std::array<std::string_view, 2> kOpenerGrouped{"open_url", "reveal_item_in_dir"};
// open_path has permissions, but the opener's default group does not list it.
constexpr std::array<std::string_view, 1> kOpenerUngrouped{"open_path"};

// Order here does not matter, since each entry is placed into a map keyed by name. An empty brace
// gives an empty span. The spans point at the static arrays above, so they outlive every call.
const std::array<ServiceCommands, 10> kServices{{
    {"core:app", kAppGrouped, kAppUngrouped},
    {"core:event", kEventGrouped, {}},
    {"core:image", kImageGrouped, {}},
    {"core:menu", kMenuGrouped, {}},
    {"core:path", kPathGrouped, {}},
    {"core:resources", kResourcesGrouped, {}},
    {"core:tray", kTrayGrouped, {}},
    {"core:webview", kWebviewGrouped, kWebviewUngrouped},
    {"core:window", kWindowGrouped, kWindowUngrouped},
    {kOpenerService, kOpenerGrouped, kOpenerUngrouped},
}};

// The core set's members, in the order its group lists them.
constexpr std::array<std::string_view, 9> kCoreMembers{
    "core:path",  "core:event",     "core:window", "core:webview", "core:app",
    "core:image", "core:resources", "core:menu",   "core:tray"};

// Every default group has the identifier "default" and an empty description; this is what the
// expander matches when asked for a service's "default" group.
PermissionGroup default_group(std::vector<std::string> members) {
    return {
        .identifier = std::string{kDefaultGroup}, .description = {}, .members = std::move(members)};
}

// emplace keeps an existing entry, so a command listed twice in one service adds its permissions
// only once. Each permission names its single command bare, without the service.
void add_command(ServiceManifest& manifest, std::string_view command) {
    auto allow = allow_identifier(command);
    auto deny = deny_identifier(command);
    manifest.permissions.emplace(
        allow, ServicePermission{.identifier = allow, .allowed_commands = {std::string{command}}});
    manifest.permissions.emplace(
        deny, ServicePermission{.identifier = deny, .denied_commands = {std::string{command}}});
}

// Members follow the grouped list's order. For the opener they are the allow identifiers of
// "open_url" and "reveal_item_in_dir", then "allow-default-urls".
ServiceManifest service_manifest(const ServiceCommands& service) {
    ServiceManifest manifest;
    std::vector<std::string> members;
    for (auto command : service.grouped) {
        add_command(manifest, command);
        members.push_back(allow_identifier(command));
    }
    for (auto command : service.ungrouped) add_command(manifest, command);
    // Only the opener gets a scope permission. It names no command, so it adds a scope and no call
    // name when expanded.
    if (service.name == kOpenerService) {
        std::string scope{kDefaultUrlsPermission};
        manifest.permissions.emplace(
            scope, ServicePermission{.identifier = scope, .allowed_scope = default_url_scope()});
        members.push_back(std::move(scope));
    }
    manifest.default_group = default_group(std::move(members));
    return manifest;
}

}  // namespace

std::vector<nlohmann::json> default_url_scope() {
    std::vector<nlohmann::json> scope;
    for (const char* pattern : {"mailto:*", "tel:*", "http://*", "https://*"}) {
        scope.push_back(nlohmann::json{{"url", pattern}});
    }
    return scope;
}

// Each core member is "<service>:default". For example, "core:path" gives "core:path:default",
// which the expander splits at the last colon into service "core:path" and group "default".
PermissionCatalog build_permission_catalog() {
    PermissionCatalog catalog;
    std::vector<std::string> core_members;
    for (auto service : kCoreMembers) {
        core_members.push_back(std::string{service} + ':' + std::string{kDefaultGroup});
    }
    // The core manifest has no permissions, so each member of its group must be a colon reference;
    // a bare name would fail as an unknown permission.
    catalog.services.emplace(
        kCoreSet, ServiceManifest{.default_group = default_group(std::move(core_members))});
    // The names in kServices are distinct and differ from "core", so no emplace here is dropped.
    for (const auto& service : kServices) {
        catalog.services.emplace(service.name, service_manifest(service));
    }
    return catalog;
}

}  // namespace vellomark::permissions
