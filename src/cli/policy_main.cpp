/*
 * Reads the policy command's arguments, ending early when the reader returns an exit, and
 * otherwise runs them.
 */
#include "cli/policy_main.h"

#include "jobs/command_flags.h"
#include "jobs/policy_run.h"

namespace varnok {

Exit PolicyMain(int argc, char** argv) {
  PolicyOptions o;
  if (const auto ended = ReadCommandArgs(argc, argv, ParsePolicyArgs, PolicyUsage(), "varnoksim-cli policy", o)) {
    return *ended;
  }
  return RunPolicy(o);
}

}  // namespace varnok
