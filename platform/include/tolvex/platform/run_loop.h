#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace tolvex::platform {

using Task = std::function<void()>;
using TimerId = std::uint64_t;

// Readiness bits for watched file descriptors.
enum IoEvents : unsigned { kIoReadable = 1U, kIoWritable = 2U, kIoError = 4U };

class RunLoop;

// Posts to a loop from threads that may outlive it (a system's HTTP
// callbacks): once the loop is gone a post is dropped instead of reaching
// freed memory. Safe from any thread.
class ThreadPoster {
 public:
  explicit ThreadPoster(RunLoop& loop) : loop_(&loop) {}
  // Answers whether the loop took the task.
  bool post(Task task);
  // Called by the loop as it goes, before anything it posts with is torn down.
  void detach() {
    const std::lock_guard lock(mutex_);
    loop_ = nullptr;
  }

 private:
  std::mutex mutex_;
  RunLoop* loop_;
};

// The main thread's loop. Every SDK delay is a postAfter; the HTTP layer
// registers its sockets and its transfer timer here.
class RunLoop {
 public:
  virtual ~RunLoop() = default;

  // Runs the task on the main thread at the loop's next turn. Safe from any thread.
  virtual void post(Task task) = 0;
  // Runs the task after the delay on the loop's clock (virtual in tests).
  virtual TimerId postAfter(double seconds, Task task) = 0;
  // Like postAfter but always on the wall clock: network time-outs must not
  // wait for a test to advance a virtual clock.
  virtual TimerId postAfterRealTime(double seconds, Task task) = 0;
  // Cancels a timer that has not run yet; unknown ids are ignored.
  virtual void cancel(TimerId id) = 0;
  // Seconds on the loop's clock, monotonic.
  [[nodiscard]] virtual double now() const = 0;

  // Calls onReady(events) on the main thread whenever the descriptor is ready
  // for any of the events. Watching a descriptor again replaces its watch.
  // On Windows `fd` is a SOCKET.
  virtual void watch(int fd, unsigned events, std::function<void(unsigned ready)> onReady) = 0;
  virtual void unwatch(int fd) = 0;

  // What threads that may outlive the loop post through.
  [[nodiscard]] virtual std::shared_ptr<ThreadPoster> threadPoster() = 0;
};

inline bool ThreadPoster::post(Task task) {
  const std::lock_guard lock(mutex_);
  if (loop_ == nullptr) return false;
  loop_->post(std::move(task));
  return true;
}

}  // namespace tolvex::platform
