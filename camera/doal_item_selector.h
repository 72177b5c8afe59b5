// The DOAL item selector's logic: the modal chooser with which an editor picks the world kind an
// object is inspected under (0 white light, 1 to 9 the DOAL worlds) and the DOAL colour item the
// saturation kinds use. The lights follow every choice live, so that the live view shows it; a
// cancelled choice puts back the kind the caller passed in.
//
// The window layer shows the selector and answers the face below; tests answer it with a table.
// No Qt here.
#pragma once

#include "platform/base/mac_types.h"

// The world kind chosen in the selector.
extern UInt8 gkindOfWorld;

namespace q7n::camera {

// The selector's controls by tag.
enum : SInt32 {
    kSelectDOALOK = 1,
    kSelectDOALCancel = 2,
    kSelectDOALKindMatrix = 3,      // row r selects kind r
    kSelectDOALSaturationRow2 = 10, // turns row 2 into kind 6
    kSelectDOALSaturationRow3 = 11, // turns row 3 into kind 7
    kSelectDOALSaturationLabel = 12,
    kSelectDOALColourLabel = 13,
    kSelectDOALColourButton = 14,
};

// How a modal run ends: still running, OK, or cancelled (Cancel or the close box).
enum : int { kSelectDOALRunning = 0, kSelectDOALEndOK = 1, kSelectDOALEndCancel = 2 };

// The colour menu's items, numbered from 1; "-" a separator, "(" a grey label that cannot be
// chosen. Null-terminated.
extern const char* const kDOALColourMenuItems[];

// The DOAL colour item of the configuration: 0 none, 1 red, 2 green, 3 blue.
UInt8 getDOALColourItem();
void setDOALColourItem(UInt8 item);

class DOALItemSelectorFace {
public:
    virtual ~DOALItemSelectorFace() = default;
    virtual bool isVisible() const = 0;
    virtual void setEnabled(SInt32 tag, bool enabled) = 0;
    virtual void setVisible(SInt32 tag, bool visible) = 0;
    virtual bool isTicked(SInt32 tag) const = 0;
    virtual void setTicked(SInt32 tag, bool ticked) = 0;
    // The selected row of the kind matrix; -1 when none.
    virtual SInt32 selectedRow() const = 0;
    virtual void selectRow(SInt32 row) = 0;
    // Button 14 titled for the colour item (0 to 3).
    virtual void showColourItem(UInt8 item) = 0;
    // Pops up the items with the one at the 0-based index `ticked` ticked; the chosen item's
    // number (from 1), or -1 when the menu closed without a choice.
    virtual SInt32 popUpMenu(const char* const* items, SInt32 ticked) = 0;
};

class DOALItemSelector {
public:
    explicit DOALItemSelector(DOALItemSelectorFace& face) : face_(face) {}

    // Sets the controls up for the kind, switches the lights to it; the run starts.
    void open(UInt8 kind);
    // A control was hit; how the modal run goes on.
    int handleItemHit(SInt32 tag);
    // Sets the colour item to n - 1 (n from 1 to 4) and titles button 14 for it.
    void setButtonText(SInt32 n);
    // The 0.1 s tick: refreshes the live view unless a switch was made in the last two ticks.
    void tick();
    // The run ended with `code`: anything but OK puts back the kind given at opening. The kind
    // chosen, which is also the kind wanted from now on.
    UInt8 finish(int code);

    SInt32 switchedCounter() const { return switchedCounter_; }

private:
    void applyKind();

    DOALItemSelectorFace& face_;
    UInt8 openingKind_ = 0;
    SInt32 switchedCounter_ = 0;
};

} // namespace q7n::camera
