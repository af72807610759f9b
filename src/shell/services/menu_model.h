/// @brief Menus and menu items as the page builds them: a tree of nodes held as resources.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/services/image.h"
#include "shell/services/resource_table.h"

namespace vellomark::shell::services {

enum class MenuType { menu, submenu, item, check, icon, predefined };

/// The page's names: "Menu", "Submenu", "MenuItem", "Check", "Icon", "Predefined".
[[nodiscard]] std::optional<MenuType> menu_type(std::string_view name);
[[nodiscard]] const char* menu_type_name(MenuType type);

/// Predefined items by the page's name: "Separator", "Copy", "Cut", "Paste", "SelectAll", "Undo",
/// "Redo", "Quit", "CloseWindow", "Minimize", "Maximize", "Fullscreen". Their default text.
[[nodiscard]] std::optional<std::string> predefined_text(std::string_view item);

/// "CmdOrCtrl+Shift+Q" as GTK writes accelerators ("<Control><Shift>q"), or a clear error.
[[nodiscard]] std::expected<std::string, std::string> gtk_accelerator(std::string_view accelerator);

class MenuNode final : public Resource {
  public:
    MenuNode(MenuType node_type, std::string node_id) : type(node_type), id(std::move(node_id)) {}
    [[nodiscard]] const char* kind() const override {
        return type == MenuType::menu || type == MenuType::submenu ? "menu" : "menu item";
    }
    [[nodiscard]] bool holds_items() const {
        return type == MenuType::menu || type == MenuType::submenu;
    }
    /// Whether `node` is this node or somewhere below it.
    [[nodiscard]] bool contains(const MenuNode* node) const;

    MenuType type;
    std::string id;
    std::string text;
    bool enabled = true;
    bool checked = false;
    std::optional<std::string> accelerator;  ///< as the page wrote it
    std::shared_ptr<const Image> icon;
    std::string predefined;  ///< the predefined item's name
    std::vector<std::shared_ptr<MenuNode>> items;
};

}  // namespace vellomark::shell::services
