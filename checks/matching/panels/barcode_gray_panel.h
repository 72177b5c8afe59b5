// The code objects' grey-filter editor "BarCodeGray": a modal panel over one code object (kinds
// 204, 205, 207, 208) that edits its grey-filter flag word, its camera and lighting set, its
// lighting kind, its use as part number and its block sheet number. Ten times a second it shows
// the live image through the grey filter with the values being edited, lent to the object for
// that tick only; its test button runs the object's real test. Nothing reaches the object before
// OK. Opened by the board view's object edit (OpenQRPicEdit), closed without saving when a run
// starts (CloseQRPicEdit). Main thread only.
#pragma once

#include <memory>

#include <QString>
#include <QWidget>

#include "checks/matching/barcode_gray_editor.h"
#include "model/objects/obj_record.h"
#include "platform/system/hooks.h"
#include "ui/panels/my_ditl.h"

class QEventLoop;
class QTimer;

namespace q7n::matching {

// Control tags of the panel.
enum BarCodeGrayTag : SInt32 {
    kBarCodeGrayOK = 1,
    kBarCodeGrayNoBlue = 2, // flag bits 0 to 3: leave blue, green, red out; invert
    kBarCodeGrayNoGreen = 3,
    kBarCodeGrayNoRed = 4,
    kBarCodeGrayInvert = 5,
    kBarCodeGrayCameraSet = 6,
    kBarCodeGrayReadErrorMatrix = 9,
    kBarCodeGrayLighting = 12,
    kBarCodeGrayErode = 13, // flag bits 4, 5, 7
    kBarCodeGrayDilate = 14,
    kBarCodeGrayBinarise = 15,
    kBarCodeGrayTest = 16,
    kBarCodeGrayRebuild = 17, // flag bit 6
    kBarCodeGrayMessage = 18,
    kBarCodeGrayPartsNo = 19,
    // The sheet fields, bound to the settings' keys (outside the numbered controls).
    kBarCodeGrayUseSheet = 20,
    kBarCodeGraySheetNo = 21,
};

// The sheet settings the panel's fields show ("isStampInBlock", "useForIndivisualSheet",
// "blockSheetNo", "isEnableBlockSheetNo", "sheetNo").
struct BarCodeGraySheet {
    bool hasContent = false;
    bool isStampInBlock = false;
    bool useForIndivisualSheet = false;
    int blockSheetNo = 0;
    bool isEnableBlockSheetNo = false;
    int sheetNo = 0;
};

// The windows the panel opens that belong to subsystems not built yet; each answers as the
// machine without it: the camera and lighting set window is cancelled (-1). The new picture and
// the stamp icon's redraw are the filter parameters' TakeNewPicture2 (editor/params/filter_params.h)
// and the board view's ShowGoldStamp (editor/boardview/stamp_paste.h).
struct BarCodeGrayPanelHooks {
    static constexpr const char* kHookBag = "matching.barcodeGray";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    Slot<int(QWidget* parent, int set, short dialog)> Open_TempCalibVuzo{
        "Open_TempCalibVuzo", [](QWidget*, int, short) { return -1; }};
};

inline BarCodeGrayPanelHooks& barCodeGrayPanelHooks() {
    return hooks::Hooks<BarCodeGrayPanelHooks>::get();
}

class BarCodeGray final : public ui::MyDITL {
public:
    BarCodeGray();
    ~BarCodeGray() override;

    QWidget* window() const { return window_.get(); }
    QTimer* timer() const { return timer_; }
    OBJ** selobj() const { return selobj_; }
    BarCodeGraySheet& settings() { return sheet_; }
    UInt16 satu() const { return satu_; }
    bool isRunning() const { return loop_ != nullptr; }

    // Opens on the object (null: every control disabled), runs modally and saves on OK. 1.
    int open_BarCodeGray(OBJ** obj);
    // Hides the window, stops the preview and clears the open flag; a modal run ends (no save).
    void close();
    // The close box: the modal run ends with 0 and nothing is saved.
    void windowShouldClose();
    void myAction(SInt32 tag);
    // One preview tick.
    void timerLoop();
    // The set and lighting kind shown on their buttons.
    void SetLampIcon(SInt32 tag, int fwIndex);
    void UpdateSelectWorldItem(SInt32 tag, UInt8 kindOfWorld);
    // "selection.useForIndivisualSheet" changed: a free number for an object without one.
    void useForIndivisualSheetChanged();
    bool okJob();

private:
    bool setUp();
    void timerOpen();
    void timerStop();
    void holdIdle();
    void resume();
    void lendWorkingValues();
    void putOpeningValuesBack();
    void showSheet();
    void endModal(int code);

    std::unique_ptr<QWidget> window_;
    QTimer* timer_ = nullptr;
    QEventLoop* loop_ = nullptr;
    int modalCode_ = 0;
    OBJ** selobj_ = nullptr;
    BarCodeGraySheet sheet_;
    UInt16 satu_ = 0, satu2_ = 0;
    SInt16 fwGainIndex_ = 0, fwGainIndex2_ = 0;
    UInt8 kindOfWorld_ = 0, kindOfWorld2_ = 0;
    UInt16 hue_ = 0, huebk_ = 0;
    UInt8 lastBlockSheetNo_ = 0;
    bool pauseTimer_ = false;
    bool observing_ = false;
};

// The one panel; null before the first opening.
BarCodeGray* sharedBarCodeGray();

} // namespace q7n::matching

extern template class q7n::hooks::Hooks<q7n::matching::BarCodeGrayPanelHooks>;

// The editor of the selected object (none, or not a code object: every control disabled).
void OpenQRPicEdit();
// Closes an open editor without saving.
void CloseQRPicEdit();
