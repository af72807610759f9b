/*
 * Runs a caller's function on one new pthread with a chosen stack size and blocks in pthread_join,
 * so the function, passed by address, stays alive while the thread uses it.
 */
#include "platform/thread.h"

#include <pthread.h>

#include "platform/fs.h"

namespace vellomark::platform {
namespace {

void* thread_main(void* body) {
    (*static_cast<const std::function<void()>*>(body))();
    return nullptr;
}

}  // namespace

std::expected<void, std::string> run_on_thread_and_wait(std::size_t stack_size, const char* name,
                                                        const std::function<void()>& body) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stack_size);
    pthread_t thread;
    const int started =
        pthread_create(&thread, &attr, &thread_main, const_cast<std::function<void()>*>(&body));
    // Creation has already read the attributes at this point, whether or not it succeeded.
    pthread_attr_destroy(&attr);
    if (started != 0) return std::unexpected(os_error_text(started));
    pthread_setname_np(thread, name);
    pthread_join(thread, nullptr);
    return {};
}

}  // namespace vellomark::platform
