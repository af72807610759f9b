/// @brief The program's command-line arguments, after its own name, as native text.
#pragma once

#include <string>
#include <vector>

namespace vellomark::platform {

/// On Windows from the UTF-16 command line (`wmain`'s), as WTF-8: the ANSI code page's reading
/// would lose every character outside that page. On POSIX the bytes as they are.
#ifdef _WIN32
[[nodiscard]] std::vector<std::string> arguments_after_program(int argc, wchar_t** argv);
#else
[[nodiscard]] std::vector<std::string> arguments_after_program(int argc, char** argv);
#endif

}  // namespace vellomark::platform
