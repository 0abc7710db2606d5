#include "platform/process.hpp"

#include <unistd.h>

namespace hm::sys {

int process_id() { return static_cast<int>(::getpid()); }

}  // namespace hm::sys
