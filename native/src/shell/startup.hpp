#pragma once

namespace hm::shell {

// Puts the application together on the window shell and runs it. Never returns: the process
// ends with the event loop's exit code, or with 101 after a message on standard error when
// start-up fails.
[[noreturn]] void run(int argc, char** argv);

}  // namespace hm::shell
