// The tab panes: which pane a tab shows, and the hits the handler leaves alone.
#include "ui/tab_pane.h"

#include <utility>

#include "platform/ui/dialog_items.h"

namespace q7n::ui {

namespace {
// The tab control's own value drives the selection: InstallTabHandler sets it, and
// SelectItemOfTabControl copies it into fCurrent and updates the panes. TabEventHandler compares
// the two to tell a new choice from a repeated one. Controls are looked up by ID at each use, so
// only the window pointer is kept.
constexpr short kPaneActive = 0;
constexpr short kPaneInactive = 255;
} // namespace

ControlRef GetControlByID(WindowRef window, OSType signature, SInt32 id) {
    if (!window) return nullptr;
    for (const auto& c : window->controls)
        if (c->idSignature == signature && c->idNumber == id) return c.get();
    return nullptr;
}

CTabPane::CTabPane(OSType signature, SInt32 tabID, std::vector<SInt32> paneIDs, SInt32 currentTab)
    : fTabID(tabID), fSignature(signature), fCurrent(currentTab), fPanes(std::move(paneIDs)) {}

bool CTabPane::InstallTabHandler(WindowRef window) {
    ControlRef tab = GetControlByID(window, fSignature, fTabID);
    if (!tab) return false;
    fWindow = window;
    // Must precede the selection, which reads the tab from the control.
    tab->value = fCurrent;
    SelectItemOfTabControl(tab);
    return true;
}

OSStatus CTabPane::TabEventHandler(ControlRef control) {
    if (!control || control->idNumber != fTabID || control->value == fCurrent) return eventNotHandledErr;
    SelectItemOfTabControl(control);
    return 0;
}

void CTabPane::SelectItemOfTabControl(ControlRef tab) {
    if (!tab) return;
    fCurrent = tab->value;
    // fWindow stands in for a tab that has no window of its own.
    WindowRef window = tab->window ? tab->window : fWindow;
    ControlRef shown = nullptr;
    // Tabs count from 1 and fPanes from 0: value 2 shows fPanes[1]. A value outside that range
    // hides every pane found.
    for (std::size_t n = 1; n <= fPanes.size(); ++n) {
        ControlRef pane = GetControlByID(window, fSignature, fPanes[n - 1]);
        if (!pane) continue;
        if (SInt32(n) == fCurrent) {
            shown = pane;
            continue;
        }
        pane->visible = false;
        pane->hilite = kPaneInactive;
    }
    // Hidden first, then shown: two panes are never visible together.
    if (shown) {
        shown->hilite = kPaneActive;
        shown->visible = true;
    }
}

} // namespace q7n::ui
