// The heap as the C library sees it, for benchmarks that report memory.
#pragma once

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace heliodex::bench {

// Bytes of the heap in use (0 where the C library cannot tell).
inline double heap_in_use() {
#if defined(__GLIBC__)
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd);
#else
    return 0;
#endif
}

// Gives the memory freed so far back to the system, so that the step timed
// next pays for the pages it uses, whichever step freed memory before it.
inline void release_free_memory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace heliodex::bench
