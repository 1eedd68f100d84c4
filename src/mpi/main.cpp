// varnoksim-mpi: the tool's sharded runs, sweeps and day runs played by the processes
// of an MPI job (mpirun, srun), on one machine or many. Process 0 opens the
// working directory, reads the journal, hands out the copies or sweep chunks
// and prints and writes exactly what varnoksim-cli would; the others only
// play what it hands them.
#include <mpi.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

#include "analysis/days.h"
#include "analysis/sweep.h"
#include "analysis/tasks.h"
#include "jobs/analysis_session.h"
#include "jobs/command_flags.h"
#include "jobs/days_run.h"
#include "jobs/exit_status.h"
#include "jobs/interrupts.h"
#include "jobs/sweep_run.h"
#include "mpi/mpi_player.h"

using namespace varnok;

namespace {

constexpr const char* kProgram = "varnoksim-mpi";

// mpirun ends every process when one of them dies; process 0 says so.
void OnTerminate(int) {
  static const char msg[] =
      "\nvarnoksim-mpi: 実行を打ち切りました（プロセスの 1 つが終了したか、止められました）。"
      "--journal を付けていれば、同じコマンドで終わった分を飛ばして続けられます\n";
  (void)!::write(2, msg, sizeof msg - 1);
  ::_exit(ExitCode(Exit::Interrupted));
}

// The subcommands beside the sharded run.
enum class Command { Run, Sweep, Days };

// What --help prints before the tool's own usage.
const char* Usage(Command c) {
  static const std::string run = std::string(MpiPreamble()) + CliUsage(),
                           sweeps = std::string(MpiPreamble()) + SweepUsage(),
                           days = std::string(MpiPreamble()) + DaysUsage();
  return (c == Command::Sweep ? sweeps : c == Command::Days ? days : run).c_str();
}

// Made when the plan goes out; the run's player.
struct Lead {
  std::unique_ptr<MpiLeader> leader;
  PlayerFor For(std::size_t threads) {
    return [this, threads](const TaskPlan& plan) {
      SendPlan(EncodePlan(plan));
      leader = std::make_unique<MpiLeader>(threads);
      return leader->Player();
    };
  }
};

Exit LeadRun(int argc, char** argv, int ranks, Lead& lead) {
  CliArgs args;
  if (const auto ended = ReadCommandArgs(argc, argv, ParseCliArgs, Usage(Command::Run), kProgram, args)) return *ended;
  if (args.version) {
    std::printf("%s %s\n", kProgram, VARNOK_VERSION);
    return Exit::Ok;
  }
  return RunCopiesCommand(args, Placement{kProgram, args.threads, ranks},
                           lead.For(static_cast<std::size_t>(args.threads)));
}

Exit LeadSweep(int argc, char** argv, int ranks, Lead& lead) {
  SweepOptions o;
  if (const auto ended = ReadCommandArgs(argc, argv, ParseSweepArgs, Usage(Command::Sweep), "varnoksim-mpi sweep", o)) {
    return *ended;
  }
  return RunSweep(o, Placement{kProgram, o.threads, ranks}, lead.For(static_cast<std::size_t>(o.threads)));
}

Exit LeadDays(int argc, char** argv, int ranks, Lead& lead) {
  DaysOptions o;
  if (const auto ended = ReadCommandArgs(argc, argv, ParseDaysArgs, Usage(Command::Days), "varnoksim-mpi days", o)) {
    return *ended;
  }
  return RunDays(o, Placement{kProgram, o.threads, ranks}, lead.For(static_cast<std::size_t>(o.threads)));
}

// The arguments were read and checked by process 0 before it sent a plan.
void Serve(Command command, int argc, char** argv) {
  // mpirun sends SIGTERM to every process on Ctrl+C (and SIGKILL a moment
  // later): the tasks in hand stop, so process 0 can merge what finished,
  // write and say it before then.
  InstallQuietInterruptHandler();
  const std::string text = ReceivePlan();
  if (text.empty()) return;
  TaskPlan plan;
  DecodePlan(text, plan);
  if (command == Command::Days) {
    const DaysOptions o = ParseDaysArgs(argc, argv);
    DaysJob job(plan.loaded, o, plan.seed);
    ServeTasks(static_cast<std::size_t>(o.threads), [&](std::size_t t) { return job.Play(t); });
  } else if (command == Command::Sweep) {
    const SweepOptions o = ParseSweepArgs(argc, argv);
    const auto points = SweepGrid(o, plan.seed);
    SweepJob job(plan.loaded, points, o.sims, plan.resetRate);
    ServeTasks(static_cast<std::size_t>(o.threads), [&](std::size_t t) { return job.Play(t); });
  } else {
    const CliArgs args = ParseCliArgs(argc, argv);
    CopyJob job(plan.loaded, plan.seed, plan.copies, plan.runs);
    ServeTasks(static_cast<std::size_t>(args.threads), [&](std::size_t k) { return job.Play(k); });
  }
}

}  // namespace

int main(int argc, char** argv) {
  int provided = 0;
  MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
  int rank = 0, ranks = 1;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &ranks);
  const std::string_view word = argc > 1 ? argv[1] : "";
  const Command command = word == "sweep" ? Command::Sweep : word == "days" ? Command::Days : Command::Run;
  const int subArgc = command == Command::Run ? argc : argc - 1;
  char** subArgv = command == Command::Run ? argv : argv + 1;
  int code = 0;
  if (rank == 0) {
    std::signal(SIGTERM, OnTerminate);
    Lead lead;
    const auto leadCommand = command == Command::Sweep ? LeadSweep : command == Command::Days ? LeadDays : LeadRun;
    code = ExitCode(leadCommand(subArgc, subArgv, ranks, lead));
    if (command == Command::Run && code == ExitCode(Exit::Stopped)) {
      // mpirun ends with a status of its own once it was sent Ctrl+C; this
      // line says what happened (a sweep and a day run say it themselves).
      std::fputs("varnoksim-mpi: 中止しました。終わった分をまとめて出力しました（終了コード 5）\n", stderr);
    }
    // Everything is written and said: a signal from here on cuts nothing.
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, SIG_IGN);
    if (lead.leader) {
      lead.leader->Finish();
    } else {
      SendPlan("");
    }
  } else {
    Serve(command, subArgc, subArgv);
  }
  MPI_Finalize();
  return code;
}
