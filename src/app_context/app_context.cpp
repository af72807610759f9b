/*
 * Assembles the AppContext from build constants: fixed window and bundle settings, the embedded
 * assets, the parsed package version, a permission authority joining the catalog with a granted
 * table built for the given remote manager URL, the window icon and the page API scripts. A
 * failure returns an error string instead of a partly built context.
 */
#include "app_context/app_context.h"

#include "app_context/semver.h"
#include "assets/embedded_assets.h"
#include "permissions/catalog.h"
#include "permissions/granted_table.h"
#include "permissions/page_api_scripts.h"

namespace vellomark {

std::string_view remote_manager_url() { return VELLOMARK_REMOTE_MANAGER_URL; }
std::string_view portal_url() { return VELLOMARK_PORTAL_URL; }
// Any nonzero VELLOMARK_DEV_SERVER selects the dev server.
bool uses_dev_server() { return VELLOMARK_DEV_SERVER != 0; }

namespace {

constexpr std::string_view kProductName = "Vellomark EA Manager";
constexpr std::string_view kVersion = "1.2.0";

AppSettings app_settings() {
    // Fields not named keep the WindowSettings defaults, e.g. resizable and visible stay true.
    WindowSettings main{
        .label = "main",
        .url = "index.html",
        .title = "Vellomark Manager",
        .width = 700.0,
        .height = 550.0,
        .center = true,
    };
    return AppSettings{
        .product_name = std::string(kProductName),
        .version = std::string(kVersion),
        .identifier = "Vellomark.Vellomark",
        .windows = {main},
        .security = {},
        .with_global_page_api = true,
        .dev_url = "http://127.0.0.1:1420/",
        .frontend_dist = "../dist",
        .bundle_active = true,
        .bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                         "icons/icon.icns", "icons/icon.ico"},
    };
}

}  // namespace

std::expected<AppContext, std::string> create_app_context(std::string_view remote_manager_url) {
    AppContext context;
    context.settings = app_settings();
    context.assets = &assets::embedded_assets();

    // The version constant goes through the same parser as any version text, so a malformed
    // constant fails context creation.
    auto version = parse_semver(kVersion);
    if (!version) {
        return std::unexpected("the package version does not parse: " + version.error());
    }
    context.package = PackageDetails{
        .name = std::string(kProductName),
        .version = *version,
        .authors = "you",
        .description =
            "Installs, updates and removes the Vellomark Expert Advisor in MetaTrader 5.",
        .package_name = "vellomark-manager",
    };

    auto catalog = permissions::build_permission_catalog();
    // The catalog is read to build the granted table before both are moved into the authority.
    auto granted = permissions::build_granted_table(catalog, remote_manager_url);
    if (!granted) {
        return std::unexpected("the granted table does not build: " + granted.error());
    }
    context.authority = std::make_shared<const permissions::PermissionAuthority>(
        std::move(catalog), std::move(*granted));

    context.window_icon = window_icon();
    context.page_api_scripts = permissions::page_api_scripts();
    return context;
}

}  // namespace vellomark
