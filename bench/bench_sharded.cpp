// The sharded hyena run: the same simulations played on 1, 2, 4, ... threads
// as varnoksim-cli --threads N plays them (its copies as a CopyJob's tasks on
// the thread pool, each finished copy handed back as a task's figures), each
// count timed as the best of a few rounds, and its speed-up over one thread
// (target: at least 0.8 x N). The CPU seconds of the best round show whether
// sharding itself costs anything: they stay flat when only the free cores
// limit the speed-up (a busy machine).
//
//   varnok_bench_sharded [--data DIR] [--sims N] [--rounds N] [--max-threads N] [--every] [--help]
//
// --every times every thread count from 1 to the maximum, not just the powers
// of two and the maximum.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/analysis_stats.h"
#include "analysis/tasks.h"
#include "state/record.h"
#include "state/tables.h"

using namespace varnok;

namespace {

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

double PlayCopies(const Engine& loaded, std::int64_t sims, std::int64_t threads, std::int64_t* games,
                   std::int64_t* copies, double* cpu) {
  Engine run = loaded;
  run.lngCfg[cfgHyenaSims] = sims;
  const std::int64_t n = DefaultCopies(sims, true);
  CopyJob job(run, 12345u, n, 1);
  std::vector<TaskFigures> figures(job.count());
  std::vector<std::size_t> todo(job.count());
  for (std::size_t k = 0; k < todo.size(); ++k) todo[k] = k;
  const double c0 = CpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  OnThreads(static_cast<std::size_t>(threads))(
      todo, [&](std::size_t k) { return job.Play(k); },
      [&](std::size_t k, TaskFigures&& f) { figures[k] = std::move(f); }, {});
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  *cpu = CpuSeconds() - c0;
  *games = MergePress(figures, 0, loaded.lngCfg).games;
  *copies = n;
  return secs;
}

}  // namespace

int main(int argc, char** argv) {
  std::string data = VARNOK_DATA_DIR;
  std::int64_t sims = 400000, rounds = 3;
  bool every = false;
  std::int64_t maxThreads = std::max(1u, std::thread::hardware_concurrency());
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      std::fputs(
          "usage: varnok_bench_sharded [--data DIR] [--sims N] [--rounds N] [--max-threads N] [--every]\n"
          "  Times the same fast hyena simulations on 1, 2, 4, ... threads (best of --rounds)\n"
          "  and prints each count's speed-up over one thread and its CPU seconds.\n"
          "  --data DIR       release tables (default: the source tree's data/)\n"
          "  --sims N         simulations per round (default 400000)\n"
          "  --rounds N       rounds per thread count (default 3)\n"
          "  --max-threads N  highest thread count (default: the cores)\n"
          "  --every          every count from 1 to the maximum, not just the powers of two\n",
          stdout);
      return 0;
    }
    const char* value = i + 1 < argc ? argv[i + 1] : "0";
    if (!std::strcmp(argv[i], "--every")) {
      every = true;
      continue;
    }
    if (!std::strcmp(argv[i], "--data")) data = value;
    if (!std::strcmp(argv[i], "--sims")) sims = std::atoll(value);
    if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoll(value);
    if (!std::strcmp(argv[i], "--max-threads")) maxThreads = std::atoll(value);
    ++i;
  }
  Engine loaded;
  loaded.tables = LoadReleaseTables(data);
  loaded.lngCfg = InitialisedRecord();
  loaded.lngCfg[cfgSetting] = 0;
  loaded.ResetMachine();
  loaded.lngCfg[cfgRunKind] = 1;
  loaded.lngCfg[cfgHyenaPreset] = 0;
  loaded.lngCfg[HyenaStartSlot(0)] = 400;
  loaded.lngCfg[HyenaEndSlot(0)] = 500;
  loaded.lngCfg[cfgResetRate] = 10;
  loaded.lngCfg[cfgHyenaFast] = 1;

  std::vector<std::int64_t> counts;
  for (std::int64_t n = 1; n < maxThreads; n = every ? n + 1 : n * 2) counts.push_back(n);
  counts.push_back(maxThreads);

  std::printf("sharded hyena run: 設定1 400G～500G リセット率10%%, %lld simulations, best of %lld rounds, %u cores\n",
              static_cast<long long>(sims), static_cast<long long>(rounds), std::thread::hardware_concurrency());
  std::printf("%8s %7s %10s %10s %14s %9s %9s %7s\n", "threads", "copies", "seconds", "cpu-s", "sims/s", "speed-up",
              "target", "");
  double one = 0;
  for (auto n : counts) {
    double best = 1e300, bestCpu = 0;
    std::int64_t games = 0, copies = 0;
    for (std::int64_t r = 0; r < rounds; ++r) {
      double cpu = 0;
      const double t = PlayCopies(loaded, sims, n, &games, &copies, &cpu);
      if (t < best) {
        best = t;
        bestCpu = cpu;
      }
    }
    if (n == 1) one = best;
    const double speedup = one / best;
    std::printf("%8lld %7lld %10.3f %10.3f %14.0f %9.2f %9.2f %7s\n", static_cast<long long>(n),
                static_cast<long long>(copies), best, bestCpu,
                static_cast<double>(sims) / best, speedup, 0.8 * static_cast<double>(n),
                speedup >= 0.8 * static_cast<double>(n) ? "ok" : "below");
  }
  return 0;
}
