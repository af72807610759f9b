/*
 * Converts each wide argument after the program's own name to WTF-8, keeping their order.
 */
#include "platform/arguments.h"

#include "platform/windows/wide_text.h"

namespace vellomark::platform {

std::vector<std::string> arguments_after_program(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(windows::to_wtf8(argv[i]));
    return args;
}

}  // namespace vellomark::platform
