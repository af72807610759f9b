/*
 * Runs a function on a new thread with a chosen stack reservation and blocks until the thread
 * ends, so `body` outlives every use the thread makes of it.
 */
#include "platform/thread.h"

#include <windows.h>

#include "platform/fs.h"
#include "platform/windows/unique_handle.h"

namespace vellomark::platform {
namespace {

DWORD WINAPI thread_main(void* body) {
    (*static_cast<const std::function<void()>*>(body))();
    return 0;
}

}  // namespace

// Windows names threads only through a call MinGW does not declare: `name` goes unused here.
std::expected<void, std::string> run_on_thread_and_wait(std::size_t stack_size,
                                                        const char* /*name*/,
                                                        const std::function<void()>& body) {
    // The stack size is a reservation, not a commit. The const_cast only fits CreateThread's void*
    // parameter, and thread_main calls the body back through a const pointer.
    const windows::UniqueHandle thread(::CreateThread(nullptr, stack_size, &thread_main,
                                                      const_cast<std::function<void()>*>(&body),
                                                      STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
    if (!thread) return std::unexpected(last_os_error_text());
    ::WaitForSingleObject(thread.get(), INFINITE);
    return {};
}

}  // namespace vellomark::platform
