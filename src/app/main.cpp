// varnoksim: the window program.
#include "app/window_program.h"
#include "state/program_answers.h"

namespace {

constexpr const char* kUsage =
    "使い方: varnoksim [Qt の引数]\n"
    "  今のディレクトリを作業ディレクトリとして VarnokSIM の窓を開きます。\n"
    "  varnokcfg.txt と 5 つの表（m1s1-3.txt ほか）をそこから読み、閉じるときに\n"
    "  varnokcfg.txt と varnoklog.txt を保存します。メニューの VarnokSIM は\n"
    "  varnoksim-start から、~/.local/share/VarnokSIM で窓を開きます。\n"
    "  --help     この説明\n"
    "  --version  版を表示\n";

}  // namespace

int main(int argc, char** argv) {
  // Runs before RunWindowProgram creates the QApplication, so an answered option opens no window.
  // The test is for an answer being present, so a status of 0 also ends the program here.
  if (const auto answered = varnok::AnswerHelpOrVersion(argc, argv, "varnoksim", VARNOK_VERSION, kUsage)) {
    return *answered;
  }
  return varnok::RunWindowProgram(argc, argv);
}
