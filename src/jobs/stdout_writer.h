// A command's report on stdout, and what stdout's failure makes of its exit
// status.
#pragma once

#include <string_view>

#include "jobs/exit_status.h"

namespace varnok {

// Writes to stdout. A failed write (a full disk, a reader that went away) is
// remembered, so that the tool can say so and end with an error status
// instead of reporting success with the report lost.
void PrintOut(std::string_view text);
// From here on the report goes to stderr: stdout carries an output file
// (--json -).
void ReportToStderr();
// Writes an output file's text to stdout, its failure remembered as a
// report's.
void WriteStdout(std::string_view text);
// Flushes stdout; the error number of the first failed write, or 0.
int StdoutError();

// `status`, unless stdout could not take the report: then that is said
// after `program`, followed by `done` (what was saved all the same, may be
// empty), and a success becomes SaveFailed.
Exit WithStdout(Exit status, const char* program, const char* done = "");

}  // namespace varnok
