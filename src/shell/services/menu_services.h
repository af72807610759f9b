/// @brief The menu service: menus and items built, changed and read by id; shown through a
/// presenter.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/services/menu_model.h"
#include "shell/services/resource_table.h"
#include "shell/services/service_table.h"

namespace vellomark::shell::services {

/// Where menus show: the toolkit's side of the menu service.
class MenuPresenter {
  public:
    virtual ~MenuPresenter() = default;
    /// Pops `menu` up in the window at `at` (logical, inside the window) or at the cursor.
    [[nodiscard]] virtual std::expected<void, std::string> popup(
        const std::shared_ptr<MenuNode>& menu, std::string_view window_label,
        std::optional<std::pair<double, double>> at, ShellApp& app) = 0;
    /// Shows `menu` (never null: the page must name a menu) as the window's menu bar, in place of
    /// the one shown; the bar goes when the page that set it goes.
    [[nodiscard]] virtual std::expected<void, std::string> set_window_menu(
        std::shared_ptr<MenuNode> menu, std::string_view window_label, ShellApp& app) = 0;
    /// A menu or item changed: whatever shows it is brought up to date.
    virtual void changed() = 0;
};

/// menu.new, append, prepend, insert, remove, remove_at, items, get, popup, create_default,
/// set_as_app_menu, set_as_window_menu, text, set_text, is_enabled, set_enabled, is_checked,
/// set_checked, set_accelerator, set_icon, and the two macOS-only commands, which say so.
void add_menu_services(ServiceTable& table, ResourceTable& resources, MenuPresenter& presenter);

}  // namespace vellomark::shell::services
