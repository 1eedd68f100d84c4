// varnok_flagdoc: run by the build, never installed. Writes the bash
// completion and the manual pages of the tool and the cluster program from
// their flag tables, so they cannot drift from --help.
//   varnok_flagdoc OUTDIR VERSION   OUTDIR/completions/NAME, OUTDIR/man/ja/man1/NAME.1, OUTDIR/man/man1/NAME.1
//   varnok_flagdoc --names NAME [WORD]   the flags of a command, one a line (for the tests)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "jobs/flag_docs.h"

using namespace varnok;

namespace {

bool Write(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  if (out) return true;
  std::fprintf(stderr, "varnok_flagdoc: %s を書けません\n", path.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const auto programs = ProgramDocs();
  if (argc >= 3 && std::string_view(argv[1]) == "--names") {
    const std::string_view word = argc > 3 ? argv[3] : "";
    for (const ProgramDoc& p : programs) {
      if (p.name != argv[2]) continue;
      for (const CommandDoc& c : p.commands) {
        if (c.word != word) continue;
        for (const FlagInfo* row : c.rows) {
          if (!row->name.empty()) std::printf("%.*s\n", static_cast<int>(row->name.size()), row->name.data());
        }
        return 0;
      }
    }
    return 2;
  }
  if (argc != 3) {
    std::fputs("使い方: varnok_flagdoc OUTDIR VERSION | varnok_flagdoc --names PROGRAM [SUBCOMMAND]\n", stderr);
    return 2;
  }
  const std::filesystem::path out = argv[1];
  const std::string_view version = argv[2];
  bool ok = true;
  for (const ProgramDoc& p : programs) {
    const std::string name(p.name);
    ok &= Write(out / "completions" / name, BashCompletion(p));
    ok &= Write(out / "man" / "ja" / "man1" / (name + ".1"), ManPage(p, version));
    ok &= Write(out / "man" / "man1" / (name + ".1"), EnglishManPage(p, version));
  }
  return ok ? 0 : 1;
}
