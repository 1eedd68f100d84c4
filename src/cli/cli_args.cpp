/*
 * Turns the command line into a CliArgs and holds the usage text. The parser walks the words once
 * with an ArgReader, whose value readers both fetch and check a flag's value, so a bad one leaves
 * as std::invalid_argument from inside the loop. An option given twice overwrites its field and
 * the last one counts, while the machine commands are appended and keep the order they were
 * written in. The clash of the two modes is looked at only when all words have been read.
 */
#include "cli/cli_args.h"

#include <stdexcept>

#include <fmt/format.h>
#include <string_view>

#include "analysis/analysis.h"
#include "cli/arg_reader.h"
#include "state/options.h"

namespace varnok {


// One literal joined from adjacent strings, so the pointer stays valid for the whole program. The
// ranges in it are typed by hand: 1～6 for --setting and 0～7 for --hyena must be changed together
// with the limits in ParseCliArgs.
const char* CliUsage() {
  return "使い方: varnoksim-cli [--dir DIR] [--seed N] [--runs K] [台の操作] [オプション] [--no-save]\n"
         "  --dir DIR          作業ディレクトリ（varnokcfg.txt とテーブルのある場所。既定: .）\n"
         "  --seed N           乱数の種（既定: 午前0時からの秒数）。使った種はいつも stderr に出ます\n"
         "  --runs K           開始ボタンを K 回続けて押す（既定: 1。0 は台の操作とオプションだけ保存）\n"
         "台の操作（設定メニューと同じ。書いた順に、オプションより先に、実行の前に行い、実行と一緒に保存）:\n"
         "  --setting N        設定変更 → 設定N（1～6）。統計とログを消し、台をリセット、ストックは残す\n"
         "  --reset            リセット（今の設定への設定変更）\n"
         "  --erase-stocks     ストック消し（ストックと RT を 0）\n"
         "  --init             初期化（すべて 0、オプションは既定値、設定1）\n"
         "オプション:\n"
         "  --normal GAMES     通常モード、GAMES ゲーム\n"
         "  --hyena PRESET     エナモード、プリセット 0～7\n"
         "  --start G --end G  選んだプリセットの開始G・終了G\n"
         "  --sims N           シミュ回数\n"
         "  --reset-rate P     朝一リセット率（%）\n"
         "  --fast, --no-fast  選んだ種類の高速モード\n"
         "  --no-save          終了時に varnokcfg.txt と varnoklog.txt を書かない\n"
         "  --copies C         高速モードの実行を読み込んだ状態の複製 C 台に分けて実行（保存しない）。\n"
         "                     結果は種と C だけで決まり、スレッド数・プロセス数によらない\n"
         "  --threads N        複製を N スレッドで分担し、空いたスレッドから順に受け持つ。N>1 で\n"
         "                     --copies がなければ、複製は 1000 シミュ（通常 1000000 ゲーム）に\n"
         "                     1 台、1～256 台。N=1 で --copies がなければ保存する通常の実行\n"
         "  --journal FILE     複製の実行で、終わった複製を FILE に記録。同じコマンドで再開すると\n"
         "                     終わった複製を飛ばし、中断しなかった実行と同じ結果を出す\n"
         "  --json FILE        実行の数値・比率・95%信頼区間・ばらつき・種・経過時間を JSON で書く\n"
         "  --csv FILE         同じ数値を CSV で書く（1 回の実行に 1 行、複製ごとにも 1 行）\n"
         "  --until-halfwidth H  OUT/IN の 95%信頼区間が ±H 点以内になったら止める（高速モード）。\n"
         "                     ゲーム数・シミュ回数は上限。かかった数を stderr に出す\n"
         "  --flag=value       どのフラグも --flag value と同じ\n"
         "  --version          版を表示\n"
         "  varnoksim-cli sweep --help  エナモードの条件表（CSV・JSON・グラフ）\n"
         "  varnoksim-cli guess --help  数えた回数から設定1～6の確率（設定判別）\n"
         "  --help             この説明\n"
         "オプションはオプション画面の OK と同じ検査を受け、同じ規則で保存されます。\n"
         "stderr: 種、OUT/IN の信頼区間、BIG・REG 確率の信頼区間、エナモードは差枚/回の分布\n"
         "        （5・25・50・75・95 パーセンタイル、平均、標準偏差、勝ちの割合）、端末なら進み具合と残り時間\n"
         "終了コード: 0 正常, 1 ファイルの不備, 2 引数・オプションの誤り, 3 作業ディレクトリ使用中,\n"
         "            4 保存失敗, 5 Ctrl+C で中止（終わった分は保存・出力）, 130 Ctrl+C 2回（保存なし。保存中なら保存を終えてから）\n";
}

CliArgs ParseCliArgs(int argc, char** argv) {
  CliArgs a;
  ArgReader r(argc, argv);
  // Next() also throws when the flag before it was given "=value" and its branch never read it.
  // "--fast=1" is therefore refused one call later, even as the last word, because that check
  // comes before the end-of-arguments test.
  while (r.Next()) {
    if (r.IsHelp()) {
      // Reading goes on after --help, so a bad flag further along still throws.
      a.help = true;
    } else if (r.Is("--dir")) {
      a.dir = r.NonEmpty();
    } else if (r.Is("--seed")) {
      // The upper limit is the largest 32-bit value, so the cast loses nothing.
      a.seed = static_cast<std::uint32_t>(r.Number(0, 0xffffffffLL));
    } else if (r.Is("--version")) {
      a.version = true;
    } else if (r.Is("--runs")) {
      a.runs = r.Number(0, 1000000);
    } else if (r.Is("--threads")) {
      a.threads = r.Number(1, 4096);
    } else if (r.Is("--copies")) {
      a.copies = r.Number(1, kMaxCopies);
    } else if (r.Is("--journal")) {
      a.journal = r.NonEmpty();
    } else if (r.Is("--json")) {
      a.json = r.NonEmpty();
    } else if (r.Is("--csv")) {
      a.csv = r.NonEmpty();
    } else if (r.Is("--until-halfwidth")) {
      // The lower limit is exclusive and the upper one inclusive: 0 is refused, 100 is accepted.
      a.untilHalfWidth = r.Decimal(0, 100);
    } else if (r.Is("--setting")) {
      // "--setting 3 --reset" leaves two entries, Setting with 3 and then Reset.
      a.commands.push_back({MachineCommand::Setting, static_cast<int>(r.Number(1, 6))});
    } else if (r.Is("--reset")) {
      a.commands.push_back({MachineCommand::Reset});
    } else if (r.Is("--erase-stocks")) {
      a.commands.push_back({MachineCommand::EraseStocks});
    } else if (r.Is("--init")) {
      a.commands.push_back({MachineCommand::Init});
    } else if (r.Is("--no-save")) {
      a.noSave = true;
    } else if (r.Is("--normal")) {
      // Only the digits are checked here. The text is kept as typed, "007" included, and no range
      // is applied.
      a.normalGames = r.Digits();
    } else if (r.Is("--hyena")) {
      a.hyenaPreset = static_cast<int>(r.Number(0, kPresetCount - 1));
    } else if (r.Is("--start")) {
      a.start = r.Digits();
    } else if (r.Is("--end")) {
      a.end = r.Digits();
    } else if (r.Is("--sims")) {
      a.sims = r.Digits();
    } else if (r.Is("--reset-rate")) {
      a.resetRate = r.Digits();
    } else if (r.Is("--fast")) {
      a.fast = true;
    } else if (r.Is("--no-fast")) {
      a.fast = false;
    } else {
      // Next() takes any word as a flag, so a stray word without dashes ends here too.
      r.Unknown();
    }
  }
  if (a.normalGames && a.hyenaPreset) throw std::invalid_argument("--normal と --hyena は同時に指定できません");

  return a;
}

}  // namespace varnok
