// Calls from the pack code up to the subsystems above the model, and to model operations whose
// own feature is not built yet.
//
// The model may not include the inspection run, the board view, the calibration, the window
// toolkit or the measurement checks, so each call is a slot that its owner fills at start-up
// (the inspection run fills checkObjOne and the view conversions with
// q7n::inspection::registerPackChecks). Until then a slot answers as the machine does without
// that feature: no gain set is applied, no length-measurement result, no stereo matching, the view is not
// zoomed (the conversions work about the point (0, 0)), objects move as plain records. Slots whose owner has
// no such state (checkObjOne, stamp creation, turning, time stamps) log their debt and give the
// failure answer.
#pragma once

#include <functional>
#include <string_view>

#include "model/objects/obj_record.h"
#include "platform/geometry/geometry_types.h"

namespace q7n::model {

struct PackHooks {
    // Inspection run: judges one object with the current image world; non-zero to go on, 0 when
    // the inspection must stop. Sets the object's NG bit, NG code, NG detail and found offset.
    std::function<long(OBJ** obj)> checkObjOne;
    // Inspection run: the analysis mode word (global Analysis); 0 when not analysing.
    std::function<long()> analysisMode;
    // Inspection run: conversions between the zoomed (full-resolution) and unzoomed scales.
    std::function<void(Rect* r)> zoomToUnZoomRect;
    std::function<void(Rect* r)> unZoomToZoomRect;
    std::function<void(DoublePoint* p)> zoomToUnZoomPoint;
    std::function<void(DoublePoint* p)> unZoomToZoomPoint;
    // Board view: moves an object (rectangle, mask, polygon, second rectangle) by an offset.
    std::function<void(OBJ** obj, long dh, long dv)> offsetObj;
    // Calibration: the user temporary gain set applied now, 0 when none.
    std::function<short()> userTempGainNumber;
    // Measurement checks: whether the object has a length-measurement result, its OK state and
    // NG code.
    std::function<bool(OBJ** obj, unsigned char* ok, int* code)> lengthMeasureResult;
    // Service tools: a pack instance that took part in stereo matching was replaced (the old one
    // is gone by then: an identity only).
    std::function<void(OBJ** old, OBJ** replacement)> stereoReplaceSymbolObject;
    // Window toolkit: the rectangle of a world as a JPEG NG picture (null on failure); a JPEG
    // picture drawn into the current port at a rectangle; the secondary group box of a frame;
    // the error alert with one text.
    std::function<Handle(GWorldPtr world, Rect r)> makeErrPic;
    std::function<void(Handle jpeg, Rect at)> drawJpegPicture;
    std::function<void(Rect frame)> drawGroupBox;
    std::function<void(std::string_view text)> errorX;
    // Application shell: the main window's mode (3 while packs are edited), 0 without one.
    std::function<long()> mainMode;
    // Stamp creation: a new stamp made from an object under a name (null on failure).
    std::function<OBJ**(OBJ** obj, char* name)> newShapeObjWithName;
    // Turning an object about a point by an angle in degrees; false when the pictures failed.
    std::function<bool(OBJ** obj, short angle, double cx, double cy)> doRollObj;
    // Stamp identity: renews a stamp's time stamp (flag non-zero: with the logged-in operator).
    std::function<void(OBJ** stamp, long flag)> setTimeStamp;
};

PackHooks& packHooks();
PackHooks defaultPackHooks();

// Restores the hooks at scope end (tests).
class ScopedPackHooks {
public:
    ScopedPackHooks() : saved_(packHooks()) {}
    ~ScopedPackHooks() { packHooks() = saved_; }
    ScopedPackHooks(const ScopedPackHooks&) = delete;
    ScopedPackHooks& operator=(const ScopedPackHooks&) = delete;

private:
    PackHooks saved_;
};

// The plain model move of an object that the default offsetObj uses: rectangle, second
// rectangle, polygon and mask region; a pack's instances move with it.
void plainOffsetObj(OBJ** obj, long dh, long dv);

} // namespace q7n::model
