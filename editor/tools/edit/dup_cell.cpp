// The cell copy: its settings, the left-out map and the duplication itself.
#include "editor/tools/edit/dup_cell.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "checks/measure/length_links.h"
#include "editor/boardview/board_blocks.h"
#include "inspection/run_results.h"
#include "model/objects/duplicate.h"
#include "model/objects/obj_groups.h"
#include "model/objects/obj_lists.h"
#include "model/objects/undo.h"
#include "model/settings/sys_config.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/sound.h"
#include "platform/ui/alerts.h"
#include "platform/ui/keyboard_mouse.h"

namespace q7n::edit {
namespace {

// Copies the active cell over a grid of columns and rows. The settings come limited from the
// configuration table; updateDupMap paints the grid into an image, XYNumDupInvalid turns a point
// on it into a cell, and DupInvalidMap remembers the cells left out. dupWith never sees that map:
// it reads the painted image, which must therefore have been drawn with the same settings and
// marks beforehand. It then settles which objects take part, copies each source into each used
// cell, and has blocks and length numbers put in order at the end.
constexpr long kSamePitchLow = 20;
constexpr long kSamePitchHigh = 250;
constexpr long kStoredSamePitchLow = 25;
constexpr short kErrorList = 128;
constexpr short kErrorNoPitch = 4;
constexpr short kNoteList = 129;
constexpr short kCautionNoPictures = 1;
constexpr short kNoteMarkerWithoutBlock = 40;
constexpr short kCautionBlockMode = 41;
// The length-measurement number of an object, one byte of its check parameters.
constexpr std::size_t kLengthNoByte = 496 - 464;
constexpr SInt16 kKindsOffCellFirst = 128;
constexpr SInt16 kKindsOffCellLast = 132;

long clampLong(long v, long lo, long hi) {
    return std::min(std::max(v, lo), hi);
}

bool active(OBJ** o) {
    return ((**o).flags & kObjFlagActiveCell) != 0;
}
bool visible(OBJ** o) {
    return ((**o).flags & kObjFlagHidden) == 0;
}
void leaveCell(OBJ** o) {
    (**o).flags &= ~UInt32(kObjFlagActiveCell);
}
UInt8 lengthNo(OBJ** o) {
    return (**o).params464[kLengthNoByte];
}

Rect mapBounds(const DupMapImage& image) {
    return Rect{0, 0, short(image.height), short(image.width)};
}

// Clips to the image, so a rectangle partly or wholly outside paints just what falls inside. Right
// and bottom are exclusive.
void fillRect(DupMapImage& image, Rect r, std::uint32_t colour) {
    const long top = std::max<long>(r.top, 0), bottom = std::min<long>(r.bottom, image.height);
    const long left = std::max<long>(r.left, 0), right = std::min<long>(r.right, image.width);
    for (long v = top; v < bottom; ++v)
        for (long h = left; h < right; ++h) image.pixels[std::size_t(v * image.width + h)] = colour;
}

void frameRect(DupMapImage& image, Rect r, std::uint32_t colour) {
    fillRect(image, Rect{r.top, r.left, short(r.top + 1), r.right}, colour);
    fillRect(image, Rect{short(r.bottom - 1), r.left, r.bottom, r.right}, colour);
    fillRect(image, Rect{r.top, r.left, r.bottom, short(r.left + 1)}, colour);
    fillRect(image, Rect{r.top, short(r.right - 1), r.bottom, r.right}, colour);
}

// Painting, hit testing and dupMapCellUsed all take their rectangles from here, which keeps the
// cell a user sees the same as the cell that is copied.
Rect cellRect(const DupMapImage& image, const DupCellSettings& s, long column, long row) {
    Rect r{0, 0, 0, 0};
    const Rect map = mapBounds(image);
    getDupMapRect(&r, &map, s.xnum, s.ynum, column, row, s.xpich, s.ypich);
    return r;
}

// The highest length-measurement number of the current side.
UInt8 highestLengthNo() {
    UInt8 highest = 0;
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) highest = std::max(highest, lengthNo(o));
    return highest;
}

} // namespace

long limitDupCount(long n) {
    return clampLong(n, 0, kDupMaxCount);
}
long limitDupPitchX(long pitch) {
    return clampLong(pitch, -kDupMaxPitchX, kDupMaxPitchX);
}
long limitDupPitchY(long pitch) {
    return clampLong(pitch, -kDupMaxPitchY, kDupMaxPitchY);
}
// Moves a distance to the nearest limit and reports that it did: 10 becomes 20, 300 becomes 250,
// both with beeped set.
long limitDupSamePitch(long distance, bool* beeped) {
    const long limited = clampLong(distance, kSamePitchLow, kSamePitchHigh);
    if (beeped) *beeped = limited != distance;
    return limited;
}

DupCellSettings readDupCellSettings() {
    DupCellSettings s;
    s.xnum = limitDupCount(myConfig[kConfigDupXNum]);
    s.ynum = limitDupCount(myConfig[kConfigDupYNum]);
    s.xpich = limitDupPitchX(myConfig[kConfigDupXPitch]);
    s.ypich = limitDupPitchY(myConfig[kConfigDupYPitch]);
    const long same = myConfig[kConfigDupSamePitch];
    // A stored value out of range gives the default, not the nearest limit, and the lower bound
    // here is 25 where a run accepts 20.
    s.samePich = (same < kStoredSamePitchLow || same > kSamePitchHigh) ? kDupSamePitchDefault : same;
    return s;
}

void writeDupCellSettings(const DupCellSettings& s) {
    myConfig[kConfigDupXNum] = SInt32(s.xnum);
    myConfig[kConfigDupYNum] = SInt32(s.ynum);
    myConfig[kConfigDupXPitch] = SInt32(s.xpich);
    myConfig[kConfigDupYPitch] = SInt32(s.ypich);
    myConfig[kConfigDupSamePitch] = SInt32(s.samePich);
}

void DupInvalidMap::clear() {
    std::memset(cells_, 0, sizeof cells_);
}
bool DupInvalidMap::isInvalid(long column, long row) const {
    // A cell outside the grid cannot be marked and reads as not left out; toggle ignores it in the
    // same way.
    if (column < 0 || row < 0 || column >= kDupGridSide || row >= kDupGridSide) return false;
    return cells_[column * kDupGridSide + row] != 0;
}
void DupInvalidMap::toggle(long column, long row) {
    if (column < 0 || row < 0 || column >= kDupGridSide || row >= kDupGridSide) return;
    UInt8& cell = cells_[column * kDupGridSide + row];
    cell = cell ? 0 : 1;
}
DupInvalidMap& dupInvalid() {
    // One map for the whole program: marks stay until they are toggled or clear is called.
    static DupInvalidMap map;
    return map;
}

void updateDupMap(DupMapImage& image, long width, long height, const DupCellSettings& s,
                  const DupInvalidMap& invalid) {
    // Only an empty image takes the given size; later calls repaint at the size it has and ignore
    // width and height.
    if (image.empty()) {
        image.width = std::max(0L, width);
        image.height = std::max(0L, height);
        image.pixels.assign(std::size_t(image.width * image.height), kDupMapGrey);
    }
    std::fill(image.pixels.begin(), image.pixels.end(), kDupMapGrey);
    // The counts leave out the source cell, so the loops include their upper bound: xnum 3 gives
    // columns 0 to 3.
    for (long row = 0; row <= s.ynum; ++row)
        for (long column = 0; column <= s.xnum; ++column) {
            const Rect r = cellRect(image, s, column, row);
            if (column == 0 && row == 0) {
                // Below 4 pixels either way the frame would leave almost no inside, so the source
                // stays grey.
                if (r.right - r.left >= 4 && r.bottom - r.top >= 4) frameRect(image, r, kDupMapSource);
            } else if (!invalid.isInvalid(column, row)) {
                fillRect(image, r, kDupMapValid);
            }
        }
}

// Packs the column into the upper bits and the row into the lower 16: column 3, row 2 gives
// 196610. The source cell gives -1 like a miss, so it cannot be toggled. Where cells overlap, the
// lowest row and then the lowest column wins.
long XYNumDupInvalid(const DupMapImage& image, const DupCellSettings& s, long h, long v) {
    if (image.empty()) return -1;
    const Point p{short(v), short(h)};
    for (long row = 0; row <= s.ynum; ++row)
        for (long column = 0; column <= s.xnum; ++column) {
            const Rect r = cellRect(image, s, column, row);
            if (!PtInRect(p, &r)) continue;
            if (column == 0 && row == 0) return -1;
            return (column << 16) | row;
        }
    return -1;
}

bool dupMapCellUsed(const DupMapImage& image, const DupCellSettings& s, long column, long row) {
    const Rect r = cellRect(image, s, column, row);
    // A cell too small to have a pixel on the map cannot be shown as left out, so it counts as
    // used. One whose centre falls off the image does not.
    if (r.right <= r.left || r.bottom <= r.top) return true;
    const long h = (r.left + r.right) / 2, v = (r.top + r.bottom) / 2;
    if (h < 0 || v < 0 || h >= image.width || v >= image.height) return false;
    return image.at(h, v) == kDupMapValid;
}

void markDupCellSnapping(bool forObject) {
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) (**o).refCon = forObject ? 0 : -1;
}

bool hasActiveCell() {
    for (OBJ** o = getHeadObj(); o; o = obj::next(o))
        if (active(o)) return true;
    return false;
}

short DupCellQuestions::blockMode() {
    return doCautionNoIdle(kNoteList, kCautionBlockMode);
}
short DupCellQuestions::noPictures() {
    return doCautionNoIdle(kNoteList, kCautionNoPictures);
}

// Returns the number of copies, or -1 when a pitch is missing. The settings are a copy of the
// caller's; their limited values are what goes to the table at the end. A copy that fails ends the
// run early, but the copies made so far stay, are counted and go through the same closing steps.
long dupWith(DupCellSettings s, const DupMapImage& map, bool option, bool copyPictures,
             DupCellQuestions& ask) {
    s.xnum = limitDupCount(s.xnum);
    s.ynum = limitDupCount(s.ynum);
    // A pitch matters only along an axis that has copies; xnum 0 with pitch 0 passes. The return
    // comes before any object is touched.
    if ((s.xnum != 0 && s.xpich == 0) || (s.ynum != 0 && s.ypich == 0)) {
        doMemError(kErrorList, kErrorNoPitch);
        return -1;
    }
    bool beeped = false;
    s.samePich = limitDupSamePitch(s.samePich, &beeped);
    if (beeped) SysBeep(1);

    long markers = 0, codes = 0, badMarks = 0;
    bool noted = false;
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        // Taken out first, so that the tests below no longer see these kinds as active.
        if ((**o).kind >= kKindsOffCellFirst && (**o).kind <= kKindsOffCellLast) leaveCell(o);
        if (active(o) && visible(o) && (**o).kind < 0) {
            if ((**o).blockNo != 0) {
                ++markers;
            } else {
                // A negative kind without a block leaves the cell, and the note appears once
                // however many there are.
                leaveCell(o);
                if (!noted) doNoteNoIdle(kNoteList, kNoteMarkerWithoutBlock);
                noted = true;
            }
        }
        if (active(o) && _canType(o, option) == 2) ++codes;
        // Counted whether or not it is active, so a single one anywhere on the side brings up the
        // block question.
        if ((**o).kind == kKindBADM) ++badMarks;
        (**o).inspected = 0;
        (**o).ngCode = 0;
        (**o).flags &= ~UInt32(kObjFlagNG);
    }
    bool blockMode = false;
    if (badMarks > 0 || markers > 0) {
        blockMode = ask.blockMode() == 1;
        // Any answer but the first button takes these objects out of the cell and copies the rest
        // without blocks.
        if (!blockMode)
            for (OBJ** o = getHeadObj(); o; o = obj::next(o))
                if (active(o) && visible(o) && ((**o).kind == kKindBADM || (**o).kind < 0)) leaveCell(o);
    } else {
        // With no such objects there is nothing to ask; the option or an object of _canType 2
        // turns block mode on.
        blockMode = option || codes > 0;
    }
    short newBlock = 0;
    if (blockMode) {
        boardview::arrangeBlock();
        newBlock = boardview::getNewBlockNo();
    }
    clearUndo(nullptr);
    setCursor(watchCursor);

    // The sources are read before any copy is appended at the tail.
    std::vector<OBJ**> sources;
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) sources.push_back(o);

    // Up to 320,000 copies: each is appended and looks for the object it replaces without walking
    // the grown side again.
    std::optional<model::DupRun> run;
    run.emplace();
    // The side's highest length number, kept as the copies take theirs (looked for afresh when a
    // record was erased meanwhile).
    UInt8 sideHighest = 0;
    // A count that objectsErased is not expected to return, so the first source with a length
    // number makes the scan.
    unsigned long highestSeenAt = ~0UL;
    long made = 0;
    bool picturesAsked = false, stop = false;
    short lastBlock = 0, blockBase = newBlock;
    bool firstBlockSeen = false;
    for (std::size_t i = 0; i < sources.size() && !stop; ++i) {
        OBJ** src = sources[i];
        // Each source block's copies go into blocks of their own, one per cell; the sources of one
        // block share them.
        if (blockMode) {
            // With 5 free and three used cells, the first object of a block puts its copies into
            // 5, 6 and 7; the next copied object of that block starts at 5 again, and a following
            // block at 8. This relies on a block's objects standing together in the list.
            if (!firstBlockSeen || (**src).blockNo != lastBlock) {
                blockBase = newBlock;
                lastBlock = (**src).blockNo;
                firstBlockSeen = true;
            } else {
                newBlock = blockBase;
            }
        }
        const SInt16 kind = (**src).kind;
        // Block mode admits kinds down to -3; otherwise negative kinds are not copied.
        const bool kindTakes = blockMode ? kind >= -3 : kind >= 0;
        if (!active(src) || !visible(src) || !kindTakes || _canType(src, option) == 0) continue;
        if (copyPictures && (**src).picNum <= 0 && kind > 0 && !picturesAsked) {
            picturesAsked = true;
            // Asked at most once a run. Declining ends the copying, not the function: earlier
            // copies remain and the closing steps still run.
            if (ask.noPictures() != 1) break;
        }
        UInt8 highest = 0;
        if (lengthNo(src) != 0) {
            // An erased object may have held the highest number, so the side is scanned again only
            // when the erase count has moved.
            if (highestSeenAt != objectsErased()) {
                sideHighest = highestLengthNo();
                highestSeenAt = objectsErased();
            }
            highest = sideHighest;
        }
        const bool grouped = (**src).groupNo != 0;
        OBJ** groupLast = nullptr;
        if (grouped) {
            OBJ** first = nullptr;
            model::dupGroupInstance(src, &first, &groupLast);
        }
        long counter = 1;
        // Row 0 starts at column 1 because column 0 there is the source itself.
        for (long row = 0; row <= s.ynum && !stop; ++row)
            for (long column = row == 0 ? 1 : 0; column <= s.xnum && !stop; ++column) {
                // Depends on the cell and not on the source, so every source skips the same cells
                // and the block numbers of one block's objects stay in step.
                if (!dupMapCellUsed(map, s, column, row)) continue;
                // Offsets are counted from the source, not from the previous copy: moveX 100 with
                // pitch 250 gives 600 in column 2.
                const LongPoint target{SInt32((**src).moveX + column * s.xpich),
                                       SInt32((**src).moveY + row * s.ypich)};
                OBJ** copy = nullptr;
                if (grouped) {
                    copy = dupGroupObj(src, target, copyPictures, blockMode ? newBlock : 0, s.samePich);
                    if (copy && blockMode) ++newBlock;
                } else {
                    copy = dupObj(src, target, copyPictures, 1, s.samePich);
                    if (copy) {
                        (**copy).blockNo = blockMode ? newBlock : 0;
                        if (blockMode) ++newBlock;
                        appendDuplicateLMObject(src, copy, counter++);
                        const bool edge = row == 0 || column == 0;
                        // A copy inside the grid, or any copy of a source without a block, takes
                        // the next length number and leaves its block. Copies in the first row or
                        // column of a source that has a block keep the number and block they were
                        // given.
                        if (lengthNo(src) != 0 && (!edge || (**src).blockNo == 0)) {
                            (**copy).params464[kLengthNoByte] = ++highest;
                            // Carried on to the next source, which would otherwise hand out the
                            // same numbers again.
                            sideHighest = std::max(sideHighest, highest);
                            (**copy).blockNo = 0;
                        }
                    }
                }
                if (!copy) {
                    stop = true;
                    break;
                }
                // Counted from 1 with the source cell as 1, 1, so column 2 of row 0 is passed as
                // 3, 1.
                anotherSym(copy, short(column + 1), short(row + 1));
                ++made;
            }
        // The other members were copied with the group.
        if (groupLast)
            while (i + 1 < sources.size() && sources[i] != groupLast) ++i;
    }
    // Ended here and not at the return, so the arranging and renumbering below work outside the
    // run.
    run.reset();

    boardview::arrangeBlock();
    renumberingDuplicateLMObject();
    setCursor(0);
    if (blockMode) {
        boardview::arrangeBlock();
        clearFinsh();
    }
    // Both counts go up, since the settings in the table and the objects may have changed; this
    // holds even when no copy was made.
    ++upedconfig;
    ++upeddata;
    writeDupCellSettings(s);
    return made;
}

} // namespace q7n::edit
