// The editing view's rules without a window. The drag steps keep the order in which the view
// always handled an event: position, then the mode's own change; the release finishes the shape.
#include "checks/learndiff/learndiff_view_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/toolbox/input_state.h"
#include "platform/ui/keyboard_mouse.h"

namespace q7n::learndiff {

namespace {

// The text is cut at 255 characters, since snprintf stops at the buffer size and still ends the
// string. Arguments pass through C varargs, so each must have the exact type its pattern names;
// this is why callers cast short fields to int.
template <typename... Args>
std::string format(const char* pattern, Args... args) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, pattern, args...);
    return buffer;
}

// The modifier keys sit in the key group 32-63; read without pumping events, as the view reads
// them while it is handling one.
bool held(UInt32 mask) {
    return (input::inputState().keyGroup(1) & mask) != 0;
}

// An empty rectangle anchored at p. The drag steps then move only right and bottom, so left and
// top keep the point where the drag began.
Rect pointRect(ImagePos p) {
    Rect r;
    r.top = r.bottom = static_cast<short>(p.y);
    r.left = r.right = static_cast<short>(p.x);
    return r;
}

} // namespace

ViewKeys currentViewKeys() {
    ViewKeys k;
    k.control = held(kKeyMaskControl);
    k.shift = held(kKeyMaskShift);
    k.command = held(kKeyMaskCommand);
    k.option = held(kKeyMaskOption);
    return k;
}

// Scales by image size over drawn size and flips y, because the view counts upwards and the image
// downwards. With a 400x200 image drawn at (10,20) in 200x100, the view point (60,45) gives x =
// 50*400/200 = 100 and y = 200 - 25*200/100 = 150. The result is not clamped, and truncation
// towards zero turns -0.5 into 0.
ImagePos viewToImage(NSPoint p, NSRect drawn, long width, long height) {
    if (drawn.size.width <= 0 || drawn.size.height <= 0) return {};
    const double x = (double(p.x) - drawn.origin.x) * double(width) / drawn.size.width;
    const double y = double(height) - (double(p.y) - drawn.origin.y) * double(height) / drawn.size.height;
    return {static_cast<int>(std::trunc(x)), static_cast<int>(std::trunc(y))};
}

// Width and height themselves count as inside: these are positions on pixel edges, where a
// rectangle may end. Such a position is not always a valid pixel index; clampToPixels gives one
// for a non-empty image.
bool insideImage(ImagePos p, long width, long height) {
    return p.x >= 0 && p.x <= width && p.y >= 0 && p.y <= height;
}

// The inner max keeps the upper bound from falling below 0, as std::clamp is undefined when its
// bounds are reversed.
ImagePos clampToImage(ImagePos p, long width, long height) {
    return {static_cast<int>(std::clamp<long>(p.x, 0, std::max(0L, width))),
            static_cast<int>(std::clamp<long>(p.y, 0, std::max(0L, height)))};
}

ImagePos clampToPixels(ImagePos p, long width, long height) {
    return clampToImage(p, width - 1, height - 1);
}

// Keeps the longer axis and takes the other from the start; a tie goes vertical. From (10,10), the
// end (30,15) becomes (30,10), while (20,20) becomes (10,20).
ImagePos snapLineEnd(ImagePos start, ImagePos end) {
    if (std::abs(end.x - start.x) > std::abs(end.y - start.y)) return {end.x, start.y};
    return {start.x, end.y};
}

Rect orderedRect(const Rect& r) {
    Rect o;
    o.top = std::min(r.top, r.bottom);
    o.bottom = std::max(r.top, r.bottom);
    o.left = std::min(r.left, r.right);
    o.right = std::max(r.left, r.right);
    return o;
}

std::string positionText(ImagePos p) {
    return format("X:%d Y:%d", p.x, p.y);
}

// Shows half the width to each side by integer division, so a width of 15 reads as -7~+7.
std::string matchingWidthText(Point width) {
    const int h = width.h / 2;
    const int v = width.v / 2;
    return format("H:-%d~+%d V:-%d~+%d", h, h, v, v);
}

std::string mouseInfoText(short matchingType, Point offset, ImagePos p) {
    const char* mark = matchingType == 0 ? "" : matchingType == 1 ? "*" : "**";
    return mark + format("[Offset X:%d Y:%d] X:%4d Y:%4d", int(offset.h), int(offset.v), p.x, p.y);
}

std::string pixelInfoText(int r, int g, int b) {
    return format("      R:%3d G:%3d B:%3d     R+G+B = %3d", r, g, b, r + g + b);
}

std::string labelInfoText(const LabelingRec& label) {
    return format("Rect\t:[T:%d L:%d B:%d R:%d]\tCount:%d\n", int(label.top), int(label.left), int(label.bottom),
                  int(label.right), int(label.area));
}

// Searches from the end, so where rectangles overlap the later entry wins. Bottom and right are
// exclusive, and entries without a label or with area 0 can't be hit.
const LabelingRec* labelAt(const LabelInfoRec* info, UInt32 count, ImagePos p) {
    for (UInt32 i = count; i-- > 0;) {
        const LabelingRec* rec = info[i].label;
        if (rec == nullptr || rec->area == 0) continue;
        if (p.y >= rec->top && p.y < rec->bottom && p.x >= rec->left && p.x < rec->right) return rec;
    }
    return nullptr;
}

// Writes R, G, B, A: sums up to total become a red level, higher ones flat grey. With total 300, a
// sum of 100 gives 100*255/300 = 85, and 301 gives grey 127.
void lowHighPixel(int r, int g, int b, unsigned total, std::uint8_t out[4]) {
    const unsigned s = unsigned(r + g + b);
    out[3] = 255;
    if (s > total) {
        out[0] = out[1] = out[2] = 127;
        return;
    }
    // s ≤ total here, so a total of 0 only meets black.
    out[0] = total == 0 ? 0 : static_cast<std::uint8_t>(s * 255U / total);
    out[1] = out[2] = 0;
}

// The source is read with its own row stride and its first byte, alpha, is ignored. The
// destination is packed without padding, so it needs width*height*4 bytes.
void makeLowHighRGBA(const std::uint8_t* argb, long srcRowBytes, long width, long height, unsigned total,
                     std::uint8_t* dst) {
    // The level of every sum up to the largest (765) once, then one look-up a pixel.
    std::uint32_t table[766];
    for (unsigned s = 0; s < 766; ++s) {
        // Only the sum matters to lowHighPixel, so the whole of it can be passed as red.
        std::uint8_t px[4];
        lowHighPixel(int(s), 0, 0, total, px);
        table[s] = std::uint32_t(px[0]) | std::uint32_t(px[1]) << 8 | std::uint32_t(px[2]) << 16 |
                   std::uint32_t(px[3]) << 24;
    }
    for (long y = 0; y < height; ++y) {
        const std::uint8_t* src = argb + y * srcRowBytes;
        std::uint8_t* out = dst + y * width * 4;
        for (long x = 0; x < width; ++x, src += 4, out += 4) {
            const std::uint32_t v = table[unsigned(src[1]) + src[2] + src[3]];
            out[0] = std::uint8_t(v);
            out[1] = std::uint8_t(v >> 8);
            out[2] = std::uint8_t(v >> 16);
            out[3] = std::uint8_t(v >> 24);
        }
    }
}

RectsSetupEdit::RectsSetupEdit() {
    pathList.reserve(256);
}

void RectsSetupEdit::setMatchingRect(const Rect& r) {
    matchingRect[0] = r;
    matchingRectNum = 1;
}

void RectsSetupEdit::setMatchingRects(const Rect* rects, unsigned short num) {
    matchingRectNum = std::min(num, kMaxMatchingRects);
    std::copy_n(rects, matchingRectNum, matchingRect);
}

// A null rects asks for the count alone, but num must be valid. The caller's array must hold every
// current rectangle.
void RectsSetupEdit::getMatchingRects(Rect* rects, unsigned short* num) const {
    if (rects != nullptr) std::copy_n(matchingRect, matchingRectNum, rects);
    *num = matchingRectNum;
}

ULearnDiffMaskData* RectsSetupEdit::ensureMaskData() {
    if (!maskData) maskData = std::make_unique<ULearnDiffMaskData>();
    return maskData.get();
}

void RectsSetupEdit::press() {
    dragNow = true;
    first_ = true;
    pathList.clear();
}

// Called for each event of a drag. The keys are read anew each time, so Control chooses between
// rectangle and width editing per event. Width editing gets the raw position, so that its movement
// keeps counting beyond the image's edge.
RectsSetupEdit::StepResult RectsSetupEdit::step(ImagePos raw, const ViewKeys& keys, long width, long height) {
    StepResult result;
    const ImagePos p = clampToImage(raw, width, height);
    if (editMode == kEditRects && !keys.control) {
        result.mouseInfo = positionText(p);
        stepRects(p, keys);
    } else if (editMode == kEditRects) {
        stepWidth(raw);
        result.mouseInfo = matchingWidthText(matchingWidth);
    } else if (editMode == kEditMask) {
        // An oval's far corner may leave the image, so that its curve can run to the edge.
        const bool freeCorner = selectPenMode == kToolRound && !first_;
        result.mouseInfo = positionText(freeCorner ? raw : p);
        stepMask(freeCorner ? raw : p, keys, height);
        // stepMask reads this flag but leaves it set, unlike the other two steps, which clear it
        // themselves.
        first_ = false;
    }
    return result;
}

void RectsSetupEdit::stepRects(ImagePos p, const ViewKeys& keys) {
    if (matchingRectNum == 0) return; // no object rectangle to add to
    if (first_) {
        // With only the object's rectangle present, Shift has nothing to take up, so a new
        // rectangle starts anyway.
        if (matchingRectNum <= 1 || !keys.shift) {
            if (!keys.command) {
                // Without Command, earlier added rectangles are dropped and the new one takes
                // index 1, beside the object's at index 0. With Command a count of 3 becomes 4;
                // once the limit is reached, the last rectangle is overwritten instead.
                matchingRectNum = 2;
            } else if (matchingRectNum < kMaxDragRects) {
                ++matchingRectNum;
            }
            matchingRect[matchingRectNum - 1] = pointRect(p);
            first_ = false;
        }
        // With Shift the last rectangle is taken up again, and the drag stays just begun while
        // Shift is held: letting go of it starts a new rectangle at the next event.
    }
    Rect& last = matchingRect[matchingRectNum - 1];
    last.right = static_cast<short>(p.x);
    last.bottom = static_cast<short>(p.y);
}

void RectsSetupEdit::stepWidth(ImagePos raw) {
    // The first event only sets the base for later differences. While the width is locked, the
    // base still follows the pointer.
    if (first_ || !matchingWidthEditable) {
        remembered_ = raw;
        first_ = false;
        return;
    }
    const int dx = raw.x - remembered_.x;
    const int dy = raw.y - remembered_.y;
    // The axis that moved further decides, with its sign, and x wins a tie. A move of (-5,3) takes
    // widths 20 and 12 to 15 and 7.
    const int d = std::abs(dx) >= std::abs(dy) ? dx : dy;
    matchingWidth.h = static_cast<short>(matchingWidth.h + d);
    matchingWidth.v = static_cast<short>(matchingWidth.v + d);
    if (matchingWidth.h < 0) matchingWidth.h = matchingWidth.v = 0;
    remembered_ = raw;
}

void RectsSetupEdit::stepMask(ImagePos p, const ViewKeys& keys, long height) {
    switch (selectPenMode) {
    case kToolPen: {
        if (first_) pathList.clear();
        // Path points have y counted from the bottom: with height 100, y = 30 is stored as 70. The
        // other tools keep the image's downward y in selectRect.
        const CGPoint point{float(p.x), float(height - p.y)};
        // A full path ignores further points, but the stroke so far is still added on release.
        if (pathList.size() >= std::size_t(kMaxPathPoints)) break;
        if (!pathList.empty() && pathList.back().x == point.x && pathList.back().y == point.y) break;
        pathList.push_back(point);
        break;
    }
    case kToolLine:
        if (first_) {
            selectRect = pointRect(p);
        } else {
            // The start is read back from the anchor and the end is snapped afresh from the
            // pointer, so releasing Shift in mid-drag frees the line again.
            const ImagePos start{selectRect.left, selectRect.top};
            const ImagePos end = keys.shift ? snapLineEnd(start, p) : p;
            selectRect.right = static_cast<short>(end.x);
            selectRect.bottom = static_cast<short>(end.y);
        }
        break;
    case kToolRect:
    case kToolRound:
        if (first_) {
            selectRect = pointRect(p);
        } else {
            selectRect.right = static_cast<short>(p.x);
            selectRect.bottom = static_cast<short>(p.y);
        }
        break;
    default:
        break;
    }
}

// The path is cleared last because endMask still has to hand its points to the mask list.
void RectsSetupEdit::release(const Pen& pen) {
    dragNow = false;
    if (editMode == kEditRects) endRects();
    if (editMode == kEditMask) endMask(pen);
    pathList.clear();
}

void RectsSetupEdit::endRects() {
    if (matchingRectNum <= 1) return; // the object's own rectangle stays as it is
    Rect& last = matchingRect[matchingRectNum - 1];
    last = orderedRect(last);
    // A click without movement, or a drag along one axis only, encloses nothing; its slot is
    // cleared and the count steps back.
    if (last.left == last.right || last.top == last.bottom) {
        last = Rect{};
        --matchingRectNum;
    }
}

void RectsSetupEdit::endMask(const Pen& pen) {
    ULearnDiffMaskData* list = ensureMaskData();
    switch (selectPenMode) {
    case kToolPen:
        // A pen stroke without points adds nothing, whereas the other tools add their shape
        // whatever its size, with its corners in the order they were dragged.
        if (!pathList.empty()) list->AddPenData(pathList.data(), pathList.size(), pen.alpha, pen.size, pen.writeMode);
        break;
    case kToolLine:
        list->AddLineData(&selectRect, pen.alpha, pen.size, pen.writeMode);
        break;
    case kToolRect:
        list->AddRectData(&selectRect, pen.alpha, pen.size, pen.writeMode);
        break;
    case kToolRound:
        list->AddRoundData(&selectRect, pen.alpha, pen.size, pen.writeMode);
        break;
    default:
        break;
    }
    selectRect = Rect{};
}

} // namespace q7n::learndiff
