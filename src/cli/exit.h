// What stdout's failure makes of a command's exit status.
#pragma once

#include "jobs/exit_status.h"

namespace varnok {

// `status`, unless stdout could not take the report (a full disk, a reader
// that went away): then that is said after `program`, followed by `done`
// (what was saved all the same, may be empty), and a success becomes
// SaveFailed.
Exit WithStdout(Exit status, const char* program, const char* done = "");

}  // namespace varnok
