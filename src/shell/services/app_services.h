/// @brief The application-information service: name, version, identifier, shell version, bundle
/// type.
#pragma once

#include <optional>
#include <string>

#include "shell/services/service_table.h"

namespace vellomark::shell::services {

struct AppFacts {
    std::string name;
    std::string version;
    std::string identifier;
    std::string shell_version;  ///< the web-view runtime's version
    std::optional<std::string> bundle_type;
};

/// How the running program was installed: "appimage" when started from an AppImage, "deb" when it
/// lives in the system's program folders, nothing when it runs from where it was built.
[[nodiscard]] std::optional<std::string> bundle_type(std::string_view executable,
                                                     std::optional<std::string_view> appimage);

/// app.name, app.version, app.identifier, app.shell_version, app.bundle_type.
void add_app_services(ServiceTable& table, AppFacts facts);

}  // namespace vellomark::shell::services
