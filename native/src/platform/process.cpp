#include "platform/process.hpp"

#include <malloc.h>
#include <unistd.h>

namespace hm::sys {

int process_id() { return static_cast<int>(::getpid()); }

void release_free_heap_memory() { ::malloc_trim(0); }

void return_large_blocks_when_freed() {
  // Setting the bound also stops the allocator from moving it.
  constexpr int own_mapping_bytes = 256 * 1024;
  ::mallopt(M_MMAP_THRESHOLD, own_mapping_bytes);
}

}  // namespace hm::sys
