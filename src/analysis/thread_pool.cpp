/*
 * Worker threads share one locked queue and run each item outside the lock. Closing the queue lets
 * them drain what is left and end, and a count of running threads tells the waiting caller when
 * the last has gone.
 */
#include "analysis/thread_pool.h"

#include <algorithm>
#include <numeric>

namespace varnok {

ThreadPool::ThreadPool(std::deque<std::size_t> queued) : queue_(std::move(queued)) {}

ThreadPool::~ThreadPool() {
  Close();
  for (auto& t : threads_) t.join();
}

void ThreadPool::Start(std::size_t threads, const std::function<void(std::size_t)>& work) {
  {
    const std::lock_guard<std::mutex> hold(mutex_);
    work_ = work;
    // Counted before the threads exist, so WaitFor cannot see zero and report the end while they
    // are still starting.
    running_ += threads;
  }
  for (std::size_t t = 0; t < threads; ++t) threads_.emplace_back([this] { Serve(); });
}

void ThreadPool::Serve() {
  for (;;) {
    std::size_t item = 0;
    {
      std::unique_lock<std::mutex> hold(mutex_);
      changed_.wait(hold, [&] { return !queue_.empty() || closed_; });
      // Reached with an empty queue only after Close; items still queued at closing are played
      // first.
      if (queue_.empty()) {
        --running_;
        ended_.notify_all();
        return;
      }
      item = queue_.front();
      queue_.pop_front();
    }
    work_(item);
  }
}

void ThreadPool::Add(std::size_t item) {
  {
    const std::lock_guard<std::mutex> hold(mutex_);
    queue_.push_back(item);
  }
  changed_.notify_one();
}

bool ThreadPool::Take(std::size_t* item) {
  const std::lock_guard<std::mutex> hold(mutex_);
  if (queue_.empty()) return false;
  *item = queue_.front();
  queue_.pop_front();
  return true;
}

void ThreadPool::Close() {
  {
    const std::lock_guard<std::mutex> hold(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

bool ThreadPool::WaitFor(std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> hold(mutex_);
  return ended_.wait_for(hold, wait, [&] { return running_ == 0; });
}

void ForEachOnThreads(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& task,
                      const std::function<void()>& tick) {
  std::deque<std::size_t> items(count);
  std::iota(items.begin(), items.end(), std::size_t{0});
  ThreadPool pool(std::move(items));
  pool.Close();
  // At least one thread, but no more than there are items: 8 threads for 3 items become 3. With no
  // items none start, and WaitFor returns true at once.
  pool.Start(std::min(std::max<std::size_t>(1, threads), count), task);
  while (!pool.WaitFor(std::chrono::milliseconds(100))) {
    if (tick) tick();
  }
}

}  // namespace varnok
