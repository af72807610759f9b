/*
 * Builds the page services from the context's package name, version and identifier, with every
 * URL-opening check handed to the context's permission authority.
 */
#include "app/page_services.h"

namespace vellomark {

std::unique_ptr<shell::services::GtkPageServices> make_page_services(const AppContext& context) {
    // The lambda keeps a raw pointer, so the authority owned by the context must outlive the
    // services.
    const auto* authority = context.authority.get();
    return std::make_unique<shell::services::GtkPageServices>(shell::services::PageServiceOptions{
        .name = context.package.name,
        .version = context.settings.version,
        .identifier = context.settings.identifier,
        .check_url =
            [authority](std::string_view url, std::optional<std::string_view> program) {
                return authority->check_open_url(url, program);
            },
    });
}

}  // namespace vellomark
