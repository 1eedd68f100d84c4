// スペック表: per setting, BIG 1/x, REG 1/x, their sum 1/x and 機械割, each
// with its 95 % interval, as a player reads them on an analysis page. Each
// figure comes from long fast runs of the directory's tables, each from a
// setting change of an initialised machine, and is kept in a cache file
// beside the tables, as the guess keeps its model.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/analysis_stats.h"
#include "analysis/model_cache.h"
#include "analysis/table_fingerprint.h"
#include "machine/engine.h"

namespace varnok {

inline constexpr int kTableSettings = 6;

// The cache beside the tables: its first line says what it is, and no data
// file reader accepts it; its last line is a checksum of all before it.
inline constexpr const char* kTableCacheName = "varnoksim-table.cache";
// Raised whenever the play, the figures kept or the file's form change meaning.
inline constexpr int kTableCacheFormat = 1;

inline constexpr std::uint32_t kTableDefaultSeed = 1;
inline constexpr std::int64_t kTableDefaultGames = 160000000;  // per setting and round
// A round of a setting is this many machines, each a share of the round's
// games: independent units, so the intervals need no model of the runs.
inline constexpr std::int64_t kTableChunks = 32;
// With a target precision, rounds are added up to this many.
inline constexpr int kTableMaxRounds = 64;

// What one machine played: its games (as the data counter counts them),
// coins in and out, and BIG and REG count.
struct TableShard {
  std::int64_t games = 0, in = 0, out = 0, big = 0, reg = 0;
  bool operator==(const TableShard&) const = default;
};

struct SettingTableModel {
  std::uint32_t seed = kTableDefaultSeed;
  std::int64_t games = kTableDefaultGames;  // per round of a setting
  TableFingerprints tableSums{};
  // By setting (0-based): kTableChunks shards a round, round after round.
  std::array<std::vector<TableShard>, kTableSettings> shards{};

  int Rounds(int setting) const {
    return static_cast<int>(shards[static_cast<std::size_t>(setting)].size() / kTableChunks);
  }
};

// A model of nothing played yet for `loaded`'s tables.
SettingTableModel EmptyTableModel(const Engine& loaded, std::uint32_t seed, std::int64_t games);

// Plays, for each (setting 0-based, rounds) of `want`, the rounds the model
// lacks. Shard c of round r of setting s plays ShareOf(games, kTableChunks, c)
// games on CopySeeds(r == 0 ? seed : CopySeed(seed, r), 6 · kTableChunks)
// [s · kTableChunks + c], so a figure depends on the seed, the games and its
// setting alone: neither on the threads nor on the other settings asked for.
// `progress` (may be empty) gets the share of the asked games played, about
// ten times a second.
void PlayTableRounds(const Engine& loaded, SettingTableModel& m, const std::vector<std::pair<int, int>>& want,
                     std::size_t threads, const std::function<void(double done)>& progress = {});

struct SettingTableRow {
  int setting = 0;  // 1-based
  int rounds = 0;
  std::int64_t games = 0;
  RateInterval big, reg, bonus;  // bonus: BIG and REG together (合成)
  RatioInterval payout;          // 機械割 in %
};
// The figures of the first `rounds` rounds of `setting` (0-based).
SettingTableRow TableRowOf(const SettingTableModel& m, int setting, int rounds);
// Half the width of 機械割's interval in points; none without one.
std::optional<double> PayoutHalfWidth(const SettingTableRow& row);

// How the rows were made, as the outputs state it.
struct SettingTableMeta {
  std::uint32_t seed = kTableDefaultSeed;
  std::int64_t gamesPerRound = kTableDefaultGames;
  std::optional<double> untilHalfWidth;  // points of 機械割
  TableFingerprints tables{};
};
std::string SettingTableText(const std::vector<SettingTableRow>& rows, const SettingTableMeta& meta);
std::string SettingTableJson(const std::vector<SettingTableRow>& rows, const SettingTableMeta& meta);
std::string SettingTableCsv(const std::vector<SettingTableRow>& rows, const SettingTableMeta& meta);

std::string TableModelText(const SettingTableModel& m);
// The model the text holds, or nullopt when it is not a whole cache of this
// format, its checksum does not match or a shard holds figures no play
// gives; `*why` then says which, in Japanese.
std::optional<SettingTableModel> ParseTableModel(std::string_view text, std::string* why = nullptr);

// A model made from these tables with this seed and games.
using TableCacheRead = CacheRead<SettingTableModel>;
// Reads the cache at `path` (only a regular file of a data file's size at
// most) for a model of `tables` played with `seed` and `games`.
TableCacheRead ReadTableCache(const std::string& path, const ReleaseTables& tables, std::uint32_t seed,
                              std::int64_t games);
// Saves the model at `path`, atomically. Throws SaveError.
void WriteTableCache(const std::string& path, const SettingTableModel& m);

}  // namespace varnok
