/*
 * Plays long seeded runs for each setting, reduces them to bonus rates and payout with intervals,
 * and prints those as text, JSON or CSV. A model keeps the raw shards: PlayTableRounds appends to
 * it, TableRowOf reads its first rounds into a row, and the writers take only rows. The model also
 * goes to and from a checksummed cache text, so stored rounds can be extended later. Its seed and
 * games per round fix every shard's seed and share, so they must be set before playing and stay
 * the same afterwards.
 */
#include "analysis/setting_table.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <sstream>

#include <fmt/format.h>

#include "analysis/analysis.h"
#include "analysis/analysis_json.h"
#include "analysis/provenance.h"
#include "analysis/thread_pool.h"
#include "machine/gameloop.h"
#include "reports/format.h"
#include "runs/machine_commands.h"
#include "state/atomicfile.h"
#include "state/datareader.h"
#include "state/regularfile.h"

namespace varnok {

namespace {

constexpr const char* kCacheHead = "VarnokSIM スペック表キャッシュ: データファイルではありません（varnoksim-cli table が作り直します）";
constexpr std::string_view kStartRule = "each machine: the initialised machine after a setting change";
// Progress is told between pieces of a shard's games.
constexpr std::int64_t kPiece = 1 << 16;

// The machine every shard starts from: initialised, with the loaded tables,
// then the setting menu's change to `setting` (1-based).
Engine ChangedMachine(const Engine& loaded, int setting) {
  // Starts from a new Engine, not a copy, so nothing `loaded` carries besides its tables reaches
  // the shard. The caller seeds the generator afterwards.
  Engine m;
  m.tables = loaded.tables;
  m.Initialise();
  SilentView view;
  SettingChange(m, view, setting);
  m.strTextBuff.clear();
  return m;
}

// A round's seed depends only on the base seed and the round's number, so rounds can be added to a
// stored model without replaying the earlier ones.
std::uint32_t RoundSeed(std::uint32_t seed, int round) {
  return round == 0 ? seed : CopySeed(seed, static_cast<std::uint32_t>(round));
}

}  // namespace

SettingTableModel EmptyTableModel(const Engine& loaded, std::uint32_t seed, std::int64_t games) {
  SettingTableModel m;
  m.seed = seed;
  m.games = games;
  m.tableSums = FingerprintTables(loaded.tables);
  return m;
}

// Makes one task for each missing shard, plays them on threads and appends the results once all
// are through, so an exception while playing leaves the model as it was. The rounds in `want` are
// totals, not additions: {2, 3} on a model holding one round of that setting queues rounds 1 and
// 2, 64 tasks. List a setting once, as Rounds does not move while tasks are collected.
void PlayTableRounds(const Engine& loaded, SettingTableModel& m, const std::vector<std::pair<int, int>>& want,
                     std::size_t threads, const std::function<void(double done)>& progress) {
  struct Task {
    int setting, round;
    std::int64_t chunk;
  };
  std::vector<Task> tasks;
  for (const auto& [s, rounds] : want) {
    for (int r = m.Rounds(s); r < rounds; ++r) {
      for (std::int64_t c = 0; c < kTableChunks; ++c) tasks.push_back({s, r, c});
    }
  }
  if (tasks.empty()) return;
  // Seeds of a round are drawn once, the same for every setting.
  std::vector<std::vector<std::uint32_t>> seeds;
  // Filled from round 0 even when the first task is a later round, so the index is the round's
  // number. The list is complete before the threads start, and they only read it.
  for (const Task& t : tasks) {
    while (static_cast<int>(seeds.size()) <= t.round) {
      seeds.push_back(CopySeeds(RoundSeed(m.seed, static_cast<int>(seeds.size())),
                                static_cast<std::uint32_t>(kTableSettings * kTableChunks)));
    }
  }
  std::vector<TableShard> played(tasks.size());
  std::atomic<std::int64_t> done{0};
  // Every queued round is whole, so tasks / kTableChunks is the number of rounds: 64 tasks at
  // 160,000,000 games make 320,000,000.
  const double all = static_cast<double>(m.games) * static_cast<double>(tasks.size()) / kTableChunks;
  ForEachOnThreads(
      tasks.size(), threads,
      [&](std::size_t i) {
        const Task& t = tasks[i];
        Engine e = ChangedMachine(loaded, t.setting + 1);
        // A round's seeds lie setting by setting: setting 2 (0-based), chunk 5 takes number 2 * 32
        // + 5 = 69.
        e.sgenrand(seeds[static_cast<std::size_t>(t.round)][static_cast<std::size_t>(t.setting * kTableChunks + t.chunk)]);
        NoYield none;
        // A share of 5,000,000 games is 76 full pieces and a last one of 19,264. The same engine
        // carries on from piece to piece, so the cut does not restart the machine.
        for (std::int64_t left = ShareOf(m.games, kTableChunks, t.chunk); left > 0;) {
          const std::int64_t n = std::min(left, kPiece);
          PlayGamesFast(e, none, GameCount::Games(n));
          left -= n;
          // Relaxed order is enough, as this counter feeds only the progress figure and no result
          // depends on it.
          done.fetch_add(n, std::memory_order_relaxed);
        }
        const Record& r = e.lngCfg;
        // Each task writes its own element of a vector sized beforehand, so no lock is needed. The
        // values must follow TableShard's member order; its members share one type, so a swap
        // would still compile.
        played[i] = {r[cfgGames], r[cfgCoinsIn], r[cfgCoinsOut], r[cfgBigCount], r[cfgRegCount]};
      },
      progress ? std::function<void()>([&] { progress(static_cast<double>(done.load(std::memory_order_relaxed)) / all); })
               : std::function<void()>());
  // Tasks run round by round, so each setting's shards append in order.
  for (std::size_t i = 0; i < tasks.size(); ++i) m.shards[static_cast<std::size_t>(tasks[i].setting)].push_back(played[i]);
}

// Reads the first rounds * kTableChunks shards, so two rounds are shards 0 to 63, and a model
// holding more rounds gives the same row. Each shard enters the sums as one independent unit. Play
// the rounds first: the loop ends with the shards there are, while the row repeats the number
// asked for.
SettingTableRow TableRowOf(const SettingTableModel& m, int setting, int rounds) {
  SettingTableRow row;
  row.setting = setting + 1;
  row.rounds = rounds;
  RatioSums payout, big, reg, bonus;
  const auto& shards = m.shards[static_cast<std::size_t>(setting)];
  for (std::size_t i = 0; i < static_cast<std::size_t>(rounds * kTableChunks) && i < shards.size(); ++i) {
    const TableShard& s = shards[i];
    row.games += s.games;
    payout.Add(s.in, s.out);
    big.Add(s.games, s.big);
    reg.Add(s.games, s.reg);
    // Summed per machine instead of joined from the two finished intervals, since BIG and REG of
    // one machine are not independent.
    bonus.Add(s.games, s.big + s.reg);
  }
  row.payout = IntervalOf(payout);
  row.big = RateIntervalOf(big);
  row.reg = RateIntervalOf(reg);
  row.bonus = RateIntervalOf(bonus);
  return row;
}

// Tests only the lower end, so IntervalOf must give both ends or neither. An interval of 97.10 to
// 97.50 gives 0.2.
std::optional<double> PayoutHalfWidth(const SettingTableRow& row) {
  if (!row.payout.low) return std::nullopt;
  return (*row.payout.high - *row.payout.low) / 2;
}

namespace {

std::string OneIn(std::optional<double> v) { return v ? fmt::format("1/{:.1f}", *v) : std::string("-"); }
std::string Between(std::optional<double> lo, std::optional<double> hi, int decimals) {
  if (!lo || !hi) return "-";
  return fmt::format("{:.{}f}～{:.{}f}", *lo, decimals, *hi, decimals);
}
// Setting 1's machine stands for the start: the setting is each row's own.
Provenance ProvenanceOf(const SettingTableMeta& meta) {
  // No game is played on this machine and only its record is kept, so a plain Engine() serves; the
  // table checksums come from `meta`.
  Provenance p;
  p.format = "table";
  p.formatVersion = kTableFormatVersion;
  p.seed = meta.seed;
  p.tables = meta.tables;
  p.start = ChangedMachine(Engine(), 1).lngCfg;
  p.startRule = kStartRule;
  return p;
}

std::string Percent(std::optional<double> v) { return v ? FormatRatio(*v) + "%" : std::string(kNoRatio); }

std::string PrecisionText(const SettingTableMeta& meta) {
  std::string s = fmt::format("1 回 設定ごと {} G（{} 台に分割）", meta.gamesPerRound, kTableChunks);
  if (meta.untilHalfWidth) {
    s += fmt::format("、機械割の 95%信頼区間が ±{} 点以内になるまで回を重ねる（最大 {} 回）", *meta.untilHalfWidth,
                     kTableMaxRounds);
  }
  return s;
}

}  // namespace

// Heading and rows must keep the same widths. fmt counts an East Asian character as two columns,
// so 設定1 fills the first column's five.
std::string SettingTableText(const std::vector<SettingTableRow>& rows, const SettingTableMeta& meta) {
  std::string s = fmt::format("スペック表（通常モード、設定変更した初期化台から。{}、種 {}。区間は 95%信頼区間）\n",
                              PrecisionText(meta), meta.seed);
  s += fmt::format("{:<5} {:>11} {:>9} {:>15} {:>9} {:>15} {:>9} {:>15} {:>8} {:>13}\n", "設定", "ゲーム数", "BIG",
                   "BIG 区間", "REG", "REG 区間", "合成", "合成 区間", "機械割", "機械割 区間");
  for (const SettingTableRow& r : rows) {
    s += fmt::format("{:<5} {:>11} {:>9} {:>15} {:>9} {:>15} {:>9} {:>15} {:>8} {:>13}\n",
                     fmt::format("設定{}", r.setting), r.games, OneIn(r.big.gamesPer), Between(r.big.low, r.big.high, 1),
                     OneIn(r.reg.gamesPer), Between(r.reg.low, r.reg.high, 1), OneIn(r.bonus.gamesPer),
                     Between(r.bonus.low, r.bonus.high, 1), Percent(r.payout.percent),
                     Between(r.payout.low, r.payout.high, 2));
  }
  return s;
}

std::string SettingTableJson(const std::vector<SettingTableRow>& rows, const SettingTableMeta& meta) {
  JsonWriter w;
  w.BeginObject();
  WriteProvenanceJson(w, ProvenanceOf(meta));
  w.Field("games_per_round", meta.gamesPerRound);
  w.Field("machines_per_round", kTableChunks);
  w.Key("until_halfwidth").Double(meta.untilHalfWidth);
  // A literal that must follow the level IntervalOf and RateIntervalOf work at.
  w.Field("level", 0.95);
  w.Field("method", "independent machines as units: ratio estimator, delta-method variance, Student t; "
                    "a rate is games per bonus, turned over from bonuses per game");
  w.Key("settings").BeginArray();
  for (const SettingTableRow& r : rows) {
    w.BeginObject();
    w.Field("setting", r.setting);
    w.Field("rounds", r.rounds);
    w.Field("games", r.games);
    w.Key("big");
    WriteRateJson(w, r.big);
    w.Key("reg");
    WriteRateJson(w, r.reg);
    w.Key("bonus");
    WriteRateJson(w, r.bonus);
    w.Key("payout_percent").BeginObject();
    w.Field("percent", r.payout.percent).Field("low", r.payout.low).Field("high", r.payout.high);
    w.Field("units", r.payout.units);
    w.EndObject();
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  return w.text() + "\n";
}

std::string SettingTableCsv(const std::vector<SettingTableRow>& rows, const SettingTableMeta& meta) {
  const Provenance p = ProvenanceOf(meta);
  // "{}" prints the shortest digits that read back as the same double. A missing value leaves an
  // empty field, so the number of columns holds.
  const auto num = [](std::optional<double> v) { return v ? fmt::format("{}", *v) : std::string(); };
  std::string s =
      "setting,rounds,games,big_games_per,big_low,big_high,reg_games_per,reg_low,reg_high,bonus_games_per,bonus_low,"
      "bonus_high,payout_percent,payout_low,payout_high" +
      ProvenanceCsvHeader() + "\n";
  for (const SettingTableRow& r : rows) {
    s += fmt::format("{},{},{}", r.setting, r.rounds, r.games);
    // This order, and the three values within each, must match the heading above.
    for (const RateInterval* iv : {&r.big, &r.reg, &r.bonus}) {
      s += fmt::format(",{},{},{}", num(iv->gamesPer), num(iv->low), num(iv->high));
    }
    s += fmt::format(",{},{},{}", num(r.payout.percent), num(r.payout.low), num(r.payout.high));
    s += ProvenanceCsvFields(p) + "\n";
  }
  return s;
}

// Writes the fields in the order ParseTableModel reads them. A shard line has its setting
// (1-based) but neither round nor chunk: its place among the setting's lines tells both, so the
// lines must stay in list order.
std::string TableModelText(const SettingTableModel& m) {
  std::string t = fmt::format("{}\nformat {}\nseed {}\ngames {}\nchunks {}\n", kCacheHead, kTableCacheFormat, m.seed,
                              m.games, kTableChunks);
  t += TableSumLines(m.tableSums);
  for (int s = 0; s < kTableSettings; ++s) {
    for (const TableShard& x : m.shards[static_cast<std::size_t>(s)]) {
      t += fmt::format("shard {} {} {} {} {} {}\n", s + 1, x.games, x.in, x.out, x.big, x.reg);
    }
  }
  return WithChecksum(t + "end\n");
}

// Checks from the outside in: first line, checksum, format, how the model was made, then each
// shard. The first failure ends the parse with its reason, and a model is returned only when all
// of it holds. `*why` is left alone on success.
std::optional<SettingTableModel> ParseTableModel(std::string_view text, std::string* why) {
  const auto fail = [why](std::string reason) -> std::optional<SettingTableModel> {
    if (why) *why = std::move(reason);
    return std::nullopt;
  };
  const auto nl = text.find('\n');
  if (nl == std::string_view::npos || text.substr(0, nl) != kCacheHead) return fail("VarnokSIM の表ではありません");
  // The checksum first: a bit flipped anywhere is damage, whatever it turned into.
  const auto sumAt = text.rfind("\nchecksum ", text.size() >= 2 ? text.size() - 2 : 0);
  if (sumAt == std::string_view::npos) return fail("壊れています（チェックサムがありません）");
  // The mark is ten characters long, so the digits begin at sumAt + 10. The body keeps the newline
  // at sumAt, which is part of the hashed text.
  const std::string_view body = text.substr(0, sumAt + 1), sumText = text.substr(sumAt + 10);
  std::uint64_t sum = 0;
  const auto [sumEnd, sumEc] = std::from_chars(sumText.data(), sumText.data() + sumText.size(), sum, 16);
  // Exactly 16 hex digits and a newline must remain. The end pointer catches a number that stops
  // early at a foreign character, and the length catches anything after the line. Testing the
  // length before back() keeps an empty rest from being read.
  if (sumEc != std::errc() || sumText.size() != 17 || sumEnd != sumText.data() + 16 || sumText.back() != '\n' ||
      TextHash(body) != sum) {
    return fail("壊れています（チェックサムが合いません）");
  }
  CacheFields f(body.substr(nl + 1));
  SettingTableModel m;
  std::int64_t format = 0, chunks = 0;
  if (!(f.Word("format") && f.Number(format))) return fail("壊れています（版がありません）");
  // Tested before the other fields, since another format may order them differently and should be
  // told apart from damage.
  if (format != kTableCacheFormat) return fail(fmt::format("別の版（{}）のものです", format));
  const auto damaged = [&] { return fail("壊れています（読めない値があります）"); };
  if (!(f.Word("seed") && f.Number(m.seed) && f.Word("games") && f.Number(m.games) && f.Word("chunks") && f.Number(chunks))) {
    return damaged();
  }
  // With fewer games than machines, some shard would have none to play.
  if (chunks != kTableChunks || m.games < kTableChunks) return fail("別の作り方（分割・ゲーム数）のものです");
  if (!f.TableSums(m.tableSums)) return damaged();
  bool ended = false;
  for (std::string key; f.in() >> key;) {
    if (key == "end") {
      ended = true;
      break;
    }
    int s = 0;
    TableShard x;
    if (key != "shard" || !(f.Number(s) && f.Number(x.games) && f.Number(x.in) && f.Number(x.out) && f.Number(x.big) &&
                            f.Number(x.reg))) {
      return damaged();
    }
    if (s < 1 || s > kTableSettings) return fail(fmt::format("設定 {} はありません", s));
    auto& list = m.shards[static_cast<std::size_t>(s - 1)];
    // The shard's place gives its chunk: with 32 already listed, the next is chunk 0 of round 1,
    // and its games must equal that chunk's share.
    const auto chunk = static_cast<std::int64_t>(list.size()) % kTableChunks;
    // What a machine plays: the games asked of it, a bonus at most a game,
    // and coins in and out no machine comes near.
    if (x.games != ShareOf(m.games, kTableChunks, chunk) || x.big < 0 || x.reg < 0 || x.big + x.reg > x.games ||
        x.in < 0 || x.out < 0 || x.in > 10 * (x.games + 1000) || x.out > 1000 * (x.games + 1000)) {
      // For a share of 5,000,000 games the limits are 50,010,000 coins in and 5,001,000,000 out;
      // the extra 1000 games leave room in small shards.
      return fail(fmt::format("設定{}の値が範囲外です", s));
    }
    // Tested before appending: at 64 rounds the list holds 2048 shards, and one more is refused.
    if (static_cast<int>(list.size() / kTableChunks) >= kTableMaxRounds) return fail("回が多すぎます");
    list.push_back(x);
  }
  // The end mark must have been reached, and only white space may follow it.
  if (std::string rest; !ended || f.in() >> rest) return damaged();
  for (int s = 0; s < kTableSettings; ++s) {
    // Rounds drops a remainder, so shards appended after a part round would land on the wrong
    // chunks.
    if (m.shards[static_cast<std::size_t>(s)].size() % kTableChunks != 0) return fail(fmt::format("設定{}の回が欠けています", s + 1));
  }
  return m;
}

TableCacheRead ReadTableCache(const std::string& path, const ReleaseTables& tables, std::uint32_t seed,
                              std::int64_t games) {
  return ReadModelCache<SettingTableModel>(
      path, tables, [](std::string_view text, std::string* why) { return ParseTableModel(text, why); },
      [&](const SettingTableModel& m) -> std::optional<std::string> {
        if (m.seed == seed && m.games == games) return std::nullopt;
        return fmt::format("種 {}・1 回 {} G で作られています", m.seed, m.games);
      });
}

void WriteTableCache(const std::string& path, const SettingTableModel& m) {
  WriteRegularFileAtomically(path, TableModelText(m));
}

}  // namespace varnok
