// varnoksim: the window program.
#include <cstdio>
#include <string_view>

#include "app/window_program.h"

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
  // Answered before Qt starts, so that they need no display.
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (first == "--help" || first == "-h" || first == "--version") {
    std::fputs(first == "--version" ? "varnoksim " VARNOK_VERSION "\n" : kUsage, stdout);
    return 0;
  }
  return varnok::RunWindowProgram(argc, argv);
}
