// Where the pictures of the ordinary object check lie before their trials: the coarse search by
// sampled difference (no picture search), the fine search by vector matching around the taught
// place, and the shape mask of round, region and polygon objects that keeps the rectangle's
// corners outside the shape from counting.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "inspection/run/check_basic_trials.h"
#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::inspection::basic {

// The shape of an OVAL, RGN or POLY object (not a rotated shape) over its check rectangle.
class ShapeMask {
public:
    ShapeMask() = default;
    ShapeMask(const ShapeMask&) = delete;
    ShapeMask& operator=(const ShapeMask&) = delete;
    ~ShapeMask();
    // Paints the object's shape over rect; false (and empty) for other kinds or rotated shapes.
    bool make(OBJ** obj, const Rect& rect);
    bool empty() const { return world == nullptr; }
    // A 16-bit world with bounds rect: white (0x7FFF) outside the shape, black inside; the mask of
    // the masked vector search.
    GWorldPtr world = nullptr;
    Rect rect{};
    // Row by row over rect: 1 for a pixel outside the shape.
    std::vector<std::uint8_t> outside;
    // The region of the pixels outside the shape, in the world's coordinates; none when empty.
    RgnHandle outsideRegion() const;
};

// Whether the object's kind has a shape of its own inside its rectangle.
bool hasShapeMask(OBJ** obj);

// The coarse search by sampled difference: each picture's found offset from rect.
void coarseSearch(GWorldPtr world, const Rect& rect, UInt16 axisRange, std::span<TrialPicture> pictures);

// The fine search around rect: the search area is rect grown by the per-axis range (passes in
// both bytes when it is 0); each picture's found offset. With a mask the masked vector search,
// else the plain one; without vector units the fillet finder.
void fineSearch(OBJ** obj, GWorldPtr world, const Rect& rect, UInt16 axisRange, long passes,
                std::span<TrialPicture> pictures, const ShapeMask* mask);

} // namespace q7n::inspection::basic
