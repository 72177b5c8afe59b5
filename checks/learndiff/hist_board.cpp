// Histogram stamps on the board: the object number, the sampling switch, the frame record's
// turning and fitting, the set-all commands, the jumps and the NG samples.
#include "checks/learndiff/hist_board.h"

Q7N_HOOK_BAG(q7n::learndiff::HistBoardHooks)

UInt8 q7n::learndiff::gHistSampling = 0;
long q7n::learndiff::gHistSamplingCount = 0;

namespace q7n::learndiff {

HistBoardHooks& histBoardHooks() {
    return hooks::Hooks<HistBoardHooks>::get();
}

std::uint64_t HistObjNumOf(const Rect& rect, SInt32 x, SInt32 y) {
    // Signed sums as the number was always made: a sum that overflows its field spills into the
    // next one, and every user of the number makes it the same way.
    const std::int64_t rows = std::int64_t(rect.top & 0x3FFF) + (rect.bottom - rect.top);
    const std::int64_t cols = std::int64_t(rect.left & 0x3FFF) + (rect.right - rect.left);
    return std::uint64_t(rows) | (std::uint64_t(cols) << 15) | (std::uint64_t(y & 0x1FFFF) << 30) |
           (std::uint64_t(std::uint32_t(x)) << 47);
}

std::uint64_t HistObjNum(OBJ** obj) {
    if (!obj || !*obj) return 0;
    return HistObjNumOf((**obj).rect, (**obj).moveX, (**obj).moveY);
}

void HistObjNumPosition(std::uint64_t objNum, long* x, long* y) {
    if (x) *x = long(objNum >> 47);
    if (y) *y = long((objNum >> 30) & 0x1FFFF);
}

UInt8 IsHistSampling() {
    return gHistSampling;
}

void SetHistSampling(UInt8 on) {
    gHistSampling = on;
    gHistSamplingCount = 0;
}

} // namespace q7n::learndiff
