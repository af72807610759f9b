#include "shell/command_thread.h"

#include <utility>

namespace vellomark::shell {

// thread_ is the last member, so the mutex, condition variable and queue exist before serve starts
// on the new thread.
CommandThread::CommandThread() : thread_([this] { serve(); }) {}

CommandThread::~CommandThread() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_one();
    thread_.join();
}

void CommandThread::post(std::function<void()> job) {
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void CommandThread::serve() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // Stopping wins over queued jobs, and the destructor also clears them, so no job
            // starts after it.
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // The job runs with the lock released, so post can queue more jobs in the meantime.
        job();
    }
}

}  // namespace vellomark::shell
