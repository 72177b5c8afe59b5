// The brightness dialog: the standard level measured on the object's area, the band around it on
// the two-handle slider, when the brightness check runs, the colour-emphasis preview of the
// object, and the live probe that shows the level under the mouse on the board view.
//
// The controls carry the numbers of the dialog's item list as their tags. The emphasis bits and
// mode (object bytes 102 and 103) and when the check runs (byte 206) change as their controls are
// clicked, so that the live view previews them; OK writes byte 206 and the band (bytes 207 to 209)
// from the dialog, Cancel and the close box put back every byte the dialog changed.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "model/objects/obj_record.h"

class QEventLoop;
class QLabel;

namespace q7n::measure {

class UpperLowerSlider;

// Items of the dialog.
enum VolumeItem : short {
    kVolumeOK = 1,
    kVolumePicture = 2,
    kVolumeSlider = 3,
    kVolumeNoEmphasis = 4,
    kVolumeEmphasisBit0 = 5, // 5 .. 8: emphasis bits 0 .. 3
    kVolumeMode0 = 9,        // 9 .. 11: emphasis modes 0 .. 2
    kVolumeCheckOff = 12,
    kVolumeCheckEarly = 13,
    kVolumeCheckAtEnd = 14,
    kVolumeMeasure = 15,
    kVolumeProbe = 16,
    kVolumeEmphasisGroup = 17,
    kVolumeCheckGroup = 18,
    kVolumeCancel = 19,
    kVolumeEmphasisLevel = 20, // a click with the Control key
};

class VolumeSetting : public QObject {
public:
    // Builds the dialog over parent for obj (which may be null): measures the area, takes the
    // stored band or the new object's 10 and -5, and shows the emphasis controls.
    VolumeSetting(QWidget* parent, OBJ** obj);
    ~VolumeSetting() override;

    // Acts on an item; true when it ended the dialog.
    bool HandleItemHit(short item);
    // Runs the dialog modally: the item it ended with (1 OK, 2 Cancel or the close box).
    short Loop();

    QWidget* window() const { return window_.data(); }
    UpperLowerSlider* slider() const { return slider_; }
    short standard() const { return standard_; }
    short result() const { return result_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build(QWidget* parent);
    void measureAgain();
    void measureNow();
    void drawCheckBoxes();
    void setCheckMode(short item);
    void end(short item);
    void restoreObject();

    QPointer<QWidget> window_;
    QLabel* picture_ = nullptr;
    UpperLowerSlider* slider_ = nullptr;
    OBJ** obj_ = nullptr;
    short standard_ = 0;
    UInt8 emphasisBits_ = 0;
    UInt8 emphasisMode_ = 0;
    short result_ = 0;
    QEventLoop* loop_ = nullptr;
    // The object's bytes 102, 103 and 206 to 209 as they were at the opening.
    UInt8 saved_[2] = {};
    UInt8 savedBand_[4] = {};
};

// Runs the dialog for the object over the parent window: the item it ended with.
short volumeSetting(QWidget* parent, OBJ** obj);

// The live probe: until the mouse button changes, the selected object's frame follows the mouse
// over the board view (turned while Shift is held), greyed and labelled with its level against the
// standard and the band.
void VolumeTrackingForVolumeSetting(short standard, short upper, short lower);

} // namespace q7n::measure
