#include "app/context_thread.h"

#include <pthread.h>

#include <optional>

#include "app/fatal.h"
#include "platform/fs.h"

namespace vellomark {
namespace {

// Linux limits thread names to 15 characters.
constexpr const char* kThreadName = "create-app-ctx";

struct Job {
    const ContextFactory* make;
    std::optional<AppContext> context;
};

void* context_thread_main(void* job_ptr) {
    auto& job = *static_cast<Job*>(job_ptr);
    auto context = (*job.make)();
    if (!context) {
        fatal("thread '" + std::string(kThreadName) + "' failed: " + context.error() +
              "\nthe generated application context failed during its creation");
    }
    job.context.emplace(std::move(*context));
    return nullptr;
}

}  // namespace

AppContext build_context_on_thread(const ContextFactory& make) {
    Job job{.make = &make, .context = std::nullopt};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kContextThreadStack);
    pthread_t thread;
    const int started = pthread_create(&thread, &attr, &context_thread_main, &job);
    pthread_attr_destroy(&attr);
    if (started != 0) {
        fatal("unable to create thread with 8MiB stack: " + platform::os_error_text(started));
    }
    pthread_setname_np(thread, kThreadName);
    pthread_join(thread, nullptr);
    return std::move(*job.context);
}

}  // namespace vellomark
