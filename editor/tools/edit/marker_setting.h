// The marker setting: the rules of the panel that edits one fiducial marker object, without its
// window. It works on a copy of the object's 90-byte marker record (the working record) and
// writes the copy back into the object's block marker after every edit while the object is the
// selected one, and always on OK, so that closing without OK keeps what was already written.
//
// The panel's controls are reached through a TagForm (tags below); the window's own parts (its
// size, timer, key window, the filter dialog) stay with the window, which asks the model for
// everything that touches the record, the preference record or the configuration table.
//
// A record of the older form (size tolerance word v not 0) held an absolute size in its h word;
// it is turned into a percentage of the nominal width once when the panel opens. A nominal
// width of 0 gives no percentage: the tolerance is shown and stored as 0.
//
// Main thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "editor/tools/edit/tag_form.h"
#include "model/markers/marker_record.h"
#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::edit {

enum MarkerSettingTag : SInt32 {
    kMKOK = 1,
    kMKLevelSlider = 2,
    kMKPreview = 3,
    kMKRound = 4,
    kMKSquare = 5,
    kMKColorAT = 6,
    kMKColorRed = 7,
    kMKColorGreen = 8,
    kMKColorBlue = 9,
    kMKWhiteMark = 10,
    kMKBlackMark = 11,
    kMKCentering = 12,
    kMKCenteringImage = 13,
    kMKMessage = 14,
    kMKResize = 15,
    kMKFilter = 16,
    kMKFlagBox0 = 18, // boxes 18 to 21: funcFlag bits 0 to 3
    kMKFlagBox3 = 21,
    kMKTolerance = 22,
    kMKShapePar = 23,
    kMKEdgeLevel = 24,
    kMKDotCountBox = 25, // funcFlag bit 4
    kMKSettleTime = 26,
    kMKRetryCount = 27,
    kMKSideLampBox = 36,
    kMKSubMarkerLimit = 37,
    kMKCross = 38,
    kMKPictureSearchBox = 39,
    kMKStretchBox = 40,
    kMKShapeMatrix = 100,
    kMKColorMatrix = 200,
    kMKPolarityMatrix = 300,
};

// The working record's bits the panel sets (funcFlag).
enum : UInt32 {
    kMKFuncBoxBits = 0x3F,      // bits 0 to 5 from boxes 18 to 21, 25 and 36
    kMKFuncDotCount = 0x10,     // bit 4
    kMKFuncSideLamp = 0x20,     // bit 5
    kMKFuncConfirmed = 0x40,    // bit 6: set by OK
    kMKFuncStretch = 0x80,      // bit 7
    kMKFuncCurrent = 0x20000000 // bit 29: rewritten by the panel
};

// The effective shape of a record: 3 cross, else the low byte of the shape word (0 round, 1 square).
short markerShapeOf(const MarkerRec& record);
// The size tolerance the panel shows for a record, the older form converted (see above); the
// record is brought to the newer form.
void convertOlderSizeTolerance(MarkerRec& record);

// The measures of a level result that differ too much from the marker as it was memorized, in
// the order area, width, height ("area", "sizeH", "sizeV"): each ratio of new to memorized (the
// smaller over the larger) must reach 1 - tolerance / 100, the area ratio 0.8. Empty when the
// result may be kept or nothing was memorized (no pixel count).
std::vector<std::string> levelDeviations(const MarkerRec& memorized, Point newSize, long newCount,
                                         SInt16 tolerancePercent);
// The caution's text for those measures.
std::string levelCautionText(const std::vector<std::string>& deviations);

class MarkerSettingModel {
public:
    // Loads the object's marker record into the working copy and fills the form; false (the panel
    // does not open) when the object is no marker, or after the "No perpar marker handle" alert
    // when it has no block marker.
    bool setUp(TagForm& form, OBJ** obj, long cm);
    // The second half of the filling: boxes and fields from the working record, the side lamp
    // switched by it, the older size form converted.
    void setUp2(TagForm& form);
    // The stretch-marker box (tag 40) for the selected object.
    void checkSubMarker(TagForm& form);

    // An item of the panel by tag, matrices reported as the tag of their selected cell; then the
    // write-back. `shrunk`: the panel shows only its upper part (the detail fields change nothing).
    void myAction(TagForm& form, SInt32 tag, bool shrunk);
    // The detail fields and boxes into the working record and the preferences.
    void HandleItemHit2(TagForm& form, SInt32 tag, bool shrunk);
    // The working record into the object's block marker.
    void writeBack();
    // Tags 25 and 12 enabled as the working record allows.
    void enableCentering(TagForm& form);

    // The panel is closing: the side lamp goes off and the selection is dropped.
    void close();

    // One dialog-mode key step on the selected object: the arrow keys move it by 10 pixels, F2
    // and F1 grow and shrink it by 5 on every side, each only while it stays inside the live view
    // inset by 10 (and, shrunk, not below 33 x 33 view pixels).
    void keyStep();

    // The panel's actions on the camera picture of the marker.
    // One centering step: the stage moved onto the marker found in the live picture and the
    // marker's new place recorded; with funcFlag bit 3 the virtual centre is learnt over
    // successive calls each within 1 s of the last. False when the marker was not found; for 2 s
    // after a miss every call answers true without searching.
    bool MarkerCentering(TagForm& form);
    // The centering progress (0 reset, else the image number, bars 2 points wide per step).
    int centeringImage() const { return centeringImage_; }
    // The message field (tag 14) shows its text in error colours: the last search missed.
    bool messageError() const { return messageError_; }
    // After a level result: compares it with the memorized record and asks, unless the operator
    // chose to ignore it since the opening. False when the caution was shown ("cancel" restores
    // the memorized record into the working one).
    bool checkLevelResult(Point newSize, long newCount);
    // One level adjustment at the slider's level on the live picture.
    bool AdjustBW(TagForm& form);
    // The machine-marker test at the slider's level.
    void TestMachMarker(TagForm& form);

    // The frame of the working record (from the board view's resize).
    void setMkRect(Rect r);
    void setCantCentering(bool on) { cantCentering_ = on; }
    bool cantCentering() const { return cantCentering_; }
    short firstSliderClick() const { return firstSliderClick_; }
    void setFirstSliderClick(short v) { firstSliderClick_ = v; }
    short markerType() const { return markerType_; }
    void setMarkerType(short v) { markerType_ = v; }
    void setShowSubMarkerDiff() { isShowSubMarkerDiffAuto_ = true; }
    bool showSubMarkerDiff() const { return isShowSubMarkerDiffAuto_; }

    const MarkerRec& mk() const { return mk_; }
    MarkerRec& mk() { return mk_; }
    void setMk(const MarkerRec& r) { mk_ = r; }
    OBJ** selobj() const { return selobj_; }
    long cm() const { return cm_; }
    // The object's own record (null when it has none any more).
    MarkerRec* mp() const;

private:
    void rebuildFuncFlag(TagForm& form);
    void setShape(SInt32 tag);

    OBJ** selobj_ = nullptr;
    long cm_ = 0;
    MarkerRec mk_{};
    short firstSliderClick_ = 0;
    short markerType_ = 0;
    bool cantCentering_ = false;
    bool isShowSubMarkerDiffAuto_ = false;
    int centeringImage_ = 0;
    bool messageError_ = false;
};

// The centering's state between calls (the time of the last call, of the last miss, the image
// count); reset by tests that start from a fresh panel.
void resetMarkerCentering();
// The clock centering reads, in seconds (null: the time library's monotonic clock). The stage
// and camera keep the time library's clock, so that a test can step this one alone.
void setMarkerCenteringClock(std::function<double()> clock);

// The dialog mode the next opening uses (the robot-marker adjustment sets it).
void setMarkerSettingDialogMode(short mode);
short markerSettingDialogMode();

} // namespace q7n::edit
