// Regions as program files store them: read, made into a mask over their bounds, written again.
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "platform/qd/region_masks.h"
#include "platform/toolbox/quickdraw.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    q7n::fuzz::setUp();
    const std::size_t before = q7n::fuzz::liveHandles();
    if (RgnHandle r = q7n::rgn::readStoredRegion({data, size})) {
        // A mask up to the frame limit is 2 GiB that takes seconds to fill under the sanitizers; the
        // fuzzer would spend its time there. Masks of regions up to a few camera frames run the
        // same code.
        constexpr std::int64_t kMaskPixels = std::int64_t(1) << 24;
        Rect b{};
        GetRegionBounds_mm(r, &b);
        vImage_Buffer mask{};
        if (std::int64_t(b.right - b.left) * (b.bottom - b.top) <= kMaskPixels && Rgn2Vimage_Buffer(r, &mask))
            std::free(mask.data);
        q7n::rgn::writeStoredRegion(r);
        DisposeRgn(r);
    }
    q7n::fuzz::expectHandlesBack(before, "stored_region");
    return 0;
}
