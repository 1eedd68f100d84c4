/*
 * Passes the parsed arguments to RunTable, unless reading them has already ended the command with
 * an exit code.
 */
#include "cli/table_main.h"

#include "jobs/command_flags.h"
#include "jobs/table_run.h"

namespace varnok {

Exit TableMain(int argc, char** argv) {
  TableOptions o;
  if (const auto ended = ReadCommandArgs(argc, argv, ParseTableArgs, TableUsage(), "varnoksim-cli table", o)) return *ended;
  return RunTable(o);
}

}  // namespace varnok
