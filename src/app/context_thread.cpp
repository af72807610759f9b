/*
 * Builds the application context on a dedicated thread with the 8 MiB stack and waits for it; a
 * failing factory or a thread that cannot be created ends the process through fatal.
 */
#include "app/context_thread.h"

#include <optional>

#include "app/fatal.h"
#include "platform/thread.h"

namespace vellomark {
namespace {

// Linux limits thread names to 15 characters.
constexpr const char* kThreadName = "create-app-ctx";

}  // namespace

AppContext build_context_on_thread(const ContextFactory& make) {
    std::optional<AppContext> built;
    auto ran = platform::run_on_thread_and_wait(kContextThreadStack, kThreadName, [&] {
        auto context = make();
        if (!context) {
            fatal("thread '" + std::string(kThreadName) + "' failed: " + context.error() +
                  "\nthe generated application context failed during its creation");
        }
        built.emplace(std::move(*context));
    });
    if (!ran) fatal("unable to create thread with 8MiB stack: " + ran.error());
    // Reached only after the thread ran and filled `built`, since both failure paths call fatal,
    // which never returns.
    return std::move(*built);
}

}  // namespace vellomark
