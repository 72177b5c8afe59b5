// One pane per tab of a tab control: choosing a tab shows and enables its pane and hides and
// disables every other. The tab control and the panes are found by control ID: the tab by
// (signature, tab ID), pane n by (signature, pane ID n).
#pragma once

#include <vector>

#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"
#include "ui/event_window.h"

namespace q7n::ui {

class CTabPane {
public:
    // Panes for tabs 1, 2, ... in order.
    CTabPane(OSType signature, SInt32 tabID, std::vector<SInt32> paneIDs, SInt32 currentTab = 1);

    // Finds the tab control in the window, sets it to the current tab and shows that tab's pane.
    // False when the window has no such tab control.
    bool InstallTabHandler(WindowRef window);
    // A hit on a control: not handled for another control or the tab already shown, else the
    // hit tab is selected and 0 answered.
    OSStatus TabEventHandler(ControlRef control);
    void SelectItemOfTabControl(ControlRef tab);

    SInt32 currentTab() const { return fCurrent; }

private:
    SInt32 fTabID;
    OSType fSignature;
    SInt32 fCurrent;
    std::vector<SInt32> fPanes;
    WindowRef fWindow = nullptr;
};

// The window's control with that ID; null when none.
ControlRef GetControlByID(WindowRef window, OSType signature, SInt32 id);

} // namespace q7n::ui
