// The window program as shipped, driven unattended for the smoke test: once
// the window shows, print its app id (the install test matches it with the
// menu entry's name), press the start button, then close the window as the
// user would (saving the state and log files).
#include <QGuiApplication>
#include <QPushButton>

#include <cstdio>

#include "app/window_program.h"

int main(int argc, char** argv) {
  return varnok::RunWindowProgram(argc, argv, [](varnok::Form1& form) {
    std::printf("app id: %s\n", QGuiApplication::desktopFileName().toUtf8().constData());
    std::fflush(stdout);
    form.findChild<QPushButton*>("Command1")->click();
    form.close();
  });
}
