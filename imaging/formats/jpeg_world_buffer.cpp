// The kept encoder buffer of GWorldToJPEG: one per thread, replaced by each call.
#include "imaging/formats/jpeg_world_buffer.h"

#include <memory>

#include "imaging/formats/jpeg_memory.h"
#include "platform/toolbox/memory.h"

namespace {

struct PtrDeleter {
    void operator()(char* p) const { DisposePtr(p); }
};

} // namespace

Ptr GWorldToJPEG(GWorldPtr world, Rect rect, short quality, UInt32* length) {
    thread_local std::unique_ptr<char, PtrDeleter> kept;
    UInt32 n = 0;
    // The previous buffer goes first, whatever the new call gives.
    kept.reset(IJG_GWorld2jpeg(world, rect, quality, &n));
    if (length) *length = kept ? n : 0;
    return kept.get();
}
