/// @brief The shell's page services as this program offers them: the route from a granted call
/// into the services' tables.
#pragma once

#include <memory>

#include "app_context/app_context.h"
#include "shell/gtk/services/gtk_page_services.h"

namespace vellomark {

/// The page services, answering the application's facts and the URL scope from `context`.
[[nodiscard]] std::unique_ptr<shell::services::GtkPageServices> make_page_services(
    const AppContext& context);

}  // namespace vellomark
