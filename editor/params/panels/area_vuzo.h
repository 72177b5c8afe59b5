// The area-measure editor: the floating panel in which an operator sets up the solder-paste area
// measurement of the current area object (or of every selected one), or, with no area object
// current, the defaults of the preference record; its colour and lighting controls; the automatic
// making of area objects from the rendered paste; and a sheet of the machine-wide rendering
// settings.
//
// One shared panel, made on first use and kept until the application ends; closing hides it and
// stops its 0.1 s timer, which otherwise follows the board view's current object. The record
// under edit is the working copy param(); changes reach the objects only through
// setToSelectFrame, which clears what the check learned. Typed limits (texts 17 to 21) reach the
// objects only at the set button (48). Main thread only.
#pragma once

#include <QColorDialog>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include "model/objects/obj_record.h"
#include "model/objects/universal_convert.h"
#include "platform/toolbox/quickdraw_types.h"
#include "ui/panels/my_ditl.h"

class QColor;

class QEventLoop;
class QTimer;

// The lighting kind (0..9) area measurement uses on machines with the DOAL lamp.
extern UInt8 gAreaKindOfWorld;

namespace q7n::params {

enum AreaPanelItem : SInt32 {
    kAreaLevelShiftValue = 3,
    kAreaSenseValue = 4,
    kAreaAutoButton = 9,
    kAreaUpdateButton = 10,
    kAreaRejectButton = 13,
    kAreaSystemButton = 24,
    kAreaSetButton = 48,
    kAreaDoubleSampling = 49,
    kAreaLampButton = 50,
    kAreaEqualButton = 58,
    kAreaSizeButton = 59,
    kAreaLevelShiftStepper = 103,
    kAreaSenseStepper = 104,
    // The sheet.
    kAreaSheetDefaults = 36,
    kAreaSheetMeasure = 47,
    kAreaSheetNoJoining = 60,
    kAreaSheetRetryCount = 105,
    kAreaSheetOK = 1000,
};

class AreaVuzo;

// A colour-up button: dragged upward, its value steps once per 3 points within 0..12.
class AreaVuzoUpaneButton : public QPushButton {
public:
    AreaVuzoUpaneButton(AreaVuzo* owner, SInt32 tag, QWidget* parent);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    AreaVuzo* owner_;
    QPointF mouseDownLoc_;
    SInt32 num_ = 0;
};

class AreaVuzo final : public QObject, public ui::MyDITL {
public:
    static AreaVuzo* shared();
    static AreaVuzo* existing();
    ~AreaVuzo() override;

    bool open_AreaVuzo(OBJ** obj);
    void close();
    bool isOpen() const;
    void setUp();
    void Init();
    void ShowObjParam();
    // The working record from the defaults, replaced by the current area object's record; true
    // when it was.
    bool GetCurrentParam();
    void Item2Param();
    void setToSelectFrame(SInt32 tag);
    void setToSelectFrame();
    bool checkDefaultParam();
    void setDefaultParam();
    void HandleItemHit(SInt32 tag);
    void HandleItemHit2(SInt32 tag);
    void SliderFeedbackProc();
    void SliderFeedbackProc2();
    void SetSenseStr();
    void UpDateUpDateButton();
    void Idle();
    bool windowResize(bool flag);
    void openSheetWindow();
    void SetSyscon2Item();
    void Item2SetSyscon();

    // Colour and lighting.
    void SetTargetColor(const RGBColor& c);
    // The target colour's pop-up choice 1..7 (7 the shared colour panel).
    void chooseTargetColor(int choice);
    // The shared colour panel's colour.
    void changeColor(const QColor& c);
    void closeColorPanel();
    void trackColorUp(SInt32 tag);
    void DrawColorUpParam();
    void SetLampIcon(SInt32 tag, SInt16 fwIndex);
    void SetDOALIcon();
    // The gain set chosen in the calibration's set window (-1: cancelled, nothing changes).
    void takeGainSet(int index);

    // Automatic objects and the preview.
    SInt16 AutoNewObj();
    // Scans the side's move area field by field with AutoNewObj; false when nothing was scanned (no
    // move area, one outside the stage travel, or the operator or the machine refused the move).
    bool AutoNew();
    // Ends a running scan after its current field (the stop button does the same).
    void stopAutoNew() { nowAutoSampling_ = false; }
    bool autoSampling() const { return nowAutoSampling_; }
    // Re-fits the selected area objects to the paste rendered now, the objects made on the camera
    // frame and those made on the board view each in their own world.
    void AutoReNewObj();
    void AutoReNewObj(SInt16 zoomed);
    void UpdateParam();
    void PaintAreaMeasure();

    const SolPasteParam& param() const { return param_; }
    void setParam(const SolPasteParam& p) { param_ = p; }
    QWidget* _window() const { return window_; }
    QWidget* _sheetWin() const { return sheet_; }
    OBJ** myObj() const { return myObj_; }
    SInt32 sense() const { return sense_; }
    SInt32 levelShift() const { return levelShift_; }
    SInt16 color() const { return color_; }
    SInt16 colorUp(int which) const {
        return which == 0 ? redUpValue_ : which == 1 ? greenUpValue_ : buleUpValue_;
    }
    SInt16 fwGainIndex() const { return fwGainIndex_; }
    bool sheetOpen() const { return sheetLoop_ != nullptr; }
    QColorDialog* colorPane() const { return colorPane_; }

private:
    AreaVuzo();
    void build();
    void buildSheet();
    bool areaObjectCurrent() const;
    void setBoxTitles(const QString& title);
    void colourPreparation(GWorldPtr world, Rect r);

    QWidget* window_ = nullptr;
    QWidget* sheet_ = nullptr;
    QPointer<QColorDialog> colorPane_;
    QTimer* timer_ = nullptr;
    SolPasteParam param_{};
    OBJ** myObj_ = nullptr;
    bool visWin_ = false;
    bool areaSenceOn_ = true;
    SInt32 sense_ = 0;
    SInt32 levelShift_ = 0;
    SInt16 color_ = 16912;
    SInt16 sampling_x2_ = 0;
    SInt16 redUpValue_ = 0, greenUpValue_ = 0, buleUpValue_ = 0;
    bool cantHit_ = false;
    bool nowAutoSampling_ = false;
    SInt32 tick_ = 0;
    SInt16 targetjob_ = -1;
    SInt16 fwGainIndex_ = 0;
    QEventLoop* sheetLoop_ = nullptr;
};

bool Open_AreaVuzo(OBJ** obj);
bool Close_AreaVuzo();
bool is_AreaVuzo();
// The parameters being typed, for the area check; out unchanged without a panel.
void GetTempSolderParmVuzo(SolPasteParam* out);

} // namespace q7n::params
