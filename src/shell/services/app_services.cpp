/*
 * Works out how the program was installed, and registers app services that each answer a fixed
 * value from AppFacts, whatever the call's arguments.
 */
#include "shell/services/app_services.h"

namespace vellomark::shell::services {

std::optional<std::string> bundle_type(std::string_view executable,
                                       std::optional<std::string_view> appimage) {
    // An empty AppImage value counts as absent, so the path test decides.
    if (appimage && !appimage->empty()) return "appimage";
    if (executable.starts_with("/usr/") || executable.starts_with("/opt/")) return "deb";
    return std::nullopt;
}

void add_app_services(ServiceTable& table, AppFacts facts) {
    // Each value is copied into its handler; an absent bundle type is answered as JSON null.
    const auto answer = [&table](const char* name, nlohmann::json value) {
        table.add(name, [value](const ServiceCall&) -> ServiceResult { return value; });
    };
    answer("app.name", facts.name);
    answer("app.version", facts.version);
    answer("app.identifier", facts.identifier);
    answer("app.shell_version", facts.shell_version);
    answer("app.bundle_type",
           facts.bundle_type ? nlohmann::json(*facts.bundle_type) : nlohmann::json());
}

}  // namespace vellomark::shell::services
