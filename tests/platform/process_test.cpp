// The process-wide facilities of the platform layer: random bytes, a thread with its own stack
// size, the program's own path and libraries opened at run time. Built for both systems.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/program_path.h"
#include "platform/random.h"
#include "platform/shared_library.h"
#include "platform/thread.h"

namespace vellomark::platform {
namespace {

TEST(RandomBytes, FillsTheWholeBufferAndNeverRepeats) {
    // A buffer larger than one read of the source returns, and two draws that differ.
    std::vector<unsigned char> first(1 << 20);
    std::vector<unsigned char> second(first.size());
    ASSERT_TRUE(random_bytes(first));
    ASSERT_TRUE(random_bytes(second));
    EXPECT_NE(first, second);
    // Every byte value turns up in a mebibyte of random bytes; a tail left unfilled would not.
    std::array<bool, 256> seen{};
    for (std::size_t i = first.size() - 4096; i < first.size(); ++i) seen[first[i]] = true;
    EXPECT_GT(std::ranges::count(seen, true), 200);
    EXPECT_TRUE(random_bytes(std::span<unsigned char>{}));
}

// About 4 MiB of frames: more than a new thread's default stack on Windows (1 MiB), well within
// the 8 MiB asked for.
[[gnu::noinline]] int descend(int depth) {
    volatile char frame[4096] = {};
    if (depth == 0) return 0;
    // Used after the call, so that the call cannot become a jump that reuses the frame.
    return descend(depth - 1) + frame[depth % 4096];
}

TEST(RunOnThreadAndWait, RunsTheBodyOnAnotherThreadWithTheStackAskedFor) {
    const auto caller = std::this_thread::get_id();
    std::thread::id ran_on;
    int reached = -1;
    auto ran = run_on_thread_and_wait(8 * 1024 * 1024, "stack-test", [&] {
        ran_on = std::this_thread::get_id();
        reached = descend(1000);
    });
    ASSERT_TRUE(ran) << ran.error();
    // Waited for: what the body wrote is there once the call returns.
    EXPECT_EQ(reached, 0);
    EXPECT_NE(ran_on, caller);
}

TEST(ProgramPath, IsThisTestProgram) {
    const auto path = program_path();
    ASSERT_TRUE(path);
    EXPECT_TRUE(std::filesystem::is_regular_file(*path)) << *path;
    const auto name = std::filesystem::path(*path).filename().string();
    // platform_process_test here, windows_platform_test.exe in the Windows build.
    EXPECT_NE(name.find("platform_"), std::string::npos) << name;
}

#ifdef _WIN32
constexpr const char* kSystemLibrary = "kernel32.dll";
constexpr const char* kSymbol = "GetTickCount";
#else
constexpr const char* kSystemLibrary = "libc.so.6";
constexpr const char* kSymbol = "strlen";
#endif

TEST(SharedLibrary, FindsASymbolOfALoadedLibrary) {
    auto library = SharedLibrary::load(kSystemLibrary);
    ASSERT_TRUE(library) << library.error();
    EXPECT_NE(library->symbol(kSymbol), nullptr);
    EXPECT_EQ(library->symbol("vellomark_no_such_symbol"), nullptr);
}

TEST(SharedLibrary, AMissingLibraryIsAnErrorText) {
    auto library = SharedLibrary::load("vellomark-no-such-library.so.9");
    ASSERT_FALSE(library);
    EXPECT_FALSE(library.error().empty());
}

}  // namespace
}  // namespace vellomark::platform
