// The window program: one copy at a time, on the files of its current
// directory.
#pragma once

#include <functional>

#include "ui/mainwindow.h"

namespace varnok {

// Runs the program to its end and returns its exit status. `started` (may be
// empty) is called once the window shows and the event loop runs.
int RunWindowProgram(int argc, char** argv, const std::function<void(Form1&)>& started = {});

}  // namespace varnok
