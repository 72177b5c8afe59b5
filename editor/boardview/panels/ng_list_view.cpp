/*
 * Shows the NG objects as a modal cell list and, while the button is held, one object's place on a
 * small map. The constructor gathers the objects, sizes the list from them and publishes itself in
 * gOldNGListViewClass, which bars a second list and lets the pop-up find the list's window.
 * HandleClick stores the local point in fClickPoint before HandleItemHit uses it; the outcome
 * travels back in fResult rather than in the return value. The destructor saves the scroll
 * position in lastY, from which the next constructor starts.
 */
#include "editor/boardview/panels/ng_list_view.h"

#include <algorithm>
#include <vector>

#include "editor/boardview/cell_map.h"
#include "editor/boardview/obj_selection.h"
#include "inspection/markers/position_aid.h"
#include "machine/stage_moves.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_record.h"
#include "model/settings/prefers.h"
#include "platform/base/pascal_strings.h"
#include "platform/qd/view_ports.h"
#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/window_toolkit.h"
#include "platform/ui/control_utilities.h"
#include "platform/ui/dialog_items.h"
#include "ui/dialog_routing.h"
#include "ui/window.h"

namespace q7n::boardview {

// Set for the whole life of a view, even one whose dialog could not be made; viewNGList refuses to
// open while it is set.
OldNGListView* gOldNGListViewClass = nullptr;
// Set at the first item hit, not when the window opens, so it can be null while a list is shown.
WindowRef gOldNGListViewWindow = nullptr;
// Zero doubles as "nothing kept": the constructor then leaves the scroll bar alone.
SInt32 lastY = 0;

namespace {

constexpr short kNGListDialog = 131;
constexpr short kNGMapWindow = 131;
constexpr short kNGListCell = 80;
constexpr short kNGListTextSize = 9;
// Without NG objects, or none with pictures, the list is an empty grid of this size.
constexpr short kNGListEmptyRows = 3;
constexpr short kNGListEmptyColumns = 4;
constexpr short kNGMapWidth = 160;
constexpr short kNGMapHeight = 120;
// Three quarters of full intensity in each channel, so the map gets a light grey ground.
constexpr UInt16 kNGMapGrey = 0xC000;
// Ticks between two inversions of the mark, about 0.18 s at 60 ticks a second.
constexpr std::uint32_t kNGMapBlinkTicks = 11;
// The window framework's classes (see the window model).
constexpr short kNGMapAlertClass = 1;
constexpr short kNGMapFloatingClass = 5;
constexpr short kNGMapDocumentClass = 6;

bool listedAsNG(OBJ** o) {
    const UInt32 f = (**o).flags;
    return (f & kObjFlagNG) && !(f & kObjFlagHidden);
}

// Keeps the order of the object chain, which becomes the order of the rows.
std::vector<OBJ**> ngObjects() {
    std::vector<OBJ**> out;
    for (OBJ** o = getHeadObj(); o; o = obj::next(o))
        if (listedAsNG(o)) out.push_back(o);
    return out;
}

// The list's scroll bar under a local point; null when the point is on neither.
ControlRef ngListBarAt(ui::listRec* list, Point where) {
    if (!list) return nullptr;
    for (ControlRef bar : {list->hBar, list->vBar})
        if (bar && PtInRect(where, &bar->bounds)) return bar;
    return nullptr;
}

} // namespace

OldNGListView::OldNGListView() {
    gOldNGListViewClass = this;
    if (!fDialog) return;
    const std::vector<OBJ**> ng = ngObjects();
    short mostPictures = 0;
    for (OBJ** o : ng) mostPictures = std::max(mostPictures, (**o).picNum);
    // Rows come first, then columns: 5 NG objects with at most 3 pictures give 5 rows of 4 cells,
    // one column more than the pictures.
    Point dims{kNGListEmptyRows, kNGListEmptyColumns};
    if (!ng.empty() && mostPictures > 0) dims = Point{short(ng.size()), short(mostPictures + 1)};

    recenterWindow(fWindow);
    showWindow(fWindow);
    q7n::qd::SavedPort port(fWindow ? GetWindowPort(fWindow) : nullptr);
    TextSize(kNGListTextSize);
    for (short hidden : {short(2), short(4), short(6)}) CarbonHideDialogItem(fWindow, hidden);
    setControlValue(fDialog, kNGListMode, 2);

    Rect area{};
    getDPItemRect(fDialog, kNGListArea, &area);
    fList = ui::newList(fWindow, area, &dims, Point{kNGListCell, kNGListCell}, true, true);
    if (!fList) return;
    // The dialog item takes over the rectangle the list really has, so that clicks on the item and
    // on the list agree.
    setDPItemRect(fDialog, kNGListArea, &fList->view);
    if (!ng.empty() && mostPictures > 0) {
        // A list cut to its most rows holds the first objects only.
        const std::size_t rows = std::min(ng.size(), std::size_t(fList->dims.v));
        // The same object goes into every column of its row, also into those beyond its own
        // picture count.
        for (auto& column : fList->columns)
            for (std::size_t r = 0; r < rows; ++r) column[r].obj = ng[r];
    }
    // The list may be shorter than last time: with a kept 7 and a maximum of 5 the bar starts at
    // 4. With minimum and maximum both 0 the clamp gives -1, which the minimum raises to 0 again.
    if (lastY != 0 && fList->vBar) {
        ControlRef bar = fList->vBar;
        if (lastY >= bar->maximum) lastY = bar->maximum - 1;
        bar->value = std::max<SInt32>(lastY, bar->minimum);
    }
}

OldNGListView::~OldNGListView() {
    // Must be read before the list is disposed of, since the bar belongs to it.
    lastY = fList && fList->vBar ? fList->vBar->value : 0;
    ui::disposeList(std::move(fList));
    if (gOldNGListViewClass == this) gOldNGListViewClass = nullptr;
    if (gOldNGListViewWindow == fWindow) gOldNGListViewWindow = nullptr;
}

void OldNGListView::SetParam(const unsigned char* title, const unsigned char*, const unsigned char*,
                             const unsigned char*) {
    if (!fWindow) return;
    // The title is a Pascal string, so a zero length byte means empty; the other three texts are
    // ignored.
    if (!title || title[0] == 0) {
        setWindowTitleWithPascalString(fWindow, PascalString("NG List window").bytes);
        return;
    }
    setWindowTitleWithPascalString(fWindow, title);
}

void OldNGListView::Update(EventRecord& event) {
    // The dialog draws first and the list after it.
    ui::CModalDialog::Update(event);
    q7n::qd::SavedPort port(fWindow ? GetWindowPort(fWindow) : nullptr);
    ui::updateList(fList.get());
}

// Returns false for every item; callers must look at fResult, which becomes 1 for OK, 3 for a
// chosen object and 5 for a mode change to report.
Boolean OldNGListView::HandleItemHit(short item) {
    if (!fWindow) return false;
    q7n::qd::SavedPort port(fWindow ? GetWindowPort(fWindow) : nullptr);
    gOldNGListViewWindow = fWindow;
    switch (item) {
    case kNGListOK:
        fResult = 1;
        break;
    case kNGListArea:
        if (OBJ** obj = ui::clickList(fList.get(), fClickPoint)) {
            updateSubAid(obj);
            Aptp((**obj).moveX, (**obj).moveY);
            selObj(obj);
            ui::updateList(fList.get());
            fResult = 3;
        }
        break;
    case kNGListMode: {
        const SInt32 chosen = getControlValue(fDialog, kNGListMode);
        // Choices 1, 2 and 3 are stored as 0, 1 and 2. Choice 3, for example, writes 2 and reports
        // 5, while choice 2 writes 1 and leaves fResult as it was.
        if (chosen == 1 || chosen == 3) {
            prefs::write<SInt32>(kPrefNGListMode, chosen == 3 ? 2 : 0);
            fResult = 5;
        } else if (chosen == 2) {
            prefs::write<SInt32>(kPrefNGListMode, 1);
        } else if (prefs::read<SInt32>(kPrefNGListMode) != 1) {
            fResult = 5;
        }
        break;
    }
    case kNGListScroll:
        if (ControlRef bar = ngListBarAt(fList.get(), fClickPoint))
            ui::scrollList(fList.get(), bar, fClickPoint, ui::listBarPart(bar, fClickPoint));
        break;
    default:
        break;
    }
    return false;
}

void OldNGListView::HandleClick(EventRecord& event) {
    if (!fWindow) return;
    WindowRef under = nullptr;
    FindWindow(event.where, &under);
    if (!under) under = FrontWindow();
    const short kind = GetWindowKind(fWindow);
    // The window poses as a dialog while the event is handled, so that the dialog selection
    // accepts it; its own kind returns below on both paths.
    SetWindowKind(fWindow, kDialogWindowKind);
    short result = 0;
    if (under == fWindow) {
        Point local = event.where;
        {
            // The conversion depends on the current port, hence the window's port for just this
            // step.
            q7n::qd::SavedPort port(fWindow ? GetWindowPort(fWindow) : nullptr);
            GlobalToLocal(&local);
        }
        fClickPoint = local;
        DialogPtr found = nullptr;
        short item = -1;
        if (myDialogSelect(&event, &found, &item) && found == fDialog && item > 0) {
            const Boolean answer = HandleItemHit(item);
            // A code left in fResult wins over the plain answer.
            result = fResult != 0 ? fResult : short(answer);
        } else {
            // The list's scroll bars are no items of the dialog.
            SelectWindow(fWindow);
            HandleItemHit(kNGListScroll);
        }
    } else {
        // A click outside the list only brings the list back to the front; result stays 0.
        SelectWindow(fWindow);
    }
    SetWindowKind(fWindow, kind);
    fResult = result;
}

Boolean viewNGList(WindowRef, const unsigned char* title) {
    if (gOldNGListViewClass) return false;
    // Set before the construction, because the view's constructor takes no resource number and
    // already finds its dialog made.
    gAlertDialogResNo = kNGListDialog;
    auto* view = new OldNGListView;
    view->SetParam(title, nullptr, nullptr, nullptr);
    // Without a window there is nothing to loop on; the 2 lets the view be deleted below all the
    // same.
    const short result = view->GetWindowPtr() ? view->Loop() : short(2);
    if (result != -1) delete view;
    return true;
}

void clearViewNGListMem() {
    // Lasts only if no list is open, as a closing list writes its position again.
    lastY = 0;
}

void popUpListNGMap(OBJ** obj, Point where) {
    if (!obj || !*obj) return;
    const q7n::qd::SavedPort savedPort;
    Point global = where;
    // Has to come before the map's port is set, since the point is local to the caller's port.
    LocalToGlobal(&global);
    WindowRef map = getNewCWindow(kNGMapWindow, nullptr, nullptr);
    if (!map) return;
    WindowRef list = gOldNGListViewClass ? gOldNGListViewClass->GetWindowPtr() : nullptr;
    const short listClass = list ? list->windowClass : 0;
    // The list gives up its place in front for the moment, so that the pop-up shows over it.
    if (list) list->windowClass = kNGMapDocumentClass;
    // The map is selected in the floating class and changes to the alert class only afterwards.
    map->windowClass = kNGMapFloatingClass;
    SelectWindow(map);
    map->windowClass = kNGMapAlertClass;

    // The stretch takes differences, not sizes: a content 200 wide gets -40 to end at 160.
    StretchWindow(map, short(kNGMapWidth - (map->content.right - map->content.left)),
                  short(kNGMapHeight - (map->content.bottom - map->content.top)));
    MoveWindow(map, global.h, global.v, true);
    showWindow(map);
    if (CGrafPtr port = GetWindowPort(map)) SetPort(port);
    Rect r{0, 0, kNGMapHeight, kNGMapWidth};
    EraseRect(&r);
    const RGBColor grey{kNGMapGrey, kNGMapGrey, kNGMapGrey}, black{0, 0, 0};
    RGBForeColor(&grey);
    PaintRect(&r);
    RGBForeColor(&black);
    InsetRect(&r, 2, 2);
    drawCellPoint(&r, LongPoint{(**obj).moveX, (**obj).moveY});
    // The cell map drawing keeps the object's cell rectangle in it.
    std::uint32_t next = time::ticks();
    // The first inversion comes at once; each second one restores the pixels, so the mark blinks
    // without a redraw.
    while (Button()) {
        if (time::ticks() >= next) {
            const Rect mark = (**obj).kindRect;
            InvertRect(&mark);
            next = time::ticks() + kNGMapBlinkTicks;
        }
        time::sleepTicks(1);
    }
    disposeWindow(map);
    // Without this the list would stay in the document class after the pop-up.
    if (list) list->windowClass = listClass;
}

} // namespace q7n::boardview
