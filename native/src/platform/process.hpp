#pragma once

namespace hm::sys {

int process_id();

// Gives the memory the process's heaps hold free back to the system. A command that builds
// large short-lived structures (a listing of every note) calls it when they are gone: the
// heaps otherwise keep their peak for the rest of the program's life.
void release_free_heap_memory();

// Makes every thread allocate from the one heap. A heap of a thread of its own keeps the free
// space at its end for good, which no trim gives back: after a listing of 100,000 notes on its
// thread, ten megabytes. The threads that read beside each other (a search's) allocate little
// for each note, and each thread's cache of small blocks serves most of it without the heap's
// lock. Call before any thread starts.
void share_one_heap();

}  // namespace hm::sys
