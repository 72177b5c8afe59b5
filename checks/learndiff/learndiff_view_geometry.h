// The rules of the learned-difference editing view, free of any window: where a view point falls
// in the image, what one press, move or release of a drag does to the mask shapes, the matching
// rectangles and the matching width, the texts of the information lines, and the low-high images.
//
// A drag is a state machine: press() starts it, every move and the release go through step(), and
// release() ends it. The first step after the press is the drag's first event (the press position
// itself is not used). Image positions run from the top left; a pen stroke is kept bottom-up
// (y = image height - image y), as the shapes are drawn into bottom-up contexts.
//
// Invariants: matchingRectNum is 1..kMaxMatchingRects once set and never above kMaxDragRects after a
// drag; a stroke holds at most kMaxPathPoints points and never the same point twice in a row.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "checks/learndiff/learndiff_labelling.h"
#include "checks/learndiff/learndiff_mask.h"
#include "checks/learndiff/learndiff_node.h"
#include "platform/cocoa/cocoa_types.h"

namespace q7n::learndiff {

inline constexpr long kMaxPathPoints = 10000;
inline constexpr unsigned short kMaxDragRects = 99; // rectangles a drag may make
inline constexpr UInt32 kMaxLabelInfo = 1000;

// Editing modes.
enum : UInt16 { kEditMask = 1, kEditRects = 2, kEditInfo = 3, kEditInfo2 = 4 };
// Tools of the mask mode.
enum : UInt16 { kToolPen = 1, kToolLine = 2, kToolRect = 3, kToolRound = 4 };

// Modifier keys as the view sees them: Command the Ctrl key, Control the Meta key, Option Alt.
struct ViewKeys {
    bool control = false;
    bool shift = false;
    bool command = false;
    bool option = false;
};
// The keys held now, from the input-state service.
ViewKeys currentViewKeys();

struct ImagePos {
    int x = 0;
    int y = 0;
    bool operator==(const ImagePos&) const = default;
};

// A point of the view (y upwards) in image coordinates (y downwards) of an image of width × height
// drawn in `drawn`: x = trunc((p.x - drawn.x) × width / drawn.width), y = trunc(height - (p.y -
// drawn.y) × height / drawn.height). An empty drawn rectangle gives (0, 0).
ImagePos viewToImage(NSPoint p, NSRect drawn, long width, long height);
// 0 ≤ x ≤ width and 0 ≤ y ≤ height.
bool insideImage(ImagePos p, long width, long height);
// Into 0 .. width and 0 .. height (drags) or 0 .. width - 1 and 0 .. height - 1 (read-out).
ImagePos clampToImage(ImagePos p, long width, long height);
ImagePos clampToPixels(ImagePos p, long width, long height);
// The line end with Shift held: on the start's row when it moved further across than down, else
// on its column.
ImagePos snapLineEnd(ImagePos start, ImagePos end);
// The rectangle with its corners in order; empty when it has no area.
Rect orderedRect(const Rect& r);

// Texts of the information lines.
std::string positionText(ImagePos p);       // "X:%d Y:%d"
std::string matchingWidthText(Point width); // "H:-%d~+%d V:-%d~+%d"
std::string mouseInfoText(short matchingType, Point offset, ImagePos p);
std::string pixelInfoText(int r, int g, int b);      // appended when the position is visible
std::string labelInfoText(const LabelingRec& label); // "Rect\t:[T:%d L:%d B:%d R:%d]\tCount:%d\n"
// The newest live blob (searched from the last entry) whose rectangle holds the position by the
// QuickDraw rule; null when none.
const LabelingRec* labelAt(const LabelInfoRec* info, UInt32 count, ImagePos p);

// One low-high pixel, R, G, B, A: grey (127, 127, 127, 255) when r + g + b is above the total,
// else red at level (r + g + b) × 255 / total. A total of 0 treats every non-black pixel as
// above it.
void lowHighPixel(int r, int g, int b, unsigned total, std::uint8_t out[4]);
// The low-high image of width × height A, R, G, B pixels (rows srcRowBytes apart) as packed R, G,
// B, A bytes (dst holds width × height × 4).
void makeLowHighRGBA(const std::uint8_t* argb, long srcRowBytes, long width, long height, unsigned total,
                     std::uint8_t* dst);

// The editing state of the view and its drags.
class RectsSetupEdit {
public:
    RectsSetupEdit();

    // Setting up.
    void setMatchingRect(const Rect& r);
    void setMatchingRects(const Rect* rects, unsigned short num); // at most kMaxMatchingRects
    void getMatchingRects(Rect* rects, unsigned short* num) const;
    // The shape list of this editing (made when missing); null after release.
    ULearnDiffMaskData* ensureMaskData();
    void releaseMaskData() { maskData.reset(); }

    // What an event asks the view to show on its mouse-information line (nothing when unset).
    struct StepResult {
        std::optional<std::string> mouseInfo;
    };
    // The drawing parameters taken at release of a mask drag.
    struct Pen {
        float alpha = 1.0F;
        float size = 1.0F;
        UInt16 writeMode = 0; // 1 erases
    };

    void press();
    // One drag or release event at the image position (not clamped) of an image of width × height.
    StepResult step(ImagePos raw, const ViewKeys& keys, long width, long height);
    // The release ends the drag after its step.
    void release(const Pen& pen);

    UInt16 editMode = kEditMask;
    UInt16 selectPenMode = kToolPen;
    Rect selectRect{}; // top, left = first corner (y, x); bottom, right = second
    Rect matchingRect[kMaxMatchingRects]{};
    UInt16 matchingRectNum = 0;
    Point matchingWidth{};
    UInt8 matchingWidthEditable = 1;
    std::vector<CGPoint> pathList; // the stroke, bottom-up
    std::unique_ptr<ULearnDiffMaskData> maskData;
    bool dragNow = false;

private:
    void stepRects(ImagePos p, const ViewKeys& keys);
    void stepWidth(ImagePos raw);
    void stepMask(ImagePos p, const ViewKeys& keys, long height);
    void endRects();
    void endMask(const Pen& pen);

    bool first_ = false;
    ImagePos remembered_{};
};

} // namespace q7n::learndiff
