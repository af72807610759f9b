/// @brief Ending the process on a start-up failure: a report on standard error and exit code 101.
#pragma once

#include <string_view>

namespace vellomark {

inline constexpr int kFatalExitCode = 101;

[[noreturn]] void fatal(std::string_view report);

}  // namespace vellomark
