#include "errors.h"

#if defined(__GLIBC__)
#include <execinfo.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace heliodex {

std::vector<void*> capture_call_trace() {
    void* frames[64];
#if defined(__GLIBC__)
    const int n = backtrace(frames, 64);
#elif defined(_WIN32)
    const int n = CaptureStackBackTrace(0, 64, frames, nullptr);
#else
    const int n = 0;
#endif
    // The first frame is this function itself.
    return n > 1 ? std::vector<void*>(frames + 1, frames + n) : std::vector<void*>();
}

}  // namespace heliodex
