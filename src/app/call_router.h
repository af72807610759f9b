/// @brief Routes each keyed page call: the caller check, then a page service or a native command.
#pragma once

#include <memory>
#include <span>

#include "app/page_services.h"
#include "app_context/app_context.h"
#include "commands/dispatch.h"
#include "shell/caller_check.h"
#include "shell/shell_api.h"

namespace vellomark {

class CallRouter {
  public:
    CallRouter(const AppContext& context, CommandEnv env, std::span<const CommandSpec> commands,
               shell::CallerCheck caller_check)
        : context_(context),
          env_(std::move(env)),
          commands_(commands),
          caller_check_(std::move(caller_check)),
          services_(make_page_services(context)) {}

    /// Page services (names with a "."): decided by the permission authority and answered at
    /// once. Every other name: refused unless the caller is the local page or the remote manager
    /// in window "main"; otherwise the job for the command thread, which runs the command or
    /// answers that the name is not found. The router must outlive the job.
    [[nodiscard]] shell::CallRoute route(const shell::PageCall& call, shell::ShellApp& app) const;

  private:
    [[nodiscard]] shell::CallRoute route_unguarded(const shell::PageCall& call,
                                                   shell::ShellApp& app) const;

    const AppContext& context_;
    CommandEnv env_;
    std::span<const CommandSpec> commands_;
    shell::CallerCheck caller_check_;
    /// The granted page services and what pages hold through them (images, menus, tray icons).
    std::unique_ptr<shell::services::GtkPageServices> services_;
};

}  // namespace vellomark
