// The shell's command thread: one job at a time, in the order posted, never on the posting thread.
#include "shell/command_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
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

// Jobs still waiting when the thread ends are dropped, never run: the page that asked for them is
// going away with the shell.
TEST(CommandThread, EndingDropsTheJobsNotYetStarted) {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool dropped = false;
    std::atomic<bool> waiting_job_ran{false};
    // Held only by the waiting job: it goes when the job is dropped (or after the job has run).
    struct DropNotice {
        std::mutex& mutex;
        std::condition_variable& changed;
        bool& dropped;
        ~DropNotice() {
            const std::lock_guard lock(mutex);
            dropped = true;
            changed.notify_all();
        }
    };
    {
        CommandThread thread;
        thread.post([&] {
            std::unique_lock lock(mutex);
            started = true;
            changed.notify_all();
            // Keeps the thread busy until the waiting job has gone; where ending ran it instead,
            // it would only go after this job, so the bound is what ends the wait.
            changed.wait_for(lock, 20s, [&] { return dropped; });
        });
        thread.post([&waiting_job_ran, notice = std::make_shared<DropNotice>(
                                           mutex, changed, dropped)] { waiting_job_ran = true; });
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 60s, [&] { return started; }));
    }
    EXPECT_FALSE(waiting_job_ran);
    EXPECT_TRUE(dropped);
}

}  // namespace
}  // namespace vellomark::shell
