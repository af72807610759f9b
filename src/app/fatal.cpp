/*
 * Writes the report and a newline to standard error, flushes it, then exits at once with code 101,
 * skipping atexit handlers.
 */
#include "app/fatal.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vellomark {

void fatal(std::string_view report) {
    std::string line(report);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    std::_Exit(kFatalExitCode);
}

}  // namespace vellomark
