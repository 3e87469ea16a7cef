#include "ProcessHeap.h"

// Any header of the C library says which library it is.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void ProcessHeap::LimitArenas()
{
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, kArenas);
#endif
}
