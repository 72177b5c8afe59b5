#include "editor/globalview/grab_offset.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "imaging/pixels/pixels.h"
#include "imaging/tasks/mp_tasks.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::globalview {

namespace {

constexpr int kWindow = 32; // shifts tried: -16 .. +15
constexpr int kHalf = kWindow / 2;

struct ProfileJob {
    GWorldPtr world[2];
    Rect rect;
    float* columns[2];
    float* rows[2];
};

SInt32 profileTask(MPTaskRec* rec) {
    const auto* job = static_cast<const ProfileJob*>(rec->ptrParam);
    const int i = rec->param1;
    if (i >= 0 && i < 2) get_fx_fy(job->world[i], job->rect, job->columns[i], job->rows[i]);
    return 0;
}

// The pool's callback job reaches the profiles through one record, so measurements take turns.
std::mutex& measurementLock() {
    static std::mutex m;
    return m;
}

} // namespace

void get_fx_fy(GWorldPtr world, Rect rect, float* columns, float* rows) {
    if (!world || !columns || !rows) return;
    PixMapHandle pm = GetGWorldPixMap(world);
    if (!pm || !*pm || (**pm).pixelSize != 32) return;
    const Rect& b = (**pm).bounds;
    const int top = std::max<int>(rect.top, b.top), bottom = std::min<int>(rect.bottom, b.bottom);
    const int left = std::max<int>(rect.left, b.left), right = std::min<int>(rect.right, b.right);
    if (top >= bottom || left >= right) return;
    // Whole numbers per column while the rows go by (a column of 32767 rows of 255 stays far
    // inside 32 bits), turned into the float profile once at the end.
    std::vector<UInt32> columnSums(size_t(right - left), 0);
    UInt32* sums = columnSums.data();
    const int n = right - left;
    for (int v = top; v < bottom; ++v) {
        const UInt8* p = pixelAddress(pm, left, v) + 1; // the red byte of A, R, G, B
        UInt32 rowSum = 0;
        for (int k = 0; k < n; ++k) {
            const UInt32 red = p[4 * k];
            sums[k] += red;
            rowSum += red;
        }
        rows[v - rect.top] += float(rowSum);
    }
    for (int k = 0; k < n; ++k) columns[left + k - rect.left] += float(sums[k]);
}

void fit_fyx(float* profile, int count) {
    if (!profile || count <= 0) return;
    const float top = *std::max_element(profile, profile + count);
    if (top == 0.0f) return;
    for (int i = 0; i < count; ++i) profile[i] /= top;
}

int offset_xy(const float* first, const float* second, int count) {
    // With 32 entries or fewer no term is compared: every shift would tie.
    if (!first || !second || count <= kWindow) return 0;
    float best = 1000.0f, worst = 0.0f;
    int result = 0;
    for (int i = 0; i < kWindow; ++i) {
        float sum = 0.0f;
        for (int k = 0; k <= count - kWindow - 1; ++k) sum += std::fabs(first[kHalf + k] - second[i + k]);
        if (best > sum) result = i - kHalf;
        best = std::min(best, sum);
        worst = std::max(worst, sum);
    }
    // A flat profile (an all-black field) matches every shift alike: that is no displacement.
    return best == worst ? 0 : result;
}

SInt32 getMainImageOffset(GWorldPtr first, GWorldPtr second) {
    if (!first || !second) return 0;
    PixMapHandle pm = GetGWorldPixMap(second);
    if (!pm || !*pm) return 0;
    const Rect r = (**pm).bounds;
    const int width = r.right - r.left, height = r.bottom - r.top;
    if (width <= 0 || height <= 0) return 0;

    std::lock_guard<std::mutex> lock(measurementLock());
    std::vector<float> fx(size_t(width), 0.0f), fx2(size_t(width), 0.0f);
    std::vector<float> fy(size_t(height), 0.0f), fy2(size_t(height), 0.0f);
    ProfileJob job{{first, second}, r, {fx.data(), fx2.data()}, {fy.data(), fy2.data()}};
    const bool pooled = tasks::runJob(kMPJobCallback, [&job](MPTaskRec& rec, int i) {
        rec.callback = profileTask;
        rec.ptrParam = &job;
        rec.param1 = i; // tasks beyond the second find nothing to do
    });
    if (!pooled)
        for (int i = 0; i < 2; ++i) get_fx_fy(job.world[i], r, job.columns[i], job.rows[i]);

    fit_fyx(fx.data(), width);
    fit_fyx(fx2.data(), width);
    fit_fyx(fy.data(), height);
    fit_fyx(fy2.data(), height);
    const int dh = offset_xy(fx.data(), fx2.data(), width);
    const int dv = offset_xy(fy.data(), fy2.data(), height);
    return SInt32(UInt32(UInt16(SInt16(dh))) << 16 | UInt32(UInt16(SInt16(dv))));
}

} // namespace q7n::globalview
