/// @brief Every page service of the shell on GTK: the role tables joined, with the resources,
/// events and menus they share, for the router to run granted calls through.
#pragma once

#include <memory>

#include "shell/services/app_services.h"
#include "shell/services/opener_services.h"
#include "shell/shell_api.h"

namespace vellomark::shell::services {

struct PageServiceOptions {
    std::string name;
    std::string version;
    std::string identifier;
    /// The URL-opening service's scope test.
    decltype(OpenerHooks::check_url) check_url;
};

class GtkPageServices {
  public:
    explicit GtkPageServices(PageServiceOptions options);
    ~GtkPageServices();
    GtkPageServices(const GtkPageServices&) = delete;
    GtkPageServices& operator=(const GtkPageServices&) = delete;

    /// Runs one granted call on the GTK main thread: answered at once, or later (on the main
    /// thread too) when it waits on another program.
    [[nodiscard]] CallRoute run(const PageCall& call, ShellApp& app);

  private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace vellomark::shell::services
