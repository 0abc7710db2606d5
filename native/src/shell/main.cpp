#include "shell/startup.hpp"

int main(int argc, char** argv) { hm::shell::run(argc, argv); }
