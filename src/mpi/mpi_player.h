// Tasks played by the processes of an MPI job. Process 0 holds the queue of
// tasks, hands the next one to whichever process asks, plays some itself
// and receives every result; the other processes play what they are given
// on their own threads. Results come back as the same text a journal keeps,
// so where a task was played changes none of its bits.
#pragma once

#include <cstddef>
#include <string>

#include "analysis/tasks.h"

namespace varnok {

// Process 0: the player of a run whose plan the other processes receive
// first (SendPlan). `threads` play on this process as well.
PlayTasks MpiLeader(std::size_t threads);

// Process 0: the plan to every other process; an empty text tells them
// there is nothing to play (the run ended before it began).
void SendPlan(const std::string& plan);

// Another process: the plan process 0 sent (empty: nothing to play).
std::string ReceivePlan();

// Another process: asks for tasks, plays them on `threads` threads and
// sends each one's figures back until process 0 has no more.
void ServeTasks(std::size_t threads, const PlayTask& play);

}  // namespace varnok
