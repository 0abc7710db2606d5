#pragma once

namespace hm::shell {

// Puts the application together on the window shell and runs it. Gives the event loop's exit
// code once every thread the application started has ended, or 101 after a message on
// standard error when start-up fails.
int run(int argc, char** argv);

}  // namespace hm::shell
