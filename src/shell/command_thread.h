/// @brief The shell's command thread: jobs run one at a time, in the order they were posted.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace vellomark::shell {

/// One thread of its own that runs posted jobs one after the other, each to its end, so that
/// the thread that posts them (the GTK main thread, which paints the page) is never held up.
class CommandThread {
  public:
    CommandThread();
    /// Lets the running job end, drops the jobs not yet started, and joins the thread.
    ~CommandThread();
    CommandThread(const CommandThread&) = delete;
    CommandThread& operator=(const CommandThread&) = delete;

    void post(std::function<void()> job);

  private:
    void serve();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace vellomark::shell
