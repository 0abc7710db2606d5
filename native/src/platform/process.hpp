#pragma once

namespace hm::sys {

int process_id();

// Gives the memory the process's heaps hold free back to the system. A command that builds
// large short-lived structures (a listing of every note) calls it when they are gone: the
// heaps otherwise keep their peak for the rest of the program's life.
void release_free_heap_memory();

}  // namespace hm::sys
