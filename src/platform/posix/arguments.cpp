/*
 * Returns every argument after the program's own name, or none when argc is below one.
 */
#include "platform/arguments.h"

namespace vellomark::platform {

std::vector<std::string> arguments_after_program(int argc, char** argv) {
    if (argc < 1) return {};
    return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace vellomark::platform
