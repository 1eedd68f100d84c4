#include "jobs/command_flags.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <string_view>

#include <fmt/format.h>

#include "analysis/analysis.h"
#include "state/record.h"

// A row names only what it sets; the rest keeps the defaults FlagInfo gives.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace varnok {

namespace {

constexpr std::int64_t kMaxSeed = 0xffffffffLL;
constexpr std::int64_t kMaxThreads = 4096;
constexpr std::int64_t kMaxCount = 1000000000;  // a guess's counted games, bonuses and roles

using V = ValueKind;

// ---- the rows every command that has them shares ----

template <auto Member>
Flag<OptionsOf<Member>> DirRow(std::string_view help, Shown shown = Shown::Line) {
  return {{.name = "--dir", .kind = V::NonEmpty, .metavar = "DIR", .help = help, .shown = shown}, Store<Member>};
}
template <auto Member>
Flag<OptionsOf<Member>> SeedRow(std::string_view help, Shown shown = Shown::Line) {
  return {{.name = "--seed", .kind = V::Number, .metavar = "N", .lo = 0, .hi = kMaxSeed, .help = help, .shown = shown},
          Store<Member>};
}
template <auto Member>
Flag<OptionsOf<Member>> ThreadsRow(std::string_view help) {
  return {{.name = "--threads", .kind = V::Number, .metavar = "N", .lo = 1, .hi = kMaxThreads, .help = help},
          Store<Member>};
}
template <auto Member>
Flag<OptionsOf<Member>> FileRow(std::string_view name, std::string_view help) {
  return {{.name = name, .kind = V::NonEmpty, .metavar = "FILE", .help = help}, Store<Member>};
}
template <auto Member>
Flag<OptionsOf<Member>> JournalRow(std::string_view help) {
  return FileRow<Member>("--journal", help);
}
template <auto Member>
Flag<OptionsOf<Member>> JsonRow(std::string_view help) {
  return FileRow<Member>("--json", help);
}
template <auto Member>
Flag<OptionsOf<Member>> CsvRow(std::string_view help) {
  return FileRow<Member>("--csv", help);
}
template <auto Member>
Flag<OptionsOf<Member>> HelpRow(Shown shown = Shown::Line) {
  return {{.name = "--help", .help = "この説明", .shown = shown, .alias = "-h"}, Store<Member>};
}
// A line of the usage that is no flag.
template <class Options>
Flag<Options> Note(std::string_view label, std::string_view help) {
  return {{.help = help, .label = label}};
}

// ---- varnoksim-cli ----

template <MachineCommand::Kind kind>
void Command(CliArgs& a, const FlagValue& v) {
  a.commands.push_back({kind, static_cast<int>(v.number)});
}

void CheckCli(CliArgs& a) {
  if (a.normalGames && a.hyenaPreset) throw std::invalid_argument("--normal と --hyena は同時に指定できません");
}

CommandFlags<CliArgs> MakeCliFlags() {
  using A = CliArgs;
  return {
      .synopsis = "使い方: varnoksim-cli [--dir DIR] [--seed N] [--runs K] [台の操作] [オプション] [--no-save]\n",
      .rows =
          {
              DirRow<&A::dir>("作業ディレクトリ（varnokcfg.txt とテーブルのある場所。既定: .）"),
              SeedRow<&A::seed>("乱数の種（既定: 午前0時からの秒数）。使った種はいつも stderr に出ます"),
              {{.name = "--runs", .kind = V::Number, .metavar = "K", .lo = 0, .hi = 1000000,
                .help = "開始ボタンを K 回続けて押す（既定: 1。0 は台の操作とオプションだけ保存）", .figures = 1},
               Store<&A::runs>, KeyOf<&A::runs>},
              {{.name = "--setting", .kind = V::Number, .metavar = "N", .lo = 1, .hi = 6,
                .help = "設定変更 → 設定N（1～6）。統計とログを消し、台をリセット、ストックは残す",
                .heading = "台の操作（設定メニューと同じ。書いた順に、オプションより先に、実行の前に行い、"
                           "実行と一緒に保存）:"},
               Command<MachineCommand::Setting>},
              {{.name = "--reset", .help = "リセット（今の設定への設定変更）"}, Command<MachineCommand::Reset>},
              {{.name = "--erase-stocks", .help = "ストック消し（ストックと RT を 0）"},
               Command<MachineCommand::EraseStocks>},
              {{.name = "--init", .help = "初期化（すべて 0、オプションは既定値、設定1）"},
               Command<MachineCommand::Init>},
              {{.name = "--normal", .kind = V::Digits, .metavar = "GAMES", .help = "通常モード、GAMES ゲーム",
                .figures = 3, .heading = "オプション:"},
               Store<&A::normalGames>, KeyOf<&A::normalGames>},
              {{.name = "--hyena", .kind = V::Number, .metavar = "PRESET", .lo = 0, .hi = kPresetCount - 1,
                .help = "エナモード、プリセット 0～7", .figures = 4},
               Store<&A::hyenaPreset>, KeyOf<&A::hyenaPreset>},
              {{.name = "--start", .kind = V::Digits, .metavar = "G", .help = "選んだプリセットの開始G・終了G",
                .figures = 5, .label = "--start G --end G"},
               Store<&A::start>, KeyOf<&A::start>},
              {{.name = "--end", .kind = V::Digits, .metavar = "G", .figures = 6, .shown = Shown::WithAbove},
               Store<&A::end>, KeyOf<&A::end>},
              {{.name = "--sims", .kind = V::Digits, .metavar = "N", .help = "シミュ回数", .figures = 7},
               Store<&A::sims>, KeyOf<&A::sims>},
              {{.name = "--reset-rate", .kind = V::Digits, .metavar = "P", .help = "朝一リセット率（%）", .figures = 8},
               Store<&A::resetRate>, KeyOf<&A::resetRate>},
              {{.name = "--fast", .help = "選んだ種類の高速モード", .figures = 9, .label = "--fast, --no-fast"},
               Put<&A::fast, true>, KeyIs<&A::fast, true>},
              {{.name = "--no-fast", .figures = 9, .shown = Shown::WithAbove}, Put<&A::fast, false>,
               KeyIs<&A::fast, false>},
              {{.name = "--no-save", .help = "終了時に varnokcfg.txt と varnoklog.txt を書かない"}, Store<&A::noSave>},
              {{.name = "--copies", .kind = V::Number, .metavar = "C", .lo = 1, .hi = kMaxCopies,
                .help = "高速モードの実行を読み込んだ状態の複製 C 台に分けて実行（保存しない）。\n"
                        "結果は種と C だけで決まり、スレッド数・プロセス数によらない",
                .figures = 2},
               Store<&A::copies>, KeyOf<&A::copies>},
              ThreadsRow<&A::threads>("複製を N スレッドで分担し、空いたスレッドから順に受け持つ。N>1 で\n"
                                      "--copies がなければ、複製は 1000 シミュ（通常 1000000 ゲーム）に\n"
                                      "1 台、1～256 台。N=1 で --copies がなければ保存する通常の実行"),
              JournalRow<&A::journal>("複製の実行で、終わった複製を FILE に記録。同じコマンドで再開すると\n"
                                      "終わった複製を飛ばし、中断しなかった実行と同じ結果を出す"),
              JsonRow<&A::json>("実行の数値・比率・95%信頼区間・ばらつき・種・経過時間を JSON で書く"),
              CsvRow<&A::csv>("同じ数値を CSV で書く（1 回の実行に 1 行、複製ごとにも 1 行）"),
              {{.name = "--until-halfwidth", .kind = V::Decimal, .metavar = "H", .lo = 0, .hi = 100,
                .help = "OUT/IN の 95%信頼区間が ±H 点以内になったら止める（高速モード）。\n"
                        "ゲーム数・シミュ回数は上限。かかった数を stderr に出す"},
               Store<&A::untilHalfWidth>},
              Note<A>("--flag=value", "どのフラグも --flag value と同じ"),
              {{.name = "--version", .help = "版を表示"}, Store<&A::version>},
              Note<A>("varnoksim-cli sweep --help", "エナモードの条件表（CSV・JSON・グラフ）"),
              Note<A>("varnoksim-cli guess --help", "数えた回数から設定1～6の確率（設定判別）"),
              HelpRow<&A::help>(),
          },
      .epilogue =
          "オプションはオプション画面の OK と同じ検査を受け、同じ規則で保存されます。\n"
          "stderr: 種、OUT/IN の信頼区間、BIG・REG 確率の信頼区間、エナモードは差枚/回の分布\n"
          "        （5・25・50・75・95 パーセンタイル、平均、標準偏差、勝ちの割合）、端末なら進み具合と残り時間\n"
          "終了コード: 0 正常, 1 ファイルの不備, 2 引数・オプションの誤り, 3 作業ディレクトリ使用中,\n"
          "            4 保存失敗, 5 Ctrl+C で中止（終わった分は保存・出力）, 130 Ctrl+C 2回（保存なし。"
          "保存中なら保存を終えてから）\n",
      .check = CheckCli,
  };
}

// ---- varnoksim-cli sweep ----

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
    const auto a = ParseWholeNumber("--settings", dash.front(), 1, 6),
               b = ParseWholeNumber("--settings", dash.back(), 1, 6);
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
    const auto from = ParseWholeNumber("--starts", colon[0], 0, 1920), to = ParseWholeNumber("--starts", colon[1], 0, 1920),
               step = ParseWholeNumber("--starts", colon[2], 1, 1920);
    if (to < from) throw std::invalid_argument(fmt::format("--starts の範囲 \"{}\" が逆です", v));
    for (auto s = from; s <= to; s += step) out.push_back(s);
  } else if (colon.size() == 1) {
    for (auto part : Split(v, ',')) out.push_back(ParseWholeNumber("--starts", part, 0, 1920));
  } else {
    throw std::invalid_argument(fmt::format("--starts の値 \"{}\" が正しくありません", v));
  }
  return out;
}

void CheckSweep(SweepOptions& o) {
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
}

CommandFlags<SweepOptions> MakeSweepFlags() {
  using O = SweepOptions;
  return {
      .word = "sweep",
      .synopsis = "使い方: varnoksim-cli sweep [--dir DIR] [--seed N] [--settings 1-6] [--starts 0:1800:50]\n"
                  "                            [--window W | --end-game G] [--sims N] [--reset-rate P]\n"
                  "                            [--threads N] [--journal FILE] [--out PREFIX] [--no-chart]\n"
                  "                            [--from-initial]\n"
                  "  設定と開始Gの組ごとにエナモード（高速）を N 回ずつシミュレーションし、表を表示して\n"
                  "  PREFIX.csv, PREFIX.json, PREFIX.png, PREFIX.svg を書きます。varnokcfg.txt は書きません。\n",
      .rows =
          {
              DirRow<&O::dir>("作業ディレクトリ（varnokcfg.txt とテーブルのある場所。既定: .）", Shown::Synopsis),
              SeedRow<&O::seed>("乱数の種（既定: 午前0時からの秒数）", Shown::Synopsis),
              {{.name = "--settings", .kind = V::Text, .metavar = "LIST", .help = "設定（例 1-6, 1,3,6）。既定: 1-6",
                .figures = 1},
               Store<&O::settingsText>, KeyOf<&O::settings>},
              {{.name = "--starts", .kind = V::Text, .metavar = "LIST",
                .help = "開始G（FROM:TO:STEP か 0,100,250）。既定: 0:1800:50", .figures = 2},
               Store<&O::startsText>, KeyOf<&O::starts>},
              {{.name = "--window", .kind = V::Number, .metavar = "W", .lo = 1, .hi = 1921,
                .help = "各シミュの基本ゲーム数（終了G = 開始G + W）。既定: 100", .figures = 3},
               Store<&O::window>, KeyOf<&O::window>},
              {{.name = "--end-game", .kind = V::Number, .metavar = "G", .lo = 1, .hi = 1921,
                .help = "すべての点で同じ終了G（--window の代わり）", .figures = 4},
               Store<&O::endGame>, KeyOf<&O::endGame>},
              {{.name = "--sims", .kind = V::Number, .metavar = "N", .lo = 1, .hi = 100000000,
                .help = "1 点あたりのシミュ回数。既定: 10000", .figures = 5},
               Store<&O::sims>, KeyOf<&O::sims>},
              {{.name = "--reset-rate", .kind = V::Number, .metavar = "P", .lo = 0, .hi = 100,
                .help = "朝一リセット率（%）。既定: varnokcfg.txt の値", .figures = 6},
               Store<&O::resetRate>, KeyOf<&O::resetRate>},
              ThreadsRow<&O::threads>("スレッド数。点の 8 分割の組を空いたスレッドから順に受け持つ。\n"
                                      "結果は N によりません。既定: 1"),
              JournalRow<&O::journal>("終わった組（点とその 8 分割の 1 つ）を FILE に記録。同じコマンドで再開すると\n"
                                      "終わった組を飛ばし、中断しなかった実行と同じ結果を出す"),
              {{.name = "--out", .kind = V::NonEmpty, .metavar = "PREFIX", .help = "出力ファイルの接頭辞。既定: sweep"},
               Store<&O::out>},
              {{.name = "--no-chart", .help = "グラフ（PNG・SVG）を作らない"}, Put<&O::chart, false>},
              {{.name = "--from-initial",
                .help = "どの点も初期化した台から（既定: 読み込んだ台のストック・モード・RT から）。\n"
                        "どちらから始めたか、その台とテーブルのチェックサムは CSV・JSON に書かれる"},
               Store<&O::fromInitial>},
              HelpRow<&O::help>(Shown::Unlisted),
          },
      .epilogue = "  CSV・JSON には各点の BIG・REG 確率の信頼区間と差枚/回の分布（パーセンタイル、勝ちの割合、\n"
                  "  標準偏差）も入る。Ctrl+C 1 回: 終わった点だけを未完了として書き、終了コード 5。"
                  "2 回目: 書かずに 130\n",
      .check = CheckSweep,
  };
}

// ---- varnoksim-cli guess ----

template <std::optional<std::int64_t> GuessObservation::*count>
void Count(GuessOptions& o, const FlagValue& v) {
  o.observed.*count = v.number;
}

double ParseLevel(std::string_view text) {
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !(v > 0 && v <= 1)) {
    throw std::invalid_argument(fmt::format("--level の値 \"{}\" は 0 より大きく 1 以下の数ではありません", text));
  }
  return v;
}

// The history's calibration takes its visits' games from their hits.
void CheckHistoryCalibration(const GuessOptions& o) {
  const GuessObservation& x = o.observed;
  if (x.big || x.reg || x.fullMiss || x.cherry || x.matsu || o.priorGiven || !o.json.empty() || !o.out.empty()) {
    throw std::invalid_argument("--calibrate --hits には回数・--prior・--json・--out を指定できません");
  }
}

void CheckGuess(GuessOptions& o) {
  if (o.help) return;
  if (o.sinceOpening && !o.history) throw std::invalid_argument("--since-opening は --history とだけ使えます");
  if (o.history) o.history->sinceOpening = o.sinceOpening;
  if (o.calibrateHits > 0) {
    if (o.calibrate == 0 || o.gamesGiven || o.history) {
      throw std::invalid_argument("--hits は --calibrate とだけ使えます（--games・--history なし）");
    }
    CheckHistoryCalibration(o);
    return;
  }
  if (!o.gamesGiven && o.history && o.calibrate == 0) {
    // The history alone: the games are those it spans.
    std::int64_t span = 0;
    for (const HistoryHit& h : o.history->hits) span += h.gap;
    o.gamesText = std::to_string(span);
    o.gamesGiven = true;
  }
  if (!o.gamesGiven) throw std::invalid_argument("--games が必要です");
  if (o.levelGiven && o.power == 0) throw std::invalid_argument("--level は --power とだけ使えます");
  if (o.power > 0) {
    const GuessObservation& x = o.observed;
    if (o.calibrate > 0 || o.history || x.big || x.reg || x.fullMiss || x.cherry || x.matsu || !o.out.empty()) {
      throw std::invalid_argument("--power には回数・--history・--calibrate・--out を指定できません");
    }
    // Its visits are the calibration's; only the prior differs.
    o.calibrate = o.power;
  }
  if (o.calibrate > 0 && o.history) throw std::invalid_argument("--calibrate には --history を指定できません");
  if (o.calibrate > 0) {
    const GuessObservation& x = o.observed;
    // Its visits are equally often of each setting, so only a uniform prior
    // describes them.
    if (o.power == 0 && (x.big || x.reg || x.fullMiss || x.cherry || x.matsu || o.priorGiven || !o.json.empty())) {
      throw std::invalid_argument("--calibrate には回数・--prior・--json を指定できません");
    }
    for (std::string_view rest = o.gamesText;;) {
      const auto comma = rest.find(',');
      o.calibrateGames.push_back(ParseWholeNumber("--games", rest.substr(0, comma), 1, kMaxCount));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  } else {
    if (!o.out.empty() || !o.chart) throw std::invalid_argument("--out と --no-chart は --calibrate とだけ使えます");
    o.observed.games = ParseWholeNumber("--games", o.gamesText, 0, kMaxCount);
    if (const auto bad = CheckObservation(o.observed)) throw std::invalid_argument(*bad);
    if (o.history && o.sinceOpening) {
      std::int64_t span = 0;
      for (const HistoryHit& h : o.history->hits) span += h.gap;
      if (span > o.observed.games) {
        throw std::invalid_argument(
            fmt::format("開店からの当たり履歴の合計 {} G はゲーム数 {} を超えています", span, o.observed.games));
      }
    }
  }
}

CommandFlags<GuessOptions> MakeGuessFlags() {
  using O = GuessOptions;
  const auto count = [](std::string_view name, std::string_view metavar, auto set, std::string_view help,
                        std::string_view label = {}, Shown shown = Shown::Line) {
    return Flag<O>{{.name = name, .kind = V::Number, .metavar = metavar, .lo = 0, .hi = kMaxCount, .help = help,
                    .shown = shown, .label = label},
                   set};
  };
  return {
      .word = "guess",
      .synopsis =
          "使い方: varnoksim-cli guess --games G [--big B] [--reg R] [--fullmiss F] [--cherry N] [--matsu N]\n"
          "                            [--prior p1,…,p6] [--json FILE] [--dir DIR]\n"
          "                            [--history 152B,34R,… [--since-opening]]\n"
          "       varnoksim-cli guess --calibrate V --games G[,G2…] [--seed N] [--out PREFIX [--no-chart]]\n"
          "       varnoksim-cli guess --calibrate V --hits K [--seed N]\n"
          "       varnoksim-cli guess --power V --games G[,G2…] [--prior p1,…,p6] [--level P] [--json FILE]\n"
          "  ホールで数えた回数から設定1～6の確率（事後確率）を出します。\n",
      .rows =
          {
              {{.name = "--games", .kind = V::Text, .metavar = "G",
                .help = "打ったゲーム数（1G連のゲームを含み、ボーナス中のゲームは含まない）"},
               [](O& o, const FlagValue& v) {
                 o.gamesText = std::string(v.text);
                 o.gamesGiven = true;
               }},
              count("--big", "B", Count<&GuessObservation::big>, "払い出された BIG・REG の回数", "--big B, --reg R"),
              count("--reg", "R", Count<&GuessObservation::reg>, {}, {}, Shown::WithAbove),
              count("--fullmiss", "F", Count<&GuessObservation::fullMiss>, "完全ハズレの回数"),
              count("--cherry", "N", Count<&GuessObservation::cherry>, "通常ゲームのチェリー・松の回数",
                    "--cherry N, --matsu N"),
              count("--matsu", "N", Count<&GuessObservation::matsu>, {}, {}, Shown::WithAbove),
              {{.name = "--prior", .kind = V::Text, .metavar = "p1,…,p6", .help = "設定ごとの事前の重み（既定: 一様）"},
               [](O& o, const FlagValue& v) {
                 o.prior = ParsePrior(v.text);
                 o.priorGiven = true;
               }},
              {{.name = "--history", .kind = V::Text, .metavar = "H",
                .help = "当たり履歴: 古い順に当たりまでのゲーム数と B/R（1G連は 1B）"},
               [](O& o, const FlagValue& v) { o.history = ParseHistory(v.text); }},
              {{.name = "--since-opening", .help = "履歴の最初のゲーム数は開店（リセット）から"}, Put<&O::sinceOpening, true>},
              JsonRow<&O::json>("同じ結果を JSON で書く"),
              DirRow<&O::dir>("作業ディレクトリ（テーブルと表 varnoksim-guess.cache の場所。既定: .）"),
              {{.name = "--cache-seed", .kind = V::Number, .metavar = "N", .lo = 0, .hi = kMaxSeed,
                .help = "表を作るシミュレーションの種（既定: 1）"},
               Store<&O::cacheSeed>},
              {{.name = "--sample", .kind = V::Number, .metavar = "GAMES", .lo = 1000000, .hi = 1000000000,
                .help = "表を作るときの設定ごとのゲーム数（既定: 32000000）"},
               Store<&O::sample>},
              ThreadsRow<&O::threads>("表と較正のスレッド数（既定: コア数、最大 6）"),
              {{.name = "--calibrate", .kind = V::Number, .metavar = "V", .lo = 1, .hi = 10000000,
                .help = "設定ごとに G ゲームの来店を V 回打ち、判別の当たり具合を表にする"},
               Store<&O::calibrate>},
              {{.name = "--hits", .kind = V::Number, .metavar = "K", .lo = 1, .hi = 1000,
                .help = "較正: 当たり K 回の来店で、回数だけと回数＋当たり履歴を比べる"},
               Store<&O::calibrateHits>},
              {{.name = "--power", .kind = V::Number, .metavar = "V", .lo = 1, .hi = 10000000,
                .help = "設定ごとに G ゲームの来店を V 回打ち、判別が P 以上を付ける割合を表にする"},
               Store<&O::power>},
              {{.name = "--level", .kind = V::Text, .metavar = "P", .help = "--power の確率の基準（既定: 0.75）"},
               [](O& o, const FlagValue& v) {
                 o.level = ParseLevel(v.text);
                 o.levelGiven = true;
               }},
              SeedRow<&O::seed>("較正の種（既定: 午前0時からの秒数）"),
              {{.name = "--out", .kind = V::NonEmpty, .metavar = "PREFIX",
                .help = "較正を PREFIX.json に、信頼性図を PREFIX.png, PREFIX.svg に書く"},
               Store<&O::out>},
              {{.name = "--no-chart", .help = "信頼性図を作らない"}, Put<&O::chart, false>},
              HelpRow<&O::help>(Shown::Unlisted),
          },
      .epilogue = "表はテーブルが変わると作り直されます。varnokcfg.txt は書きません。\n",
      .check = CheckGuess,
  };
}

}  // namespace

const CommandFlags<CliArgs>& CliFlags() {
  static const CommandFlags<CliArgs> flags = MakeCliFlags();
  return flags;
}
const CommandFlags<SweepOptions>& SweepFlags() {
  static const CommandFlags<SweepOptions> flags = MakeSweepFlags();
  return flags;
}
const CommandFlags<GuessOptions>& GuessFlags() {
  static const CommandFlags<GuessOptions> flags = MakeGuessFlags();
  return flags;
}

const char* MpiPreamble() {
  return "使い方: mpirun -n P varnoksim-mpi [varnoksim-cli の複製の実行の引数]\n"
         "       mpirun -n P varnoksim-mpi sweep [varnoksim-cli sweep の引数]\n"
         "  複製（sweep では点の 8 分割の組）をプロセス 0 が空いたプロセスに順に渡します。\n"
         "  --threads N は各プロセスのスレッド数（既定 1）。結果・JSON は varnoksim-cli と同じです。\n"
         "  作業ディレクトリとジャーナルはプロセス 0 のマシンのものを使います。\n\n";
}

CliArgs ParseCliArgs(int argc, char** argv) { return ParseFlags(CliFlags(), argc, argv); }
SweepOptions ParseSweepArgs(int argc, char** argv) { return ParseFlags(SweepFlags(), argc, argv); }
GuessOptions ParseGuessArgs(int argc, char** argv) { return ParseFlags(GuessFlags(), argc, argv); }

const char* CliUsage() {
  static const std::string text = UsageOf(CliFlags());
  return text.c_str();
}
const char* SweepUsage() {
  static const std::string text = UsageOf(SweepFlags());
  return text.c_str();
}
const char* GuessUsage() {
  static const std::string text = UsageOf(GuessFlags());
  return text.c_str();
}

Exit UsageError(const char* program, const char* reason) {
  // The whole usage would bury the one line that says what was wrong.
  std::fprintf(stderr, "%s: %s（使い方: %s --help）\n", program, reason, program);
  return Exit::Usage;
}

std::string ShardedArguments(const CliArgs& args, std::int64_t copies) {
  CliArgs keyed = args;
  keyed.copies = copies;
  return JournalKey(CliFlags(), keyed);
}

std::string SweepArguments(const SweepOptions& o, std::int64_t resetRate) {
  SweepOptions keyed = o;
  keyed.resetRate = resetRate;
  return JournalKey(SweepFlags(), keyed);
}

}  // namespace varnok
