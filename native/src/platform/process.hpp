#pragma once

namespace hm::sys {

int process_id();

// Gives the memory the process's heaps hold free back to the system. A command that builds
// large short-lived structures (a listing of every note) calls it when they are gone: the
// heaps otherwise keep their peak for the rest of the program's life.
void release_free_heap_memory();

// Makes every large block the process allocates a mapping of its own, given back to the system
// when it is freed. Replies of megabytes (a listing, the snapshot, a drawing) and the copies the
// web view makes of them come and go on the main thread; with the allocator's default, which
// raises that bound to the largest block freed so far, they land in the heap and what they free
// stays with the process, out of reach of a trim taken before the web view let go of them.
void return_large_blocks_when_freed();

}  // namespace hm::sys
