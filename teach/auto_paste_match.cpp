// The four-orientation pattern search of the automatic paste.
#include "teach/auto_paste_match.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "checks/matching/filters.h"
#include "checks/matching/open_cv_utility.h"
#include "checks/matching/template_diff.h"
#include "platform/toolbox/event_wrappers.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/keyboard_mouse.h"

namespace q7n::teach {
namespace {

// Searches one picture in its four quarter turns at once and reduces the hits to separate,
// confirmed finds. searchFourTurns makes the turned pictures, gives each worker its own stretch of
// the shared point and score arrays, and returns after all four are joined. resolveFinds then
// walks the arrays on the calling thread, from turn 0 to 3, marks settled finds in place and calls
// back for each one to be placed. FourTurnFinds must stay where it is until the join, as the
// workers hold pointers into it; its turned pictures are read again for the confirmation.
constexpr float kConsumed = -1.0f; // a find's x once it is suppressed or placed
constexpr double kSameWidthOverlap = 0.3;

// A multiple of 16 with at least 16 spare bytes after the pixels: width 10 gives 40 + 31 = 71, cut
// to 64.
std::size_t argbRowBytes(std::size_t width) {
    return (width * 4 + 31) & ~std::size_t(15);
}

bool consumed(const CGPoint& p) {
    return p.x == kConsumed;
}

} // namespace

OwnedArgb::OwnedArgb(std::size_t width, std::size_t height) {
    if (width == 0 || height == 0) return;
    const std::size_t rb = argbRowBytes(width);
    void* p = std::calloc(height, rb);
    if (p) b = vImage_Buffer{p, height, width, rb};
}

OwnedArgb::~OwnedArgb() {
    std::free(b.data);
}

OwnedArgb& OwnedArgb::operator=(OwnedArgb&& o) noexcept {
    if (this != &o) {
        std::free(b.data);
        b = o.b;
        o.b = {};
    }
    return *this;
}

float GetImageFeatureRatio(const vImage_Buffer* buffer, int bins) {
    if (!buffer || !buffer->data || buffer->width == 0 || buffer->height == 0 || bins < 1) return 0;
    std::vector<long> histogram(std::size_t(bins), 0);
    const int shift = bins == 32 ? 3 : 0;
    for (std::size_t y = 0; y < buffer->height; ++y) {
        const auto* p = static_cast<const UInt8*>(buffer->data) + y * buffer->rowBytes;
        for (std::size_t x = 0; x < buffer->width; ++x, p += 4) {
            // p[0] is alpha and does not count. With 32 bins the shift brings 255 down to 31, and
            // white gives (93 + 2) / 3 = 31, the last bin.
            const int v = ((p[1] >> shift) + (p[2] >> shift) + (p[3] >> shift) + 2) / 3;
            ++histogram[std::size_t(std::min(v, bins - 1))];
        }
    }
    const int peak = int(std::max_element(histogram.begin(), histogram.end()) - histogram.begin());
    // 32 bins give c = 1, a band of three bins round the peak. At either end the band slides
    // inward and keeps its width: peak 0 takes 0 to 2, peak 31 takes 29 to 31.
    const int c = bins * 3 / 64;
    int start = peak - c, end = peak + c;
    if (start < 0) {
        start = 0;
        end = 2 * c;
    }
    if (end >= bins) {
        start -= end - bins + 1;
        end = bins - 1;
        start = std::max(start, 0);
    }
    long inBand = 0;
    for (int i = start; i <= end; ++i) inBand += histogram[std::size_t(i)];
    // Of 10,000 pixels with 9,300 in the band the result is 0.07, below kFeaturelessRatio.
    return float(1.0 - double(inBand) / (double(buffer->width) * double(buffer->height)));
}

OwnedArgb turnedPicture(const vImage_Buffer& picture, int r) {
    const bool swap = (r & 1) != 0;
    OwnedArgb out(swap ? picture.height : picture.width, swap ? picture.width : picture.height);
    if (!out.ok()) return out;
    const Pixel_8888 black = {255, 0, 0, 0};
    vImageRotate90_ARGB8888(&picture, &out.b, std::uint8_t(r & 3), black,
                            kvImageBackgroundColorFill | kvImageDoNotTile);
    return out;
}

CVThread::~CVThread() {
    // Destroying a std::thread that is still joinable ends the program, and the worker writes
    // through pointers the caller owns.
    join();
}

void CVThread::setUp(const vImage_Buffer* picRotate, const vImage_Buffer* gvImage, CGPoint* pointArray,
                     float* bests, int maxPoint, float matchLevel, int* numOfFind) {
    pic_ = picRotate;
    image_ = gvImage;
    points_ = pointArray;
    bests_ = bests;
    maxPoint_ = maxPoint;
    level_ = matchLevel;
    count_ = numOfFind;
}

void CVThread::start() {
    if (threadFlag_.load(std::memory_order_acquire) == 1) return;
    // A finished worker still has a joinable thread, and assigning over that would end the
    // program. The flag is raised before the new thread exists, so a poll straight after start
    // cannot read 0 too early.
    join();
    threadFlag_.store(1, std::memory_order_release);
    thread_ = std::thread([this] { Thread0(); });
}

void CVThread::join() {
    if (thread_.joinable()) thread_.join();
}

void CVThread::Thread0() {
    *count_ = 0;
    // A turned picture larger than the image counts as zero finds: 300 by 40 is searched in a 400
    // by 200 image, its quarter turn is not.
    if (pic_ && image_ && pic_->data && image_->data && pic_->width <= image_->width &&
        pic_->height <= image_->height) {
        // Blurring is done on a copy, as resolveFinds compares the sharp turned picture later.
        OwnedArgb copy(pic_->width, pic_->height);
        if (copy.ok()) {
            for (std::size_t y = 0; y < pic_->height; ++y)
                std::memcpy(static_cast<UInt8*>(copy.b.data) + y * copy.b.rowBytes,
                            static_cast<const UInt8*>(pic_->data) + y * pic_->rowBytes, pic_->width * 4);
            if (copy.b.width >= std::size_t(kPasteBlurSide) && copy.b.height >= std::size_t(kPasteBlurSide))
                vImageBlur(&copy.b, 3);
            float level = level_;
            *count_ = cvPatternMatching(&copy.b, image_, &level, maxPoint_, points_, bests_);
        }
    }
    // Last step, with release order: a caller that reads 0 through endOfThread also sees the count
    // and finds written before it.
    threadFlag_.store(0, std::memory_order_release);
}

void searchFourTurns(const vImage_Buffer& picture, const vImage_Buffer& image, float level,
                     FourTurnFinds& out, WorkerWait wait) {
    std::fill(out.points.begin(), out.points.end(), CGPoint{});
    std::fill(out.scores.begin(), out.scores.end(), 0.0f);
    out.counts = {};
    std::array<CVThread, 4> workers;
    for (int r = 0; r < 4; ++r) {
        out.turned[std::size_t(r)] = turnedPicture(picture, r);
        workers[std::size_t(r)].setUp(&out.turned[std::size_t(r)].b, &image,
                                      &out.points[std::size_t(r * kPasteFindCapacity)],
                                      &out.scores[std::size_t(r * kPasteFindCapacity)], kPasteFindCapacity,
                                      level, &out.counts[std::size_t(r)]);
    }
    for (auto& w : workers) w.start();
    if (wait == WorkerWait::turnMainRunLoop) {
        for (bool running = true; running;) {
            running = false;
            for (auto& w : workers) {
                if (w.endOfThread()) running = true;
                my_CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.01, kFalse);
            }
        }
    }
    // Needed after polling too: the flag falls shortly before the thread itself has ended.
    for (auto& w : workers) w.join();
}

int resolveFinds(FourTurnFinds& finds, const vImage_Buffer& image, float confirm, short sense,
                 const std::function<bool(const PasteFind&)>& place) {
    int placed = 0;
    auto point = [&](int r, int i) -> CGPoint& {
        return finds.points[std::size_t(r * kPasteFindCapacity + i)];
    };
    auto score = [&](int r, int i) { return finds.scores[std::size_t(r * kPasteFindCapacity + i)]; };
    auto count = [&](int r) { return std::clamp(finds.counts[std::size_t(r)], 0, kPasteFindCapacity); };
    for (int r = 0; r < 4; ++r) {
        const vImage_Buffer& turned = finds.turned[std::size_t(r)].b;
        if (!turned.data) continue;
        const int wr = int(turned.width), hr = int(turned.height);
        for (int i = 0; i < count(r); ++i) {
            if (consumed(point(r, i))) continue;
            const int x = int(point(r, i).x), y = int(point(r, i).y);
            const Rect hit{short(y), short(x), short(y + hr), short(x + wr)};
            if (hit.bottom > long(image.height) || hit.right > long(image.width)) continue;
            Rect core = hit;
            // Another find counts as the same spot when its corner falls in this rectangle, moved
            // up and left by a quarter: x 100 and width 40 take corners from 90 to 129.
            OffsetRect(&core, short(-(wr / 4)), short(-(hr / 4)));
            bool dropped = false;
            for (int k = r; k < 4 && !dropped; ++k) {
                const vImage_Buffer& other = finds.turned[std::size_t(k)].b;
                const int wk = int(other.width), hk = int(other.height);
                for (int j = 0; j < count(k); ++j) {
                    if ((k == r && j == i) || consumed(point(k, j))) continue;
                    const int px = int(point(k, j).x), py = int(point(k, j).y);
                    bool overlap = PtInRect(Point{short(py), short(px)}, &core);
                    if (!overlap) {
                        const Rect theirs{short(py), short(px), short(py + hk), short(px + wk)};
                        Rect common{};
                        if (SectRect(&hit, &theirs, &common)) {
                            const int cw = common.right - common.left, ch = common.bottom - common.top;
                            // Equal widths compare the common area with the picture's: a 40 by 40
                            // hit lying 25 pixels to the left shares 15 by 40, or 0.375, and
                            // overlaps. With unequal widths a square common part counts, as when
                            // 60 by 20 and its quarter turn cross at one centre and share 20 by
                            // 20.
                            overlap =
                                wr == wk ? double(cw) * ch / (double(hk) * wr) > kSameWidthOverlap : cw == ch;
                        }
                    }
                    if (!overlap) continue;
                    // Strictly greater, so at equal scores the present find stays and the other is
                    // consumed.
                    if (score(k, j) > score(r, i)) {
                        dropped = true;
                        break;
                    }
                    point(k, j).x = kConsumed;
                }
            }
            if (dropped) continue;
            // Written as a negated greater-than, so a score that is not a number is rejected as
            // well; confirm 0 leaves check_pattern out altogether.
            if (confirm != 0 && !(check_pattern(&turned, &image, hit, float(sense)) > confirm)) continue;
            const PasteFind find{r, x, y, wr, hr, score(r, i)};
            if (place(find)) ++placed;
            point(r, i).x = kConsumed;
        }
    }
    return placed;
}

void fillArgbRect(vImage_Buffer& b, Rect r, const std::array<UInt8, 4>& argb) {
    // Both sides of the buffer must fit in a short. An r that is empty or wholly outside paints
    // nothing.
    const Rect all{0, 0, short(b.height), short(b.width)};
    Rect c{};
    if (!SectRect(&r, &all, &c)) return;
    for (int y = c.top; y < c.bottom; ++y) {
        auto* p = static_cast<UInt8*>(b.data) + std::size_t(y) * b.rowBytes + std::size_t(c.left) * 4;
        for (int x = c.left; x < c.right; ++x, p += 4) std::memcpy(p, argb.data(), 4);
    }
}

float pasteConfirmLevel() {
    return (checkKey(kKeyMaskShift) && checkKey(kKeyMaskControl)) ? 0.0f : kPasteConfirmLevel;
}

} // namespace q7n::teach
