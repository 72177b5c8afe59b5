// Calls from copies, undo, information records and cell pictures up to the subsystems above the
// model: the board view, the machine controller, the window toolkit, the global view, the camera,
// the line links, the image cache, the programs kept in memory and the pack judgement.
//
// Each call is a slot that its owner fills at start-up. Until then a slot answers as the machine
// does without that feature: no main window to redraw, no calculation sheet open, no review
// server connected, no camera frame, no image cache and no programs kept in memory. The board
// view's side copy and side size are plain model operations here until the board view supplies
// its own; the pixel-to-stage conversion uses the preference record's resolution with digital
// zoom off. Until the machine controller registers them, a stage move fails and the stage stands
// at (0, 0); slots whose owner has no such state (the global-view point) log their debt and give
// the failure answer.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>

#include "model/objects/obj_record.h"
#include "platform/base/not_yet.h"
#include "platform/geometry/geometry_types.h"
#include "platform/system/hooks.h"

namespace q7n::model {

// The plain model forms of the board view's side operations, which the default hooks use. The
// side copy appends copies of the objects of `from` that `take` accepts (every one without it) to
// `to`; a failed copy leaves `to` as it was.
std::int64_t plainSideObjSize(long side);
bool plainCopySideToSide(long from, long to, const std::function<bool(OBJ** obj)>& take = {});

struct ObjectEditHooks {
    static constexpr const char* kHookBag = "model.edit";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Board view: the memory size of a side's objects with what they own; copies every object of one side
    // into another (true on success; a failed copy leaves the target as it was); shows a stamp as the current
    // stamp after undo. A length in board-view pixels is converted to stage units by the duplicates' bag
    // (model/objects/dup_hooks.h, toBoard). Rectangles between the two board scales are converted by the
    // labelling's bag (imaging/labelling/bump_objects.h).
    Slot<std::int64_t(long side)> sideObjSize{"sideObjSize", plainSideObjSize};
    Slot<void(OBJ** stamp)> refreshStamp{"refreshStamp", [](OBJ**) {}};

    // Machine controller: moves the stage to a board position (true when it got there). The stage
    // position now is asked of the paint pattern's bag (imaging/fill/solder_paint.h).
    Slot<bool(long x, long y)> moveStage{"moveStage", [](long, long) { return false; }};

    // Window toolkit: the calculation sheet's own undo and forgetting it; the information line
    // drawn into a window's message area (blue: the line is drawn in blue).
    Slot<void()> calcSheetUndo{"calcSheetUndo", [] {}};
    Slot<void()> clearCalcSheetUndo{"clearCalcSheetUndo", [] {}};
    Slot<void(WindowPtr window, std::string_view text, bool blue)> drawInfoLine{
        "drawInfoLine", [](WindowPtr, std::string_view, bool) {}};

    // Global view: the object's point in the global view (x, y); without a global view picture its
    // move point.
    Slot<std::pair<long, long>(OBJ** obj)> globalViewPoint{"globalViewPoint",
                                                           [](OBJ** obj) -> std::pair<long, long> {
                                                               return {(**obj).moveX, (**obj).moveY};
                                                           }};
    // The world of the live camera frame is read from the live worlds directly (gVDWorld,
    // imaging/pixels/live_view_worlds.h).
    // Line links: the version the review server reports, 0 when none is connected.
    Slot<long()> reviewServerVersion{"reviewServerVersion", [] { return 0L; }};
    // The bytes of cached image worlds held by the objects of a side are the image cache's
    // (GetCacheSize, imaging/cache/cache_world.h).
    // Programs kept in memory: the bytes they hold.
    Slot<std::int64_t()> keptProgramsSize{"keptProgramsSize", []() -> std::int64_t { return 0; }};
    // Pack judgement: the value of a request about a pack object (15: the judgement score sum).
    Slot<long(OBJ** pack, int request)> packJudgeValue{"packJudgeValue", [](OBJ**, int) -> long {
                                                           Q7N_NOT_YET("PackJudge");
                                                           return 0;
                                                       }};
    // The drop frame and the message line of the main window are told through its board display
    // (model/objects/board_display.h).
    // Board view: gives the object a new rectangle, its outline and mask following; without a
    // board view only the rectangle changes.
    Slot<void(OBJ** obj, Rect r)> reSizeObj{"reSizeObj", [](OBJ** obj, Rect r) { (**obj).rect = r; }};
    // Inspection run: propagates the edit of an instance whose member editing closed; without
    // the run the other instances stay as they are.
    Slot<void(OBJ** obj)> modifyGroup2{"modifyGroup2", [](OBJ**) {}};
    // Board view: pastes a copy of the stamp centred at the point (h, v) of the current side,
    // turned by the stamp rotation in degrees; the new object or null (without the board view
    // nothing is pasted).
    Slot<OBJ**(OBJ** stamp, DoublePoint where, short rotation)> shapePaste{
        "shapePaste", [](OBJ**, DoublePoint, short) -> OBJ** { return nullptr; }};
    // Putting the records of the current side in block order is asked of DupHooks
    // (model/objects/dup_hooks.h).
    // Stamp parameter editors: the symbol input panel for an object.
    Slot<void(OBJ** obj, Point where)> inputObjSymbol{"inputObjSymbol", [](OBJ**, Point) {}};
};

} // namespace q7n::model

extern template class q7n::hooks::Hooks<q7n::model::ObjectEditHooks>;
