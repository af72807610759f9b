// The shell's command thread: one job at a time, in the order posted, never on the posting thread.
#include "shell/command_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace vellomark::shell {
namespace {

using namespace std::chrono_literals;

TEST(CommandThread, RunsJobsOneAtATimeInOrderAwayFromThePostingThread) {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> order;
    int running = 0;
    int most_at_once = 0;
    bool all_elsewhere = true;
    const auto poster = std::this_thread::get_id();
    {
        CommandThread thread;
        for (int i = 0; i < 20; ++i) {
            thread.post([&, i] {
                {
                    const std::lock_guard lock(mutex);
                    most_at_once = std::max(most_at_once, ++running);
                    all_elsewhere = all_elsewhere && std::this_thread::get_id() != poster;
                }
                std::this_thread::yield();
                const std::lock_guard lock(mutex);
                --running;
                order.push_back(i);
                changed.notify_all();
            });
        }
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 60s, [&] { return order.size() == 20; }));
    }
    std::vector<int> expected;
    for (int i = 0; i < 20; ++i) expected.push_back(i);
    EXPECT_EQ(order, expected);
    EXPECT_EQ(most_at_once, 1);
    EXPECT_TRUE(all_elsewhere);
}

TEST(CommandThread, EndingWaitsForTheRunningJob) {
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    std::thread releaser;
    {
        CommandThread thread;
        thread.post([&] {
            started = true;
            while (!release) std::this_thread::yield();
            finished = true;
        });
        while (!started) std::this_thread::yield();
        releaser = std::thread([&] { release = true; });
    }
    EXPECT_TRUE(finished);
    releaser.join();
}

}  // namespace
}  // namespace vellomark::shell
