/*
 * Builds a window's WebKit side in two steps: create_web_context makes a context with its own data
 * manager and, when set, the local scheme; create_web_view then fills a user-content manager with
 * the bridge and page scripts, creates the view in that context and applies the window options.
 * Bridge scripts are limited to documents by URL patterns built from the bridge origins, and every
 * other document gets the refusing copy.
 */
#include "shell/gtk/web_view.h"

#include <gdk/gdkkeysyms.h>

#include <string>
#include <vector>

#include "shell/bridge_script.h"
#include "shell/glib_ptr.h"

namespace vellomark::shell {
namespace {

// The GLib string is copied into the returned std::string and then freed by GCharPtr.
std::string child_folder(const std::string& parent, const char* name) {
    GCharPtr path(g_build_filename(parent.c_str(), name, nullptr));
    return path.get();
}

// Private browsing keeps nothing; otherwise storage, cookies and cache live in folders of the
// user's own, made private before the web view writes there.
GObjectPtr<WebKitWebsiteDataManager> data_manager(const WindowOptions& window) {
    // Incognito takes precedence, so data_directory and data_name are not read at all.
    if (window.incognito) {
        return GObjectPtr<WebKitWebsiteDataManager>(webkit_website_data_manager_new_ephemeral());
    }
    // An explicit data_directory holds the data directly and the cache in its "cache" child;
    // otherwise data_name "vm" gives "vm" under the user data folder and "vm" under the user cache
    // folder.
    const std::string data = !window.data_directory.empty()
                                 ? window.data_directory
                                 : child_folder(g_get_user_data_dir(), window.data_name.c_str());
    const std::string cache = !window.data_directory.empty()
                                  ? child_folder(window.data_directory, "cache")
                                  : child_folder(g_get_user_cache_dir(), window.data_name.c_str());
    // Mode 0700 applies only to folders created here; existing folders keep their mode.
    g_mkdir_with_parents(data.c_str(), 0700);
    g_mkdir_with_parents(cache.c_str(), 0700);
    return GObjectPtr<WebKitWebsiteDataManager>(webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
}

// WebKit's user-script patterns know scheme, host and path, not the port: "scheme://host/*".
// The bridge's world checks the full origin itself, and the key comes only from the shell, which
// gives it to a document committed at an accepted caller's address, port included.
std::vector<std::string> script_patterns(const std::vector<std::string>& origins) {
    std::vector<std::string> patterns;
    for (const auto& origin : origins) {
        // An origin without "://" cannot form a pattern and is skipped, so it gets no bridge.
        const auto host_at = origin.find("://");
        if (host_at == std::string::npos) continue;
        std::string host = origin.substr(host_at + 3);
        if (const auto colon = host.rfind(':'); colon != std::string::npos && host.back() != ']') {
            host.erase(colon);
        }
        patterns.push_back(origin.substr(0, host_at) + "://" + host + "/*");
    }
    return patterns;
}

// A script for the top frame at document start: in the page's world, or in the world named.
void add_script(WebKitUserContentManager* content, const std::string& source,
                const char* const* allow, const char* const* block, const char* world = nullptr) {
    WebKitUserScript* script =
        world == nullptr
            ? webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, block)
            : webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                               allow, block);
    webkit_user_content_manager_add_script(content, script);
    // The content manager keeps its own reference, so dropping ours here does not free the script.
    webkit_user_script_unref(script);
}

// The bridge goes only into documents that may use it; every other document gets one that
// refuses each call with the caller-check text.
void add_bridges(WebKitUserContentManager* content, const ShellOptions& options) {
    const auto patterns = script_patterns(options.bridge_origins);
    // A null-terminated array of pointers into `patterns`, which lives until this function returns
    // and so covers every add_script call below.
    std::vector<const char*> list;
    for (const auto& pattern : patterns) list.push_back(pattern.c_str());
    list.push_back(nullptr);
    const std::string& label = options.window.label;
    // With no usable origin, no document may call: only the refusing bridge is added, with no
    // allow or block list, so it covers every page.
    if (patterns.empty()) {
        add_script(content, refusing_bridge_script(label), nullptr, nullptr);
        return;
    }
    // The same list allows the real bridge and blocks the refusing one, so a document matches one
    // or the other. The world script uses the same allow list, in the bridge's named world.
    add_script(content, bridge_script(options.bridge_origins, label), list.data(), nullptr);
    add_script(content, refusing_bridge_script(label), nullptr, list.data());
    const std::string world(kBridgeWorld);
    add_script(content, bridge_world_script(options.bridge_origins), list.data(), nullptr,
               world.c_str());
}

gboolean on_zoom_key(GtkWidget* widget, GdkEventKey* event, gpointer) {
    // Without Ctrl, FALSE lets the key reach the page. TRUE below keeps a handled key from going
    // further.
    if ((event->state & GDK_CONTROL_MASK) == 0) return FALSE;
    auto* view = WEBKIT_WEB_VIEW(widget);
    const double level = webkit_web_view_get_zoom_level(view);
    switch (event->keyval) {
        case GDK_KEY_plus:
        case GDK_KEY_equal:
        case GDK_KEY_KP_Add:
            // Each step multiplies or divides by 1.1: two presses from 1.0 give 1.21. Both "+" and
            // "=" zoom in, so the key works with or without Shift.
            webkit_web_view_set_zoom_level(view, level * 1.1);
            return TRUE;
        case GDK_KEY_minus:
        case GDK_KEY_KP_Subtract:
            webkit_web_view_set_zoom_level(view, level / 1.1);
            return TRUE;
        case GDK_KEY_0:
        case GDK_KEY_KP_0:
            webkit_web_view_set_zoom_level(view, 1.0);
            return TRUE;
        default:
            return FALSE;
    }
}

gboolean on_zoom_wheel(GtkWidget* widget, GdkEventScroll* event, gpointer) {
    // Up and down zoom by the same 1.1 factor as the keys. Any other direction changes nothing,
    // but the event is still consumed.
    if ((event->state & GDK_CONTROL_MASK) == 0) return FALSE;
    auto* view = WEBKIT_WEB_VIEW(widget);
    const double level = webkit_web_view_get_zoom_level(view);
    if (event->direction == GDK_SCROLL_UP) {
        webkit_web_view_set_zoom_level(view, level * 1.1);
    } else if (event->direction == GDK_SCROLL_DOWN) {
        webkit_web_view_set_zoom_level(view, level / 1.1);
    }
    // Without zoom keys, Ctrl with the wheel does nothing at all rather than scroll.
    return TRUE;
}

gboolean on_wheel_without_zoom(GtkWidget*, GdkEventScroll* event, gpointer) {
    // TRUE ends a Ctrl+wheel event here. Without Ctrl, FALSE lets the view scroll as usual.
    return (event->state & GDK_CONTROL_MASK) != 0 ? TRUE : FALSE;
}

// A file dropped on the window is the shell's, not the page's: the web view would otherwise hand
// it to the page or open it.
bool carries_files(GdkDragContext* drag) {
    // A drag counts as carrying files when any of its targets is "text/uri-list", even if it
    // offers others too. Text-only drags fall through to the page.
    for (GList* item = gdk_drag_context_list_targets(drag); item != nullptr; item = item->next) {
        GCharPtr name(gdk_atom_name(GDK_POINTER_TO_ATOM(item->data)));
        if (name && std::string_view(name.get()) == "text/uri-list") return true;
    }
    return false;
}

gboolean on_drag_motion(GtkWidget*, GdkDragContext* drag, gint, gint, guint time, gpointer) {
    if (!carries_files(drag)) return FALSE;
    // Action 0 reports that nothing may be dropped here. TRUE keeps the web view's own handler
    // out.
    gdk_drag_status(drag, static_cast<GdkDragAction>(0), time);
    return TRUE;
}

gboolean on_drag_drop(GtkWidget*, GdkDragContext* drag, gint, gint, guint time, gpointer) {
    if (!carries_files(drag)) return FALSE;
    // Ends the drop as failed, without deleting the source data. TRUE stops the view from opening
    // the file or passing it to the page.
    gtk_drag_finish(drag, FALSE, FALSE, time);
    return TRUE;
}

}  // namespace

WebKitWebContext* create_web_context(const ShellOptions& options,
                                     WebKitURISchemeRequestCallback serve_local, gpointer data) {
    const auto manager = data_manager(options.window);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager.get());
    // An empty scheme name registers nothing, so no local origin is served.
    if (!options.local_scheme.empty()) {
        // No destroy notify is passed, so `data` must outlive the context. Each request on the
        // scheme reaches `serve_local` with it.
        webkit_web_context_register_uri_scheme(context, options.local_scheme.c_str(), serve_local,
                                               data, nullptr);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(
            webkit_web_context_get_security_manager(context), options.local_scheme.c_str());
    }
    return context;
}

WebKitWebView* create_web_view(const ShellOptions& options, WebKitWebContext* context) {
    const WindowOptions& window = options.window;

    GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    // The bridges are added before the page scripts, so at document start the bridge exists before
    // any page script runs.
    add_bridges(content.get(), options);
    for (const auto& source : options.document_start_scripts) {
        add_script(content.get(), source, nullptr, nullptr);
    }

    // The view holds its own reference to the content manager.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "user-content-manager", content.get(), nullptr));

    // File-URL access is refused both for a file's own folder and for every other origin, and
    // scripts may not open windows on their own.
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_javascript(settings, TRUE);
    webkit_settings_set_enable_developer_extras(settings, window.developer_tools ? TRUE : FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

    if (window.background) {
        // Read as 0xRRGGBB, and the top byte is ignored: 0x336699 gives red 0.2, green 0.4 and
        // blue 0.6, always opaque.
        const std::uint32_t rgb = *window.background;
        const GdkRGBA colour{.red = ((rgb >> 16) & 0xFF) / 255.0,
                             .green = ((rgb >> 8) & 0xFF) / 255.0,
                             .blue = (rgb & 0xFF) / 255.0,
                             .alpha = 1.0};
        webkit_web_view_set_background_color(view, &colour);
    }
    // Without hotkeys only the wheel handler is connected; plain keys need nothing blocked.
    if (window.zoom_hotkeys) {
        g_signal_connect(view, "key-press-event", G_CALLBACK(&on_zoom_key), nullptr);
        g_signal_connect(view, "scroll-event", G_CALLBACK(&on_zoom_wheel), nullptr);
    } else {
        g_signal_connect(view, "scroll-event", G_CALLBACK(&on_wheel_without_zoom), nullptr);
    }
    // With drag_drop off, the web view handles drops itself.
    if (window.drag_drop) {
        g_signal_connect(view, "drag-motion", G_CALLBACK(&on_drag_motion), nullptr);
        g_signal_connect(view, "drag-drop", G_CALLBACK(&on_drag_drop), nullptr);
    }
    return view;
}

}  // namespace vellomark::shell
