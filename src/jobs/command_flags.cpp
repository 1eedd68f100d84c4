/*
 * Declares the command lines of varnoksim-cli as data: each command is a list of rows that pair a
 * flag's name, kind, range and help text with the function that stores its value. ParseFlags,
 * UsageOf and JournalKey read the same list, so parsing, help and journal key cannot drift apart.
 * A command's check function then handles what a single row cannot: rules between flags, defaults
 * that depend on other flags, and text that becomes a list. Refusals are thrown as
 * std::invalid_argument. Lists and usage texts are built at first use and kept until the program
 * ends.
 */
#include "jobs/command_flags.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <stdexcept>
#include <string_view>

#include <fmt/format.h>

#include "analysis/analysis.h"
#include "jobs/guess_run.h"
#include "state/record.h"
#include "state/regularfile.h"

// A row names only what it sets; the rest keeps the defaults FlagInfo gives.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace varnok {

namespace {

// The largest value a std::uint32_t seed can hold.
constexpr std::int64_t kMaxSeed = 0xffffffffLL;
constexpr std::int64_t kMaxThreads = 4096;
// Bounds the guess's counts and each number in its --games.
constexpr std::int64_t kMaxCount = 1000000000;
// Days of a day run over all its settings: each is a task of its own, and a
// journal read back holds all of its tasks' presses at once.
constexpr std::int64_t kMaxDayTasks = 120000;
// A policy run's days each have a seed of their own, drawn apart.
constexpr std::int64_t kMaxPolicyDays = 2000000;
// Counted over all --rule texts together, after equal rules have been merged.
constexpr std::int64_t kMaxPolicyRules = 64;  // a guess's counted games, bonuses and roles

using V = ValueKind;

// ---- the rows every command that has them shares ----

template <auto Member>
Flag<OptionsOf<Member>> DirRow(std::string_view help, Shown shown = Shown::Line) {
  // `Member` points to the command's own field, and OptionsOf finds the options struct from it.
  // One row thus serves commands whose structs have nothing else in common.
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
  // The journal, JSON and CSV rows are built from this one and differ only in name, help and
  // target field.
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
  // The main command lists this row in its usage; the subcommands pass Shown::Unlisted, which
  // leaves the flag working without a line of its own.
  return {{.name = "--help", .help = "この説明", .shown = shown, .alias = "-h"}, Store<Member>};
}
// The money rows: how 差枚 turns into 円. They change no figure of the play,
// so a journal does not key them. `Member` is the command's MoneyRates.
template <auto Member>
Flag<OptionsOf<Member>> LendRow() {
  // A lambda is used here because Store<Member> would replace the whole MoneyRates. Each money row
  // writes one field and leaves the others as earlier flags set them.
  return {{.name = "--lend", .kind = V::Decimal, .metavar = "N", .lo = 0, .hi = 1000,
           .help = "貸し: 1,000 円で N 枚（既定: 50、1 枚 20 円）。期待値を円で出すときの率"},
          [](OptionsOf<Member>& o, const FlagValue& v) { (o.*Member).lend = v.decimal; }};
}
template <auto Member>
Flag<OptionsOf<Member>> ExchangeRow() {
  // The field stays empty unless the flag is given. CheckGuess relies on this to tell whether an
  // exchange rate was named.
  return {{.name = "--exchange", .kind = V::Decimal, .metavar = "R", .lo = 0, .hi = 100,
           .help = "交換率: 100 円で R 枚（既定: 貸しと同じ、等価。5.6 は 5.6枚交換）"},
          [](OptionsOf<Member>& o, const FlagValue& v) { (o.*Member).exchange = v.decimal; }};
}
template <auto Member>
Flag<OptionsOf<Member>> CashRow() {
  // This row and --medals write the same field, so the later one on the command line wins: --cash
  // --medals ends with false.
  return {{.name = "--cash", .help = "現金投資: 払い出しを超えて打つ分は貸しで買う（既定: --medals、貯メダル）",
           .label = "--cash, --medals"},
          [](OptionsOf<Member>& o, const FlagValue&) { (o.*Member).cash = true; }};
}
template <auto Member>
Flag<OptionsOf<Member>> MedalsRow() {
  // Has no help of its own: it is shown with the row above and must stay directly below --cash.
  return {{.name = "--medals", .shown = Shown::WithAbove},
          [](OptionsOf<Member>& o, const FlagValue&) { (o.*Member).cash = false; }};
}
template <auto Member>
Flag<OptionsOf<Member>> PaceRow() {
  // Read as a whole number, but kept as a double like the other rates.
  return {{.name = "--pace", .kind = V::Number, .metavar = "G", .lo = 1, .hi = 100000,
           .help = "時給の速さ: 1 時間に G ゲーム（ボーナス中のゲームも数える。既定: 750）"},
          [](OptionsOf<Member>& o, const FlagValue& v) { (o.*Member).pace = static_cast<double>(v.number); }};
}

// A line of the usage that is no flag.
template <class Options>
Flag<Options> Note(std::string_view label, std::string_view help) {
  // Without a name no argument can match it, so it takes part in the usage text alone.
  return {{.help = help, .label = label}};
}

// ---- varnoksim-cli ----

template <MachineCommand::Kind kind>
void Command(CliArgs& a, const FlagValue& v) {
  // Appends instead of overwriting: --reset --setting 3 --reset gives three commands in that
  // order. Only the Setting kind reads the number when the commands are carried out; for the
  // others it is carried along unused.
  a.commands.push_back({kind, static_cast<int>(v.number)});
}

// Only what the arguments alone can decide is checked here. Whether a --start or --end makes sense
// without --hyena depends on the stored kind of run, so ApplyOptionFlags decides that with the
// configuration at hand.
void CheckCli(CliArgs& a) {
  if (a.normalGames && a.hyenaPreset) throw std::invalid_argument("--normal と --hyena は同時に指定できません");
}

// The rows stand in the order of the usage text, where a heading opens a group and a WithAbove row
// joins the one before it. Moving a row can therefore move a heading or attach a flag to the wrong
// line. The `figures` numbers do not follow that order: --copies has 2 although it stands below
// --no-fast with 9. The options that the dialog also has, such as --sims, carry no range here,
// because ApplyOptionFlags puts them through the dialog's own checks.
CommandFlags<CliArgs> MakeCliFlags() {
  using A = CliArgs;
  return {
      .synopsis = "使い方: varnoksim-cli [--dir DIR] [--seed N] [--runs K] [台の操作] [オプション] [--no-save]\n",
      .rows =
          {
              DirRow<&A::dir>("作業ディレクトリ（varnokcfg.txt とテーブルのある場所。既定: .）"),
              SeedRow<&A::seed>("乱数の種（既定: システムの乱数源から）。使った種はいつも stderr に出ます"),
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
              LendRow<&A::money>(),
              ExchangeRow<&A::money>(),
              CashRow<&A::money>(),
              MedalsRow<&A::money>(),
              PaceRow<&A::money>(),
              Note<A>("--flag=value", "どのフラグも --flag value と同じ"),
              {{.name = "--version", .help = "版を表示"}, Store<&A::version>},
              Note<A>("varnoksim-cli sweep --help", "エナモードの条件表（CSV・JSON・グラフ）"),
              Note<A>("varnoksim-cli guess --help", "数えた回数から設定1～6の確率（設定判別）"),
              Note<A>("varnoksim-cli days --help", "1 日 G ゲームを N 日: 差枚の分布・勝率・スランプグラフ"),
              Note<A>("varnoksim-cli policy --help", "設定配分と日ごとのやめ方: どのやめ時が得か（円/日・時給）"),
              Note<A>("varnoksim-cli ev --help", "開始Gごとの取り切りの期待値（円）と狙い目"),
              Note<A>("varnoksim-cli compare --help", "2 つの JSON の数値の差と、その信頼区間"),
              Note<A>("varnoksim-cli table --help", "スペック表: 設定ごとの BIG・REG・合成確率と機械割（信頼区間つき）"),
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
  // Empty parts are kept: "1,,3" gives "1", "" and "3", and an empty text gives one empty part.
  // The result therefore has at least one element, which the callers' front() and back() need. The
  // parts are views into the caller's text and must not outlive it.
  std::vector<std::string_view> parts;
  for (;;) {
    const auto i = s.find(sep);
    parts.push_back(s.substr(0, i));
    // With no separator left, substr has already taken the whole rest, so the last part is in the
    // list before the return.
    if (i == std::string_view::npos) return parts;
    s.remove_prefix(i + 1);
  }
}

// "1-6", "1,3,6" or "6".
std::vector<int> ParseSettings(std::string_view v) {
  // Keeps the order of first mention and drops repeats: "1-3,2,6" adds 1, 2 and 3, skips the
  // second 2 and adds 6, while "6,1" stays 6, 1. Callers that need ascending settings sort
  // afterwards, as CheckTable does.
  std::vector<int> out;
  for (auto part : Split(v, ',')) {
    // A single number splits into one part, so front() and back() are the same text, a equals b
    // and the loop below runs once. "1-2-3" gives three parts and is refused.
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
  // The number of colons chooses the form. "0:100:30" gives 0, 30, 60 and 90, as the next step
  // would pass 100; the default 0:1800:50 gives 37 starts ending at 1800. "0:100" has two parts,
  // fits neither form and is refused.
  std::vector<std::int64_t> out;
  const auto colon = Split(v, ':');
  if (colon.size() == 3) {
    const auto from = ParseWholeNumber("--starts", colon[0], 0, 1920), to = ParseWholeNumber("--starts", colon[1], 0, 1920),
               step = ParseWholeNumber("--starts", colon[2], 1, 1920);
    // Equal ends are allowed and give one start. The step is at least 1, so the loop below ends.
    if (to < from) throw std::invalid_argument(fmt::format("--starts の範囲 \"{}\" が逆です", v));
    for (auto s = from; s <= to; s += step) out.push_back(s);
  } else if (colon.size() == 1) {
    // Repeats are kept here; CheckSweep drops and counts them afterwards.
    for (auto part : Split(v, ',')) out.push_back(ParseWholeNumber("--starts", part, 0, 1920));
  } else {
    throw std::invalid_argument(fmt::format("--starts の値 \"{}\" が正しくありません", v));
  }
  return out;
}

// Keeps the first of each value, in the order given; how many went.
template <class T>
std::size_t DropRepeats(std::vector<T>& v) {
  // The set answers whether a value has been seen, while the vector keeps the order. {0, 100, 0}
  // becomes {0, 100} and 1 is returned.
  std::vector<T> kept;
  std::set<T> seen;
  for (const T& x : v) {
    if (seen.insert(x).second) kept.push_back(x);
  }
  // Must be computed before the move, which leaves `kept` without a dependable size.
  const std::size_t dropped = v.size() - kept.size();
  v = std::move(kept);
  return dropped;
}

// Turns the raw texts into the grid and tests each start against its end. It also serves ev
// through CheckEv, so a rule added here holds for both commands.
void CheckSweep(SweepOptions& o) {
  if (o.window && o.endGame) throw std::invalid_argument("--window と --end-game は同時に指定できません");
  // The default is filled in here and not beforehand, because a preset window could not be told
  // from one typed together with --end-game. From here on exactly one of the two is set. The
  // journal key reads the filled value, so leaving --window out and typing --window 100 give the
  // same key.
  if (!o.window && !o.endGame) o.window = 100;
  o.settings = ParseSettings(o.settingsText);
  o.starts = ParseStarts(o.startsText);
  // A point listed twice would be played twice over and kept twice.
  o.repeatsMerged = DropRepeats(o.settings) + DropRepeats(o.starts);
  for (auto s : o.starts) {
    // With a window of 100, start 1800 ends at 1900 and passes, while 1850 would end at 1950 and
    // is refused. With --end-game 500, a start of 500 is refused because no games would lie
    // between. One bad start refuses the whole grid before anything is played.
    const std::int64_t end = o.endGame ? *o.endGame : s + *o.window;
    if (end > 1921 || end <= s) {
      throw std::invalid_argument(
          fmt::format("開始G {} の終了G {} は開始Gより大きく 1921 以下でなければなりません", s, end));
    }
  }
}

// The working directory, the seed, the grid of settings and start games and
// how it is played, as the sweep and ev share them.
std::vector<Flag<SweepOptions>> GridRows() {
  using O = SweepOptions;
  // --settings and --starts are stored as text and parsed in CheckSweep, but their keys read the
  // parsed lists. "1-3" and "1,2,3" therefore lead to the same journal key. The thread count and
  // the journal's own path have no key, since the result does not depend on them.
  return {
              DirRow<&O::dir>("作業ディレクトリ（varnokcfg.txt とテーブルのある場所。既定: .）", Shown::Synopsis),
              SeedRow<&O::seed>("乱数の種（既定: システムの乱数源から）", Shown::Synopsis),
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
  };
}

// Kept apart from GridRows so that each command can place its own rows: sweep puts them between
// the two groups, ev after both.
std::vector<Flag<SweepOptions>> StartAndMoneyRows() {
  using O = SweepOptions;
  return {
              {{.name = "--from-initial",
                .help = "どの点も初期化した台から（既定: 読み込んだ台のストック・モード・RT から）。\n"
                        "どちらから始めたか、その台とテーブルのチェックサムは CSV・JSON に書かれる"},
               Store<&O::fromInitial>},
              LendRow<&O::money>(),
              ExchangeRow<&O::money>(),
              CashRow<&O::money>(),
              MedalsRow<&O::money>(),
              PaceRow<&O::money>(),
  };
}

// The parts are joined in the order given, which is also the usage order. The rows are copied
// because the elements of an initializer_list are const and cannot be moved out.
std::vector<Flag<SweepOptions>> Rows(std::initializer_list<std::vector<Flag<SweepOptions>>> parts) {
  std::vector<Flag<SweepOptions>> rows;
  for (const auto& p : parts) rows.insert(rows.end(), p.begin(), p.end());
  return rows;
}

// The rows are put together from the shared groups and sweep's own output flags. --settings and
// --starts still hold unparsed text after the rows have run, so SweepOptions is ready for use only
// after CheckSweep.
CommandFlags<SweepOptions> MakeSweepFlags() {
  using O = SweepOptions;
  return {
      .word = "sweep",
      .synopsis = "使い方: varnoksim-cli sweep [--dir DIR] [--seed N] [--settings 1-6] [--starts 0:1800:50]\n"
                  "                            [--window W | --end-game G] [--sims N] [--reset-rate P]\n"
                  "                            [--threads N] [--journal FILE] [--out PREFIX] [--no-chart] [--metric M]\n"
                  "                            [--from-initial] [--lend N] [--exchange R] [--cash] [--pace G]\n"
                  "  設定と開始Gの組ごとにエナモード（高速）を N 回ずつシミュレーションし、表を表示して\n"
                  "  PREFIX.csv, PREFIX.json, PREFIX.png, PREFIX.svg を書きます。varnokcfg.txt は書きません。\n",
      .rows = Rows({GridRows(),
                    {
                        {{.name = "--out", .kind = V::NonEmpty, .metavar = "PREFIX",
                          .help = "出力ファイルの接頭辞。既定: sweep"},
                         Store<&O::out>},
                        {{.name = "--no-chart", .help = "グラフ（PNG・SVG）を作らない"}, Put<&O::chart, false>},
                        {{.name = "--metric", .kind = V::Text, .metavar = "M",
                          .help = "表とグラフの値: payout（OUT/IN %、既定）、yen（期待値 円/回）、coins（期待差枚）。\n"
                                  "yen・coins のグラフは損益分岐 0 と各設定の狙い目（95%下限 > 0）に印"},
                         [](O& o, const FlagValue& v) {
                           // The word is turned into the enum at once, so later code need not
                           // handle unknown text. The comparison is exact: "Yen" is refused.
                           const std::string_view m = v.text;
                           if (m == "payout") {
                             o.metric = O::Metric::Payout;
                           } else if (m == "yen") {
                             o.metric = O::Metric::Yen;
                           } else if (m == "coins") {
                             o.metric = O::Metric::Coins;
                           } else {
                             throw std::invalid_argument("--metric は payout, yen, coins のどれかです");
                           }
                         }},
                    },
                    StartAndMoneyRows(),
                    {HelpRow<&O::help>(Shown::Unlisted)}}),
      .epilogue = "  CSV・JSON には各点の BIG・REG 確率の信頼区間と差枚/回の分布（パーセンタイル、勝ちの割合、\n"
                  "  標準偏差）も入る。Ctrl+C 1 回: 終わった点だけを未完了として書き、終了コード 5。"
                  "2 回目: 書かずに 130\n",
      .check = CheckSweep,
  };
}

// ---- varnoksim-cli ev ----

void CheckEv(SweepOptions& o) {
  // Has to run first: it fills o.settings, which the search for --versus below reads.
  CheckSweep(o);
  if (o.untilHalfWidth && o.journal) throw std::invalid_argument("--until-halfwidth と --journal は同時に指定できません");
  // The comparison needs the other setting's points from the same grid, so --settings 1,6 with
  // --versus 3 is refused.
  if (o.versus && std::find(o.settings.begin(), o.settings.end(), *o.versus) == o.settings.end()) {
    throw std::invalid_argument(fmt::format("--versus {} は --settings にありません", *o.versus));
  }
}

CommandFlags<SweepOptions> MakeEvFlags() {
  using O = SweepOptions;
  // Uses sweep's options struct, which lets CheckEv build on CheckSweep. Sweep's --out, --metric
  // and --no-chart have no rows here and are therefore not flags of ev.
  return {
      .word = "ev",
      .synopsis = "使い方: varnoksim-cli ev [--dir DIR] [--seed N] [--settings 1-6] [--starts 0:1800:50]\n"
                  "                         [--window W | --end-game G] [--sims N] [--reset-rate P] [--threads N]\n"
                  "                         [--journal FILE] [--from-initial] [--lend N] [--exchange R] [--cash]\n"
                  "                         [--pace G] [--min-yen Y] [--until-halfwidth H] [--versus S]\n"
                  "                         [--json FILE] [--csv FILE]\n"
                  "  設定と開始Gの組ごとに sweep と同じ取り切り（エナモード）を打ち、設定ごとに期待値（円）の\n"
                  "  曲線と狙い目（期待値の 95%下限が --min-yen を超える開始Gの範囲）を表示します。\n",
      .rows = Rows({GridRows(),
                    StartAndMoneyRows(),
                    {
                        {{.name = "--min-yen", .kind = V::Decimal, .metavar = "Y", .lo = 0, .hi = 10000000,
                          .help = "狙い目は期待値の 95%下限が Y 円を超える開始G（既定: 0）"},
                         [](O& o, const FlagValue& v) { o.minYen = v.decimal; }},
                        {{.name = "--until-halfwidth", .kind = V::Decimal, .metavar = "H", .lo = 0, .hi = 10000000,
                          .help = "どの点も期待値の 95%信頼区間が ±H 円以内になるまで --sims 回ずつ\n"
                                  "打ち足す（最大 64 回分。種は回ごとに種から導出）"},
                         [](O& o, const FlagValue& v) { o.untilHalfWidth = v.decimal; }},
                        {{.name = "--versus", .kind = V::Number, .metavar = "S", .lo = 1, .hi = 6,
                          .help = "各設定の期待値と設定S の期待値（同じ開始G）との差と、その 95%信頼区間"},
                         [](O& o, const FlagValue& v) { o.versus = static_cast<int>(v.number); }},
                        JsonRow<&O::json>("設定ごとの各点のお金（期待差枚・期待値・投資・必要資金・時給）と狙い目を\n"
                                          "JSON で書く"),
                        CsvRow<&O::csv>("同じ数値を CSV で書く（1 点に 1 行）"),
                        HelpRow<&O::help>(Shown::Unlisted),
                    }}),
      .epilogue = "  期待値 = 期待差枚 × 交換の 1 枚の値（--cash なら − 平均投資枚 × (貸しの 1 枚の値 − 交換の値)）。\n"
                  "  当たりまで: 開始から最初の当たりまでの平均ゲーム数。必要資金: 投資枚数の 95%点を貸しの値で円に。\n"
                  "  varnokcfg.txt は書きません。\n",
      .check = CheckEv,
  };
}

// ---- varnoksim-cli compare ----

CommandFlags<CompareOptions> MakeCompareFlags() {
  using O = CompareOptions;
  // The two file names are not flags: ParseCompareArgs takes them out before the rest is matched
  // against this list, which is why --help is its only row.
  return {
      .word = "compare",
      .synopsis = "使い方: varnoksim-cli compare A.json B.json\n"
                  "  2 つの JSON（どちらも実行の --json か、どちらも sweep の JSON）の数値の差 B − A を、\n"
                  "  その 95%信頼区間つきで表示します（OUT/IN、期待差枚、期待値、時給、投資）。\n",
      .rows = {HelpRow<&O::help>(Shown::Unlisted)},
      .epilogue = "  sweep の点は設定と開始G で組にします。2 つの推定は独立として差の区間を出します。\n",
  };
}

// ---- varnoksim-cli guess ----

// The rows of a hall's 設定配分, resolved by ResolvePriorPreset.
template <class O>
Flag<O> PriorRow() {
  // priorGiven records that the flag was used. The weights alone could not show it, as a typed
  // uniform prior looks just like the default.
  return {{.name = "--prior", .kind = V::Text, .metavar = "p1,…,p6", .help = "設定ごとの事前の重み（既定: 一様）"},
          [](O& o, const FlagValue& v) {
            o.prior = ParsePrior(v.text);
            o.priorGiven = true;
          }};
}
template <class O>
Flag<O> PriorPresetRow() {
  // Only the name is kept here. It is looked up in ResolvePriorPreset, once all flags are read,
  // because --prior-file may follow on the command line.
  return {{.name = "--prior-preset", .kind = V::NonEmpty, .metavar = "NAME",
           .help = "名前の付いた設定配分: uniform（一様）, hall（72/21/2/3/1/1）, halves（1–3 と 4–6 が半々）"},
          [](O& o, const FlagValue& v) { o.priorPreset = std::string(v.text); }};
}
template <class O>
Flag<O> PriorFileRow() {
  return {{.name = "--prior-file", .kind = V::NonEmpty, .metavar = "F",
           .help = "自分の設定配分: 1 行に「名前 w1,w2,w3,w4,w5,w6」（# から行末は注釈）"},
          Store<&O::priorFile>};
}
// The guess's table: which simulation it is made from.
template <class O>
Flag<O> CacheSeedRow() {
  // Separate from --seed: this one belongs to the simulation behind the table, the other to what
  // is played with the table afterwards.
  return {{.name = "--cache-seed", .kind = V::Number, .metavar = "N", .lo = 0, .hi = kMaxSeed,
           .help = "表を作るシミュレーションの種（既定: 1）"},
          Store<&O::cacheSeed>};
}
template <class O>
Flag<O> SampleRow() {
  return {{.name = "--sample", .kind = V::Number, .metavar = "GAMES", .lo = 1000000, .hi = 1000000000,
           .help = "表を作るときの設定ごとのゲーム数（既定: 32000000）"},
          Store<&O::sample>};
}

template <std::optional<std::int64_t> GuessObservation::*count>
void Count(GuessOptions& o, const FlagValue& v) {
  // The counter is a template argument, so each count flag gets a plain function of its own. The
  // fields are optional: --big 0 says that none were seen, which differs from not having counted,
  // and the checks below treat it as given.
  o.observed.*count = v.number;
}

double ParseLevel(std::string_view text) {
  // from_chars ignores the locale and accepts no leading space or plus sign. It stops at the first
  // character it cannot use, so the end is compared as well: "0.75x" is refused. The range test is
  // written as a negation so that "nan", which parses, fails it too. 1 is allowed and 0 is not.
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !(v > 0 && v <= 1)) {
    throw std::invalid_argument(fmt::format("--level の値 \"{}\" は 0 より大きく 1 以下の数ではありません", text));
  }
  return v;
}

// The history's calibration takes its visits' games from their hits.
void CheckHistoryCalibration(const GuessOptions& o) {
  // The optional counts are tested for presence, not value, so even a typed 0 is refused here.
  const GuessObservation& x = o.observed;
  if (x.big || x.reg || x.fullMiss || x.cherry || x.matsu || o.priorGiven || !o.json.empty() || !o.out.empty()) {
    throw std::invalid_argument("--calibrate --hits には回数・--prior・--json・--out を指定できません");
  }
}

// --prior-preset: the built-in presets and the file's, for every command
// that takes a hall's 設定配分 (its options name the members alike).
template <class O>
void ResolvePriorPreset(O& o) {
  // Leaves one of three states: neither flag given, with prior and name as they were; --prior,
  // which gets its flag as its name; or a preset, whose weights and name are copied. A prior file
  // without a preset name is refused, because nothing would be chosen from it.
  if (!o.priorPreset) {
    if (!o.priorFile.empty()) throw std::invalid_argument("--prior-file は --prior-preset とだけ使えます");
    if (o.priorGiven) o.priorName = "--prior";
    return;
  }
  // Must be tested before the end of this function, where a preset sets priorGiven itself.
  if (o.priorGiven) throw std::invalid_argument("--prior と --prior-preset は同時に指定できません");
  std::vector<NamedPrior> user;
  if (!o.priorFile.empty()) {
    try {
      user = ReadPriorFile(o.priorFile);
    } catch (const std::invalid_argument& ex) {
      // The reader's message does not say which flag the file came from, so the flag is put in
      // front.
      throw std::invalid_argument(fmt::format("--prior-file {}", ex.what()));
    }
  }
  const NamedPrior p = FindPrior(*o.priorPreset, user);
  o.prior = p.weights;
  o.priorName = p.name;
  // From here a preset counts as a given prior, so the later checks that refuse --prior refuse
  // --prior-preset as well.
  o.priorGiven = true;
}

// Sorts the arguments into modes, and the order of the steps matters. --hits is settled first and
// returns, since it takes no --games. A history alone then supplies the games, before their
// absence is refused. --power is next turned into a calibration, and the last branch parses
// --games as a list for a calibration or as one number for a plain guess. New rules belong after
// the step that fills what they read.
void CheckGuess(GuessOptions& o) {
  // Without this, asking for help would be answered with the complaint that --games is missing.
  if (o.help) return;
  ResolvePriorPreset(o);
  if (o.sinceOpening && !o.history) throw std::invalid_argument("--since-opening は --history とだけ使えます");
  // The two flags can come in either order, so the history receives its mark only now.
  if (o.history) o.history->sinceOpening = o.sinceOpening;
  if (o.calibrateHits > 0) {
    if (o.calibrate == 0 || o.gamesGiven || o.history) {
      throw std::invalid_argument("--hits は --calibrate とだけ使えます（--games・--history なし）");
    }
    // The return below skips the later rules, which insist on the --games that this mode forbids.
    CheckHistoryCalibration(o);
    return;
  }
  if (!o.gamesGiven && o.history && o.calibrate == 0) {
    // The history alone: the games are those it spans.
    std::int64_t span = 0;
    // For a history of 152B,34R the games are 152 + 34 = 186.
    for (const HistoryHit& h : o.history->hits) span += h.gap;
    // Stored as text so that the sum goes through the same range check as a typed --games further
    // down.
    o.gamesText = std::to_string(span);
    o.gamesGiven = true;
  }
  if (!o.gamesGiven) throw std::invalid_argument("--games が必要です");
  if (o.levelGiven && o.power == 0) throw std::invalid_argument("--level は --power とだけ使えます");
  const MoneyRates plain;
  // The rates do not record whether they were typed, so they are compared with a default-built
  // MoneyRates. A rate typed with its default value passes unnoticed, which is harmless because it
  // changes nothing. exchange is empty by default, so its presence is enough.
  const bool money = o.money.lend != plain.lend || o.money.exchange || o.money.cash || o.money.pace != plain.pace;
  if (!o.start && (o.window || o.sims || money)) {
    throw std::invalid_argument("--window・--sims・--lend・--exchange・--cash・--pace は --start とだけ使えます");
  }
  if (o.start && (o.calibrate > 0 || o.power > 0)) {
    throw std::invalid_argument("--start は --calibrate・--power と同時に指定できません");
  }
  // The window's default is applied for the test only and o.window stays empty. With a window of
  // 100, start 1821 ends at 1921 and passes, while 1822 is refused.
  if (o.start && *o.start + o.window.value_or(kGuessStartWindow) > 1921) {
    throw std::invalid_argument(fmt::format("開始G {} の終了G {} は 1921 以下でなければなりません", *o.start,
                                            *o.start + o.window.value_or(kGuessStartWindow)));
  }
  if (o.power > 0) {
    const GuessObservation& x = o.observed;
    // The test for --calibrate has to come before the assignment below, which sets that field from
    // --power. Afterwards o.power still tells the two modes apart, and a prior and --json remain
    // allowed for --power only.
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
    // Reads "1000,4000,8000" as three numbers. The part before the comma is parsed first and the
    // end tested afterwards, so the last number is not lost. An empty part, as in "1000,", goes to
    // the number parser like any other. A visit needs at least 1 game here, while a plain guess
    // accepts 0.
    for (std::string_view rest = o.gamesText;;) {
      const auto comma = rest.find(',');
      o.calibrateGames.push_back(ParseWholeNumber("--games", rest.substr(0, comma), 1, kMaxCount));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  } else {
    if (!o.out.empty() || !o.chart) throw std::invalid_argument("--out と --no-chart は --calibrate とだけ使えます");
    // A comma list is not a whole number, so several values of --games are refused outside a
    // calibration.
    o.observed.games = ParseWholeNumber("--games", o.gamesText, 0, kMaxCount);
    // Comes after the games are set, because the whole observation is handed over, games included.
    if (const auto bad = CheckObservation(o.observed)) throw std::invalid_argument(*bad);
    if (o.history && o.sinceOpening) {
      std::int64_t span = 0;
      for (const HistoryHit& h : o.history->hits) span += h.gap;
      // A history since opening lies within the games played: hits adding up to 186 games cannot
      // fit into 150. Without --since-opening the sum is not compared. Equality is allowed, as the
      // last game may be a hit.
      if (span > o.observed.games) {
        throw std::invalid_argument(
            fmt::format("開店からの当たり履歴の合計 {} G はゲーム数 {} を超えています", span, o.observed.games));
      }
    }
  }
}

CommandFlags<GuessOptions> MakeGuessFlags() {
  using O = GuessOptions;
  // The count flags differ in name, counter and help only; kind and range are set here once. --reg
  // and --matsu pass no help and are shown with the row above, so each must directly follow its
  // partner.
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
          "                            [--prior p1,…,p6 | --prior-preset NAME [--prior-file F]]\n"
          "                            [--json FILE] [--dir DIR]\n"
          "                            [--history 152B,34R,… [--since-opening]]\n"
          "                            [--start G [--window W] [--sims N] [--seed N] [--threads N]\n"
          "                             [--lend N] [--exchange R] [--cash] [--pace G]]\n"
          "       varnoksim-cli guess --calibrate V --games G[,G2…] [--seed N] [--out PREFIX [--no-chart]]\n"
          "       varnoksim-cli guess --calibrate V --hits K [--seed N]\n"
          "       varnoksim-cli guess --power V --games G[,G2…] [--prior p1,…,p6 | --prior-preset NAME]\n"
          "                           [--level P] [--json FILE]\n"
          "  ホールで数えた回数から設定1～6の確率（事後確率）を出します。\n",
      .rows =
          {
              {{.name = "--games", .kind = V::Text, .metavar = "G",
                .help = "打ったゲーム数（1G連のゲームを含み、ボーナス中のゲームは含まない）"},
               [](O& o, const FlagValue& v) {
                 // Kept as text because its form depends on the mode: a list for a calibration,
                 // one number otherwise. The mode is known only after all flags have been read.
                 o.gamesText = std::string(v.text);
                 o.gamesGiven = true;
               }},
              count("--big", "B", Count<&GuessObservation::big>, "払い出された BIG・REG の回数", "--big B, --reg R"),
              count("--reg", "R", Count<&GuessObservation::reg>, {}, {}, Shown::WithAbove),
              count("--fullmiss", "F", Count<&GuessObservation::fullMiss>, "完全ハズレの回数"),
              count("--cherry", "N", Count<&GuessObservation::cherry>, "通常ゲームのチェリー・松の回数",
                    "--cherry N, --matsu N"),
              count("--matsu", "N", Count<&GuessObservation::matsu>, {}, {}, Shown::WithAbove),
              PriorRow<O>(),
              PriorPresetRow<O>(),
              PriorFileRow<O>(),
              {{.name = "--history", .kind = V::Text, .metavar = "H",
                .help = "当たり履歴: 古い順に当たりまでのゲーム数と B/R（1G連は 1B）"},
               [](O& o, const FlagValue& v) { o.history = ParseHistory(v.text); }},
              {{.name = "--since-opening", .help = "履歴の最初のゲーム数は開店（リセット）から"}, Put<&O::sinceOpening, true>},
              JsonRow<&O::json>("同じ結果を JSON で書く"),
              DirRow<&O::dir>("作業ディレクトリ（テーブルと表 varnoksim-guess.cache の場所。既定: .）"),
              CacheSeedRow<O>(),
              SampleRow<O>(),
              ThreadsRow<&O::threads>("表・較正・--start のシミュのスレッド数（既定: コア数、最大 6）"),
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
                 // The level has a default, so the extra mark is what lets CheckGuess refuse
                 // --level without --power.
                 o.level = ParseLevel(v.text);
                 o.levelGiven = true;
               }},
              SeedRow<&O::seed>("較正と --start のシミュの種（既定: システムの乱数源から）"),
              {{.name = "--start", .kind = V::Number, .metavar = "G", .lo = 0, .hi = 1920,
                .help = "開始G G から打つ期待値（円）と期待差枚: 設定ごとと事後確率の重み付け"},
               Store<&O::start>},
              {{.name = "--window", .kind = V::Number, .metavar = "W", .lo = 1, .hi = 1921,
                .help = "--start: 各シミュの基本ゲーム数（終了G = G + W）。既定: 100"},
               Store<&O::window>},
              {{.name = "--sims", .kind = V::Number, .metavar = "N", .lo = 1, .hi = 100000000,
                .help = "--start: 設定ごとのシミュ回数。既定: 10000"},
               Store<&O::sims>},
              LendRow<&O::money>(),
              ExchangeRow<&O::money>(),
              CashRow<&O::money>(),
              MedalsRow<&O::money>(),
              PaceRow<&O::money>(),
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


// ---- varnoksim-cli days ----

void CheckDays(DaysOptions& o) {
  // Each day of each setting is a task, so the limit applies to their product. With no list given,
  // o.settings stays empty, meaning the loaded machine's own setting, and counts as one.
  if (o.help) return;
  if (!o.settingsText.empty()) {
    // One asks for days after a setting change, the other for the machine exactly as loaded, so a
    // day cannot start from both.
    if (o.fromLoaded) throw std::invalid_argument("--settings と --from-loaded は同時に指定できません");
    o.settings = ParseSettings(o.settingsText);
  }
  if (o.chart && !o.json) throw std::invalid_argument("--chart には --json が必要です（グラフは JSON から描きます）");
  // The product is taken in 64 bits. Six settings allow 20000 days, exactly 120000 tasks, while
  // 20001 days give 120006 and are refused.
  if (static_cast<std::int64_t>(o.settings.empty() ? 1 : o.settings.size()) * o.days > kMaxDayTasks) {
    throw std::invalid_argument(fmt::format("設定の数 × --days は {} 以下にしてください", kMaxDayTasks));
  }
}

CommandFlags<DaysOptions> MakeDaysFlags() {
  using O = DaysOptions;
  // The range of --days alone reaches kMaxDayTasks, which suits a single setting; CheckDays lowers
  // it for longer lists. Rows with `figures` are those that decide what is played. The money,
  // thread and output rows have none, so a journal can be resumed with other rates or another
  // thread count.
  return {
      .word = "days",
      .synopsis = "使い方: varnoksim-cli days [--dir DIR] [--seed N] [--settings 1-6 | --from-loaded]\n"
                  "                           [--days N] [--games G] [--win X] [--loss Y] [--max-games M]\n"
                  "                           [--lend N] [--exchange R] [--cash] [--pace G]\n"
                  "                           [--threads N] [--journal FILE] [--json FILE [--chart PREFIX]]\n"
                  "                           [--csv FILE]\n"
                  "  1 日 G ゲームを N 日（日ごとに独立）打ち、差枚と購入枚数の分布・勝率・機械割・\n"
                  "  必要資金・期待値をまとめます。\n"
                  "  varnokcfg.txt は書きません。\n",
      .rows =
          {
              DirRow<&O::dir>("作業ディレクトリ（varnokcfg.txt とテーブルのある場所。既定: .）"),
              SeedRow<&O::seed>("乱数の種（既定: 午前0時からの秒数）"),
              {{.name = "--settings", .kind = V::Text, .metavar = "LIST",
                .help = "設定（例 6, 1-6, 1,3,6）。どの日も設定変更（設定メニュー）直後の台から。\n"
                        "既定: 読み込んだ台の設定",
                .figures = 1},
               Store<&O::settingsText>, KeyOf<&O::settings>},
              {{.name = "--from-loaded", .help = "どの日も読み込んだ台のまま（ストック・モード・RT・統計）から",
                .figures = 2},
               Store<&O::fromLoaded>, KeyIs<&O::fromLoaded, true>},
              {{.name = "--days", .kind = V::Number, .metavar = "N", .lo = 1, .hi = kMaxDayTasks,
                .help = "日数（設定ごと）。既定: 1000", .figures = 3},
               Store<&O::days>, KeyOf<&O::days>},
              {{.name = "--games", .kind = V::Number, .metavar = "G", .lo = 1, .hi = 1000000,
                .help = "1 日のゲーム数（通常モードと同じ数え方）。既定: 8000", .figures = 4},
               Store<&O::games>, KeyOf<&O::games>},
              {{.name = "--win", .kind = V::Number, .metavar = "X", .lo = 1, .hi = 1000000,
                .help = "差枚が +X 枚に届いたらその日はやめる（勝ち目標）", .figures = 5},
               Store<&O::win>, KeyOf<&O::win>},
              {{.name = "--loss", .kind = V::Number, .metavar = "Y", .lo = 1, .hi = 1000000,
                .help = "差枚が -Y 枚に届いたらその日はやめる（負け限度）", .figures = 6},
               Store<&O::loss>, KeyOf<&O::loss>},
              {{.name = "--max-games", .kind = V::Number, .metavar = "M", .lo = 1, .hi = 10000000,
                .help = "ボーナス中のゲームも数えて M ゲーム打ったらその日はやめる（閉店・持ち時間）", .figures = 7},
               Store<&O::maxGames>, KeyOf<&O::maxGames>},
              LendRow<&O::money>(),
              ExchangeRow<&O::money>(),
              CashRow<&O::money>(),
              MedalsRow<&O::money>(),
              PaceRow<&O::money>(),
              ThreadsRow<&O::threads>("スレッド数。日を空いたスレッドから順に受け持つ。結果は N によりません。既定: 1"),
              JournalRow<&O::journal>("終わった日を FILE に記録。同じコマンドで再開すると終わった日を飛ばし、\n"
                                      "中断しなかった実行と同じ結果を出す"),
              JsonRow<&O::json>("まとめ・分布・スランプグラフの帯・数日分の推移を JSON で書く"),
              CsvRow<&O::csv>("1 日に 1 行（差枚・購入枚数・BIG・REG・ゲーム数・終わり方）を CSV で書く"),
              {{.name = "--chart", .kind = V::NonEmpty, .metavar = "PREFIX",
                .help = "スランプグラフ（差枚の 5～95・25～75 パーセンタイルの帯と中央値、数日分の線）を\n"
                        "PREFIX.png, PREFIX.svg に描く（--json が必要）"},
               Store<&O::chart>},
              HelpRow<&O::help>(Shown::Unlisted),
          },
      .epilogue = "  パーセンタイルと勝率は全日の正確な分布から。Ctrl+C 1 回: 終わった日だけをまとめて"
                  "終了コード 5。2 回目: 書かずに 130\n",
      .check = CheckDays,
  };
}

// ---- varnoksim-cli table ----

void CheckTable(TableOptions& o) {
  o.settings = ParseSettings(o.settingsText);
  // The rows of the table ascend by setting, however the list was typed: "6,1" becomes 1, 6.
  std::sort(o.settings.begin(), o.settings.end());
}

CommandFlags<TableOptions> MakeTableFlags() {
  using O = TableOptions;
  // The lower bound of --games gives each of the kTableChunks machines at least 1000 games. The
  // upper bound does not fit into 32 bits, so the count must stay a 64-bit number wherever it is
  // passed on.
  return {
      .word = "table",
      .synopsis = "使い方: varnoksim-cli table [--dir DIR] [--settings 1-6] [--games G] [--until-halfwidth H]\n"
                  "                            [--seed N] [--threads N] [--json FILE] [--csv FILE]\n"
                  "  設定ごとに設定変更した初期化台を通常モード（高速）で長く打ち、BIG・REG・合成の確率（1/x）と\n"
                  "  機械割を、それぞれ 95%信頼区間つきで表にします（スペック表）。\n",
      .rows =
          {
              DirRow<&O::dir>("作業ディレクトリ（テーブルと表 varnoksim-table.cache の場所。既定: .）"),
              {{.name = "--settings", .kind = V::Text, .metavar = "LIST", .help = "設定（例 1-6, 1,3,6）。既定: 1-6"},
               Store<&O::settingsText>},
              {{.name = "--games", .kind = V::Number, .metavar = "G", .lo = kTableChunks * 1000, .hi = 10000000000LL,
                .help = "1 回に設定ごと G ゲーム（32 台に分けて打つ。既定: 160000000）"},
               Store<&O::games>},
              {{.name = "--until-halfwidth", .kind = V::Decimal, .metavar = "H", .lo = 0, .hi = 100,
                .help = "機械割の 95%信頼区間が ±H 点以内になるまで、設定ごとに G ゲームずつ打ち足す\n"
                        "（最大 64 回分。種は回ごとに種から導出）"},
               [](O& o, const FlagValue& v) { o.untilHalfWidth = v.decimal; }},
              SeedRow<&O::seed>("乱数の種（既定: 1）。種とゲーム数が同じなら表は同じ"),
              ThreadsRow<&O::threads>("スレッド数（既定: コア数）。結果は N によりません"),
              JsonRow<&O::json>("同じ表を JSON で書く"),
              CsvRow<&O::csv>("同じ表を CSV で書く（設定ごとに 1 行）"),
              HelpRow<&O::help>(Shown::Unlisted),
          },
      .epilogue = "  確率は通常ゲーム数あたり（ボーナス中のゲームは数えない）。打った結果は表 varnoksim-table.cache に\n"
                  "  残り、同じテーブル・種・ゲーム数なら打ち直さずに使います。varnokcfg.txt は書きません。\n",
      .check = CheckTable,
  };
}

// ---- varnoksim-cli policy ----

void CheckPolicy(PolicyOptions& o) {
  // Help needs no valid rules, so neither the prior nor the rules are looked at.
  if (o.help) return;
  ResolvePriorPreset(o);
  // The default rules apply only when no --rule was given. One --rule replaces all of them, so
  // whoever still wants `never` in the comparison has to name it.
  const std::vector<std::string> given =
      o.ruleTexts.empty() ? std::vector<std::string>(std::begin(kDefaultStopRules), std::end(kDefaultStopRules))
                          : o.ruleTexts;
  std::set<std::string> seen;
  for (const std::string& text : given) {
    // One text can hold several rules: p46<0.1,0.2 gives two. They are flattened into a single
    // list across all --rule flags.
    for (StopRule& r : ParseStopRules(text)) {
      // Rules are equal when their `text` is equal, and the first one keeps its place. The set
      // copies the text before the rule is moved, so the order of test and move matters.
      if (seen.insert(r.text).second) o.rules.push_back(std::move(r));
    }
  }
  // Tested after merging, so repeats do not use up the limit: 64 different rules pass and a 65th
  // is refused.
  if (static_cast<std::int64_t>(o.rules.size()) > kMaxPolicyRules) {
    throw std::invalid_argument(fmt::format("やめ方は {} 通りまでです", kMaxPolicyRules));
  }
}

CommandFlags<PolicyOptions> MakePolicyFlags() {
  using O = PolicyOptions;
  // Policy has no --journal, and so its rows carry neither `figures` nor a key. --rule appends its
  // text instead of storing it, which is what allows it more than once.
  return {
      .word = "policy",
      .synopsis = "使い方: varnoksim-cli policy [--dir DIR] [--seed N] [--days N] [--games G] [--check-every K]\n"
                  "                             [--rule RULE]… [--prior p1,…,p6 | --prior-preset NAME [--prior-file F]]\n"
                  "                             [--lend N] [--exchange R] [--cash] [--pace G]\n"
                  "                             [--threads N] [--json FILE] [--csv FILE]\n"
                  "  設定配分から日ごとに設定を引き、設定変更直後の台を打って K ゲームごとにやめるかを\n"
                  "  決めます。やめ方ごとに期待差枚・期待値（円/日）・ゲーム数・時給・設定6を最後まで\n"
                  "  打った割合を 95%信頼区間つきで比べ、最もよいものに印を付けます。\n"
                  "  varnokcfg.txt は書きません。\n",
      .rows =
          {
              DirRow<&O::dir>("作業ディレクトリ（テーブルと表 varnoksim-guess.cache の場所。既定: .）"),
              SeedRow<&O::seed>("乱数の種（既定: システムの乱数源から）"),
              {{.name = "--days", .kind = V::Number, .metavar = "N", .lo = 1, .hi = kMaxPolicyDays,
                .help = "日数。既定: 10000"},
               Store<&O::days>},
              {{.name = "--games", .kind = V::Number, .metavar = "G", .lo = 1, .hi = 1000000,
                .help = "1 日のゲーム数（通常モードと同じ数え方）。既定: 8000"},
               Store<&O::games>},
              {{.name = "--check-every", .kind = V::Number, .metavar = "K", .lo = 1, .hi = 1000000,
                .help = "K ゲームごと（と打ち始める前）にやめるかを決める。既定: 500"},
               Store<&O::checkEvery>},
              {{.name = "--rule", .kind = V::Text, .metavar = "RULE",
                .help = "やめ方（何度でも）: never（やめない）、p46<P（設定4–6の確率が P 未満でやめる）、\n"
                        "p6<P、nobig>=N（BIG なしで N ゲーム）、diff>=X、diff<=-Y（差枚）。\n"
                        "比べ方は <, <=, >, >=。p46<0.1,0.2,0.3 のように並べると 1 つずつ比べる。\n"
                        "既定: never、p46<0.05,0.1,0.25、nobig>=1000"},
               [](O& o, const FlagValue& v) { o.ruleTexts.emplace_back(v.text); }},
              PriorRow<O>(),
              PriorPresetRow<O>(),
              PriorFileRow<O>(),
              LendRow<&O::money>(),
              ExchangeRow<&O::money>(),
              CashRow<&O::money>(),
              MedalsRow<&O::money>(),
              PaceRow<&O::money>(),
              CacheSeedRow<O>(),
              SampleRow<O>(),
              ThreadsRow<&O::threads>("スレッド数。日を空いたスレッドから順に受け持つ。結果は N によりません。既定: 1"),
              JsonRow<&O::json>("やめ方ごとの数値・信頼区間・設定配分・種を JSON で書く"),
              CsvRow<&O::csv>("やめ方に 1 行を CSV で書く"),
              HelpRow<&O::help>(Shown::Unlisted),
          },
      .epilogue = "  判断は BIG・REG の回数とゲーム数だけから（設定判別と同じ表）。やめ方はどれも同じ日々で比べます。\n"
                  "  Ctrl+C: 何も書かずに終了（130）\n",
      .check = CheckPolicy,
  };
}

}  // namespace

// The list is made at the first call, and C++ lets only one thread do so. The reference stays
// valid until the program ends. The functions like this one below work the same way, so each
// command pays only for the lists it uses.
const CommandFlags<TableOptions>& TableFlags() {
  static const CommandFlags<TableOptions> flags = MakeTableFlags();
  return flags;
}

// Also read by CopiesArguments, so the journal key comes from the very rows that parsed the
// arguments.
const CommandFlags<CliArgs>& CliFlags() {
  static const CommandFlags<CliArgs> flags = MakeCliFlags();
  return flags;
}
const CommandFlags<SweepOptions>& SweepFlags() {
  static const CommandFlags<SweepOptions> flags = MakeSweepFlags();
  return flags;
}
const CommandFlags<SweepOptions>& EvFlags() {
  static const CommandFlags<SweepOptions> flags = MakeEvFlags();
  return flags;
}
const CommandFlags<CompareOptions>& CompareFlags() {
  static const CommandFlags<CompareOptions> flags = MakeCompareFlags();
  return flags;
}
const CommandFlags<GuessOptions>& GuessFlags() {
  static const CommandFlags<GuessOptions> flags = MakeGuessFlags();
  return flags;
}

const CommandFlags<DaysOptions>& DaysFlags() {
  static const CommandFlags<DaysOptions> flags = MakeDaysFlags();
  return flags;
}

const CommandFlags<PolicyOptions>& PolicyFlags() {
  static const CommandFlags<PolicyOptions> flags = MakePolicyFlags();
  return flags;
}

const char* MpiPreamble() {
  return "使い方: mpirun -n P varnoksim-mpi [varnoksim-cli の複製の実行の引数]\n"
         "       mpirun -n P varnoksim-mpi sweep [varnoksim-cli sweep の引数]\n"
         "       mpirun -n P varnoksim-mpi days [varnoksim-cli days の引数]\n"
         "  複製（sweep では点の 8 分割の組、days では 1 日）をプロセス 0 が空いたプロセスに順に渡します。\n"
         "  --threads N は各プロセスのスレッド数（既定 1）。結果・JSON は varnoksim-cli と同じです。\n"
         "  作業ディレクトリとジャーナルはプロセス 0 のマシンのものを使います。\n\n";
}

CliArgs ParseCliArgs(int argc, char** argv) { return ParseFlags(CliFlags(), argc, argv); }
SweepOptions ParseSweepArgs(int argc, char** argv) { return ParseFlags(SweepFlags(), argc, argv); }
SweepOptions ParseEvArgs(int argc, char** argv) { return ParseFlags(EvFlags(), argc, argv); }

// Throws std::invalid_argument when the files are not exactly two; the remaining arguments go
// through the usual rows.
CompareOptions ParseCompareArgs(int argc, char** argv) {
  // The two files come first; the rest are flags.
  std::vector<std::string> files;
  // The program name is kept in front so that the shortened list has the shape of a real argv.
  std::vector<char*> flags{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string_view a(argv[i]);
    // Files and flags may be mixed: the first two arguments without a leading dash are the files.
    // A third such argument goes to ParseFlags with the flags, and so does an empty one, since
    // front() must not be called on an empty view.
    if (files.size() < 2 && !a.empty() && a.front() != '-') {
      files.emplace_back(a);
    } else {
      flags.push_back(argv[i]);
    }
  }
  CompareOptions o = ParseFlags(CompareFlags(), static_cast<int>(flags.size()), flags.data());
  // Help is answered before the files are counted, so it works without any.
  if (o.help) return o;
  if (files.size() != 2) throw std::invalid_argument("比べる JSON ファイルを 2 つ指定してください（A.json B.json）");
  // The order is kept, and it decides the sign: the differences shown are B minus A.
  o.a = files[0];
  o.b = files[1];
  return o;
}
GuessOptions ParseGuessArgs(int argc, char** argv) { return ParseFlags(GuessFlags(), argc, argv); }
DaysOptions ParseDaysArgs(int argc, char** argv) { return ParseFlags(DaysFlags(), argc, argv); }
TableOptions ParseTableArgs(int argc, char** argv) { return ParseFlags(TableFlags(), argc, argv); }
PolicyOptions ParsePolicyArgs(int argc, char** argv) { return ParseFlags(PolicyFlags(), argc, argv); }

// The text is a static string that is not changed again, so the pointer stays valid for the rest
// of the program. The other usage functions rely on the same.
const char* CliUsage() {
  static const std::string text = UsageOf(CliFlags());
  return text.c_str();
}
const char* SweepUsage() {
  static const std::string text = UsageOf(SweepFlags());
  return text.c_str();
}
const char* CompareUsage() {
  static const std::string text = UsageOf(CompareFlags());
  return text.c_str();
}
const char* EvUsage() {
  static const std::string text = UsageOf(EvFlags());
  return text.c_str();
}
const char* GuessUsage() {
  static const std::string text = UsageOf(GuessFlags());
  return text.c_str();
}

const char* TableUsage() {
  static const std::string text = UsageOf(TableFlags());
  return text.c_str();
}

const char* DaysUsage() {
  static const std::string text = UsageOf(DaysFlags());
  return text.c_str();
}

const char* PolicyUsage() {
  static const std::string text = UsageOf(PolicyFlags());
  return text.c_str();
}

// Returns the exit code as well, so a caller can report and leave in one statement.
Exit UsageError(const char* program, const char* reason) {
  // The whole usage would bury the one line that says what was wrong.
  std::fprintf(stderr, "%s: %s（使い方: %s --help）\n", program, reason, program);
  return Exit::Usage;
}

std::string CopiesArguments(const CliArgs& args, std::int64_t copies) {
  CliArgs keyed = args;
  // The key gets the count actually used, not the flag. A run whose default came to 256 copies and
  // one started with --copies 256 therefore have the same key, whatever their --threads. The
  // change is made on a copy, leaving the caller's arguments as typed.
  keyed.copies = copies;
  return JournalKey(CliFlags(), keyed);
}

std::string SweepArguments(const SweepOptions& o, std::int64_t resetRate) {
  SweepOptions keyed = o;
  // The rate may come from the configuration and not from a flag. With the rate in use written
  // into the key, a journal does not match once that value has changed in between.
  keyed.resetRate = resetRate;
  return JournalKey(SweepFlags(), keyed);
}

}  // namespace varnok

namespace varnok {

// Nothing has to be filled in: CheckDays has already turned the settings text into the list that
// the key reads.
std::string DaysArguments(const DaysOptions& o) { return JournalKey(DaysFlags(), o); }

}  // namespace varnok
