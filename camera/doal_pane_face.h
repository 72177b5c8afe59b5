// The DOAL window's face as the lighting logic sees it: the pane's controls addressed by their
// four-character kind and number ('sldr' 1, 'cbox' 12, 'stxt' 20, 'larr' 100, 'rgrp' 1 ...), read
// and written one call at a time. The window layer implements it over the pane it loads; tests
// implement it with a plain table. No Qt here, so that the logic runs without a display.
//
// A control that the pane lacks is never an error: setters do nothing, getters answer 0, false or
// an empty text.
#pragma once

#include <string>

#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"

namespace q7n::camera {

constexpr OSType kDOALSlider = FOUR_CHAR_CODE("sldr");
constexpr OSType kDOALText = FOUR_CHAR_CODE("stxt");
constexpr OSType kDOALCheckBox = FOUR_CHAR_CODE("cbox");
constexpr OSType kDOALStepper = FOUR_CHAR_CODE("larr");
constexpr OSType kDOALRadioGroup = FOUR_CHAR_CODE("rgrp");
constexpr OSType kDOALButton = FOUR_CHAR_CODE("push");

// One control of the pane as a hit names it. Buttons carry their title ("UserSet", "Save",
// "Restore"), the only thing that tells them apart.
struct DOALControl {
    OSType kind = 0;
    SInt32 number = 0;
    std::string title;
};

class DOALPaneFace {
public:
    virtual ~DOALPaneFace() = default;

    // Sliders and steppers: the value; check boxes: 1 ticked, 0 not; radio groups: the 0-based
    // index of the selected cell (the column of group 1, the row of group 2).
    virtual SInt32 value(OSType kind, SInt32 number) const = 0;
    virtual void setValue(OSType kind, SInt32 number, SInt32 value) = 0;
    virtual bool isEnabled(OSType kind, SInt32 number) const = 0;
    virtual void setEnabled(OSType kind, SInt32 number, bool enabled) = 0;
    virtual void setVisible(OSType kind, SInt32 number, bool visible) = 0;
    // Static texts ('stxt' n), in the panels' C-string encoding.
    virtual std::string text(SInt32 number) const = 0;
    virtual void setText(SInt32 number, const std::string& text) = 0;
    // Hides a help tag that the pane shows.
    virtual void hideHelpTag() {}
};

// What the DOAL window asks of the window layer. Until it registers there is no pane: the window
// object exists without controls.
struct DOALPaneHooks {
    static constexpr const char* kHookBag = "camera.doalPane";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Opens (or brings forward) the DOAL pane; its face, or none.
    Slot<DOALPaneFace*()> Open_DOALpane{"Open_DOALpane", []() -> DOALPaneFace* { return nullptr; }};
    // Whether the pane's window is visible.
    Slot<bool()> isOpen_DOALpane{"isOpen_DOALpane", [] { return false; }};
};

} // namespace q7n::camera

extern template class q7n::hooks::Hooks<q7n::camera::DOALPaneHooks>;
