// Runs a script in a page of window "main" through the program's real router and page services, the
// way the program does, and collects what the page reports.
#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "shell/shell_api.h"

namespace vellomark::test {

enum class Caller { local, remote };

/// Answers the page's `native(name, args)` calls ("test.<name>") on the GTK main thread, so a test
/// can read GTK's own values or act on the window while the page runs.
using NativeHook = std::function<nlohmann::json(std::string_view name, const nlohmann::json& args,
                                                shell::ShellApp& app)>;

/// Looks, in the window's process, at what the closed window left behind.
using AfterHook = std::function<nlohmann::json()>;

struct PageRun {
    std::map<std::string, nlohmann::json> reports;
    bool finished = false;  ///< the script ran to its end within the time limit
};

/// `script` is the body of an async function in the page, which has `api` (the global page API),
/// `report(key, value)`, `native(name, args)`, `attempt(f)` ({ok: value} or {err: text}) and
/// `until(f)` (polls f until it is truthy, with a generous bound) and `flush()` (waits until every
/// event sent to the page so far has arrived). `native("slow_command")` is a native command (run on
/// the command thread) that ends once the page calls `native("end_slow_command")`. A remote
/// caller's page is shown under the remote manager's origin. The window is "main", 700 x 550,
/// centred, titled "Vellomark Manager", as the program makes it. `after` runs in the window's
/// process once the window has closed; its answer is reported as "after".
[[nodiscard]] PageRun run_service_page(std::string_view script, Caller caller = Caller::local,
                                       NativeHook hook = {}, AfterHook after = {});

}  // namespace vellomark::test
