// HeapMemory: how much freed memory the allocator keeps. A long-running
// server that now and then takes a large request would otherwise keep the
// peak for good: glibc gives each busy thread an arena of its own (up to
// eight per core), keeps what an arena once held, and after freeing one
// large block serves every later block of that size from the arenas too.
//
// Process-wide; safe on any thread.
#pragma once

namespace qgx::platform {

// Few arenas, and every block from 256 KiB up mapped on its own, so that it
// goes back to the system the moment it is freed. Programs that serve
// requests call it once, first thing in main.
void BoundFreedMemory();

// Gives the free memory of every arena back to the system (malloc_trim).
// Takes a few milliseconds for a large heap; callers pace it.
void GiveBackFreeMemory();
// The same on a thread of its own, started at the first call; returns at
// once. Calls that come while it runs ask for one more run after it. For
// a thread that many others wait for (a server's I/O thread), which must
// not stand still while the heap is walked.
void GiveBackFreeMemoryAside();

}  // namespace qgx::platform
