/*
 * Thin wrappers over getpid and glibc's heap controls.
 */
#include "platform/process.hpp"

#include <malloc.h>
#include <unistd.h>

namespace hm::sys {

int process_id() { return static_cast<int>(::getpid()); }

void release_free_heap_memory() { ::malloc_trim(0); }

// An M_ARENA_MAX of 1 limits the process to one heap arena.
void share_one_heap() { ::mallopt(M_ARENA_MAX, 1); }

}  // namespace hm::sys
