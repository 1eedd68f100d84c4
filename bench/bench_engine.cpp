// Engine benchmarks, measured side by side in one run: the floor (plain
// std::mt19937 drawing as many DrawInt values as the engine does, the faster
// of its -O2 and -O3 builds), the generation limit (the project's own
// generator on its fastest path producing exactly the outputs a run takes,
// a block at a time), the generator on each instruction set, fast and
// logging normal runs, the hyena preparation's fast-forward alone, and fast
// hyena runs. Each case runs in its own child process so that its peak
// memory is its own; every timed case is repeated and the best round is
// kept, so the ratios hold on a noisy machine. The yardsticks and the engine
// alternate within each round.
//
//   varnok_bench [--data DIR] [--rounds N] [--games N] [--sims N] [--quick]
// (--games sets the fast runs' games and a quarter of it for the logging run;
// --sims the preset-7 hyena run's simulations, a fifth of them for preset 1)
// The output is Markdown: the machine, a table of cases and one of targets.
#include <sys/resource.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "machine/engine.h"
#include "machine/gameloop.h"
#include "machine/mt19937.h"
#include "runs/runs.h"
#include "state/record.h"
#include "state/tables.h"

using namespace varnok;

namespace varnok::bench {
std::uint64_t FloorO2(std::uint32_t seed, std::uint64_t draws);
std::uint64_t FloorO3(std::uint32_t seed, std::uint64_t draws);
}  // namespace varnok::bench

namespace {

constexpr std::uint32_t kSeed = 12345u;

// What the window does during a logging run: every ~100 ms the status
// refresh moves the pending text into the log box.
class WindowHost : public NullHost {
 public:
  explicit WindowHost(Engine& e) : e_(e) {}
  void Yield() override {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ >= std::chrono::milliseconds(100)) {
      last_ = now;
      Timer1_Timer();
    }
  }
  void InsertLog(const std::string& text) override { logBox_ += text; }
  void Timer1_Timer() override {
    logBox_ += e_.strTextBuff;
    e_.strTextBuff.clear();
  }
  std::size_t LogSize() const { return logBox_.size(); }

 private:
  Engine& e_;
  std::string logBox_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

// Counts the draws a run makes, on the engine's own stream.
struct CountingDraws {
  MtDraws* d;
  std::uint64_t count = 0;
  std::uint32_t DrawInt(std::uint32_t n) {
    ++count;
    return d->DrawInt(n);
  }
};

std::string g_dataDir = VARNOK_DATA_DIR;

Engine MakeEngine(std::int64_t setting) {
  Engine e;
  e.tables = LoadReleaseTables(g_dataDir);
  e.lngCfg = InitialisedRecord();
  e.lngCfg[cfgSetting] = setting;
  e.ResetMachine();
  e.sgenrand(kSeed);
  return e;
}

// Cases are timed in CPU time of the thread: on a shared machine wall time
// mostly measures the neighbours.
struct CpuClock {
  using time_point = double;
  static double now() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
  }
};

double Seconds(double a, double b) { return b - a; }

// What a child sends back.
struct CaseResult {
  double seconds = 0;
  double units = 0;   // games, draws or simulations
  double games = 0;   // games including fast-forward (hyena runs)
  double check = 0;   // a figure that depends on every draw, so nothing is optimised away
  long maxrssKb = 0;
  double outputs = 0;  // outputs taken from the engine's generator (runs)
};

// A case running in a forked child, so that its peak RSS is its own.
struct Child {
  pid_t pid;
  int fd;
};

Child Spawn(const std::function<CaseResult()>& fn) {
  int fds[2];
  if (pipe(fds) != 0) std::exit(2);
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const CaseResult r = fn();
    if (write(fds[1], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) _exit(3);
    _exit(0);
  }
  close(fds[1]);
  return {pid, fds[0]};
}

CaseResult Collect(Child c) {
  CaseResult r;
  const ssize_t got = read(c.fd, &r, sizeof r);
  close(c.fd);
  int status = 0;
  rusage ru{};
  wait4(c.pid, &status, 0, &ru);
  if (got != static_cast<ssize_t>(sizeof r) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "varnok_bench: a case failed\n");
    std::exit(1);
  }
  r.maxrssKb = ru.ru_maxrss;
  return r;
}

CaseResult InChild(const std::function<CaseResult()>& fn) { return Collect(Spawn(fn)); }

double RecordHash(const Record& r) {
  std::uint64_t h = 1469598103934665603ull;
  for (std::int64_t v : r) h = (h ^ static_cast<std::uint64_t>(v)) * 1099511628211ull;
  return static_cast<double>(h >> 11);
}

// The draws of a fast normal run of `games` games at `setting`.
std::uint64_t CountDraws(std::int64_t setting, std::int64_t games) {
  Engine e = MakeEngine(setting);
  CountingDraws src{&e.draws};
  NullHost host;
  YieldHook hook{&host};
  PlayGamesFast(e, src, hook, GameCount::Games(games));
  return src.count;
}

CaseResult Floor(std::uint64_t (*loop)(std::uint32_t, std::uint64_t), std::uint64_t draws) {
  const double t0 = CpuClock::now();
  const std::uint64_t sum = loop(kSeed, draws);
  const double t1 = CpuClock::now();
  return {Seconds(t0, t1), static_cast<double>(draws), 0, static_cast<double>(sum), 0, 0};
}

// The faster of the two floor builds, each timed in its own child.
CaseResult BestFloor(std::uint64_t draws) {
  const CaseResult o2 = InChild([&] { return Floor(varnok::bench::FloorO2, draws); });
  const CaseResult o3 = InChild([&] { return Floor(varnok::bench::FloorO3, draws); });
  return o2.seconds <= o3.seconds ? o2 : o3;
}

// The generation limit: the generator on `path` producing `words` outputs,
// read a block at a time as the game loops read them, every one summed so
// that none is left unmade. Sixteen sums side by side: one would make each
// addition wait for the last, and the reading would weigh on the figure.
CaseResult GenerationCase(MtPath path, std::uint64_t words) {
  constexpr int kSums = 16;
  Mt19937 gen(kSeed);
  gen.UsePath(path);
  std::uint32_t sums[kSums] = {};
  const double t0 = CpuClock::now();
  for (std::uint64_t left = words; left > 0;) {
    const std::uint32_t* block = gen.Block();
    const int first = gen.Position();
    const int end =
        first + static_cast<int>(std::min<std::uint64_t>(left, static_cast<std::uint64_t>(Mt19937::kN - first)));
    int i = first;
    for (; i + kSums <= end; i += kSums) {
      for (int j = 0; j < kSums; ++j) sums[j] += block[i + j];
    }
    for (; i < end; ++i) sums[0] += block[i];
    gen.Skip(end - first);
    left -= static_cast<std::uint64_t>(end - first);
  }
  const double t1 = CpuClock::now();
  std::uint32_t sum = 0;
  for (std::uint32_t v : sums) sum += v;
  return {Seconds(t0, t1), static_cast<double>(words), 0, static_cast<double>(sum), 0, 0};
}

// Outputs taken from the generator so far (it is never reseeded in a run).
std::uint64_t StreamPlace(const Mt19937& gen) {
  return gen.Blocks() * Mt19937::kN + static_cast<std::uint64_t>(gen.Position()) - Mt19937::kN;
}

CaseResult NormalRunCase(std::int64_t setting, std::int64_t games, bool fast, bool money = false) {
  Engine e = MakeEngine(setting);
  e.countMoney = money;
  e.lngCfg[cfgNormalGames] = games;
  e.lngCfg[cfgNormalFast] = fast ? 1 : 0;
  NullHost nullHost;
  WindowHost windowHost(e);
  RunHost& host = fast ? static_cast<RunHost&>(nullHost) : windowHost;
  const std::uint64_t place = StreamPlace(e.draws.gen);
  const double t0 = CpuClock::now();
  NormalRun(e, host);
  const double t1 = CpuClock::now();
  if (e.lngCfg[cfgGames] != games) std::exit(4);
  const double check = static_cast<double>(e.lngCfg[cfgCoinDiff]) + static_cast<double>(windowHost.LogSize());
  return {Seconds(t0, t1), static_cast<double>(games), static_cast<double>(games), check, 0,
          static_cast<double>(StreamPlace(e.draws.gen) - place)};
}

Engine MakeHyenaEngine(int preset, std::int64_t sims) {
  Engine e = MakeEngine(0);
  e.lngCfg[cfgRunKind] = 1;
  e.lngCfg[cfgHyenaPreset] = preset;
  e.lngCfg[cfgHyenaSims] = sims;
  e.lngCfg[cfgHyenaFast] = 1;
  e.lngCfg[cfgResetRate] = 0;  // every simulation is prepared by the fast-forward
  return e;
}

// The hyena preparation alone: preset 7's start, reached `sims` times.
CaseResult ForwardCase(std::int64_t sims) {
  Engine e = MakeHyenaEngine(7, sims);
  const std::int64_t start = e.lngCfg[HyenaStartSlot(7)];
  e.ClearRunState();
  e.blnHyena = true;
  std::int64_t games = 0;
  const double t0 = CpuClock::now();
  for (std::int64_t s = 0; s < sims; ++s) PrepareHyenaStart(e, start, &games);
  const double t1 = CpuClock::now();
  return {Seconds(t0, t1), static_cast<double>(games), static_cast<double>(games), RecordHash(e.lngCfg), 0, 0};
}

// The hyena run's own sequence of loop calls, replayed to count the games it
// plays, fast-forward included. The result carries the hash of the record it
// leaves, which must be that of HyenaRun itself, or the count is refused.
CaseResult CountHyenaGames(int preset, std::int64_t sims) {
  Engine e = MakeHyenaEngine(preset, sims);
  auto& cfg = e.lngCfg;
  const std::int64_t start = cfg[HyenaStartSlot(preset)];
  const std::int64_t end = cfg[HyenaEndSlot(preset)];
  e.ClearRunState();
  e.blnHyena = true;
  std::int64_t games = 0;
  NoYield none;
  for (std::int64_t s = 0; s < sims; ++s) {
    PrepareHyenaStart(e, start, &games);
    ClearSimulationCounters(cfg);
    std::int64_t left = end - start;
    while (left > 0) {
      left = PlayGamesFast(e, none, GameCount::Games(left));
      if (left == 0 && cfg[cfgRt] == 0) left = 1;
    }
    games += cfg[cfgGames];
  }
  e.ClearRunState();
  return {0, static_cast<double>(sims), static_cast<double>(games), RecordHash(cfg), 0, 0};
}

CaseResult HyenaCase(int preset, std::int64_t sims, bool money = false) {
  Engine e = MakeHyenaEngine(preset, sims);
  e.countMoney = money;
  NullHost host;
  const std::uint64_t place = StreamPlace(e.draws.gen);
  const double t0 = CpuClock::now();
  HyenaRun(e, host);
  const double t1 = CpuClock::now();
  const double draws = static_cast<double>(StreamPlace(e.draws.gen) - place);
  return {Seconds(t0, t1), static_cast<double>(sims), 0, RecordHash(e.lngCfg), 0, draws};
}

// The games a hyena run plays, fast-forward included, from a replay of it
// that must leave HyenaRun's own record, and the outputs the run takes.
struct HyenaSize {
  double games = 0, draws = 0;
};

HyenaSize HyenaGames(int preset, std::int64_t sims) {
  const Child counter = Spawn([&] { return CountHyenaGames(preset, sims); });
  const CaseResult run = InChild([&] { return HyenaCase(preset, sims); });
  const CaseResult count = Collect(counter);
  if (count.check != run.check) {
    std::fprintf(stderr, "varnok_bench: the hyena game count does not replay HyenaRun\n");
    std::exit(5);
  }
  return {count.games, run.outputs};
}

// The machine's load when the run starts: the other jobs sharing it.
std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

std::string Machine() {
  std::string model;
  std::ifstream cpu("/proc/cpuinfo");
  for (std::string line; std::getline(cpu, line);) {
    if (line.rfind("model name", 0) == 0) {
      model = line.substr(line.find(':') + 2);
      break;
    }
  }
  utsname u{};
  uname(&u);
  return model + ", " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " CPUs, " + u.sysname + " " + u.release;
}

// Keeps the faster of two results, and the larger peak memory.
void KeepBest(CaseResult& best, const CaseResult& r, bool first) {
  const long rss = first ? r.maxrssKb : std::max(best.maxrssKb, r.maxrssKb);
  if (first || r.seconds < best.seconds) best = r;
  best.maxrssKb = rss;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 7;
  std::int64_t normalGames = 100'000'000;
  std::int64_t logGames = 25'000'000;
  std::int64_t hyenaSims = 20'000;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--data" && i + 1 < argc) {
      g_dataDir = argv[++i];
    } else if (a == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--games" && i + 1 < argc) {
      normalGames = std::max<std::int64_t>(1, std::atoll(argv[++i]));
      logGames = std::max<std::int64_t>(1, normalGames / 4);
    } else if (a == "--sims" && i + 1 < argc) {
      hyenaSims = std::max<std::int64_t>(5, std::atoll(argv[++i]));
    } else if (a == "--quick") {
      // A smoke run of every case (for checking the harness, not for figures).
      rounds = 1;
      normalGames = 1'000'000;
      logGames = 100'000;
      hyenaSims = 200;
    } else {
      std::fprintf(stderr, "usage: varnok_bench [--data DIR] [--rounds N] [--games N] [--sims N] [--quick]\n");
      return 2;
    }
  }
  const std::int64_t forwardSims = std::max<std::int64_t>(1, hyenaSims / 10);
  const std::int64_t hyena1Sims = std::max<std::int64_t>(1, hyenaSims / 5);

  char date[32];
  const std::time_t now = std::time(nullptr);
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
  const MtPath best = Mt19937::BestPath();
  std::printf("- machine: %s\n", Machine().c_str());
  std::printf("- MT19937 path: %s (chosen at run time), compiler: GCC %d.%d.%d\n", PathName(best), __GNUC__,
              __GNUC_MINOR__, __GNUC_PATCHLEVEL__);
  std::printf("- date: %s, load average at the start %s\n", date, LoadAverage().c_str());
  std::printf("- thread CPU time, best of %d rounds, tables from %s\n\n", rounds, g_dataDir.c_str());

  const std::int64_t settings[] = {0, 5};
  std::uint64_t draws[2];
  for (int k = 0; k < 2; ++k) {
    const std::int64_t s = settings[k];
    draws[k] = static_cast<std::uint64_t>(InChild([&] {
                 return CaseResult{0, static_cast<double>(CountDraws(s, normalGames)), 0, 0, 0, 0};
               }).units);
  }
  const HyenaSize hyena7Size = HyenaGames(7, hyenaSims);
  const HyenaSize hyena1Size = HyenaGames(1, hyena1Sims);
  const auto hyena7Draws = static_cast<std::uint64_t>(hyena7Size.draws);
  // The generator on every vector path this CPU runs, on setting 1's draws.
  std::vector<MtPath> paths;
  for (MtPath p : {MtPath::Sse2, MtPath::Avx2, MtPath::Avx512}) {
    if (Mt19937::Supported(p)) paths.push_back(p);
  }

  // Every case once a round, the yardsticks beside the runs they are
  // compared with, so that all of them see the same machine conditions.
  CaseResult floorRes[2], limitRes[2], fastRes[2], fastLogRes, logRes, forwardRes, hyena7, hyena1, hyena7Limit;
  std::vector<CaseResult> pathRes(paths.size());
  CaseResult fastMoney, hyena7Money;  // the same runs counting money, as the tool's recorded runs do
  for (int i = 0; i < rounds; ++i) {
    const bool first = i == 0;
    for (int k = 0; k < 2; ++k) {
      const std::int64_t s = settings[k];
      KeepBest(floorRes[k], BestFloor(draws[k]), first);
      KeepBest(limitRes[k], InChild([&] { return GenerationCase(best, draws[k]); }), first);
      KeepBest(fastRes[k], InChild([&] { return NormalRunCase(s, normalGames, true); }), first);
      // The yardsticks produce what the run took: its outputs are the draws
      // counted game by game.
      if (fastRes[k].outputs != static_cast<double>(draws[k])) {
        std::fprintf(stderr, "varnok_bench: the fast run took %.0f outputs, not the %llu draws counted\n",
                     fastRes[k].outputs, static_cast<unsigned long long>(draws[k]));
        return 7;
      }
    }
    for (std::size_t p = 0; p < paths.size(); ++p) {
      KeepBest(pathRes[p], InChild([&] { return GenerationCase(paths[p], draws[0]); }), first);
      // Every path makes the same words.
      if (pathRes[p].check != limitRes[0].check) {
        std::fprintf(stderr, "varnok_bench: the %s generator's stream differs\n", PathName(paths[p]));
        return 6;
      }
    }
    // The logging run right after a fast run of its own length, so that the
    // two meet the same neighbours.
    KeepBest(fastLogRes, InChild([&] { return NormalRunCase(0, logGames, true); }), first);
    KeepBest(logRes, InChild([&] { return NormalRunCase(0, logGames, false); }), first);
    KeepBest(forwardRes, InChild([&] { return ForwardCase(forwardSims); }), first);
    KeepBest(hyena7Limit, InChild([&] { return GenerationCase(best, hyena7Draws); }), first);
    KeepBest(hyena7, InChild([&] { return HyenaCase(7, hyenaSims); }), first);
    KeepBest(hyena1, InChild([&] { return HyenaCase(1, hyena1Sims); }), first);
    KeepBest(fastMoney, InChild([&] { return NormalRunCase(0, normalGames, true, true); }), first);
    KeepBest(hyena7Money, InChild([&] { return HyenaCase(7, hyenaSims, true); }), first);
  }
  hyena7.games = hyena7Size.games;
  hyena1.games = hyena1Size.games;

  std::printf("| case | size | time (s) | ns/game | ns/output | games/s | sims/s | × floor | × limit | peak RSS (MiB) |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
  auto mib = [](long kb) { return kb / 1024.0; };
  // A row; a negative figure is left blank.
  auto row = [&](const std::string& what, const std::string& size, const CaseResult& r, double games, double outputs,
                 double sims, double xFloor, double xLimit) {
    auto cell = [](double v, const char* fmt) {
      char buf[32] = "";
      if (v >= 0) std::snprintf(buf, sizeof buf, fmt, v);
      return std::string(buf);
    };
    std::printf("| %s | %s | %.3f | %s | %s | %s | %s | %s | %s | %.1f |\n", what.c_str(), size.c_str(), r.seconds,
                cell(games > 0 ? r.seconds * 1e9 / games : -1, "%.2f").c_str(),
                cell(outputs > 0 ? r.seconds * 1e9 / outputs : -1, "%.3f").c_str(),
                cell(games > 0 ? games / r.seconds : -1, "%.3g").c_str(),
                cell(sims > 0 ? sims / r.seconds : -1, "%.3g").c_str(), cell(xFloor, "%.2f").c_str(),
                cell(xLimit, "%.2f").c_str(), mib(r.maxrssKb));
  };
  auto count = [](double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return std::string(buf);
  };
  const double games = static_cast<double>(normalGames);
  const std::string bestName = PathName(best);
  for (int k = 0; k < 2; ++k) {
    const std::string setting = std::to_string(settings[k] + 1);
    const auto d = static_cast<double>(draws[k]);
    char perGame[32];
    std::snprintf(perGame, sizeof perGame, " (%.4f/game)", d / games);
    row("floor: std::mt19937, draws of setting " + setting, count(d) + " draws" + perGame, floorRes[k], games, d, -1,
        1.0, floorRes[k].seconds / limitRes[k].seconds);
    row("generation limit: Mt19937 (" + bestName + "), draws of setting " + setting, count(d) + " outputs",
        limitRes[k], games, d, -1, limitRes[k].seconds / floorRes[k].seconds, 1.0);
    row("fast normal run, setting " + setting, count(games) + " games", fastRes[k], games, d, -1,
        fastRes[k].seconds / floorRes[k].seconds, fastRes[k].seconds / limitRes[k].seconds);
  }
  for (std::size_t p = 0; p < paths.size(); ++p) {
    const auto d = static_cast<double>(draws[0]);
    row(std::string("generator: Mt19937 on ") + PathName(paths[p]) + ", a block at a time", count(d) + " outputs",
        pathRes[p], -1, d, -1, pathRes[p].seconds / floorRes[0].seconds, pathRes[p].seconds / limitRes[0].seconds);
  }
  const auto logG = static_cast<double>(logGames);
  row("fast normal run, setting 1, beside the logging run", count(logG) + " games", fastLogRes, logG, -1, -1, -1, -1);
  char logRatio[48];
  std::snprintf(logRatio, sizeof logRatio, " (%.2f × fast)", logRes.seconds / fastLogRes.seconds);
  row(std::string("logging normal run, setting 1, log flushed every 100 ms") + logRatio, count(logG) + " games", logRes,
      logG, -1, -1, -1, -1);
  const double nsFloor1 = floorRes[0].seconds * 1e9 / games;
  const double nsForward = forwardRes.seconds * 1e9 / forwardRes.games;
  row("hyena preparation alone (fast-forward), preset 7, setting 1",
      std::to_string(forwardSims) + " sims, " + count(forwardRes.games) + " games", forwardRes, forwardRes.games, -1,
      -1, nsForward / nsFloor1, -1);
  // The hyena runs against the floor of a 100,000,000-game normal run.
  const double floor100M = nsFloor1 * 1e8 * 1e-9;
  const Record rec = InitialisedRecord();
  row("generation limit: Mt19937 (" + bestName + "), draws of hyena preset 7", count(hyena7Size.draws) + " outputs",
      hyena7Limit, -1, hyena7Size.draws, -1, -1, 1.0);
  for (const auto& [preset, r, size] : {std::tuple{1, hyena1, hyena1Size}, std::tuple{7, hyena7, hyena7Size}}) {
    const std::string name = "fast hyena run, preset " + std::to_string(preset) + " (" +
                             std::to_string(rec[HyenaStartSlot(preset)]) + "G～" +
                             std::to_string(rec[HyenaEndSlot(preset)]) + "G), setting 1, reset 0 %";
    row(name, count(r.units) + " sims, " + count(size.games) + " games", r, size.games, size.draws, r.units,
        r.seconds / floor100M, preset == 7 ? r.seconds / hyena7Limit.seconds : -1);
  }
  // The money-counting twins, as the tool's recorded runs play: their cost against the plain runs.
  row(fmt::format("fast normal run, setting 1, counting money ({:.2f} × plain)", fastMoney.seconds / fastRes[0].seconds),
      count(games) + " games", fastMoney, games, -1, -1, fastMoney.seconds / floor100M, -1);
  row(fmt::format("fast hyena run, preset 7, setting 1, reset 0 %, counting money ({:.2f} × plain)",
                  hyena7Money.seconds / hyena7.seconds),
      count(hyena7.units) + " sims", hyena7Money, hyena7Size.games, -1, hyena7.units, -1, -1);
  const double hyenaRatio = hyena7.seconds / floor100M * (20'000.0 / static_cast<double>(hyenaSims));
  std::printf("\nThe floor and the generation limit produce exactly the outputs the run beside them takes. The "
              "hyena runs' × floor is against the floor's time for 100,000,000 games (%.3f s).\n\n",
              floor100M);
  std::printf("| target | value | limit | result |\n|---|---|---|---|\n");
  auto target = [](const std::string& what, double value, double limit) {
    std::printf("| %s | %.3f | ≤ %.2f | %s |\n", what.c_str(), value, limit, value <= limit ? "met" : "NOT MET");
  };
  for (std::size_t p = 0; p < paths.size(); ++p) {
    if (paths[p] != MtPath::Avx2 && paths[p] != best) continue;
    target(std::string("generator on ") + PathName(paths[p]) + ", ns an output", pathRes[p].seconds * 1e9 / draws[0],
           0.4);
  }
  target("fast normal run, setting 1, × generation limit", fastRes[0].seconds / limitRes[0].seconds, 1.25);
  target("fast normal run, setting 6, × generation limit", fastRes[1].seconds / limitRes[1].seconds, 1.25);
  target("fast hyena run, preset 7, reset 0 %, × generation limit", hyena7.seconds / hyena7Limit.seconds, 1.25);
  target("logging run × fast run, per game", logRes.seconds / fastLogRes.seconds, 1.5);
  target("fast normal run, setting 1, × floor", fastRes[0].seconds / floorRes[0].seconds, 0.5);
  target("fast normal run, setting 6, × floor", fastRes[1].seconds / floorRes[1].seconds, 0.5);
  target("fast hyena run, preset 7, 20,000 sims, reset 0 %, × floor", hyenaRatio, 4.4);
  target("fast-forward per game × floor per game", nsForward / nsFloor1, 0.3);
  return 0;
}
