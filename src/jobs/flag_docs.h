// The shell completion and the manual pages of the tool and the cluster
// program, made from the same flag tables as their --help.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "jobs/flags.h"

namespace varnok {

// One command of a program as its documents show it.
struct CommandDoc {
  std::string_view word;  // "sweep"; empty for the program's own flags
  std::vector<const FlagInfo*> rows;
  std::string_view synopsis, epilogue;
};

// A program: its name, what its page says of it, and its commands.
struct ProgramDoc {
  std::string_view name;     // "varnoksim-cli"
  std::string_view summary;  // the page's NAME line, in Japanese
  std::string_view english;  // the same, in English
  std::string_view preamble;  // lines above the first command's synopsis
  std::vector<CommandDoc> commands;
};

// The programs the tables describe: varnoksim-cli and varnoksim-mpi.
std::vector<ProgramDoc> ProgramDocs();

// A bash completion script for `p`: its subcommands, each command's flags,
// directories after --dir, file names after a file's flag.
std::string BashCompletion(const ProgramDoc& p);

// The Japanese manual page of `p`: every row of every command with its help,
// as --help words it.
std::string ManPage(const ProgramDoc& p, std::string_view version);
// The short English page: what the program is, each command's flags, and
// where the full text is.
std::string EnglishManPage(const ProgramDoc& p, std::string_view version);

}  // namespace varnok
