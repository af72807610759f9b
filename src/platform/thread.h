/// @brief A thread of a given stack size, for work that needs more stack than the system gives a
/// new thread by default.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>

namespace vellomark::platform {

/// Runs `body` on a new thread with a stack of `stack_size` bytes and waits for it to end. Where
/// the system names threads (Linux: up to 15 characters), the thread is called `name`. The
/// system's error text when no such thread can be started; `body` then never runs.
[[nodiscard]] std::expected<void, std::string> run_on_thread_and_wait(
    std::size_t stack_size, const char* name, const std::function<void()>& body);

}  // namespace vellomark::platform
