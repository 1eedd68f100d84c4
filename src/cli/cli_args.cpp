#include "cli/cli_args.h"

#include <charconv>
#include <stdexcept>
#include <string_view>

#include "ui/options_logic.h"

namespace varnok {

namespace {

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

template <class T>
T ParseNumber(std::string_view flag, std::string_view value, T max) {
  T v{};
  auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
  if (!AllDigits(value) || ec != std::errc() || p != value.data() + value.size() || v > max) {
    throw std::invalid_argument(std::string(flag) + " の値 \"" + std::string(value) + "\" が正しくありません");
  }
  return v;
}

std::string DigitsValue(std::string_view flag, std::string_view value) {
  // The dialog's boxes take typed digits only; any other text is refused here
  // rather than silently cut.
  if (!AllDigits(value)) {
    throw std::invalid_argument(std::string(flag) + " の値 \"" + std::string(value) + "\" は数字ではありません");
  }
  return std::string(value);
}

}  // namespace

const char* CliUsage() {
  return "使い方: varnoksim-cli [--dir DIR] [--seed N] [--runs K] [オプション] [--no-save]\n"
         "  --dir DIR          作業ディレクトリ（varnokcfg.txt とテーブルのある場所。既定: .）\n"
         "  --seed N           乱数の種（既定: 午前0時からの秒数）\n"
         "  --runs K           開始ボタンを K 回続けて押す（既定: 1）\n"
         "  --normal GAMES     通常モード、GAMES ゲーム\n"
         "  --hyena PRESET     エナモード、プリセット 0～7\n"
         "  --start G --end G  選んだプリセットの開始G・終了G\n"
         "  --sims N           シミュ回数\n"
         "  --reset-rate P     朝一リセット率（%）\n"
         "  --fast, --no-fast  選んだ種類の高速モード\n"
         "  --no-save          終了時に varnokcfg.txt と varnoklog.txt を書かない\n"
         "  --threads N        高速モードの実行を読み込んだ状態の複製 N 台で分担（N>1 は保存しない）\n"
         "  --json FILE        実行の数値・比率・95%信頼区間・種・経過時間を JSON で書く\n"
         "  varnoksim-cli sweep --help  エナモードの条件表（CSV・JSON・グラフ）\n"
         "  --help             この説明\n"
         "オプションはオプション画面の OK と同じ検査を受け、同じ規則で保存されます。\n"
         "終了コード: 0 正常, 1 ファイルの不備, 2 引数・オプションの誤り, 3 作業ディレクトリ使用中,\n"
         "            4 保存失敗, 130 Ctrl+C 2回（保存なし）\n";
}

CliArgs ParseCliArgs(int argc, char** argv) {
  CliArgs a;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const auto value = [&]() -> std::string_view {
      if (i + 1 >= argc) throw std::invalid_argument(std::string(arg) + " には値が必要です");
      return argv[++i];
    };
    if (arg == "--help" || arg == "-h") {
      a.help = true;
    } else if (arg == "--dir") {
      a.dir = std::string(value());
      if (a.dir.empty()) throw std::invalid_argument("--dir の値が空です");
    } else if (arg == "--seed") {
      a.seed = ParseNumber<std::uint32_t>(arg, value(), 0xffffffffu);
    } else if (arg == "--runs") {
      a.runs = ParseNumber<std::int64_t>(arg, value(), 1000000);
      if (a.runs < 1) throw std::invalid_argument("--runs は 1 以上です");
    } else if (arg == "--threads") {
      a.threads = ParseNumber<std::int64_t>(arg, value(), 4096);
      if (a.threads < 1) throw std::invalid_argument("--threads は 1 以上です");
    } else if (arg == "--json") {
      a.json = std::string(value());
      if (a.json->empty()) throw std::invalid_argument("--json の値が空です");
    } else if (arg == "--no-save") {
      a.noSave = true;
    } else if (arg == "--normal") {
      a.normalGames = DigitsValue(arg, value());
    } else if (arg == "--hyena") {
      a.hyenaPreset = ParseNumber<int>(arg, value(), kPresetCount - 1);
    } else if (arg == "--start") {
      a.start = DigitsValue(arg, value());
    } else if (arg == "--end") {
      a.end = DigitsValue(arg, value());
    } else if (arg == "--sims") {
      a.sims = DigitsValue(arg, value());
    } else if (arg == "--reset-rate") {
      a.resetRate = DigitsValue(arg, value());
    } else if (arg == "--fast") {
      a.fast = true;
    } else if (arg == "--no-fast") {
      a.fast = false;
    } else {
      throw std::invalid_argument("不明な引数です: " + std::string(arg));
    }
  }
  if (a.normalGames && a.hyenaPreset) throw std::invalid_argument("--normal と --hyena は同時に指定できません");
  return a;
}

std::optional<std::string> ApplyOptionFlags(const CliArgs& args, Record& cfg) {
  if (!args.AnyOptionFlag()) return std::nullopt;
  OptionControls c = FillControls(cfg);
  const int kindAtOpen = RunKindAtOpen(cfg);
  if (args.normalGames) {
    c.runKind = 0;
    c.text[18] = *args.normalGames;
  }
  if (args.hyenaPreset) {
    c.runKind = 1;
    c.preset = *args.hyenaPreset;
  }
  if (args.start) c.text[2 * c.preset] = *args.start;
  if (args.end) c.text[2 * c.preset + 1] = *args.end;
  if (args.sims) c.text[16] = *args.sims;
  if (args.resetRate) c.text[17] = *args.resetRate;
  if (args.fast) (c.runKind == 1 ? c.hyenaFast : c.normalFast) = *args.fast;
  if (const auto code = StoreOptions(cfg, c, kindAtOpen)) return std::string(OptionErrorMessage(*code));
  return std::nullopt;
}

}  // namespace varnok
