// Ctrl+C in a command, and SIGTERM and SIGHUP as Ctrl+C: the first asks the
// run to stop (answered Yes); a second one ends the process at once without
// saving.
#pragma once

namespace varnok {

void InstallInterruptHandler();
// The same for a process that plays what another hands it (an MPI worker):
// the request stops its tasks; the process that leads says what happens.
void InstallQuietInterruptHandler();
// For work that keeps nothing of a part (a table built, a calibration):
// the first request ends the process at once with `lost` on stderr
// (exit 130), unless a save is under way, which is finished first.
void InstallEndingHandler(const char* lost);
bool Interrupted();
// From here on the files are being written: a second Ctrl+C no longer
// ends the process at once but once the saving is done, so that the
// state and the log never disagree and the message can say what was saved.
void BeginSaving();
bool InterruptedTwice();
// The save is over: an ending handler's request counts from here on again
// (the caller asks Interrupted() to know whether one came during it).
void EndSaving();

}  // namespace varnok
