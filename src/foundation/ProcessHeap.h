#pragma once

// The C library's heap gives a thread that allocates while other threads hold
// the arenas an arena of its own, up to eight per processor. A job that reads
// a site's rows (the right list, the person cache) fills the arena its thread
// was given with some 100 MB; freed, that memory stays resident with the arena
// for its later allocations. The next job, on a new thread while a thousand
// controller threads hold the other arenas, is given another arena and fills
// that one too: the window's memory grew with every such job instead of
// staying with what it holds, to 970 MB at a site and once to 6.2 GB. With a
// few arenas every job's thread takes memory the last one freed.
namespace ProcessHeap {

// Arenas of the whole process.
constexpr int kArenas = 2;

// Caps the arenas at kArenas; called first in main(), before other threads start.
void LimitArenas();

}  // namespace ProcessHeap
