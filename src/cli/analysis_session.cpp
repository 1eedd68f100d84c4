/*
 * Collects the figures of each press, prints their confidence interval on stderr and finally
 * writes everything as one JSON document. A run on one engine goes through BeginPress and EndPress
 * for each press and then Finish; RunSharded instead plays copies on several threads, merges their
 * figures and calls Finish itself. Both ways fill `presses_` and share the clock `start_`. Only
 * the merged run text goes to stdout, which keeps it apart from messages and progress.
 */
#include "cli/analysis_session.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include <fmt/format.h>

#include "analysis/analysis_json.h"
#include "cli/cli_host.h"
#include "reports/format.h"
#include "state/atomicfile.h"

namespace varnok {

AnalysisSession::AnalysisSession(const std::optional<std::string>& jsonPath, std::int64_t threads)
    : threads_(threads) {
  // Resolved at once, so a later change of the working directory doesn't move the output.
  if (jsonPath) json_ = std::filesystem::absolute(*jsonPath).string();
}

void AnalysisSession::BeginPress(const Engine& e, std::uint32_t seed) {
  if (!active()) return;
  // Only the first press starts the clock, so the elapsed time also covers the pauses between
  // presses.
  if (presses_.empty()) start_ = std::chrono::steady_clock::now();
  recorder_.Begin(e, seed);
}

namespace {
void PrintInterval(const PressFigures& f) {
  const RatioInterval iv = IntervalOf(f.units);
  // Without a lower bound there is no interval to print, so the press passes silently.
  if (!iv.low) return;
  std::fprintf(stderr, "OUT/IN %s%%  95%%信頼区間 %s%% ～ %s%%（%s %lld）\n", FormatRatio(*iv.percent).c_str(),
               FormatRatio(*iv.low).c_str(), FormatRatio(*iv.high).c_str(), f.hyena ? "シミュ" : "バッチ",
               static_cast<long long>(iv.units));
}
}  // namespace

void AnalysisSession::EndPress(const Engine& e) {
  if (!active()) return;
  presses_.push_back(recorder_.End(e));
  PrintInterval(presses_.back());
}

Exit AnalysisSession::RunSharded(const Engine& loaded, std::uint32_t seed, std::int64_t runs) {
  const Record& cfg = loaded.lngCfg;
  const bool hyena = cfg[cfgRunKind] != 0;
  if ((hyena ? cfg[cfgHyenaFast] : cfg[cfgNormalFast]) == 0) {
    std::fputs("varnoksim-cli: --threads は高速モードの実行でだけ使えます（--fast）\n", stderr);
    return Exit::Usage;
  }
  const std::int64_t total = hyena ? cfg[cfgHyenaSims] : cfg[cfgNormalGames];
  // No more threads than units of work, but at least one: 8 threads for 3 simulations become 3,
  // and a total of 0 gives 1.
  const std::int64_t threads = std::max<std::int64_t>(1, std::min(threads_, total));
  const std::int64_t n = ShardCount(total, threads, hyena);
  ShardMachines copies = CopyForShards(loaded, seed, n);
  shardSeeds_ = copies.seeds;
  std::fprintf(stderr,
               "varnoksim-cli: 読み込んだ状態の複製 %lld 台を %lld スレッドで実行します（種 %u から各台の種を導出）。"
               "varnokcfg.txt と varnoklog.txt は書きません。\n",
               static_cast<long long>(n), static_cast<long long>(threads), seed);
  const bool tty = ::isatty(2) != 0;
  const std::function<void(std::int64_t, std::int64_t)> progress = [&](std::int64_t sims, std::int64_t games) {
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // The remaining games are only approximate, and clamped because the count may pass the total.
    const std::string left = hyena ? fmt::format("残りシミュ回数: {}", total - sims)
                                   : fmt::format("残りゲーム数: 約{}", std::max<std::int64_t>(0, total - games));
    std::fprintf(stderr, "\r%s  経過 %.1f 秒  %lld 台 %lld スレッド\033[K", left.c_str(), secs,
                 static_cast<long long>(n), static_cast<long long>(threads));
    std::fflush(stderr);
  };
  start_ = std::chrono::steady_clock::now();
  // An interrupt is checked before each press; presses already merged are kept and still written
  // by Finish.
  for (std::int64_t press = 0; press < runs && !CliHost::Interrupted(); ++press) {
    auto shards = PlayShards(copies.machines, copies.seeds, static_cast<std::size_t>(threads),
                             tty ? progress : nullptr);
    if (tty) std::fputs("\r\033[K", stderr);
    PressFigures merged = MergePresses(shards, cfg);
    const std::string text = MergedRunText(merged);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    PrintInterval(merged);
    presses_.push_back(merged);
    // Pushed together with the merged figures, so index i means the same press in both lists, as
    // Finish requires.
    shardPresses_.push_back(std::move(shards));
  }
  return Finish(seed) ? Exit::Ok : Exit::SaveFailed;
}

bool AnalysisSession::Finish(std::uint32_t seed) {
  if (!active()) return true;
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  JsonWriter w;
  w.BeginObject();
  w.Field("program", "varnoksim-cli");
  w.Field("seed", seed);
  // The number asked for, not the one RunSharded may have lowered.
  w.Field("threads", threads_);
  if (!shardSeeds_.empty()) {
    w.Field("copies", static_cast<std::int64_t>(shardSeeds_.size()));
    w.Field("seed_rule", "shard k: upper 32 bits of output k+1 of SplitMix64 started at the seed");
    w.Key("shard_seeds").BeginArray();
    for (auto s : shardSeeds_) w.Int(s);
    w.EndArray();
  }
  w.Field("sharded", !shardSeeds_.empty());
  w.Field("elapsed_seconds", elapsed);
  w.Key("runs").BeginArray();
  for (std::size_t i = 0; i < presses_.size(); ++i) {
    WritePressJson(w, presses_[i], shardPresses_.empty() ? nullptr : &shardPresses_[i]);
  }
  w.EndArray();
  w.EndObject();
  try {
    // A failed save is reported and returned as false, which RunSharded turns into its exit
    // status.
    WriteFileAtomically(*json_, w.text());
  } catch (const SaveError& ex) {
    std::fprintf(stderr, "varnoksim-cli: %s\n", ex.what());
    return false;
  }
  return true;
}

}  // namespace varnok
