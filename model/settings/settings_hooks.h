// Calls from the settings records up to the subsystems that own single settings (the machine
// controller, the inspection run, the board view, calibration, the line links, pattern matching,
// the editing tools, printing, the camera, the program files and the window toolkit).
//
// The model may not include those subsystems, so each call is a slot here that its owner fills
// at start-up. Until it is filled, a slot answers as the machine does when the feature is not
// configured: no controller answers (its move limits read 0), there is no recent-file list and
// no past-result record to clear, a text window only reaches the log. A defaults writer that no
// owner registered leaves its words as they are and notes the missing owner in the log.
#pragma once

#include <string_view>

#include "platform/base/mac_types.h"
#include "platform/base/not_yet.h"
#include "platform/system/hooks.h"

namespace q7n::model {

// Writes the text to the log and shows it in an error alert (doErrorOut2).
void showSettingsError(std::string_view text);

// The "not configured" text window: the title reaches the log.
void plainTextWindow(std::string_view title, std::string_view text);

struct SettingsHooks {
    static constexpr const char* kHookBag = "model.settings";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;
    // A defaults writer that no owner registered: its words stay as they are.
    struct Debt {
        const char* name;
        void operator()() const { Q7N_NOT_YET(name); }
    };

    // Window toolkit: a text window with a title and its text (lines end in CR).
    Slot<void(std::string_view title, std::string_view text)> textWindow{"textWindow", plainTextWindow};
    // Configuration panel and the special configuration dialog.
    // Without the editing tools' panel (setConfig_Vuzo) no panel opens.
    Slot<void()> openConfigPanel{"openConfigPanel", [] {}};
    Slot<void()> openSpecialConfig{"openSpecialConfig", Debt{"doConfigNew"}};

    // Machine controller: the move limit of axis 0 (X) or 1 (Y) in stage units (no controller
    // answers: no move limit is known, so no stage row is chosen); the aging record converted
    // between file and host order (false: not converted); the in-line loader defaults.
    Slot<long(short axis)> readMMCBMoveLimit{"readMMCBMoveLimit", [](short) -> long { return 0; }};
    Slot<bool(Handle record)> agingPaneEndianConvert{"agingPaneEndianConvert", [](Handle) { return false; }};
    // Without the machine layer there is no in-line loader: its words stay as they are.
    Slot<void()> initVelkoraInlineParam{"initVelkoraInlineParam", [] {}};

    // Inspection run: the first `count` robot marker records of the preference record and their
    // corner tables to defaults. Without the inspection run no stage calibration is made, so the
    // records stay as they are.
    Slot<void(short count)> iniRobotMarkers{"iniRobotMarkers", [](short) {}};

    // Measurement: solder-paste defaults (without the measurement checks their words stay as
    // they are); the right-angle limit of the part-turning check.
    Slot<void()> initSolPasteParam{"initSolPasteParam", [] {}};
    Slot<void(float limit)> setTurn2RightAngleLimit{"setTurn2RightAngleLimit", [](float) {}};

    // Board view: all frame colours, the second one; the alternating A/B sequence (none runs
    // until the run subsystem does).
    Slot<void()> iniFrameColor{"iniFrameColor", Debt{"iniFrameColor"}};
    Slot<void()> iniFrameColor2{"iniFrameColor2", Debt{"iniFrameColor2"}};
    Slot<void()> initABABsequence{"initABABsequence", [] {}};

    // Calibration: temporary gain and lighting sets; camera video parameters.
    Slot<void()> initFWTempCalibrate{"initFWTempCalibrate", [] {}};
    Slot<void()> initFWVideoParam{"initFWVideoParam", [] {}};

    // Line links: the LAN-link settings.
    Slot<void()> initOpenTCPIP{"initOpenTCPIP", Debt{"InitOpenTCPIP"}};

    // Pattern matching: frame joining, Code 39 barcode and change-picture defaults.
    Slot<void()> initJointTVParam{"initJointTVParam", Debt{"initJointTVParam"}};
    Slot<void()> initBarCodeParam{"initBarCodeParam", Debt{"InitBarCodeParam"}};
    Slot<void()> iniChangePicSys{"iniChangePicSys", Debt{"iniChangePicSys"}};

    // Editing tools: the stamp palette defaults.
    Slot<void()> initStampPaletteParam{"initStampPaletteParam", Debt{"InitStampPaletteParam"}};

    // Camera: whether the camera may be read beyond its frame (gAllowTeliScreenOver).
    Slot<void(bool allow)> setAllowTeliScreenOver{"setAllowTeliScreenOver", [](bool) {}};

    // Objects: clears the NG-count marks and counts of every object of the current side and of
    // the global-view copy, and the per-run word +264 of every object of the current side
    // (clearObjectRunData of the object lists, filled at start-up).
    Slot<void()> clearObjectRunData{"clearObjectRunData", [] {}};

    // Printing: empties the past-result records of the current side (none exist without it).
    Slot<void()> clearAllPast{"clearAllPast", [] {}};

    // Program files: loads and saves the recent-file list (none exists without them).
    Slot<void()> loadRecentFiles{"loadRecentFiles", [] {}};
    Slot<void()> saveRecentFiles{"saveRecentFiles", [] {}};
};

} // namespace q7n::model

extern template class q7n::hooks::Hooks<q7n::model::SettingsHooks>;
