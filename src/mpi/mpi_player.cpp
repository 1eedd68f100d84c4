/*
 * Shares a list of tasks between process 0's own threads and the other processes of an MPI job,
 * which ask for work instead of being assigned it. The plan goes out first; then each worker in
 * ServeTasks sends one request per thread, and the function from Player answers with tasks. A
 * result counts as the next request. Finish comes last and ends the workers' loops. The MPI calls
 * here stay on the calling thread, and pool threads hand over their results through lists guarded
 * by a mutex.
 */
#include "mpi/mpi_player.h"

#include <mpi.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "analysis/thread_pool.h"

namespace varnok {

namespace {

enum Tag : int { kPlan = 1, kReady, kResult, kTask, kStop };

int ProcessCount() {
  int size = 1;
  MPI_Comm_size(MPI_COMM_WORLD, &size);
  return size;
}

void SendText(const std::string& text, int dest, int tag) {
  // An empty text travels as a zero-length message, which ReceiveText returns as an empty string.
  MPI_Send(text.data(), static_cast<int>(text.size()), MPI_CHAR, dest, tag, MPI_COMM_WORLD);
}

std::string ReceiveText(int source, int tag, MPI_Status* status = nullptr) {
  MPI_Status st;
  MPI_Probe(source, tag, MPI_COMM_WORLD, &st);
  int size = 0;
  MPI_Get_count(&st, MPI_CHAR, &size);
  std::string text(static_cast<std::size_t>(size), '\0');
  // Takes source and tag from the probed status, so that even with wildcards this receives the
  // message whose size was just measured.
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

// received_ starts as a copy of the zeroed sent_, so sent_ must be declared before it in the
// class.
MpiLeader::MpiLeader(std::size_t threads)
    : threads_(threads), sent_(static_cast<std::size_t>(ProcessCount()), 0), received_(sent_) {}

PlayTasks MpiLeader::Player() {
  return [this](const std::vector<std::size_t>& todo, const PlayTask& play, const TaskDone& done,
                const std::function<void()>& tick) {
    // The mutex and the list are declared before the pool so that they outlive it: its threads use
    // both.
    std::mutex mutex;
    std::vector<std::pair<std::size_t, TaskFigures>> finished;
    ThreadPool pool(std::deque<std::size_t>(todo.begin(), todo.end()));
    pool.Close();
    const auto send = [&](int dest, std::size_t task) {
      long long t = static_cast<long long>(task);
      MPI_Send(&t, 1, MPI_LONG_LONG, dest, kTask, MPI_COMM_WORLD);
      ++sent_[static_cast<std::size_t>(dest)];
    };
    // A request is answered with the next task, or waits.
    const auto answer = [&](int dest) {
      std::size_t task = 0;
      if (pool.Take(&task)) {
        send(dest, task);
      } else {
        // The rank stays in waiting_ after this call ends, since the worker will not ask again;
        // the next call serves it first.
        waiting_.push_back(dest);
      }
    };
    // The order of the two conditions matters: a task is taken from the pool only once a worker is
    // known to be waiting for it.
    for (std::size_t task = 0; !waiting_.empty() && pool.Take(&task); waiting_.pop_front()) {
      send(waiting_.front(), task);
    }
    pool.Start(threads_, [&](std::size_t task) {
      TaskFigures f = play(task);
      const std::lock_guard<std::mutex> hold(mutex);
      finished.emplace_back(task, std::move(f));
    });
    std::size_t remaining = todo.size();
    auto lastTick = std::chrono::steady_clock::now();
    while (remaining > 0) {
      bool busy = false;
      std::vector<std::pair<std::size_t, TaskFigures>> mine;
      {
        // Swapping keeps the lock short, and done then runs outside it, on this thread only.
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
      // Probes without blocking, so that local results and the tick are still handled while no
      // worker has anything to say.
      MPI_Iprobe(MPI_ANY_SOURCE, MPI_ANY_TAG, MPI_COMM_WORLD, &flag, &st);
      if (flag) {
        busy = true;
        const int src = st.MPI_SOURCE;
        // Counts requests and results alike, because Finish compares this with the total a worker
        // owes.
        ++received_[static_cast<std::size_t>(src)];
        if (st.MPI_TAG == kReady) {
          MPI_Recv(nullptr, 0, MPI_BYTE, src, kReady, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
        } else {
          auto [task, f] = ParseResult(ReceiveText(src, kResult));
          done(task, std::move(f));
          --remaining;
        }
        // Both kinds of message free one slot at the worker, so a worker holds at most as many
        // tasks as the requests it opened with.
        answer(src);
      }
      const auto now = std::chrono::steady_clock::now();
      if (tick && now - lastTick >= std::chrono::milliseconds(100)) {
        tick();
        lastTick = now;
      }
      if (!busy) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  };
}

void MpiLeader::Finish() {
  // A worker sends one request for each of its threads and one with each
  // result; every task was answered by a result, so the requests still due
  // are the first ones of a worker that started late.
  const auto due = [&](std::size_t r) { return static_cast<long long>(threads_) + sent_[r]; };
  // With 4 threads and 10 tasks sent, a worker owes 14 messages. Stop goes out only after the last
  // of them, so no request is left unreceived. This relies on the workers running the same thread
  // count as threads_.
  for (std::size_t r = 1; r < received_.size(); ++r) {
    while (received_[r] < due(r)) {
      MPI_Recv(nullptr, 0, MPI_BYTE, static_cast<int>(r), kReady, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
      ++received_[r];
    }
    MPI_Send(nullptr, 0, MPI_BYTE, static_cast<int>(r), kStop, MPI_COMM_WORLD);
  }
}

void ServeTasks(std::size_t threads, const PlayTask& play) {
  std::mutex mutex;
  std::deque<std::string> results;
  ThreadPool pool;
  pool.Start(threads, [&](std::size_t task) {
    std::string text = fmt::format("{} {}", task, EncodeFigures(play(task)));
    const std::lock_guard<std::mutex> hold(mutex);
    results.push_back(std::move(text));
  });
  // These opening requests are the only ones sent on their own; later ones ride on the results.
  for (std::size_t t = 0; t < threads; ++t) MPI_Send(nullptr, 0, MPI_BYTE, 0, kReady, MPI_COMM_WORLD);
  for (bool over = false; !over;) {
    bool busy = false;
    std::deque<std::string> ready;
    {
      const std::lock_guard<std::mutex> hold(mutex);
      ready.swap(results);
    }
    // Sent from this loop and not from the pool threads, which only queue their text.
    for (const auto& text : ready) {
      SendText(text, 0, kResult);
      busy = true;
    }
    int flag = 0;
    MPI_Status st;
    MPI_Iprobe(0, MPI_ANY_TAG, MPI_COMM_WORLD, &flag, &st);
    if (flag) {
      busy = true;
      // Finish sends stop after the results are in, so no task is in hand here.
      if (st.MPI_TAG == kStop) {
        MPI_Recv(nullptr, 0, MPI_BYTE, 0, kStop, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
        over = true;
      } else {
        long long task = 0;
        MPI_Recv(&task, 1, MPI_LONG_LONG, 0, kTask, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
        pool.Add(static_cast<std::size_t>(task));
      }
    }
    if (!busy) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

}  // namespace varnok
