#include "cli/sweep_main.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include <fmt/format.h>

#include "analysis/sweep.h"
#include "cli/arg_reader.h"
#include "jobs/sweep_run.h"

namespace varnok {

namespace {

std::int64_t Number(std::string_view flag, std::string_view v, std::int64_t lo, std::int64_t hi) {
  return ParseWholeNumber(flag, v, lo, hi);
}

std::vector<std::string_view> Split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto i = s.find(sep);
    parts.push_back(s.substr(0, i));
    if (i == std::string_view::npos) return parts;
    s.remove_prefix(i + 1);
  }
}

// "1-6", "1,3,6" or "6".
std::vector<int> ParseSettings(std::string_view v) {
  std::vector<int> out;
  for (auto part : Split(v, ',')) {
    const auto dash = Split(part, '-');
    if (dash.size() > 2) throw std::invalid_argument(fmt::format("--settings の値 \"{}\" が正しくありません", v));
    const auto a = Number("--settings", dash.front(), 1, 6), b = Number("--settings", dash.back(), 1, 6);
    if (b < a) throw std::invalid_argument(fmt::format("--settings の範囲 \"{}\" が逆です", part));
    for (auto s = a; s <= b; ++s) {
      if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(static_cast<int>(s));
    }
  }
  return out;
}

// "FROM:TO:STEP" (TO included when the steps reach it), "0,100,250" or "400".
std::vector<std::int64_t> ParseStarts(std::string_view v) {
  std::vector<std::int64_t> out;
  const auto colon = Split(v, ':');
  if (colon.size() == 3) {
    const auto from = Number("--starts", colon[0], 0, 1920), to = Number("--starts", colon[1], 0, 1920),
               step = Number("--starts", colon[2], 1, 1920);
    if (to < from) throw std::invalid_argument(fmt::format("--starts の範囲 \"{}\" が逆です", v));
    for (auto s = from; s <= to; s += step) out.push_back(s);
  } else if (colon.size() == 1) {
    for (auto part : Split(v, ',')) out.push_back(Number("--starts", part, 0, 1920));
  } else {
    throw std::invalid_argument(fmt::format("--starts の値 \"{}\" が正しくありません", v));
  }
  return out;
}

}  // namespace

const char* SweepUsage() {
  return "使い方: varnoksim-cli sweep [--dir DIR] [--seed N] [--settings 1-6] [--starts 0:1800:50]\n"
         "                            [--window W | --end-game G] [--sims N] [--reset-rate P]\n"
         "                            [--threads N] [--journal FILE] [--out PREFIX] [--no-chart]\n"
         "                            [--from-initial]\n"
         "  設定と開始Gの組ごとにエナモード（高速）を N 回ずつシミュレーションし、表を表示して\n"
         "  PREFIX.csv, PREFIX.json, PREFIX.png, PREFIX.svg を書きます。varnokcfg.txt は書きません。\n"
         "  --settings LIST    設定（例 1-6, 1,3,6）。既定: 1-6\n"
         "  --starts LIST      開始G（FROM:TO:STEP か 0,100,250）。既定: 0:1800:50\n"
         "  --window W         各シミュの基本ゲーム数（終了G = 開始G + W）。既定: 100\n"
         "  --end-game G       すべての点で同じ終了G（--window の代わり）\n"
         "  --sims N           1 点あたりのシミュ回数。既定: 10000\n"
         "  --reset-rate P     朝一リセット率（%）。既定: varnokcfg.txt の値\n"
         "  --threads N        スレッド数。点の 8 分割の組を空いたスレッドから順に受け持つ。\n"
         "                     結果は N によりません。既定: 1\n"
         "  --journal FILE     終わった組（点とその 8 分割の 1 つ）を FILE に記録。同じコマンドで再開すると\n"
         "                     終わった組を飛ばし、中断しなかった実行と同じ結果を出す\n"
         "  --out PREFIX       出力ファイルの接頭辞。既定: sweep\n"
         "  --no-chart         グラフ（PNG・SVG）を作らない\n"
         "  --from-initial     どの点も初期化した台から（既定: 読み込んだ台のストック・モード・RT から）。\n"
         "                     どちらから始めたか、その台とテーブルのチェックサムは CSV・JSON に書かれる\n"
         "  CSV・JSON には各点の BIG・REG 確率の信頼区間と差枚/回の分布（パーセンタイル、勝ちの割合、\n"
         "  標準偏差）も入る。Ctrl+C 1 回: 終わった点だけを未完了として書き、終了コード 5。2 回目: 書かずに 130\n";
}

SweepOptions ParseSweepArgs(int argc, char** argv) {
  SweepOptions o;
  ArgReader r(argc, argv);
  while (r.Next()) {
    if (r.IsHelp()) {
      o.help = true;
    } else if (r.Is("--dir")) {
      o.dir = r.NonEmpty();
    } else if (r.Is("--seed")) {
      o.seed = static_cast<std::uint32_t>(r.Number(0, 0xffffffffLL));
    } else if (r.Is("--settings")) {
      o.settingsText = std::string(r.Value());
    } else if (r.Is("--starts")) {
      o.startsText = std::string(r.Value());
    } else if (r.Is("--window")) {
      o.window = r.Number(1, 1921);
    } else if (r.Is("--end-game")) {
      o.endGame = r.Number(1, 1921);
    } else if (r.Is("--sims")) {
      o.sims = r.Number(1, 100000000);
    } else if (r.Is("--reset-rate")) {
      o.resetRate = r.Number(0, 100);
    } else if (r.Is("--threads")) {
      o.threads = r.Number(1, 4096);
    } else if (r.Is("--out")) {
      o.out = r.NonEmpty();
    } else if (r.Is("--journal")) {
      o.journal = r.NonEmpty();
    } else if (r.Is("--no-chart")) {
      o.chart = false;
    } else if (r.Is("--from-initial")) {
      o.fromInitial = true;
    } else {
      r.Unknown();
    }
  }
  if (o.window && o.endGame) throw std::invalid_argument("--window と --end-game は同時に指定できません");
  if (!o.window && !o.endGame) o.window = 100;
  o.settings = ParseSettings(o.settingsText);
  o.starts = ParseStarts(o.startsText);
  for (auto s : o.starts) {
    const std::int64_t end = o.endGame ? *o.endGame : s + *o.window;
    if (end > 1921 || end <= s) {
      throw std::invalid_argument(
          fmt::format("開始G {} の終了G {} は開始Gより大きく 1921 以下でなければなりません", s, end));
    }
  }
  return o;
}

Exit SweepMain(int argc, char** argv) {
  SweepOptions o;
  if (const auto ended = ReadSubcommandArgs(argc, argv, ParseSweepArgs, SweepUsage(), "varnoksim-cli sweep", o)) return *ended;
  const auto threads = static_cast<std::size_t>(o.threads);
  return RunSweep(o, Placement{"varnoksim-cli", o.threads}, [threads](const TaskPlan&) { return OnThreads(threads); });
}

}  // namespace varnok
