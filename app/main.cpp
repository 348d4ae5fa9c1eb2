// EFAD2000: the word processor. One program a user: a later start hands the
// file named on its command line to the running one and ends.
#include "app/shell/program.h"

int main(int argc, char** argv) { return app::RunEfad2000(argc, argv); }
