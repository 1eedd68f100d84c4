// The window program as shipped, driven unattended for the smoke test: once
// the window shows, press the start button, then close the window as the
// user would (saving the state and log files).
#include <QPushButton>

#include "app/window_program.h"

int main(int argc, char** argv) {
  return varnok::RunWindowProgram(argc, argv, [](varnok::Form1& form) {
    form.findChild<QPushButton*>("Command1")->click();
    form.close();
  });
}
