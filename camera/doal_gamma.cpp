// The DOAL gamma tables and their application.
#include "camera/doal_gamma.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

#include "imaging/tasks/mp_tasks.h"
#include "imaging/vimage/vimage.h"
#include "platform/system/user_defaults.h"

namespace {

// Guards gGamma, which worker tasks read while they map their bands.
std::mutex gGammaLock;
// In the order red, green, blue; 0 marks an entry that has yet to be loaded.
double gGamma[3] = {0, 0, 0};

using Table = std::array<std::uint8_t, 256>;

Table tableFor(double gamma) {
    Table t{};
    // For positive gammas the ends stay fixed at 0 and 255, and a gamma above 1 lightens the
    // values between: with 1.4, an input of 128 gives 155.86, stored as 156.
    for (int i = 0; i < 256; ++i)
        t[std::size_t(i)] = std::uint8_t(std::lround(255.0 * std::pow(i / 255.0, 1.0 / gamma)));
    return t;
}

} // namespace

void getDOAL_Gamma(double* red, double* green, double* blue) {
    static const char* const keys[3] = {"gamma_red", "gamma_green", "gamma_blue"};
    std::lock_guard<std::mutex> g(gGammaLock);
    for (int i = 0; i < 3; ++i) {
        if (gGamma[i] == 0) gGamma[i] = getDOALGamma(keys[i]);
        // The fallback is cached as well, so a default set later is not seen until
        // updateDOAL_Gamma clears the entries.
        if (gGamma[i] == 0) gGamma[i] = 1.4;
    }
    // Null pointers are allowed, so a caller can fill the cache without taking the values.
    if (red) *red = gGamma[0];
    if (green) *green = gGamma[1];
    if (blue) *blue = gGamma[2];
}

int updateDOAL_Gamma() {
    (void)getDOALGamma("gamma_doal");
    std::lock_guard<std::mutex> g(gGammaLock);
    gGamma[0] = gGamma[1] = gGamma[2] = 0;
    return 0;
}

void DOAL_Gamma(GWorldPtr world, Rect rect) {
    PixMapHandle pm = world ? GetGWorldPixMap(world) : nullptr;
    if (!pm || GetPixDepth(pm) != 32) return;
    const Rect& b = (**pm).bounds;
    Rect r{std::max(rect.top, b.top), std::max(rect.left, b.left), std::min(rect.bottom, b.bottom),
           std::min(rect.right, b.right)};
    // Needed before the sizes are converted to unsigned counts below, where a negative height
    // would become a huge one.
    if (r.bottom <= r.top || r.right <= r.left) return;
    double g[3];
    getDOAL_Gamma(&g[0], &g[1], &g[2]);
    Table red = tableFor(g[0]), green = tableFor(g[1]), blue = tableFor(g[2]);
    // The buffer starts at the rectangle's own first pixel, so exactly its columns are mapped.
    const PixMap& p = **pm;
    // The world's bounds need not start at 0, so offsets are taken from b: with b.left 10 and
    // r.left 15, the start moves 5 pixels, or 20 bytes.
    vImage_Buffer buf{
        p.baseAddr + std::ptrdiff_t(r.top - b.top) * p.rowBytes + std::ptrdiff_t(r.left - b.left) * 4,
        vImagePixelCount(r.bottom - r.top), vImagePixelCount(r.right - r.left), std::size_t(p.rowBytes)};
    // Source and destination are the same buffer, so each call applies the gamma once more to
    // pixels already mapped. The null table leaves alpha as it is.
    vImageTableLookUp_ARGB8888(&buf, &buf, nullptr, red.data(), green.data(), blue.data(), kvImageNoFlags);
}

void MP_DOAL_GAMMA(GWorldPtr world, Rect rect) {
    getDOAL_Gamma(nullptr, nullptr, nullptr); // the tasks then only read the cached gammas
    // Without a registered kernel runJob is not called, and the whole rectangle is mapped on this
    // thread.
    bool pooled = q7n::tasks::jobKernel(kMPJobDOALGamma) &&
                  q7n::tasks::runJob(kMPJobDOALGamma, [&](MPTaskRec& rec, int i) {
                      rec.world1 = world;
                      // Bands must not overlap, since a shared row would be mapped twice.
                      rec.rect1 = q7n::tasks::bandOf(rect, int(numProcessors), i);
                  });
    if (!pooled) DOAL_Gamma(world, rect);
}

void Aid_DOAL_Gamma(GWorldPtr) {}

namespace q7n::camera {

void registerDOALGammaJob() {
    // The kernel reads just the two record fields that MP_DOAL_GAMMA fills in.
    tasks::setJobKernel(kMPJobDOALGamma, [](MPTaskRec* r) -> SInt32 {
        DOAL_Gamma(r->world1, r->rect1);
        return 0;
    });
}

} // namespace q7n::camera
