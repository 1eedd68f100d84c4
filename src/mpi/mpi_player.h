// Tasks played by the processes of an MPI job. Process 0 holds the queue of
// tasks, hands the next one to whichever process asks, plays some itself
// and receives every result; the other processes play what they are given
// on their own threads. Every message a worker sends asks for one task; a
// request process 0 cannot answer yet waits for the next round or the end. Results come back as the same text a journal keeps,
// so where a task was played changes none of its bits.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "analysis/tasks.h"

namespace varnok {

// Process 0: hands out tasks and plays some on `threads` threads of its
// own. Its player may be called any number of times (a run that stops at a
// precision plays its copies in rounds); between calls the other processes
// wait for more. Finish ends them.
class MpiLeader {
 public:
  explicit MpiLeader(std::size_t threads);
  PlayTasks Player();
  // Once no more tasks will come: waits for every request still on its way
  // and tells every process to end.
  void Finish();

 private:
  std::size_t threads_;
  std::vector<long long> sent_, received_;  // tasks sent to, messages from each process
  std::deque<int> waiting_;                 // requests not yet answered, one entry each
};

// Process 0: the plan to every other process; an empty text tells them
// there is nothing to play (the run ended before it began).
void SendPlan(const std::string& plan);

// Another process: the plan process 0 sent (empty: nothing to play).
std::string ReceivePlan();

// Another process: asks for a task for each of its `threads` threads,
// plays what it is given and sends each one's figures back (each result
// asks for the next task) until process 0 says the run is over.
void ServeTasks(std::size_t threads, const PlayTask& play);

}  // namespace varnok
