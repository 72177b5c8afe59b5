// The OCR setting editor "OCRSetting": the modal window in which an operator sets up one OCR
// object's reading (its parameter dictionary), previews the picture filters on the live image,
// runs a test read and keeps the filter sets of lot auto-preservation.
//
// The editor edits a working dictionary held by its setting controller (one entry while open)
// and, with lot auto-preservation, the filter sets held by its filter controller; the controllers
// are plain data here, and every write of a bound value goes through setSettingValue /
// setFilterValue, which run the editor's observer as the controls would. The object keeps the
// values it had at opening until OK: a test read stores the working dictionary in the object for
// the read, and a cancel puts the whole object back from the copy taken at opening. Opened through
// openOCRSetting, one fresh editor per opening; while it runs, OCRSetting::shared() is the editor
// that the OCR check and the result texts consult. Main thread only.
#pragma once

#include <climits>
#include <memory>
#include <optional>
#include <string>

#include <QString>
#include <QWidget>

#include "checks/matching/panels/ocr_format_sheets.h"
#include "model/objects/obj_copy.h"
#include "model/objects/obj_record.h"
#include "platform/system/hooks.h"
#include "platform/system/property_list.h"
#include "ui/panels/my_ditl.h"

class QEventLoop;

// Opens the editor on the object; 1 after OK, else 2.
short openOCRSetting(OBJ** obj, int option);

namespace q7n::matching {

// Control tags of the editor window.
enum OCRSettingTag : SInt32 {
    kOCRSettingOK = 1,
    kOCRSettingCancel = 2,
    kOCRSettingTest = 3,
    kOCRSettingFilterEditor = 4,
    kOCRSettingTakeResult = 5,
    kOCRSettingZoom = 6,
    kOCRSettingCameraSet = 7,
    kOCRSettingConfig = 10,
    kOCRSettingLighting = 11,
    kOCRSettingAdvanced = 12,
    kOCRSettingFilterMenu = 100,
    kOCRSettingSetLighting = 101,
    kOCRSettingSetCameraSet = 102,
    // Controls bound to dictionary keys (outside the numbered actions).
    kOCRSettingMatchField = 200,
    kOCRSettingProcess = 201,
    kOCRSettingDirection = 202,
    kOCRSettingBinaryLevel = 203,
    kOCRSettingResult = 204,
    kOCRSettingConfidence = 205,
};
// The configuration sheet's buttons.
enum OCRConfigTag : SInt32 { kOCRConfigOK = 1, kOCRConfigCancel = 2 };

// The windows of other subsystems the editor opens; each answers as the machine without it: the
// lighting selection sheet is cancelled (-1), the general filter editor opens nothing, no new
// picture is taken. (The camera and lighting set window is the one the code picture editor opens,
// barCodeGrayPanelHooks().Open_TempCalibVuzo.)
struct OCRSettingPanelHooks {
    static constexpr const char* kHookBag = "matching.ocrSettingPanels";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The lighting selection sheet for a lighting kind, the object's rectangle (unzoomed), on the
    // parent, with "none" allowed and the object's angle; the chosen lighting kind, -1 cancelled.
    Slot<int(QWidget* parent, int kindOfWorld, Rect rect, bool zoomed, bool wantNone, short angle)>
        openLightingSelection{"openLightingSelection",
                              [](QWidget*, int, Rect, bool, bool, short) { return -1; }};
    // The general filter editor is asked of the filter parameters' bag
    // (editor/params/filter_params_hooks.h).
};

inline OCRSettingPanelHooks& ocrSettingPanelHooks() {
    return hooks::Hooks<OCRSettingPanelHooks>::get();
}

// An array controller as plain data: its entries and the selected one (-1: none).
struct OCRArrayController {
    plist::Array content;
    int selectionIndex = -1;

    plist::Dict* selection();
    const plist::Dict* selection() const;
    void clear() {
        content.clear();
        selectionIndex = -1;
    }
};

// The editor's window: Caps Lock refreshes the preview; its close box is windowShouldClose.
class OCRWindow final : public QWidget {
public:
    explicit OCRWindow(class OCRSetting* owner) : owner_(owner) {}
    // The key code 57 (Caps Lock): one live-view step and a preview without stretch.
    void flagsChanged(int keyCode);

protected:
    void keyPressEvent(class QKeyEvent* event) override;
    void closeEvent(class QCloseEvent* event) override;

private:
    class OCRSetting* owner_;
};

class OCRSetting final : public ui::MyDITL {
public:
    // The shared editor, made when there is none.
    static OCRSetting* defaultObject();
    // The editor now open (made by defaultObject and not yet released); null when none.
    static OCRSetting* shared();
    // Releases the shared editor.
    static void release();

    OCRSetting();
    ~OCRSetting() override;

    // Runs the editor on the object; 1 after OK, 0 when it did not run or was cancelled.
    int openEditor(OBJ** obj, int option);

    // The object's dictionary as the editor edits it (none: unreadable version, alert shown).
    std::optional<plist::Dict> objectToParam(OBJ** obj);
    void initFilterParam(plist::Dict& set);

    void previewFilter(bool stretch);
    void testFilter(bool stretch);
    void testFilter(bool stretch, const OCRArrayController& controller);

    void myAction(SInt32 tag);
    void configAction(SInt32 tag);
    void switchWorld(UInt8 kind, bool needUpdate);
    // The confidence text of the read's result entries into "toolTips_confidence".
    void showDebugLog(const plist::Array& results);
    void updateFWTempGainIcon();
    bool isFiltering() const { return isFiltering_; }
    OBJ** current_obj() const { return myoh_; }
    void rebuildFilterSettingList();
    int selectedFilterIndex() const;
    void showConfigWindow();
    bool windowShouldClose();

    // The bound controls' writes (the observer runs unless the editor is writing itself).
    void setSettingValue(const std::string& key, plist::Value value);
    void setFilterValue(const std::string& key, plist::Value value);
    // The ends of the sheets.
    void lightingSelectionEnded(int kindOfWorld, bool filterContext);
    void advancedFormatEnded(int returnCode, const plist::Array& advancedFormat);
    void filterListEnded(int returnCode, const plist::Array& paramArray);

    OCRWindow* window() const { return window_.get(); }
    QWidget* configWindow() const { return configWindow_.get(); }
    OCRArrayController& settingController() { return settingController_; }
    OCRArrayController& filterController() { return filterController_; }
    OCRArrayController& fontController() { return fontController_; }
    bool isRunning() const { return loop_ != nullptr; }
    bool isFilterPreview() const { return isFilterPreview_; }
    bool lotAutoPreservation() const { return isLotAutoPreservationAvailable_; }

private:
    void buildWindow();
    void buildConfigWindow();
    void endModal(int code);
    void observeValue(bool filterController, const std::string& key);
    void showControls();
    void commitEditing();
    void holdIdle();
    void releaseIdle();
    void applyWorldOf(int kindOfWorld, bool filterSet, bool takePicture, bool firstSet);
    void cameraSet(bool filterSet);
    void lightingSheet(bool filterSet);
    void filterMenuChosen(int index);
    void storeOK();
    void propagateToStamp();
    void drawPreview(struct OCRPreviewPicture& picture);

    std::unique_ptr<OCRWindow> window_;
    std::unique_ptr<QWidget> configWindow_;
    OCRArrayController settingController_;
    OCRArrayController fontController_;
    OCRArrayController filterController_;
    OCR_AdvancedFormat advancedFormatSetting_;
    OCR_FilterList filterListObj_;
    OBJ** myoh_ = nullptr;
    std::optional<ObjectBackup> backup_;
    QEventLoop* loop_ = nullptr;
    int modalCode_ = 0;
    int configCode_ = -1;
    int directionTurn_ = -1; // the quarter turns added to "ocr_direction" at opening, -1 none
    bool isFiltering_ = false;
    bool isFilterPreview_ = false;
    bool noNeedObserver_ = false;
    bool observing_ = false;
    bool isLotAutoPreservationAvailable_ = false;
};

} // namespace q7n::matching

extern template class q7n::hooks::Hooks<q7n::matching::OCRSettingPanelHooks>;
