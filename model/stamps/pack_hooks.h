// Calls from the pack code up to the subsystems above the model, and to model operations that
// a higher layer registers.
//
// The model may not include the inspection run, the board view, the calibration, the window
// toolkit or the measurement checks, so each call is a slot that its owner fills at start-up
// (the inspection run fills checkObjOne and the view conversions with
// q7n::inspection::registerPackChecks). Until then a slot answers as the machine does without
// that feature: no gain set is applied, no length-measurement result, no stereo matching, the view is not
// zoomed (the conversions work about the point (0, 0)), objects move as plain records. Slots whose owner has
// no such state (checkObjOne, time stamps) log their debt and give the failure answer; stamp creation
// defaults to the model's own operation. Turning an object is the model's doRollObj, called directly.
#pragma once

#include <string_view>

#include "model/objects/obj_record.h"
#include "platform/base/not_yet.h"
#include "platform/geometry/geometry_types.h"
#include "platform/system/hooks.h"

namespace q7n::model {

// The "not configured" answers that take more than a line. The two rectangle conversions are the
// labelling's answers without a board view once the pack code is part of the program.
void plainZoomToUnZoomRect(Rect* r);
void plainUnZoomToZoomRect(Rect* r);
void plainClearSelection();
// The note alert with one text (the platform's NoteX), called directly.
void plainNoteX(std::string_view text);

// The plain model move of an object, the groups' offsetObj answer without a board view:
// rectangle, second rectangle, polygon and mask region; a pack's instances move with it.
void plainOffsetObj(OBJ** obj, long dh, long dv);
// The model's drawing of one child's frame (pack_drawing.h): frame placement, NG-only mode,
// parent triangle, through the board-view slots below.
void plainDrawPackChild(CGrafPtr port, OBJ** pack, OBJ** child, long entry, unsigned char zoomMode);

// The window toolkit's panels and keys as the pack code uses them: the secondary group box of a
// frame; the error alert with one text; the caution shown when a save meets an open pack (1 for
// "OK", refusing the save, 2 for "completes it"); the message of a refused deletion; the Option
// key held.
void plainDrawGroupBox(Rect frame);
void plainErrorX(std::string_view text);
short plainAskSaveWhilePackEditing(std::string_view text);
void plainErrorOut(std::string_view text);
bool plainOptionKeyDown();

struct PackHooks {
    static constexpr const char* kHookBag = "model.pack";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Inspection run: judges one object with the current image world; non-zero to go on, 0 when
    // the inspection must stop. Sets the object's NG bit, NG code, NG detail and found offset.
    Slot<long(OBJ** obj)> checkObjOne{"checkObjOne", [](OBJ**) -> long {
                                          Q7N_NOT_YET("checkObjOne");
                                          return 0;
                                      }};
    // Inspection run: the analysis mode word (global Analysis); 0 when not analysing.
    Slot<long()> analysisMode{"analysisMode", [] { return 0L; }};
    // Inspection run: conversions of points between the zoomed (full-resolution) and unzoomed
    // scales; rectangles are converted by the labelling's bag (imaging/labelling/bump_objects.h).
    // Without a board view the two scales meet at the point (0, 0).
    Slot<void(DoublePoint* p)> zoomToUnZoomPoint{"zoomToUnZoomPoint", [](DoublePoint* p) {
                                                     p->h *= 0.5;
                                                     p->v *= 0.5;
                                                 }};
    Slot<void(DoublePoint* p)> unZoomToZoomPoint{"unZoomToZoomPoint", [](DoublePoint* p) {
                                                     p->h *= 2.0;
                                                     p->v *= 2.0;
                                                 }};
    // Moving an object by an offset is asked of the groups' bag (model/objects/group_hooks.h),
    // whose answer without a board view is the plain move below.
    // Calibration: the user temporary gain set applied now, 0 when none.
    Slot<short()> userTempGainNumber{"userTempGainNumber", [] { return short(0); }};
    // Measurement checks: whether the object has a length-measurement result, its OK state and
    // NG code.
    Slot<bool(OBJ** obj, unsigned char* ok, int* code)> lengthMeasureResult{
        "lengthMeasureResult", [](OBJ**, unsigned char*, int*) { return false; }};
    // Service tools: a pack instance that took part in stereo matching was replaced (the old one
    // is gone by then: an identity only).
    Slot<void(OBJ** old, OBJ** replacement)> stereoReplaceSymbolObject{"stereoReplaceSymbolObject",
                                                                       [](OBJ**, OBJ**) {}};
    // Application shell: sets the main window's mode (3 while a pack is edited, 0 after).
    Slot<void(long mode)> setMainMode{"setMainMode", [](long) {}};
    // Whole-board map: closes the list of view objects before a pack is opened.
    Slot<void()> closeViewList{"closeViewList", [] {}};
    // Inspection run: an object's rectangle converted to the live view for its zoom flag; with
    // `boardViewAsZoom` the board view rectangle stands for the zoom rectangle, so the zoomed view
    // adds no shift. Without a live view the rectangle stays as it is.
    Slot<void(Rect* r, OBJ** obj, bool boardViewAsZoom)> childRectToViewRect{"childRectToViewRect",
                                                                             [](Rect*, OBJ**, bool) {}};
    // Board view: setting the digital-zoom level (its state is asked of the drawing tools' bag,
    // imaging/labelling/draw_tools.h). The board view rectangle is asked of the small controls'
    // bag (platform/cocoa/small_controls.h), and a JPEG picture is drawn by the picture handles'
    // DrawJpegPicture (imaging/quartz).
    Slot<void(unsigned char level)> DZoom2{"DZoom2", [](unsigned char) {}};
    // Board view: an object's frame in its state colours (style 1 or 2), turned by the angle about
    // the point (dh, dv) from the frame's centre; the frame pen size. The frame colours are asked
    // of the groups' bag (model/objects/group_hooks.h).
    Slot<void(CGrafPtr port, OBJ** obj, Rect r, short style, int angle, int dh, int dv)> drawObjFrame2{
        "drawObjFrame2", [](CGrafPtr, OBJ**, Rect, short, int, int, int) {}};
    Slot<short()> getFramePensize{"getFramePensize", [] { return short(1); }};
    Slot<void(short size)> setFramePensize{"setFramePensize", [](short) {}};
    // Board view: the pack's placement changed, so the child it points at (gPackInObj) is stale.
    Slot<void()> clearPackHits{"clearPackHits", [] {}};
    // Application shell: a text on the main window's message line at a size.
    Slot<void(std::string_view text, short size)> drawMsgAtSize{"drawMsgAtSize",
                                                                [](std::string_view, short) {}};
    // Board view: grabs the pack's picture from the live image (false without a camera); the
    // selection of the current side cleared (selObj with no object).
    Slot<bool(OBJ** obj)> doCapture{"doCapture", [](OBJ**) { return false; }};
    Slot<void()> clearSelection{"clearSelection", plainClearSelection};
    // Inspection run: clears an object's results; without it the finished byte and NG bit.
    Slot<void(OBJ** obj)> clearFinshInObj{"clearFinshInObj", [](OBJ** obj) {
                                              (**obj).inspected = 0;
                                              (**obj).flags &= ~UInt32(0x8);
                                          }};
    // The stamp palette redrawn with its updates enabled again is asked of the groups' bag
    // (model/objects/group_hooks.h).
    // Stamp identity: renews a stamp's time stamp (flag non-zero: with the logged-in operator); the
    // application registers it, and until then the time stamp stays as it is.
    Slot<void(OBJ** stamp, long flag)> setTimeStamp{"setTimeStamp", [](OBJ**, long) {}};
};

} // namespace q7n::model

extern template class q7n::hooks::Hooks<q7n::model::PackHooks>;
