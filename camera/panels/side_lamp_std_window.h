// The side-lamp standard panel ("HS_FHDsideLampStd"): one numeric field (tag 1) that edits the
// target level of the automatic side-lamp adjustment the camera calibration runs on the capture
// board, kept in the preference record (kPrefFHDsideLampStd, 32-bit; 0 stands for 128).
//
// The panel holds the value in a one-dictionary list under "FHDsideLampStd", as the field's
// binding sees it; once the panel is set up, every change of the field is written into the
// preference record at once (saving the record is the record's own business). Loading the value
// into the field writes nothing, so a stored 0 stays 0 until a value is typed.
//
// One panel is open at a time: a second opening while it is open does nothing; closing it clears
// the open flag, and the next opening makes a new panel, which becomes the shared one. Main thread
// only.
#pragma once

#include <memory>
#include <string_view>

#include "platform/base/mac_types.h"
#include "platform/system/property_list.h"

class QSpinBox;
class QWidget;

namespace q7n::camera {

inline constexpr int kSideLampStdFieldTag = 1;
// The level shown while the preference record holds 0.
inline constexpr SInt32 kSideLampStdDefault = 128;
inline constexpr const char* kSideLampStdKey = "FHDsideLampStd";

class HS_FHDsideLampStd {
public:
    // Makes the panel and its window; without a window toolkit the window is missing and "failed
    // to load HS_FHDsideLampStd nib" is logged.
    HS_FHDsideLampStd();
    ~HS_FHDsideLampStd();
    HS_FHDsideLampStd(const HS_FHDsideLampStd&) = delete;
    HS_FHDsideLampStd& operator=(const HS_FHDsideLampStd&) = delete;

    // The newest panel; null before the first opening.
    static HS_FHDsideLampStd* getSharedController();
    QWidget* mWindow() const { return window_.get(); }
    QSpinBox* field() const { return field_; }
    // The controller's objects: one dictionary with kSideLampStdKey after paramLoad.
    const plist::Array& paramController() const { return params_; }

    // With a window: floating, in front and key, the value loaded and observed. Answers 0.
    long open_HS_FHDsideLampStd_Win();
    // With a window: in front and key, answering 1; without one 0.
    long show_HS_FHDsideLampStd_Win(void* sender);
    // The controller holds one dictionary with the preference value (128 for 0); the field shows it.
    void paramLoad();
    // From now on a change of the value is written into the preference record.
    void prepareObserver();
    // A change of the controller's value at the key path.
    void observeValueForKeyPath(std::string_view keyPath);
    // The window's close box: ordered out, the open flag cleared; the close is allowed.
    bool windowShouldClose();
    // Clears the window's keyboard focus.
    void applicationDidFinishLaunching();

private:
    void fieldChanged(int value);

    std::unique_ptr<QWidget> window_;
    QSpinBox* field_ = nullptr;
    plist::Array params_;
    bool observing_ = false;
    bool loading_ = false;
};

// Opens the panel unless it is open already: a new panel, set up and shown. Answers 0.
long Open_HS_FHDsideLampStd_Win(void* sender);
// Whether the panel is open (the flag that blocks a second opening).
bool isHS_FHDsideLampStdOpen();

} // namespace q7n::camera
