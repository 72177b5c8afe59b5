// The histogram stamp's judgement in the run: find the object by its pictures, straighten a turned
// object, optionally level and smooth the area, then judge every trap frame of its frame record by
// the share of its pixels inside each parameter set's level window, trying the frame at a small
// grid of offsets around the found place.
//
// Guarantees:
// - The world is left as it was found: every pixel the check changes (straightening, pre-filter,
//   contrast) is saved first and copied back before HistDeCheck returns.
// - The level tables of all positions and frames are built in one pass over the mask pixels;
//   frames are then judged from the tables alone, stopping at the first passing position in
//   spiral order.
// - An object whose frame list could not be decoded (or whose record could not be built although
//   it has frames) is never passed unseen: it is judged NG 100 with a log line until its frames
//   are set again.
// - The result goes into the object: NG bit, reason code (100 "Histogram NG" in message slot 0,
//   101 "Histogram Match NG" in slot 1), the worst frame score as result value, and for an NG
//   stamp-based object a copy of the frame record in its point memory for the board drawing.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "checks/learndiff/hist_levels.h"
#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/vimage_buffer.h"

struct HistFrames;

namespace q7n::learndiff {

// Reason codes the check writes into the object.
constexpr SInt16 kHistNGCode = 100;
constexpr SInt16 kHistMatchNGCode = 101;
// Result message slots of the two texts.
constexpr int kHistNGMessageSlot = 0;
constexpr int kHistMatchNGMessageSlot = 1;

// Channels of a frame table, in table order.
constexpr int kHistChannels = 4;
constexpr int kHistBins = 32;
constexpr int kHistTableFrames = 32;
// One frame's four channel histograms (grey, red, green, blue) of 32 bins.
using HistFrameTable = std::array<std::array<SInt32, kHistBins>, kHistChannels>;
// One trial position: the tables of all 32 frames.
using HistLevelBlock = std::array<HistFrameTable, kHistTableFrames>;

// The largest grid: 15 steps each way, and the extra ring of the loose step.
constexpr int kHistMaxSize = 15;

// A grid position as (dy, dx).
struct HistOffset {
    int dy = 0;
    int dx = 0;
};
// The positions of a grid of width w in square-spiral order: (0, 0), then each ring from its
// top-left corner right, down, left and up.
std::vector<HistOffset> HistSpiralOrder(int w);
// Index of position (dy, dx) in the level-table block list of a grid of width w.
inline int HistBlockIndex(int dy, int dx, int w) {
    return (dy + w / 2) * w + (dx + w / 2);
}

// Fills the level tables of every grid position (w × w blocks, index HistBlockIndex) for the
// first n frames of the trap-frame mask (bit k of a pixel's big-endian word: frame k), in one
// pass over the mask pixels. maskRect is (0, 0, mask height, mask width). A frame's pixels moved
// outside the check rectangle (or the world) are not counted.
void GetRGBLevelTableAll_Matrix(GWorldPtr world, const vImage_Buffer* mask, Rect checkRect, Rect maskRect,
                                HistLevelBlock* blocks, int n, int w);

// The frame judgement of a record on a world (16 or 32 bits); size is the grid width before
// clamping (2 × steps + 1). Fills the record's result fields; true when the frames pass.
Boolean HistDeCheck_Matrix(HistFrames* frames, GWorldPtr world, Rect checkRect, int size, int loose,
                           float widen);

// The judgement wrapper: combines match NG, OR groups and the worst score. A 16-bit world is
// judged on a 32-bit copy of the check rectangle.
Boolean objCheckHistFrames(HistFrames* frames, GWorldPtr world, Rect checkRect, int seek, int* mostBad,
                           int* okIsNG, Boolean loose, float exp);

// The area a turned object is straightened in: its rectangle grown by its search margins and by
// the room its diagonal needs to turn.
Rect HistTurnWorkRect(OBJ** obj);
// The object's rectangle moved to where its pictures match best; sets its found offset.
Rect HistDeFind(GWorldPtr world, OBJ** obj);
// Levels the area's saturation (strength 12) and smooths it with a 3 × 3 mean.
void HistDePreFilter(GWorldPtr world, Rect area);
// Judges a histogram stamp object and stores its result in it.
void HistDeCheck(GWorldPtr world, OBJ** obj);

} // namespace q7n::learndiff
