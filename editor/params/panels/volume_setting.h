// The volume (brightness) check settings: the small modal panel that sets an object's standard
// brightness, its allowed range and when the check applies, and chooses the colour emphasis shown
// on the live view for the object. The filter editor's volume button opens it.
//
// Emphasis choices (bytes 102 and 103) and the check time (byte 206, items 12-14) reach the object
// as they are made, the measured standard (byte 207) as soon as it is measured; OK writes byte 206
// and the band (bytes 207-209). One shared panel serves the program's run. Main thread only.
#pragma once

#include <QPointer>
#include <QWidget>

#include "model/objects/obj_record.h"
#include "ui/panels/my_ditl.h"
#include "ui/panels/panel_pieces.h"

class QEventLoop;
class QLabel;
class QTimer;

namespace q7n::ui {
class TwoSliderView;
}

namespace q7n::params {

// The panel's items by tag.
enum VolumeSettingTag : SInt32 {
    kVolTagOK = 1,
    kVolTagInitial = 2, // also the picture
    kVolTagNoEmphasis = 4,
    kVolTagEmphasisBit0 = 5, // 5 .. 8: emphasis bits 0 .. 3
    kVolTagLevel0 = 9,       // 9 .. 11: emphasis levels 0 .. 2
    kVolTagCheckOff = 12,
    kVolTagCheckEarly = 13,
    kVolTagCheckAtEnd = 14,
    kVolTagMeasure = 15,
    kVolTagSlider = 16,
    kVolTagEmphasisRange = 20, // with the Control key
};

class VolumeSetting final : public ui::MyDITL, public ui::SharedPanel<VolumeSetting> {
public:
    // Without an application no window can be made: "failed to load VolumeSetting nib" is logged.
    VolumeSetting();
    ~VolumeSetting() override;

    // One modal run on the object, as a sheet of parent or floating without one; 1.
    int open_VolumeSetting(QWidget* parent, OBJ** obj);
    // Fills the panel from the object; YES.
    bool setUp();
    // Acts on an item; true only for OK.
    bool HandleItemHit(SInt32 tag);
    // A control's action: its item, ending the run with 1 when that answers true.
    void myAction(SInt32 tag);
    // The close box: ends the run with 2.
    bool windowShouldClose();
    // One tick of the 0.1-second timer.
    void timerLoop();
    void close();

    QWidget* window() const { return _window; }
    ui::TwoSliderView* slider() const { return mTwoKnobSliderView; }
    OBJ** targetobj() const { return targetobj_; }
    short stdLevel() const { return stdLevel_; }
    SInt32 emphasisDemoCounter() const { return emphasisDemoCounter_; }
    bool timerRunning() const;

private:
    void build();
    void initialValues();
    void measureStandard();
    void drawCheckBox();
    void endModal(int code);

    QPointer<ui::CloseBoxDialog> _window;
    ui::TwoSliderView* mTwoKnobSliderView = nullptr;
    QLabel* picture_ = nullptr;
    OBJ** targetobj_ = nullptr;
    QPointer<QTimer> timer_;
    QEventLoop* loop_ = nullptr;
    SInt32 emphasisDemoCounter_ = 0;
    SInt32 pauseTimer_ = 0;
    short stdLevel_ = 0;
    short showDemo_ = 0;
    UInt8 emphasisColor_ = 0;
    UInt8 emphasisLevel_ = 0;
};

// Runs the volume settings for the object over the parent window (null: floating); false only
// when the panel cannot be made.
bool VolumeSettingVuzo(QWidget* parent, OBJ** obj);

} // namespace q7n::params
