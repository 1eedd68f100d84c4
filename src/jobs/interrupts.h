// Ctrl+C in a command: the first asks the run to stop (answered Yes); a
// second one ends the process at once without saving.
#pragma once

namespace varnok {

void InstallInterruptHandler();
bool Interrupted();
// From here on the files are being written: a second Ctrl+C no longer
// ends the process at once but once the saving is done, so that the
// state and the log never disagree and the message can say what was saved.
void BeginSaving();
bool InterruptedTwice();

}  // namespace varnok
