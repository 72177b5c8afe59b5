// The pattern search of the automatic paste: how much a picture has to show (its feature ratio),
// and the search of one stamp picture in its four quarter turns over one search image, each turn
// on a short-lived thread of its own, followed by the removal of overlapping finds and the
// confirmation of each survivor.
//
// Threads: the four workers only read the search image; each owns its turned picture, its point
// and score block and its count, and the caller reads them only after every worker has ended.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "imaging/vimage/vimage.h"
#include "platform/cocoa/cocoa_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::teach {

// Room for the finds of one orientation.
inline constexpr int kPasteFindCapacity = 1000;
// Below this share of pixels outside its dominant brightness band a picture is featureless.
inline constexpr float kFeaturelessRatio = 0.08f;
// The confirmation score a find must exceed, unless Shift and Control are both held.
inline constexpr float kPasteConfirmLevel = 1.2f;
// Both sides of a turned picture at least this long: it is smoothed before it is matched.
inline constexpr int kPasteBlurSide = 17;

// The share of the buffer's 32-bit pixels outside the dominant brightness band of a histogram of
// (R + G + B + 2) / 3 with the bin count (32 bins: each channel shifted right by 3 first), 0..1.
float GetImageFeatureRatio(const vImage_Buffer* buffer, int bins);

// A 32-bit buffer of its own: row bytes (width × 4 + 31) with the low four bits cleared.
struct OwnedArgb {
    vImage_Buffer b{};
    OwnedArgb() = default;
    OwnedArgb(std::size_t width, std::size_t height);
    ~OwnedArgb();
    OwnedArgb(OwnedArgb&& o) noexcept : b(o.b) { o.b = {}; }
    OwnedArgb& operator=(OwnedArgb&& o) noexcept;
    OwnedArgb(const OwnedArgb&) = delete;
    OwnedArgb& operator=(const OwnedArgb&) = delete;
    bool ok() const { return b.data != nullptr; }
};

// The picture turned by r quarter turns (the image toolkit's counter-clockwise constant r), the
// uncovered pixels opaque black. Empty when memory is refused.
OwnedArgb turnedPicture(const vImage_Buffer& picture, int r);

// One orientation's search job on a thread of its own.
class CVThread {
public:
    CVThread() = default;
    ~CVThread();
    CVThread(const CVThread&) = delete;
    CVThread& operator=(const CVThread&) = delete;

    void setUp(const vImage_Buffer* picRotate, const vImage_Buffer* gvImage, CGPoint* pointArray,
               float* bests, int maxPoint, float matchLevel, int* numOfFind);
    // Starts the worker unless it runs.
    void start();
    // 1 while the worker runs, 0 once it has finished.
    int endOfThread() const { return threadFlag_.load(std::memory_order_acquire); }
    // Waits for the worker's thread to end.
    void join();

private:
    void Thread0();
    std::atomic<int> threadFlag_{0};
    std::thread thread_;
    const vImage_Buffer* pic_ = nullptr;
    const vImage_Buffer* image_ = nullptr;
    CGPoint* points_ = nullptr;
    float* bests_ = nullptr;
    int maxPoint_ = 0;
    float level_ = 0;
    int* count_ = nullptr;
};

// One surviving find: its orientation (quarter turns), the top-left corner of its hit rectangle
// in search-image pixels and its turned picture's size.
struct PasteFind {
    int turn = 0;
    int x = 0, y = 0;
    int width = 0, height = 0;
    float score = 0;
};

// The finds of one four-orientation search before they are resolved.
struct FourTurnFinds {
    std::array<OwnedArgb, 4> turned;
    std::vector<CGPoint> points = std::vector<CGPoint>(4 * kPasteFindCapacity);
    std::vector<float> scores = std::vector<float>(4 * kPasteFindCapacity);
    std::array<int, 4> counts{};
};

// How the caller of a four-turn search waits for its workers. On the main thread the run loop
// turns for 0.01 s after each look at a worker, the idle step held off meanwhile, so that the
// windows stay drawn; any other thread (the whole-board paste's) only joins them, as the run loop
// and the idle block belong to the main thread.
enum class WorkerWait { turnMainRunLoop, join };

// Matches the picture in its four quarter turns over the image at the level, the four turns in
// parallel; returns when all four have ended.
void searchFourTurns(const vImage_Buffer& picture, const vImage_Buffer& image, float level,
                     FourTurnFinds& out, WorkerWait wait = WorkerWait::join);

// Drops overlapping finds (the higher score stays; equal scores keep the earlier) and confirms each
// survivor (check of its turned picture under its hit rectangle with the sense) against confirm
// (0: every survivor is accepted). place is called for each accepted find in order; it answers
// whether it made an object. Returns the number placed.
int resolveFinds(FourTurnFinds& finds, const vImage_Buffer& image, float confirm, short sense,
                 const std::function<bool(const PasteFind&)>& place);

// Paints the part of r inside the 32-bit buffer with the pixel (alpha, red, green, blue).
void fillArgbRect(vImage_Buffer& b, Rect r, const std::array<UInt8, 4>& argb);

// The confirmation level of this moment: 0 while Shift and Control are both held, else 1.2.
float pasteConfirmLevel();

} // namespace q7n::teach
