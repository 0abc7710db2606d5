/*
 * Program entry: the shell's `run` gets the command line and returns the exit code.
 */
#include "shell/startup.hpp"

int main(int argc, char** argv) { return hm::shell::run(argc, argv); }
