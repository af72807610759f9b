/// @brief One role's page services as a table from command name to handler, and the call they
/// receive.
#pragma once

#include <expected>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "shell/services/service_args.h"
#include "shell/shell_api.h"

namespace vellomark::shell::services {

/// A granted call as a handler sees it: its arguments, the caller's labels and the running shell.
struct ServiceCall {
    const ServiceArgs& args;
    std::string_view window_label;
    std::string_view webview_label;
    ShellApp& app;
};

/// The answer's JSON value, or the error text the page's promise rejects with.
using ServiceResult = std::expected<nlohmann::json, std::string>;
using ServiceHandler = std::function<ServiceResult(const ServiceCall&)>;
/// Where a handler that answers later sends its answer, once, on the main thread.
using ServiceDone = std::function<void(ServiceResult)>;
/// A handler that answers later (it waits on another program): it reads what it needs from the
/// call before it returns, since the call is gone by the time it answers.
using LaterServiceHandler = std::function<void(const ServiceCall&, ServiceDone)>;

/// Command name as the page sends it ("window.title") to its handler.
class ServiceTable {
  public:
    void add(std::string name, ServiceHandler handler);
    void add_later(std::string name, LaterServiceHandler handler);
    /// The handler's answer, or for a handler that answers later, the start of the call; a name
    /// without a handler is "<name> is not available in this application".
    [[nodiscard]] CallRoute run(const PageCall& call, ShellApp& app) const;
    [[nodiscard]] bool contains(std::string_view name) const;

  private:
    std::map<std::string, ServiceHandler, std::less<>> handlers_;
    std::map<std::string, LaterServiceHandler, std::less<>> later_handlers_;
};

}  // namespace vellomark::shell::services
