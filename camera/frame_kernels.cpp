// Pixel kernels of the live view. Threading: Turn180gWorld posts one job whose tasks own disjoint
// bands of row pairs; it returns after every band is done. GetCornerLuminance runs on the caller.
#include "camera/frame_kernels.h"

#include <cstdint>
#include <cstring>

#include "camera/camera_registration.h"
#include "imaging/tasks/mp_tasks.h"

namespace {

// Exchanges row a read backwards with row b read backwards (a == b reverses one row).
void swapReversed(std::uint16_t* a, std::uint16_t* b, long width) {
    if (a == b) {
        for (long i = 0, j = width - 1; i < j; ++i, --j) {
            const std::uint16_t t = a[i];
            a[i] = a[j];
            a[j] = t;
        }
        return;
    }
    std::uint16_t* bEnd = b + width - 1;
    for (long i = 0; i < width; ++i) {
        const std::uint16_t t = a[i];
        a[i] = bEnd[-i];
        bEnd[-i] = t;
    }
}

// Pairs [first, last) of a block `height` rows high; the middle row belongs to the last pair index
// (height / 2) of an odd height.
void turnPairs(unsigned char* base, long rowBytes, long width, long height, long first, long last) {
    for (long i = first; i < last; ++i) {
        auto* top = reinterpret_cast<std::uint16_t*>(base + i * rowBytes);
        auto* bottom = reinterpret_cast<std::uint16_t*>(base + (height - 1 - i) * rowBytes);
        swapReversed(top, bottom, width);
    }
}

long pairCount(long height) {
    return (height + 1) / 2;
}

SInt32 turn180Task(MPTaskRec* r) {
    PixMapHandle pm = GetGWorldPixMap(r->world1);
    const Rect& b = (**pm).bounds;
    // rect1 is this task's band of pair indices, carried as rows.
    turnPairs(reinterpret_cast<unsigned char*>(GetPixBaseAddr(pm)), GetPixRowBytes(pm), b.right - b.left,
              b.bottom - b.top, r->rect1.top, r->rect1.bottom);
    return 0;
}

} // namespace

void Turn180Rows16(unsigned char* base, long rowBytes, long width, long height) {
    if (!base || width < 1 || height < 1) return;
    turnPairs(base, rowBytes, width, height, 0, pairCount(height));
}

void Turn180gWorld(GWorldPtr world) {
    if (!world) return;
    PixMapHandle pm = GetGWorldPixMap(world);
    if (!pm || GetPixDepth(pm) != 16) return;
    const Rect& b = (**pm).bounds;
    const long width = b.right - b.left, height = b.bottom - b.top;
    if (width < 1 || height < 1) return;
    const Rect pairs{0, 0, short(pairCount(height)), 1};
    const bool pooled = pairs.bottom >= 64 && q7n::tasks::jobKernel(kMPJobTurn180) &&
                        q7n::tasks::runJob(kMPJobTurn180, [&](MPTaskRec& rec, int i) {
                            rec.world1 = world;
                            rec.rect1 = q7n::tasks::bandOf(pairs, int(numProcessors), i);
                        });
    if (!pooled)
        Turn180Rows16(reinterpret_cast<unsigned char*>(GetPixBaseAddr(pm)), GetPixRowBytes(pm), width,
                      height);
}

void GetCornerLuminance(const vImage_Buffer* buffer, float out[4], long margin) {
    using q7n::camera::kCornerSquare;
    if (!out) return;
    for (int i = 0; i < 4; ++i) out[i] = 0.0f;
    if (!buffer || !buffer->data || margin < 0) return;
    const long width = long(buffer->width), height = long(buffer->height);
    if (width < 2 * margin + kCornerSquare || height < 2 * margin + kCornerSquare) return;
    const long left[4] = {margin, width - margin - kCornerSquare, margin, width - margin - kCornerSquare};
    const long top[4] = {margin, margin, height - margin - kCornerSquare, height - margin - kCornerSquare};
    const auto* base = static_cast<const unsigned char*>(buffer->data);
    for (int c = 0; c < 4; ++c) {
        std::uint32_t sum = 0;
        for (long y = top[c]; y < top[c] + kCornerSquare; ++y) {
            const unsigned char* p = base + std::size_t(y) * buffer->rowBytes + std::size_t(left[c]) * 4;
            for (long x = 0; x < kCornerSquare; ++x, p += 4) sum += std::uint32_t(p[1]) + p[2] + p[3];
        }
        out[c] = float(sum) / float(kCornerSquare * kCornerSquare) / 3.0f;
    }
}

namespace q7n::camera {

void registerTurnJob() {
    tasks::setJobKernel(kMPJobTurn180, turn180Task);
}

} // namespace q7n::camera
