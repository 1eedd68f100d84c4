// varnoksim: the window program.
#include "app/window_program.h"

int main(int argc, char** argv) { return varnok::RunWindowProgram(argc, argv); }
