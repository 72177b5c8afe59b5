// Calls from copies, undo, information records and cell pictures up to the subsystems above the
// model: the board view, the machine controller, the window toolkit, the global view, the camera,
// the line links, the image cache, the programs kept in memory and the pack judgement.
//
// Each call is a slot that its owner fills at start-up. Until then a slot answers as the machine
// does without that feature: no main window to redraw, no calculation sheet open, no review
// server connected, no camera frame, no image cache and no programs kept in memory. The board
// view's side copy and side size are plain model operations here until the board view supplies
// its own; the pixel-to-stage conversion uses the preference record's resolution with digital
// zoom off. Slots whose owner has no such state (a stage move, the global-view point) log their
// debt and give the failure answer.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>

#include "model/objects/obj_record.h"
#include "platform/geometry/geometry_types.h"

namespace q7n::model {

struct ObjectEditHooks {
    // Board view: redraws the main window's drop frame; the memory size of a side's objects
    // with what they own; copies every object of one side into another (true on success; a
    // failed copy leaves the target as it was); shows a stamp as the current stamp after undo;
    // converts a rectangle of the unzoomed board scale to the full-resolution scale; converts a
    // length in board-view pixels to stage units (zoom bit: the object lives in the full scale).
    std::function<void(bool redraw)> updateDropFrame;
    std::function<std::int64_t(long side)> sideObjSize;
    std::function<bool(long from, long to)> copySideToSide;
    std::function<void(OBJ** stamp)> refreshStamp;
    std::function<void(Rect* r)> unZoomToZoomRect;
    std::function<long(long pixels, UInt8 zoomBit)> pixelToRealZoom;

    // Machine controller: moves the stage to a board position (true when it got there); the
    // stage position now.
    std::function<bool(long x, long y)> moveStage;
    std::function<LongPoint()> stagePosition;

    // Window toolkit: the calculation sheet's own undo and forgetting it; the information line
    // drawn into a window's message area (blue: the line is drawn in blue).
    std::function<void()> calcSheetUndo;
    std::function<void()> clearCalcSheetUndo;
    std::function<void(WindowPtr window, std::string_view text, bool blue)> drawInfoLine;

    // Global view: the object's point in the global view (x, y).
    std::function<std::pair<long, long>(OBJ** obj)> globalViewPoint;
    // Camera: the world of the live camera frame, null without one.
    std::function<GWorldPtr()> liveFrameWorld;
    // Line links: the version the review server reports, 0 when none is connected.
    std::function<long()> reviewServerVersion;
    // Image cache: bytes of cached image worlds held by the objects of a side.
    std::function<std::int64_t(long side)> cacheSize;
    // Programs kept in memory: the bytes they hold.
    std::function<std::int64_t()> keptProgramsSize;
    // Pack judgement: the value of a request about a pack object (15: the judgement score sum).
    std::function<long(OBJ** pack, int request)> packJudgeValue;
    // Stamp parameter editors: the symbol input panel for an object.
    std::function<void(OBJ** obj, Point where)> inputObjSymbol;
};

ObjectEditHooks& editHooks();
ObjectEditHooks defaultEditHooks();

// Restores the hooks at scope end (tests).
class ScopedEditHooks {
public:
    ScopedEditHooks() : saved_(editHooks()) {}
    ~ScopedEditHooks() { editHooks() = saved_; }
    ScopedEditHooks(const ScopedEditHooks&) = delete;
    ScopedEditHooks& operator=(const ScopedEditHooks&) = delete;

private:
    ObjectEditHooks saved_;
};

// The plain model forms of the board view's side operations, which the default hooks use.
std::int64_t plainSideObjSize(long side);
bool plainCopySideToSide(long from, long to);

} // namespace q7n::model
