// The camera's tone-curve editor: 64 register values over the input range 0 .. 255, some of them
// markers the curve passes through. The curve is drawn through the markers, rasterised offscreen
// and read back into the unmarked registers and a 256-byte lookup table, which goes to the
// editor's delegate. The curves of every location (camera) and channel live in one dictionary
// kept in the user preference list under the editor's preference name.
//
// The model runs without a window; the window toolkit, when present, attaches the editor's
// window to it. Main thread only.
#pragma once

#include "platform/system/property_list.h"

#include <string>

namespace q7n::camera {

class lutSetup;

// What the editor asks of its owner. Each question has an "answered" flag: a delegate that does
// not answer leaves the editor's own default in place.
class LutSetupDelegate {
public:
    virtual ~LutSetupDelegate() = default;
    // The table dictionary (channel title -> register array, "currentChannel"), the enabled flag,
    // the location and the editor that sends it.
    virtual void gammaSetup_updateLookupTable(const plist::Dict& table, bool enabled, int location,
                                              lutSetup* sender) = 0;
};

class lutSetup {
public:
    // Preference name "RADgammaSetups" unless given.
    lutSetup();
    explicit lutSetup(std::string preferName);
    ~lutSetup();
    lutSetup(const lutSetup&) = delete;
    lutSetup& operator=(const lutSetup&) = delete;

    void setDelegate(LutSetupDelegate* delegate);
    LutSetupDelegate* delegate() const;
    // Enables editing (and so sends the current table to the delegate) or disables it.
    void setEnable(bool flag);
    // Small size, the window to the front (nothing without a window).
    void showWindow();

    const std::string& preferName() const;

private:
    struct Impl;
    Impl* impl_;
};

} // namespace q7n::camera
