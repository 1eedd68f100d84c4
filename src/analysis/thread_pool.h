// The one thread pool of the programs: threads that take numbered items
// from a queue, each the next one as soon as it is free, so a thread the
// rest of the machine slows down takes fewer of them. What an item yields
// depends on its number alone, never on the thread that took it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace varnok {

class ThreadPool {
 public:
  // The items queued before any thread starts.
  explicit ThreadPool(std::deque<std::size_t> queued = {});
  // Closes the queue and waits for the threads.
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // `threads` threads that call work(item) for each item they take, until
  // the queue is closed and empty.
  void Start(std::size_t threads, const std::function<void(std::size_t item)>& work);
  void Add(std::size_t item);
  // The next queued item, taken away for play elsewhere; false when none.
  bool Take(std::size_t* item);
  // No more items will come: the threads end once the queue is empty.
  void Close();
  // True once every thread has ended, else false after `wait`.
  bool WaitFor(std::chrono::milliseconds wait);

 private:
  void Serve();

  std::mutex mutex_;
  std::condition_variable changed_, ended_;
  std::deque<std::size_t> queue_;
  std::function<void(std::size_t)> work_;
  bool closed_ = false;
  std::size_t running_ = 0;
  std::vector<std::thread> threads_;
};

// Calls task(i) for every i in [0, count) on `threads` threads of a pool.
// `tick` (may be empty) is called about ten times a second from the calling
// thread until all are done.
void ForEachOnThreads(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& task,
                      const std::function<void()>& tick);

}  // namespace varnok
