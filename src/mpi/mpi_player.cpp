#include "mpi/mpi_player.h"

#include <mpi.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace varnok {

namespace {

enum Tag : int { kPlan = 1, kReady, kResult, kTask, kStop };

int ProcessCount() {
  int size = 1;
  MPI_Comm_size(MPI_COMM_WORLD, &size);
  return size;
}

void SendText(const std::string& text, int dest, int tag) {
  MPI_Send(text.data(), static_cast<int>(text.size()), MPI_CHAR, dest, tag, MPI_COMM_WORLD);
}

std::string ReceiveText(int source, int tag, MPI_Status* status = nullptr) {
  MPI_Status st;
  MPI_Probe(source, tag, MPI_COMM_WORLD, &st);
  int size = 0;
  MPI_Get_count(&st, MPI_CHAR, &size);
  std::string text(static_cast<std::size_t>(size), '\0');
  MPI_Recv(text.data(), size, MPI_CHAR, st.MPI_SOURCE, st.MPI_TAG, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
  if (status) *status = st;
  return text;
}

// "TASK FIGURES" as a worker sends a result.
std::pair<std::size_t, TaskFigures> ParseResult(const std::string& text) {
  const auto sp = text.find(' ');
  if (sp == std::string::npos) throw std::invalid_argument("bad result");
  return {std::stoull(text.substr(0, sp)), DecodeFigures(std::string_view(text).substr(sp + 1))};
}

}  // namespace

void SendPlan(const std::string& plan) {
  for (int r = 1; r < ProcessCount(); ++r) SendText(plan, r, kPlan);
}

std::string ReceivePlan() { return ReceiveText(0, kPlan); }

PlayTasks MpiLeader(std::size_t threads) {
  return [threads](const std::vector<std::size_t>& todo, const PlayTask& play, const TaskDone& done,
                   const std::function<void()>& tick) {
    const int size = ProcessCount();
    std::mutex mutex;
    std::deque<std::size_t> queue(todo.begin(), todo.end());
    std::vector<std::pair<std::size_t, TaskFigures>> finished;
    const auto take = [&](std::size_t* task) {
      const std::lock_guard<std::mutex> hold(mutex);
      if (queue.empty()) return false;
      *task = queue.front();
      queue.pop_front();
      return true;
    };
    std::vector<std::thread> pool;
    for (std::size_t t = 0; t < threads; ++t) {
      pool.emplace_back([&] {
        for (std::size_t task; take(&task);) {
          TaskFigures f = play(task);
          const std::lock_guard<std::mutex> hold(mutex);
          finished.emplace_back(task, std::move(f));
        }
      });
    }
    std::size_t remaining = todo.size();
    std::vector<long long> outstanding(static_cast<std::size_t>(size), 0);
    std::vector<bool> stopped(static_cast<std::size_t>(size), false), over(static_cast<std::size_t>(size), false);
    int workersLeft = size - 1;
    const auto answer = [&](int dest) {
      const auto d = static_cast<std::size_t>(dest);
      std::size_t task = 0;
      if (take(&task)) {
        long long t = static_cast<long long>(task);
        MPI_Send(&t, 1, MPI_LONG_LONG, dest, kTask, MPI_COMM_WORLD);
        ++outstanding[d];
      } else {
        MPI_Send(nullptr, 0, MPI_BYTE, dest, kStop, MPI_COMM_WORLD);
        stopped[d] = true;
      }
    };
    auto lastTick = std::chrono::steady_clock::now();
    while (remaining > 0 || workersLeft > 0) {
      bool busy = false;
      std::vector<std::pair<std::size_t, TaskFigures>> mine;
      {
        const std::lock_guard<std::mutex> hold(mutex);
        mine.swap(finished);
      }
      for (auto& [task, f] : mine) {
        done(task, std::move(f));
        --remaining;
        busy = true;
      }
      int flag = 0;
      MPI_Status st;
      MPI_Iprobe(MPI_ANY_SOURCE, MPI_ANY_TAG, MPI_COMM_WORLD, &flag, &st);
      if (flag) {
        busy = true;
        const int src = st.MPI_SOURCE;
        const auto s = static_cast<std::size_t>(src);
        if (st.MPI_TAG == kReady) {
          MPI_Recv(nullptr, 0, MPI_BYTE, src, kReady, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
          answer(src);
        } else {
          auto [task, f] = ParseResult(ReceiveText(src, kResult));
          --outstanding[s];
          done(task, std::move(f));
          --remaining;
          if (!stopped[s]) answer(src);
        }
        if (stopped[s] && outstanding[s] == 0 && !over[s]) {
          over[s] = true;
          --workersLeft;
        }
      }
      const auto now = std::chrono::steady_clock::now();
      if (tick && now - lastTick >= std::chrono::milliseconds(100)) {
        tick();
        lastTick = now;
      }
      if (!busy) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    for (auto& t : pool) t.join();
  };
}

void ServeTasks(std::size_t threads, const PlayTask& play) {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::size_t> queue;
  std::deque<std::string> results;
  bool closing = false;
  std::vector<std::thread> pool;
  for (std::size_t t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      for (;;) {
        std::size_t task = 0;
        {
          std::unique_lock<std::mutex> hold(mutex);
          changed.wait(hold, [&] { return !queue.empty() || closing; });
          if (queue.empty()) return;
          task = queue.front();
          queue.pop_front();
        }
        std::string text = fmt::format("{} {}", task, EncodeFigures(play(task)));
        {
          const std::lock_guard<std::mutex> hold(mutex);
          results.push_back(std::move(text));
        }
        changed.notify_all();
      }
    });
  }
  // The answer to a request: a task (true) or the end of the work.
  const auto answered = [&] {
    MPI_Status st;
    MPI_Probe(0, MPI_ANY_TAG, MPI_COMM_WORLD, &st);
    if (st.MPI_TAG == kStop) {
      MPI_Recv(nullptr, 0, MPI_BYTE, 0, kStop, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
      return false;
    }
    long long task = 0;
    MPI_Recv(&task, 1, MPI_LONG_LONG, 0, kTask, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    {
      const std::lock_guard<std::mutex> hold(mutex);
      queue.push_back(static_cast<std::size_t>(task));
    }
    changed.notify_all();
    return true;
  };
  bool stopped = false;
  std::size_t inFlight = 0;
  for (std::size_t t = 0; t < threads && !stopped; ++t) {
    MPI_Send(nullptr, 0, MPI_BYTE, 0, kReady, MPI_COMM_WORLD);
    if (answered()) {
      ++inFlight;
    } else {
      stopped = true;
    }
  }
  while (inFlight > 0) {
    std::string text;
    {
      std::unique_lock<std::mutex> hold(mutex);
      changed.wait(hold, [&] { return !results.empty(); });
      text = std::move(results.front());
      results.pop_front();
    }
    SendText(text, 0, kResult);
    --inFlight;
    if (!stopped) {
      if (answered()) {
        ++inFlight;
      } else {
        stopped = true;
      }
    }
  }
  {
    const std::lock_guard<std::mutex> hold(mutex);
    closing = true;
  }
  changed.notify_all();
  for (auto& t : pool) t.join();
}

}  // namespace varnok
