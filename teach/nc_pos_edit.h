// The NC position edit: lining NC records up with the real board before they become objects.
//
// The records (a Handle of NCFormat) are mirrored, turned in steps of 90 degrees, moved so that
// one chosen record lies on the stage position (the origin), and then passed through a four-corner
// correction that the operator teaches by moving the stage onto real parts near the corners (and
// the centre) of the NC area. Everything the window does to the records lives here, without Qt;
// the window of teach/panels (NCPosEdit with its map view MyPosView) only shows it and forwards
// clicks, keys and buttons.
//
// Coordinates: board units (10 um) for records, stage and corners; the map view works in the
// view's own points with y growing upwards, and is mirrored left to right so that the map looks
// like the board seen from the camera (X of the records is stored negated).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "editor/boardview/gerber_reader.h"
#include "editor/boardview/nc_format.h"
#include "platform/base/mac_types.h"
#include "platform/cocoa/cocoa_types.h"
#include "platform/geometry/geometry_types.h"
#include "teach/nc_data.h"

namespace q7n::teach {

// ---- Program-wide state of the window ------------------------------------------------------------

// The records being edited.
extern Handle nchd;
// The window is open; a second opening is refused.
extern UInt8 one_opend;
// 0 NC form; 1, 2 or 3 the chosen Gerber form ("Garber", "Region", "Pending"); set before opening.
extern SInt32 gNCPosEdit_Win_form;
// The second form, the turns, the flips and the "all zoom" option are the board view's
// (gNCPosEdit_Win_form2, gNCPosEdit_Win_roll, gNCPosEdit_Win_H, gNCPosEdit_Win_V, gGarberAllZoom in
// editor/boardview/gerber_reader.h): its Gerber reader reads what this window leaves there.
// Angles are treated in steps of 90 degrees (when drawing and when objects are made).
extern SInt32 gNC_step90;
// Centre correction: taught, its X and Y offsets (board units), and whether the last corner test
// fell into the centre region.
extern UInt8 gHasCenter;
extern SInt32 gCenterDiff[2];
extern UInt8 isCenter;

// ---- Entry points ----------------------------------------------------------------------------------

// The window on the records: 0 when refused (already open), cancelled or when no window can be
// built; else the form result (1 in the NC form, the chosen Gerber form in the Gerber form). The
// open flag is cleared on every way out, also when the window could not be built.
short Open_NCPosEdit_Win(Handle records);
// Non-zero orders the open window out, 0 brings it back to the front as key window.
void ShowHide_NCPosEdit_Win(short hide);
// Resets the window state above to the NC form (all zoom on), as the NC import opens it.
void resetNCPosEditForms();

// ---- Record operations of the buttons ------------------------------------------------------------

// The first record of the handle (null for none); ncRecordCount gives their number.
NCFormat* ncRecords(Handle records);

// True when there is no record or every record's angle is a multiple of 90: the 90-degree step is
// then forced on.
bool ncAllAnglesStep90(Handle records);
// "Width %0.2f   Height %0.2f (mm)" of the non-empty records' extents.
std::string ncSizeText(Handle records);

// Horizontal flip (X and the angles mirrored); true when the turn button must be disabled (a
// switched Gerber form without turns).
bool ncFlipHorizontal(Handle records);
// Vertical flip (Y and the angles mirrored); same answer.
bool ncFlipVertical(Handle records);
// Turn by 90 degrees about the middle of the records (270 with the clockwise box off); the angles
// grow by 90 in both cases.
void ncTurn90(Handle records, bool clockwiseBox);

// The answer of the window for OK or not, as the caller of the window receives it.
short ncPosEditResult(short modalAnswer);

// ---- The map view's state ----------------------------------------------------------------------

// One corner of the NC area: where it is in the data, where it really is, and whether it was
// taught.
struct NCPointCorner {
    float originPointX = 0;
    float originPointY = 0;
    float movedPointX = 0;
    float movedPointY = 0;
    int flag = 0;
};

// Modifier keys of a key press or a click.
enum NCModifier : unsigned {
    kNCShift = 1,
    kNCControl = 2,
    kNCOption = 4,
    kNCCommand = 8,
};

// Hardware key codes the map view acts on.
enum NCKeyCode : int {
    kNCKeyF1 = 122,
    kNCKeyClear = 71,
    kNCKeyLeft = 123,
    kNCKeyRight = 124,
    kNCKeyDown = 125,
    kNCKeyUp = 126,
};

// A mark of the map as drawn: its box before turning and how it is shown.
struct NCMark {
    int index = -1;     // the record
    NSRect box;         // the mark's box in view points (y up)
    float turn = 0;     // degrees the box is turned about its centre (0 when none)
    short marker = 0;   // -1 circle, -2 diamond, -3 triangle, else a rectangle
    UInt8 selState = 0; // fill: 1 red, 2 blue, 3 yellow, else none
};

// Corner order: 0 = (largest X, largest Y), 1 = (smallest X, largest Y), 2 = (smallest X,
// smallest Y), 3 = (largest X, smallest Y).
class NCPosModel {
public:
    Handle records = nullptr;
    NSRect viewRect;  // where the NC area is drawn
    NSRect realRect;  // the NC area in board units
    UInt8 viewHV = 0; // view mode: 0 marks lie, 1 they stand
    std::optional<std::array<NCPointCorner, 4>> pointCorner;
    LongRect ncRect{};
    float chipSize = 0; // mark size in points; 0 means 12
    SInt32 key_part = 0;

    void setViewHV(UInt8 mode) { viewHV = mode; }
    // A typed size is kept within what a mark in the view can be; 0 (or no number) means 12.
    void setChipSize(float size) { chipSize = std::isfinite(size) ? std::clamp(size, 0.0f, 1000.0f) : 0.0f; }

    // Lays the map out in the view's bounds: fills viewRect, realRect, ncRect and every
    // non-empty record's viewBox, and answers the marks to draw. centre: the centre region's
    // rectangle, for the drawing; areaRect the NC area's rectangle before the marks' inset.
    std::vector<NCMark> layout(NSRect bounds, NSRect* areaRect = nullptr, NSRect* centre = nullptr);
    // The first non-empty record whose viewBox holds the view point, or -1.
    int search(NSPoint p) const;
    // A view point of the map for a board point (mapped and mirrored like the records); valid
    // after layout.
    NSPoint viewPointOf(float x, float y) const;

    void clearCenters();
    void CreatePointCorner();
    int WhichCorner(long x, long y);
    // Maps the point in place through the taught corners (and centre); false when there are no
    // corners or the point lies outside every quadrant.
    bool ConvertPoint(LongPoint* p);
    // Every non-empty record through ConvertPoint, its angle negated.
    void ConvertPoint_Fix();

    // The origin button: the selected record onto the stage position; true when done (the
    // buttons then change: origin, flips and turn off, OK on).
    bool setOrigin();
    // A click on a record (index from search). ncForm: the window is in the NC form.
    void mouseDown(int index, unsigned modifiers, bool doubleClick, bool ncForm);
    // A key press: true when the stage moved (the corner teaching then followed).
    bool keyDown(int keyCode, unsigned modifiers);
    // The stage step of an arrow key without Shift, board units.
    static long arrowStep(unsigned modifiers);
    // The corner teaching after a stage move.
    void teachFromStage();
    // OK: the angles negated when the clockwise box is on (ConvertPoint_Fix negates them once
    // more), then every record converted.
    void finishOK(bool clockwiseBox);

private:
    NSRect markArea_; // viewRect inset by half the mark size
};

} // namespace q7n::teach
