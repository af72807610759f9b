#include "shell/gtk/services/gtk_page_services.h"

#include "platform/program_path.h"
#include "shell/glib_ptr.h"
#include "shell/gtk/services/gtk_menus.h"
#include "shell/gtk/services/gtk_services.h"
#include "shell/gtk/services/window_host.h"
#include "shell/services/event_services.h"
#include "shell/services/image_services.h"
#include "shell/services/path_services.h"

namespace vellomark::shell::services {

// Declared in the order they must be torn down in reverse: the table's handlers refer to the rest,
// and resources (menus shown, tray icons) go before the window host lets go of the window.
struct GtkPageServices::Parts {
    explicit Parts(PageServiceOptions options) : host(bus, resources), menus(host, bus) {
        host.on_closed = [this] { menus.forget(); };
        host.on_new_page = [this] { menus.drop_page_menus(); };
        const auto program = platform::program_path();
        const char* appimage = g_getenv("APPIMAGE");
        add_app_services(
            table, AppFacts{
                       .name = options.name,
                       .version = options.version,
                       .identifier = options.identifier,
                       .shell_version = web_view_runtime_version(),
                       .bundle_type = bundle_type(
                           program.value_or(""),
                           appimage ? std::optional<std::string_view>(appimage) : std::nullopt),
                   });
        add_app_listener_services(table, bus);
        add_event_services(table, bus);
        add_window_services(table, host);
        add_webview_services(table, host);
        add_path_services(
            table,
            PathEnvironment{
                .folders = [identifier = options.identifier] { return user_folders(identifier); },
                .working_folder =
                    [] {
                        GCharPtr cwd(g_get_current_dir());
                        return std::string(cwd.get());
                    }});
        add_image_services(table, resources);
        add_resource_services(table, resources);
        add_menu_services(table, resources, menus);
        add_tray_services(table, resources, menus, bus);
        add_opener_services(table, OpenerHooks{.check_url = std::move(options.check_url),
                                               .reveal = &reveal_in_file_manager});
    }
    ~Parts() {
        resources.clear();
        menus.forget();
    }

    EventBus bus;
    ResourceTable resources;
    WindowHost host;
    GtkMenus menus;
    ServiceTable table;
};

GtkPageServices::GtkPageServices(PageServiceOptions options)
    : parts_(std::make_unique<Parts>(std::move(options))) {}

GtkPageServices::~GtkPageServices() = default;

CallRoute GtkPageServices::run(const PageCall& call, ShellApp& app) {
    // Window "main" is taken hold of with the first call: only then can a page listen or hold
    // anything.
    parts_->host.attach(app);
    return parts_->table.run(call, app);
}

}  // namespace vellomark::shell::services
