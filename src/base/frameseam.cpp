#include "base/frameseam.h"

#include <dlfcn.h>

namespace {

// The function of that name, or null; the type comes from the declaration
// alone, which nothing here defines. RTLD_DEFAULT searches the program and
// every library in the global scope, preloaded ones first.
template <typename Function> Function lookUp(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
}

} // namespace

FrameSeam FrameSeam::find()
{
    FrameSeam seam;
    const Ticks ticks = lookUp<decltype(&fullscr_seam_ticks)>("fullscr_seam_ticks");
    const Delay delay = lookUp<decltype(&fullscr_seam_delay)>("fullscr_seam_delay");
    if (ticks && delay) {
        seam.ticks = ticks;
        seam.delay = delay;
    }
    seam.frameEnd = lookUp<decltype(&fullscr_seam_frame_end)>("fullscr_seam_frame_end");
    return seam;
}
