/*
 * Builds GTK menus from MenuNode trees for one host: a menu bar above the web view, and popup
 * menus at a point or at the pointer. fill() walks a tree into GTK menu items and links each
 * leaf's "activate" signal to activate() through a heap ItemLink that the closure frees.
 * activate() toggles check items and rebuilds the bar, performs predefined window and editing
 * commands itself, and sends other items' ids to the page on the bus. Installing the bar wraps the
 * web view and the bar in a vertical box, and drop_page_menus() puts the view straight back into
 * the window.
 */
#include "shell/gtk/services/gtk_menus.h"

#include "shell/gtk/services/image_pixbuf.h"

namespace vellomark::shell::services {
namespace {

// What an item's "activate" handler needs: the presenter and the node, which may go meanwhile.
struct ItemLink {
    GtkMenus* menus;
    std::weak_ptr<MenuNode> node;
};

void on_item_activate(GtkMenuItem*, gpointer data) {
    auto* link = static_cast<ItemLink*>(data);
    // The node is held weakly, so an item whose node has been dropped does nothing when activated.
    if (auto node = link->node.lock()) link->menus->activate(node);
}

GtkWidget* icon_widget(const Image& image) {
    GObjectPtr<GdkPixbuf> small(
        gdk_pixbuf_scale_simple(pixbuf_of(image).get(), 16, 16, GDK_INTERP_BILINEAR));
    return gtk_image_new_from_pixbuf(small.get());
}

// A menu item's label and its icon, with the accelerator shown beside it.
GtkWidget* item_widget(const MenuNode& node) {
    GtkWidget* item =
        node.type == MenuType::check ? gtk_check_menu_item_new() : gtk_menu_item_new();
    GtkWidget* label = gtk_accel_label_new(node.text.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0.0F);
    // Tying the label to the item lets it display the accelerator that fill() adds to the item
    // later.
    gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), item);
    if (node.type == MenuType::icon && node.icon) {
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
        gtk_container_add(GTK_CONTAINER(box), icon_widget(*node.icon));
        // Packed at the end with expand, the label takes the space beside the icon.
        gtk_box_pack_end(GTK_BOX(box), label, TRUE, TRUE, 0);
        gtk_container_add(GTK_CONTAINER(item), box);
    } else {
        gtk_container_add(GTK_CONTAINER(item), label);
    }
    if (node.type == MenuType::check) {
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), node.checked ? TRUE : FALSE);
    }
    return item;
}

struct EventFree {
    void operator()(GdkEvent* event) const { gdk_event_free(event); }
};

// Takes `child` out of `from`, held for us alone until it goes into its new place.
GObjectPtr<GtkWidget> take_out(GtkContainer* from, GtkWidget* child) {
    // The extra reference keeps the child alive when the container lets go of it, so it can be
    // re-parented.
    GObjectPtr<GtkWidget> held(GTK_WIDGET(g_object_ref(child)));
    gtk_container_remove(from, child);
    return held;
}

}  // namespace

void GtkMenus::forget() {
    // This only drops references; the bar widget itself is not destroyed here.
    bar_ = nullptr;
    bar_menu_.reset();
    popup_.reset();
}

void GtkMenus::drop_page_menus() {
    if (bar_ != nullptr) {
        auto window = host_.window(host_.label());
        auto view = host_.web_view(host_.label());
        GtkWidget* box = gtk_widget_get_parent(bar_);
        // If the window or the view cannot be found, nothing is moved, but the state below is
        // still cleared.
        if (window && view && box != nullptr) {
            const auto web = take_out(GTK_CONTAINER(box), GTK_WIDGET(*view));
            // The box and the bar in it go; the bar's "destroy" forgets it.
            gtk_widget_destroy(box);
            gtk_container_add(GTK_CONTAINER(*window), web.get());
            if (accelerators_) gtk_window_remove_accel_group(*window, accelerators_.get());
        }
    }
    accelerators_.reset();
    forget();
}

void GtkMenus::fill(GtkMenuShell* shell, const MenuNode& menu, GtkAccelGroup* accelerators) {
    for (const auto& node : menu.items) {
        // A separator is matched by its predefined name and gets no label, state or handler.
        if (node->type == MenuType::predefined && node->predefined == "Separator") {
            gtk_menu_shell_append(shell, gtk_separator_menu_item_new());
            continue;
        }
        GtkWidget* item = item_widget(*node);
        gtk_widget_set_sensitive(item, node->enabled ? TRUE : FALSE);
        // An item holding others opens a submenu, filled recursively with the same accelerator
        // group. Only leaves get an activate handler.
        if (node->holds_items()) {
            GtkWidget* sub = gtk_menu_new();
            fill(GTK_MENU_SHELL(sub), *node, accelerators);
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), sub);
        } else {
            g_signal_connect_data(
                item, "activate", G_CALLBACK(on_item_activate), new ItemLink{this, node},
                [](gpointer data, GClosure*) { delete static_cast<ItemLink*>(data); },
                GConnectFlags{});
        }
        // Popups pass no group, so their items show no shortcut. A shortcut GTK cannot parse gives
        // key 0 and is skipped.
        if (node->accelerator && accelerators != nullptr) {
            if (auto gtk = gtk_accelerator(*node->accelerator)) {
                guint key = 0;
                GdkModifierType modifiers{};
                gtk_accelerator_parse(gtk->c_str(), &key, &modifiers);
                if (key != 0)
                    gtk_widget_add_accelerator(item, "activate", accelerators, key, modifiers,
                                               GTK_ACCEL_VISIBLE);
            }
        }
        gtk_menu_shell_append(shell, item);
    }
}

std::expected<void, std::string> GtkMenus::popup(const std::shared_ptr<MenuNode>& menu,
                                                 std::string_view window_label,
                                                 std::optional<std::pair<double, double>> at,
                                                 ShellApp&) {
    auto window = host_.window(window_label);
    if (!window) return std::unexpected(window.error());
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(*window));
    if (gdk == nullptr) return std::unexpected(std::string("the window is not shown"));
    popup_.reset();  // the one shown before goes first
    // ref_sink turns the floating menu into a reference that popup_ owns, so the menu outlives its
    // own closing.
    popup_.reset(GTK_WIDGET(g_object_ref_sink(gtk_menu_new())));
    fill(GTK_MENU_SHELL(popup_.get()), *menu, nullptr);
    gtk_menu_attach_to_widget(GTK_MENU(popup_.get()), GTK_WIDGET(*window), nullptr);
    gtk_widget_show_all(popup_.get());
    GdkDevice* pointer =
        gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(gdk)));
    // A 1×1 rectangle anchors the menu's top-left corner at the point. Coordinates are truncated,
    // so 10.7 becomes 10.
    GdkRectangle point{0, 0, 1, 1};
    if (at) {
        point.x = static_cast<int>(at->first);
        point.y = static_cast<int>(at->second);
    } else {
        // Without a point, the menu opens where the pointer is within the window.
        gdk_window_get_device_position(gdk, pointer, &point.x, &point.y, nullptr);
    }
    // A call from the page comes with no input event of its own; GTK grabs the pointer and the
    // keyboard for the menu on behalf of the event it is given, so it is given one at that point.
    // The event holds its own reference to the window and lets go of it when freed.
    const std::unique_ptr<GdkEvent, EventFree> trigger(gdk_event_new(GDK_BUTTON_PRESS));
    trigger->button.window = GDK_WINDOW(g_object_ref(gdk));
    trigger->button.time = GDK_CURRENT_TIME;
    trigger->button.x = point.x;
    trigger->button.y = point.y;
    // Button 3 is used, as a right click would send.
    trigger->button.button = 3;
    gdk_event_set_device(trigger.get(), pointer);
    gtk_menu_popup_at_rect(GTK_MENU(popup_.get()), gdk, &point, GDK_GRAVITY_NORTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, trigger.get());
    return {};
}

std::expected<void, std::string> GtkMenus::set_window_menu(std::shared_ptr<MenuNode> menu,
                                                           std::string_view window_label,
                                                           ShellApp&) {
    auto window = host_.window(window_label);
    if (!window) return std::unexpected(window.error());
    auto view = host_.web_view(window_label);
    if (!view) return std::unexpected(view.error());
    // Only the first call rebuilds the window. Later calls just replace the menu shown in the
    // existing bar.
    if (bar_ == nullptr) {
        // The bar goes above the web view: both into a box in the window's place for the view.
        const auto web = take_out(GTK_CONTAINER(*window), GTK_WIDGET(*view));
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        bar_ = gtk_menu_bar_new();
        gtk_box_pack_start(GTK_BOX(box), bar_, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), web.get(), TRUE, TRUE, 0);
        gtk_container_add(GTK_CONTAINER(*window), box);
        // When the bar is destroyed, here or along with its window, bar_ is cleared so
        // rebuild_bar() sees no bar.
        g_signal_connect(bar_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                             static_cast<GtkMenus*>(self)->bar_ = nullptr;
                         }),
                         this);
        accelerators_.reset(gtk_accel_group_new());
        gtk_window_add_accel_group(*window, accelerators_.get());
        gtk_widget_show_all(box);
    }
    bar_menu_ = std::move(menu);
    rebuild_bar();
    return {};
}

void GtkMenus::rebuild_bar() {
    if (bar_ == nullptr) return;
    const GListPtr children(gtk_container_get_children(GTK_CONTAINER(bar_)));
    for (GList* child = children.get(); child != nullptr; child = child->next)
        gtk_widget_destroy(GTK_WIDGET(child->data));
    if (bar_menu_) fill(GTK_MENU_SHELL(bar_), *bar_menu_, accelerators_.get());
    gtk_widget_show_all(bar_);
}

void GtkMenus::changed() {
    rebuild_bar();
    // Listeners are told only after the bar has been rebuilt.
    for (const auto& listener : listeners_) listener();
}

void GtkMenus::activate(const std::shared_ptr<MenuNode>& node) {
    if (node->type == MenuType::check) {
        // A check item flips here and then, since it is not predefined, is also sent to the page
        // below.
        node->checked = !node->checked;
        // Everything that shows the item (the bar, a tray's menu) shows its new state.
        changed();
    }
    if (node->type == MenuType::predefined) {
        // Predefined commands act on the window and the view that host_.label() names.
        auto window = host_.window(host_.label());
        auto view = host_.web_view(host_.label());
        const auto& what = node->predefined;
        if (window && view) {
            static constexpr std::pair<std::string_view, const char*> kEditing[] = {
                {"Copy", WEBKIT_EDITING_COMMAND_COPY},
                {"Cut", WEBKIT_EDITING_COMMAND_CUT},
                {"Paste", WEBKIT_EDITING_COMMAND_PASTE},
                {"SelectAll", WEBKIT_EDITING_COMMAND_SELECT_ALL},
                {"Undo", WEBKIT_EDITING_COMMAND_UNDO},
                {"Redo", WEBKIT_EDITING_COMMAND_REDO},
            };
            for (const auto& [name, command] : kEditing) {
                // The name picks at most one WebKit editing command; names not in the table match
                // none.
                if (what == name) webkit_web_view_execute_editing_command(*view, command);
            }
            if (what == "Minimize") gtk_window_iconify(*window);
            if (what == "Maximize") gtk_window_maximize(*window);
            if (what == "Fullscreen") {
                GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(*window));
                const bool full = gdk != nullptr &&
                                  (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
                // Fullscreen toggles: a fullscreen window leaves fullscreen, and a window with no
                // GdkWindow counts as not fullscreen.
                if (full)
                    gtk_window_unfullscreen(*window);
                else
                    gtk_window_fullscreen(*window);
            }
            // Closing asks as the title bar's button does, so the close request is heard.
            if (what == "CloseWindow" || what == "Quit") gtk_window_close(*window);
        }
        // Predefined items never reach the page, even when no window or view is found.
        return;
    }
    (void)bus_.emit(Audience::page, kMenuEvent, node->id);
}

}  // namespace vellomark::shell::services
