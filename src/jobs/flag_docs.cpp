/*
 * Turns the flag tables of the commands into three texts: a bash completion script, a Japanese
 * manual page and a short English one. ProgramDocs gathers the tables into ProgramDoc values, and
 * each of the three writers takes one of those and returns a finished string, so nothing is
 * written to disk here. Table text bound for a manual page mostly passes through Roff or
 * RoffLines, which escape it and end its lines. The two pages share their header through Title and
 * their command names through CommandName.
 */
#include "jobs/flag_docs.h"

#include <fmt/format.h>

#include "jobs/command_flags.h"

namespace varnok {

namespace {

// The result borrows from `c`: Infos stores pointers to its rows and the rest are string views.
// The table must therefore outlive the CommandDoc, and its rows must not be moved or added to
// meanwhile.
template <class Options>
CommandDoc DocOf(const CommandFlags<Options>& c) {
  return {c.word, Infos(c), c.synopsis, c.epilogue};
}

std::string Words(const std::vector<std::string>& words) {
  std::string s;
  for (const std::string& w : words) {
    if (!s.empty()) s += ' ';
    s += w;
  }
  return s;
}

// A bash function name from a program name.
std::string FunctionName(std::string_view program) {
  // "varnoksim-cli" becomes "_varnoksim_cli".
  std::string s = "_";
  for (char c : program) s += c == '-' ? '_' : c;
  return s;
}

// Text as roff reads it: backslashes and hyphens escaped, and no line that
// starts as a request. `filled` drops the usage's indentation, which roff
// would take for a break.
std::string Roff(std::string_view text, bool filled) {
  std::string out;
  bool lineStart = true;
  for (char c : text) {
    // The skip leaves lineStart set, so a whole run of leading spaces goes, and a dot or quote
    // behind the indentation is still seen as the line's first character.
    if (lineStart && filled && c == ' ') continue;
    // "\&" prints nothing but takes the first column, so roff reads the dot or quote after it as
    // text.
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    lineStart = c == '\n';
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  return out;
}

// A whole line or block: ends in a newline.
std::string RoffLines(std::string_view text, bool filled) {
  std::string out = Roff(text, filled);
  // Empty text stays empty, so a row without help adds no blank line to the page.
  if (!out.empty() && out.back() != '\n') out += '\n';
  return out;
}

std::string Title(const ProgramDoc& p, std::string_view version) {
  std::string upper;
  // Only ASCII letters change. The hyphen is escaped afterwards by Roff, so "varnoksim-cli" ends
  // up as "VARNOKSIM\-CLI".
  for (char c : p.name) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  // Left-adjusted: Japanese lines have no spaces to stretch.
  return fmt::format(".TH {} 1 \"\" \"VarnokSIM {}\" \"VarnokSIM\"\n.ad l\n", Roff(upper, false), version);
}

std::string CommandName(const ProgramDoc& p, const CommandDoc& c) {
  return c.word.empty() ? std::string(p.name) : fmt::format("{} {}", p.name, c.word);
}

}  // namespace

std::vector<ProgramDoc> ProgramDocs() {
  // The order of the commands here is the order of their sections in both manual pages. An entry
  // with an empty word documents the program's own flags and is shown under the bare program name.
  return {
      {"varnoksim-cli", "VarnokSIM のコマンドライン版（実行・条件表・期待値・比較・設定判別・1 日の分布・やめ時・スペック表）",
       "the VarnokSIM simulator from a terminal: runs, sweeps, take-over values, comparisons, the setting guess, days, stop rules and the payout table", "",
       {DocOf(CliFlags()), DocOf(SweepFlags()), DocOf(EvFlags()), DocOf(CompareFlags()), DocOf(GuessFlags()),
        DocOf(DaysFlags()), DocOf(PolicyFlags()), DocOf(TableFlags())}},
      {"varnoksim-mpi", "varnoksim-cli の複製の実行・条件表・1 日の分布を MPI のプロセスで分担する",
       "varnoksim-cli's sharded runs, sweeps and day runs over the processes of an MPI job", MpiPreamble(),
       {DocOf(CliFlags()), DocOf(SweepFlags()), DocOf(DaysFlags())}},
  };
}

// Writes one shell `case` branch per command, each setting four word lists, and then a fixed body
// that picks among them. Aliases are not offered, since only a row's name is collected.
std::string BashCompletion(const ProgramDoc& p) {
  std::vector<std::string> subcommands;
  std::string cases, ownCase;
  for (const CommandDoc& c : p.commands) {
    // The program's own flags are the last case, for any word that is no subcommand.
    if (!c.word.empty()) subcommands.emplace_back(c.word);
    // `flags` takes every named row. A row that needs a value also goes into exactly one of the
    // other three, which decides what is completed after it.
    std::vector<std::string> flags, dirs, files, values;
    for (const FlagInfo* row : c.rows) {
      // A row without a name is only a line of the usage, so there is nothing to complete.
      if (row->name.empty()) continue;
      flags.emplace_back(row->name);
      if (row->kind == ValueKind::None) continue;
      // The metavar is tested before the kind, so a NonEmpty row whose metavar is DIR completes
      // directories and not files.
      auto& takes = row->metavar == "DIR" ? dirs : row->kind == ValueKind::NonEmpty ? files : values;
      takes.emplace_back(row->name);
    }
    (c.word.empty() ? ownCase : cases) += fmt::format("        {})\n            flags=\"{}\"\n            dirs=\"{}\"\n            files=\"{}\"\n"
                         "            values=\"{}\"\n            ;;\n",
                         c.word.empty() ? std::string("*") : std::string(c.word), Words(flags), Words(dirs),
                         Words(files), Words(values));
  }
  const std::string fn = FunctionName(p.name);
  // Doubled braces come out as single ones for bash. The spaces put around the lists and around
  // $prev make the match one of whole words, so "--dir" does not match inside a longer flag. A
  // current word that starts with "-" skips the value branches and is completed as a flag.
  // Subcommands are offered for the first word only. `ownCase` has to come after `cases`, because
  // its "*" pattern matches anything and bash takes the first branch that fits.
  return fmt::format(
      "# bash completion for {0}, made from its flag table by the build.\n"
      "{1}()\n"
      "{{\n"
      "    local cur=${{COMP_WORDS[COMP_CWORD]}} prev=${{COMP_WORDS[COMP_CWORD-1]}} command=\n"
      "    local flags dirs files values\n"
      "    [[ $COMP_CWORD -gt 1 ]] && command=${{COMP_WORDS[1]}}\n"
      "    case $command in\n"
      "{2}"
      "    esac\n"
      "    if [[ $cur != -* ]]; then\n"
      "        case \" $dirs \" in *\" $prev \"*) COMPREPLY=($(compgen -d -- \"$cur\")); return ;; esac\n"
      "        case \" $files \" in *\" $prev \"*) COMPREPLY=($(compgen -f -- \"$cur\")); return ;; esac\n"
      "        case \" $values \" in *\" $prev \"*) COMPREPLY=(); return ;; esac\n"
      "    fi\n"
      "    [[ $COMP_CWORD -eq 1 ]] && flags=\"{3} $flags\"\n"
      "    COMPREPLY=($(compgen -W \"$flags\" -- \"$cur\"))\n"
      "}}\n"
      "complete -F {1} {0}\n",
      p.name, fn, cases + ownCase, Words(subcommands));
}

std::string ManPage(const ProgramDoc& p, std::string_view version) {
  std::string s = Title(p, version);
  s += fmt::format(".SH 名前\n{} \\- {}\n", Roff(p.name, false), p.summary);
  // Between .nf and .fi roff keeps the line breaks as they are, so this text is passed with filled
  // = false to keep its indentation too.
  if (!p.preamble.empty()) s += ".SH 説明\n.nf\n" + RoffLines(p.preamble, false) + ".fi\n";
  for (const CommandDoc& c : p.commands) {
    s += ".SH " + RoffLines(CommandName(p, c), false) + ".nf\n" + RoffLines(c.synopsis, false) + ".fi\n";
    for (const FlagInfo* row : c.rows) {
      // The heading is written before the row may be skipped, so a heading on a WithAbove row
      // still appears.
      if (!row->heading.empty()) s += ".PP\n" + RoffLines(row->heading, true);
      // Only WithAbove rows are left out, their flag being named in the label above. Synopsis and
      // Unlisted rows get an entry here although UsageText drops them.
      if (row->shown == Shown::WithAbove) continue;
      s += ".TP\n\\fB" + Roff(FlagLabel(*row), false) + "\\fR\n" + RoffLines(row->help, true);
    }
    if (!c.epilogue.empty()) s += ".PP\n.nf\n" + RoffLines(c.epilogue, false) + ".fi\n";
  }
  s += ".SH 関連項目\n";
  s += "varnoksim(1), varnoksim\\-cli(1), varnoksim\\-chart(1), varnoksim\\-mpi(1), varnoksim\\-start(1)\n";
  return s;
}

// Uses no help, synopsis, heading or epilogue from the tables. It lists the flags and sends the
// reader to the Japanese text.
std::string EnglishManPage(const ProgramDoc& p, std::string_view version) {
  const std::string name = Roff(p.name, false);
  std::string s = Title(p, version);
  s += fmt::format(".SH NAME\n{} \\- {}\n.SH SYNOPSIS\n", name, p.english);
  // .B makes only its own line bold, so "[options]" on the next line is in the normal font, and
  // .br keeps the next command off that line.
  for (const CommandDoc& c : p.commands) s += ".B " + RoffLines(CommandName(p, c), false) + "[options]\n.br\n";
  s += ".SH DESCRIPTION\n";
  s += fmt::format("The help of {0} is in Japanese: \\fB{0} \\-\\-help\\fR, or this page in Japanese with "
                   "\\fBman \\-L ja {0}\\fR. Below are the flags each command takes.\n",
                   name);
  s += ".SH OPTIONS\n";
  for (const CommandDoc& c : p.commands) {
    s += ".TP\n.B " + RoffLines(CommandName(p, c), false);
    std::string labels;
    for (const FlagInfo* row : c.rows) {
      if (row->name.empty()) continue;
      if (!labels.empty()) labels += ", ";
      // Built from name and metavar and not by FlagLabel, so a row's own label is not used and a
      // WithAbove row is listed like the others.
      labels += row->metavar.empty() ? std::string(row->name) : fmt::format("{} {}", row->name, row->metavar);
    }
    s += RoffLines(labels, true);
  }
  s += ".SH SEE ALSO\nvarnoksim(1), varnoksim\\-cli(1), varnoksim\\-chart(1), varnoksim\\-mpi(1), varnoksim\\-start(1)\n";
  return s;
}

}  // namespace varnok
