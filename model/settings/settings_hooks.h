// Calls from the settings records up to the subsystems that own single settings (the machine
// controller, the inspection run, the board view, calibration, the line links, pattern matching,
// the editing tools, printing, the camera, the program files and the window toolkit).
//
// The model may not include those subsystems, so each call is a slot here that its owner fills
// at start-up. Until it is filled, a slot answers as the machine does when the feature is not
// configured: no controller answers (its move limits read 0), there is no recent-file list and
// no past-result record to clear, a text window only reaches the log. A defaults writer of an
// owner that is not built yet leaves its words as they are and notes the debt in the log.
#pragma once

#include <functional>
#include <string_view>

#include "platform/toolbox/mac_types.h"

namespace q7n::model {

struct SettingsHooks {
    // Window toolkit: a text window with a title and its text (lines end in CR).
    std::function<void(std::string_view title, std::string_view text)> textWindow;
    // Configuration panel and the special configuration dialog.
    std::function<void()> openConfigPanel;
    std::function<void()> openSpecialConfig;

    // Machine controller: the move limit of axis 0 (X) or 1 (Y) in stage units; the aging
    // record converted between file and host order; the in-line loader defaults.
    std::function<long(short axis)> readMMCBMoveLimit;
    std::function<void(Handle record)> agingPaneEndianConvert;
    std::function<void()> initVelkoraInlineParam;

    // Inspection run: the first `count` marker records of the preference record to defaults.
    std::function<void(short count)> iniRobotMarkers;

    // Measurement: solder-paste defaults; the right-angle limit of the part-turning check.
    std::function<void()> initSolPasteParam;
    std::function<void(float limit)> setTurn2RightAngleLimit;

    // Board view: all frame colours, the second one; the alternating A/B sequence.
    std::function<void()> iniFrameColor;
    std::function<void()> iniFrameColor2;
    std::function<void()> initABABsequence;

    // Calibration: temporary gain and lighting sets; camera video parameters.
    std::function<void()> initFWTempCalibrate;
    std::function<void()> initFWVideoParam;

    // Line links: the LAN-link settings.
    std::function<void()> initOpenTCPIP;

    // Pattern matching: frame joining, Code 39 barcode and change-picture defaults.
    std::function<void()> initJointTVParam;
    std::function<void()> initBarCodeParam;
    std::function<void()> iniChangePicSys;

    // Editing tools: the stamp palette defaults.
    std::function<void()> initStampPaletteParam;

    // Camera: whether the camera may be read beyond its frame (gAllowTeliScreenOver).
    std::function<void(bool allow)> setAllowTeliScreenOver;

    // Printing: empties the past-result records of the current side.
    std::function<void()> clearAllPast;

    // Program files: loads and saves the recent-file list.
    std::function<void()> loadRecentFiles;
    std::function<void()> saveRecentFiles;
};

// The hooks in use. Owners assign their slots at start-up; tests assign and restore them.
SettingsHooks& settingsHooks();
// The hooks as they are before any owner registers: "not configured" answers.
SettingsHooks defaultSettingsHooks();

// Restores the hooks at scope end (tests).
class ScopedSettingsHooks {
public:
    ScopedSettingsHooks() : saved_(settingsHooks()) {}
    ~ScopedSettingsHooks() { settingsHooks() = saved_; }
    ScopedSettingsHooks(const ScopedSettingsHooks&) = delete;
    ScopedSettingsHooks& operator=(const ScopedSettingsHooks&) = delete;

private:
    SettingsHooks saved_;
};

// Writes the text to the log and shows it in an error alert (doErrorOut2).
void showSettingsError(std::string_view text);

} // namespace q7n::model
