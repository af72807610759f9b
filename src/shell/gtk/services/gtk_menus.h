/// @brief Menus on GTK: pop-ups at the cursor and the menu bar of window "main", built from the
/// menu tree.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <vector>

#include "shell/glib_ptr.h"
#include "shell/gtk/services/window_host.h"
#include "shell/services/event_bus.h"
#include "shell/services/menu_services.h"

namespace vellomark::shell::services {

/// Sent to the page's listeners when the user picks a menu item; the payload is the item's id.
inline constexpr std::string_view kMenuEvent = "menu:activated";

class GtkMenus final : public MenuPresenter {
  public:
    GtkMenus(WindowHost& host, EventBus& bus) : host_(host), bus_(bus) {}
    ~GtkMenus() override = default;
    GtkMenus(const GtkMenus&) = delete;
    GtkMenus& operator=(const GtkMenus&) = delete;

    std::expected<void, std::string> popup(const std::shared_ptr<MenuNode>& menu,
                                           std::string_view window_label,
                                           std::optional<std::pair<double, double>> at,
                                           ShellApp& app) override;
    std::expected<void, std::string> set_window_menu(std::shared_ptr<MenuNode> menu,
                                                     std::string_view window_label,
                                                     ShellApp& app) override;
    void changed() override;
    /// Also told whenever a menu changes (the tray's menus).
    void on_change(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }
    /// The window has closed: its bar and pop-up went with it.
    void forget();
    /// A new document shows in the window: the menu bar and pop-up that the page before set up
    /// are taken away, and the web view fills the window again.
    void drop_page_menus();

    /// Runs what picking `node` means: a check item flips, a predefined item acts, the page hears
    /// of it.
    void activate(const std::shared_ptr<MenuNode>& node);

  private:
    void fill(GtkMenuShell* shell, const MenuNode& menu, GtkAccelGroup* accelerators);
    void rebuild_bar();

    /// A pop-up of our own: destroyed (off the screen) before its reference goes.
    struct PopupDestroy {
        void operator()(GtkWidget* popup) const {
            gtk_widget_destroy(popup);
            g_object_unref(popup);
        }
    };

    WindowHost& host_;
    EventBus& bus_;
    GtkWidget* bar_ = nullptr;  // owned by the window
    GObjectPtr<GtkAccelGroup> accelerators_;
    std::unique_ptr<GtkWidget, PopupDestroy> popup_;
    std::shared_ptr<MenuNode> bar_menu_;
    std::vector<std::function<void()>> listeners_;
};

}  // namespace vellomark::shell::services
