// The dispatcher under a real allocation failure, in a forked child with a memory limit (POSIX).
#include <gtest/gtest.h>

#include <string>

#include "child_run.h"
#include "commands/dispatch.h"
#include "one_command.h"

namespace vellomark {
namespace {

using vellomark::testing::one_command;

// A real allocation failure: under a memory limit, a command that asks for more than the limit
// is answered "Out of memory" and the process lives on to answer the next call.
TEST(DispatchCommand, AnAllocationFailureUnderAMemoryLimitLeavesTheProcessRunning) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit leaves";
#else
    const std::string seen =
        vellomark::testing::run_in_child({.address_space_limit = rlim_t{1} << 30}, [] {
            const auto greedy = one_command([] {
                std::string huge(std::size_t{3} << 30, 'x');
                return CommandResult(huge.substr(0, 2));
            });
            const auto first = dispatch_command(greedy, CommandEnv{}, {.name = "scan_mt5"});
            const auto modest = one_command([] { return CommandResult("[]"); });
            const auto second = dispatch_command(modest, CommandEnv{}, {.name = "scan_mt5"});
            return first.json + " then " + second.json;
        });
    EXPECT_EQ(seen, R"("Out of memory" then [])");
#endif
}

}  // namespace
}  // namespace vellomark
