// The two sheets of the pack judgement panel that set up a pack's measurements: the base-line
// sheet (the search rectangle below or above the component, the taught distance and its limit,
// tried on the live image as the operator types) and the angle-area sheet (the image filter bits
// of the angle check and the trimming of the area cut out for angle measurement).
//
// Each sheet is a window-modal dialog on the panel's window and edits one object. The base-line
// sheet writes what is typed into the object at once, so that every trial measures the new
// values; Cancel (or the close box) gives the object back as it was on opening. The angle-area
// sheet keeps its values to itself and writes them only on OK (its preview puts them into the
// object for a moment and takes them out again); for a pack with an angle child the child's
// rectangle is what is measured, so the pack's own trims are cleared as the sheet opens. OK copies
// the settings to every object that shares the edited object's stamp number; an object of no stamp
// (number 0) shares it with no other, so only the edited object changes. The DOAL switch of the
// base-line sheet keeps the DOAL lighting an object has, and gives one without it the lighting the
// angle limit menu marks as DOAL. Main thread only.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

#include "model/objects/obj_record.h"
#include "platform/system/property_list.h"

class QDialog;
class QEventLoop;
class QPainter;
class QRect;
class QWidget;

namespace q7n::measure {

// Tags of the base-line sheet. Its buttons and switches report to mAction2, its number fields to
// updateValue (the field tags 101 to 108 name the value typed; the DOAL switch is a check box of
// tag 101 among the buttons).
enum BaseLineSheetTag : int {
    kBaseLineOK = 1,
    kBaseLineCancel = 2,
    kBaseLineTakeResults = 3,
    kBaseLineClearLengths = 4,
    kBaseLineEnableXY = 11,
    kBaseLineEdgeKind = 12,
    kBaseLineContrastUp = 13,
    kBaseLineMinimumLightness = 14,
    kBaseLineResultLenX = 21,
    kBaseLineResultLenY = 22,
    kBaseLineUseDOAL = 101,
    kBaseLineFieldSizeX = 101,
    kBaseLineFieldSizeY = 102,
    kBaseLineFieldDistanceX = 103,
    kBaseLineFieldDistanceY = 104,
    kBaseLineFieldLimitX = 105,
    kBaseLineFieldLimitY = 106,
    kBaseLineFieldLengthX = 107,
    kBaseLineFieldLengthY = 108,
};

// Tags of the angle-area sheet. The two steppers are controls of two segments, "increase" (value
// 0: the inset one percent up, the area smaller) and "decrease" (value 1: the area larger); see
// mAction3.
enum AngleAreaSheetTag : int {
    kAngleAreaOK = 1,
    kAngleAreaCancel = 2,
    kAngleAreaStepLong = 3,
    kAngleAreaStepShort = 4,
    kAngleAreaResetInsets = 5,
    kAngleAreaPreview = 6,
    kAngleAreaPreview2 = 7,
    kAngleAreaCustom = 11,
    kAngleAreaGray = 12,
    kAngleAreaMoreErodeDilate = 13,
    kAngleAreaContrastAT = 14,
    kAngleAreaInsetLong = 21,
    kAngleAreaInsetShort = 22,
};

// The trims of the angle area stay within this many percent either way.
inline constexpr int kAngleInsetLimit = 25;
// A trimmed area may grow beyond the object's rectangle by at most this many pixels along a side.
inline constexpr int kAngleInsetGrowth = 32;

// The trimmed rectangle of objRect (trimmed as angleAreaInset trims a pack's angle area) into
// trimmed, and whether the trims are acceptable: -1 when it grew by more than kAngleInsetGrowth
// pixels along the shorter side, else 1 when its longer and shorter sides swapped, else -1 when it
// grew by more than kAngleInsetGrowth along the longer side, else 0.
int checkInsetRect(const Rect& objRect, int insetLong, int insetShort, Rect* trimmed);

// What the sheets use of the pack judgement panel: its window (the sheets sit on it), its image
// view (redrawn when the trimmed area changes; it draws it through drawAngleInsetView), and its
// display of the angle image of the object being edited (the preview buttons).
struct PackPanelSide {
    QWidget* window = nullptr;
    QWidget* view = nullptr;
    std::function<void(int)> angleDisplay;
};

class PackJudgeSheets : public QObject {
public:
    explicit PackJudgeSheets(PackPanelSide panel);
    ~PackJudgeSheets() override;
    PackJudgeSheets(const PackJudgeSheets&) = delete;
    PackJudgeSheets& operator=(const PackJudgeSheets&) = delete;

    // ---- The base-line sheet
    // Runs the sheet for the object: 1 when it ended with OK, 2 otherwise.
    int baseLine(OBJ** object);
    void mAction2(int tag);
    // A number field's new value under its tag.
    void updateValue(float value, long tag);
    // Stores the switches, then runs the trial.
    void drawBase();
    // The trial: the base-line check on the live image under the object's lighting, shown in the
    // main window; the measured distance goes into resultLenY.
    void drawBaseSub();

    // ---- The angle-area sheet
    // Runs the sheet for the pack; angleCheckObj is the pack's angle child or null. 1 for OK.
    int angle_area(OBJ** object, OBJ** angleCheckObj, short lastangleLimit);
    // A button by tag; value is the stepper's segment for tags 3 and 4 (0 the inset up one percent,
    // otherwise down one), a step undone when checkInsetLS objects to it.
    void mAction3(int tag, int value = 0);
    // Frames the trimmed area, placed relative to the object's rectangle, in viewRect (only while
    // the area can be trimmed).
    void drawAngleInsetView(QPainter& painter, const QRect& viewRect) const;
    // The trimmed rectangle of the object from the sheet's trims; see checkInsetRect.
    int checkInsetLS(OBJ** object);

    // ---- State
    QDialog* baseLineWindow() const;
    QDialog* angleAreaWindow() const;
    const plist::Dict& baseLineContent() const { return baseLineContent_; }
    // The base-line sheet's dictionary as its controls are bound to it (the trial writes its
    // results there).
    plist::Dict& baseLineController() { return baseLineContent_; }
    const plist::Dict& angleContent() const { return angleContent_; }
    int insetL() const { return insetL_; }
    int insetS() const { return insetS_; }
    const Rect& insetRect() const { return insetRect_; }
    bool angleAreaFlag() const { return angleAreaFlag_; }
    OBJ** baseLineObject() const { return baseObj_; }

    // The sheets last made (null when none); the panel's text fields report through it.
    static PackJudgeSheets* current();

private:
    void buildBaseLine();
    void buildAngleArea();
    void showBaseLineContent();
    void showBaseLineResults();
    void showAngleContent();
    void storeSwitches();
    void copyBaseLineToStamp();
    void copyAngleAreaToStamp();
    void step(bool longSide, int value);
    void redrawView();
    void endSheet(QEventLoop*& loop, int code);
    int runSheet(QDialog& sheet, QEventLoop*& loop);

    PackPanelSide panel_;
    QPointer<QDialog> baseLineWindow_;
    QPointer<QDialog> angleAreaWindow_;
    QEventLoop* baseLoop_ = nullptr;
    QEventLoop* angleLoop_ = nullptr;
    plist::Dict baseLineContent_;
    plist::Dict angleContent_;
    OBJ** baseObj_ = nullptr;
    OBJ** angleObj_ = nullptr;
    bool angleAreaFlag_ = false;
    int insetL_ = 0;
    int insetS_ = 0;
    Rect insetRect_{};
    bool showing_ = false;
};

} // namespace q7n::measure
