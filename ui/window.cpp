/*
 * Binds C++ window objects to the toolkit's window model and routes events to them. The global
 * functions at the end build windows and dialogs from JSON resources, and bindWindow then gives
 * such a window its drawing port, its kind and a pointer back to the object, which windowObject
 * follows in the other direction. Mouse presses go through FindWindow to the matching handler, and
 * dialog clicks and keys go on through myDialogSelect to HandleItemHit. Several handlers end in
 * "delete this", so their callers must not touch the object afterwards. Disposal goes through the
 * global functions, which tell the host and drop the port before the model window is freed.
 */
#include "ui/window.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "machine/machine_hooks.h"
#include "platform/base/not_yet.h"
#include "platform/resources/resources.h"
#include "platform/system/display.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/window_toolkit.h"
#include "platform/ui/alerts.h"
#include "platform/ui/dialog_items.h"
#include "ui/dialog_routing.h"
#include "ui/resource_files.h"
#include "ui/window_host_impl.h"

Q7N_HOOK_BAG(q7n::ui::WindowFrameworkHooks);

namespace q7n::ui {

// A file that cannot be opened gives nullopt silently, while one that opens but does not parse is
// also reported. Callers get the same nullopt either way.
std::optional<nlohmann::json> readResource(const char* type, short number) {
    const auto path = res::file(type, number);
    std::ifstream in(path);
    if (!in) return std::nullopt;
    try {
        return nlohmann::json::parse(in);
    } catch (const std::exception& e) {
        reportFault("windows", "unreadable " + path.string() + ": " + e.what());
        return std::nullopt;
    }
}

Boolean gClassDeleted = 0;

namespace {

// Raised only by the resource constructor of CDialog once its dialog exists. A default-constructed
// dialog is not counted, and fCounted remembers which objects have to lower it again.
int gDialogs = 0;

// Window classes kept on the model's windows.
enum : short { kAlertClass = 1, kMovableModalClass = 4, kFloatingClass = 5, kInFrontOfFloating = -1 };

// Reads [top, left, bottom, right]. The out parameter is written only after all four numbers have
// passed, so on false the caller's rectangle is unchanged.
bool readRect(const nlohmann::json& j, const char* key, Rect& r) {
    if (!j.is_object() || !j.contains(key)) return false;
    const auto& a = j[key];
    if (!a.is_array() || a.size() != 4) return false;
    short v[4] = {};
    for (std::size_t i = 0; i < 4; ++i) {
        if (!a[i].is_number_integer()) return false;
        const auto n = a[i].get<std::int64_t>();
        // Rect holds shorts, so a number such as 40000 is refused here instead of wrapping to a
        // negative coordinate in the cast below.
        if (n < -32768 || n > 32767) return false;
        v[i] = short(n);
    }
    r = Rect{v[0], v[1], v[2], v[3]};
    return true;
}

OSType controlKindOf(short kind) {
    // The disable bit is masked off first, so a disabled button still maps to the push button
    // kind. Kinds without a control give 0.
    switch (kind & ~kItemDisableBit) {
    case kButtonDialogItem:
        return kControlKindPushButton;
    case kCheckBoxDialogItem:
        return kControlKindCheckBox;
    case kRadioButtonDialogItem:
        return kControlKindRadioButton;
    case kControlDialogItem:
        return kControlKindSlider;
    case kEditTextDialogItem:
        return kControlKindEditText;
    default:
        return 0;
    }
}

// The item list resources/DITL/<n>.json into the dialog; false when it is damaged.
bool loadItems(DialogPtr dialog, short number) {
    auto list = readResource("DITL", number);
    if (!list) return true; // a dialog without items
    if (!list->is_array()) {
        reportFault("windows", "item list " + std::to_string(number) + " is not a list");
        return false;
    }
    // The type checks come before the typed reads because json::value throws when a key is present
    // with another type. A missing kind counts as 0, and a text that is not a string becomes
    // empty. Items added before a damaged one stay in the dialog, and the caller disposes of the
    // whole dialog on false.
    for (const auto& it : *list) {
        Rect r{};
        if (!it.is_object() || !readRect(it, "rect", r) ||
            !it.value("kind", nlohmann::json(0)).is_number_integer()) {
            reportFault("windows", "item list " + std::to_string(number) + " has a damaged item");
            return false;
        }
        const short kind = it.value("kind", short(0));
        const std::string text =
            it.value("text", nlohmann::json("")).is_string() ? it.value("text", std::string()) : "";
        const short n = addItem(dialog, kind, r, text, controlKindOf(kind));
        if (ControlRef c = getItemControlHandle(dialog, n)) {
            // 255 is the Control Manager's highlight value for an inactive control. A flag that is
            // not a boolean throws here, and getNewDialog catches it and drops the dialog.
            if (it.value("inactive", false)) c->hilite = 255;
            if (it.value("hidden", false)) c->visible = false;
            if (it.contains("value") && it["value"].is_number_integer()) c->value = it["value"].get<SInt32>();
        }
    }
    return true;
}

void makePort(WindowRef w) {
    // A window that already has a port keeps it, so a repeated call does not leak a second one.
    if (!w || w->port) return;
    // The port has the size of the content but starts at (0, 0): content {80, 60, 380, 540} gives
    // {0, 0, 300, 480}, so drawing uses window-local coordinates.
    Rect bounds{0, 0, short(w->content.bottom - w->content.top), short(w->content.right - w->content.left)};
    GWorldPtr world = nullptr;
    // When the allocation fails the window's port stays null, and bindWindow copies that null into
    // fPort.
    if (NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) == 0 && world) {
        world->window = w;
        w->port = world;
    }
}

void dropPort(WindowRef w) {
    if (!w || !w->port) return;
    w->port->window = nullptr;
    DisposeGWorld(w->port);
    w->port = nullptr;
}

void resourceMissing(short number) {
    char text[64];
    std::snprintf(text, sizeof text, "A resource number %d isn't found.", number);
    reportFault("windows", text);
    Str255 pascal{};
    const std::size_t n = std::strlen(text);
    // A Pascal string keeps its length in byte 0 and needs no terminator. The longest number,
    // -32768, gives 37 characters, which fits both buffers.
    pascal[0] = UInt8(n);
    std::memcpy(pascal + 1, text, n);
    doErrorOut2(pascal);
    // A program without its dialogs cannot go on.
    std::exit(1);
}

Point contentTopLeft(WindowRef w) {
    return Point{w->content.top, w->content.left};
}

} // namespace

WindowFrameworkHooks& windowFrameworkHooks() {
    return hooks::Hooks<WindowFrameworkHooks>::get();
}

CWindow* windowObject(WindowRef window) {
    const short kind = GetWindowKind(window);
    // Only the four framework kinds carry a CWindow in the reference constant; newCWindow lets a
    // caller store any pointer there, so the kind must be checked before the cast. The cast back
    // from void* is exact because bindWindow stores the pointer as a CWindow*, also for derived
    // objects.
    if (kind < kCWindowKind || kind > kCFDialogKind) return nullptr;
    return static_cast<CWindow*>(window->refCon);
}

void SetWRefCon(WindowRef window, void* object) {
    if (window) window->refCon = object;
}

void* GetWRefCon(WindowRef window) {
    return window ? window->refCon : nullptr;
}

int liveDialogCount() {
    return gDialogs;
}

void idleWindows() {
    // A copy of the order: Idle may open or close windows.
    const std::vector<WindowRef> order = windowOrder();
    for (WindowRef w : order) {
        // The order is fetched again for each window and the pointer is only compared, not
        // followed, until it is found there. A window closed by an earlier Idle is skipped this
        // way, and one opened during the walk waits for the next walk.
        const auto& now = windowOrder();
        if (std::find(now.begin(), now.end(), w) == now.end()) continue;
        CWindow* object = windowObject(w);
        if (!object) continue;
        gClassDeleted = 0;
        object->Idle();
        if (gClassDeleted) break; // the walk's window list is no longer to be trusted
    }
}

// ---- CWindow

CWindow::CWindow() = default;

CWindow::CWindow(short windowResource) : CWindow() {
    if (WindowRef w = getNewCWindow(windowResource, nullptr, nullptr)) bindWindow(w, kCWindowKind);
}

CWindow::~CWindow() {
    // Derived destructors run first. Those that dispose of their dialog themselves set fWindow to
    // null, so the window is not disposed of twice here.
    if (fWindow) ::disposeWindow(fWindow);
    fWindow = nullptr;
    fPort = nullptr;
    fKeyFocus = 0;
}

// The window must not be null. The port is made before fPort is copied from it, and kind and
// reference constant are set before the host hears of the window, so windowObject already finds
// this object during windowMade.
void CWindow::bindWindow(WindowRef window, short kind) {
    fWindow = window;
    makePort(window);
    fPort = window->port;
    SetWindowKind(window, kind);
    SetWRefCon(window, this);
    host::windowMade(window);
}

void CWindow::Activate(EventRecord&) {
    // Only the front window is highlighted, but the inactive flag is cleared in either case.
    if (fWindow && FrontWindow() == fWindow) fWindow->hilited = true;
    fInactive = 0;
}
void CWindow::Deactivate(EventRecord&) {
    fInactive = 1;
}
void CWindow::Resume(EventRecord&) {
    if (fWindow && FrontWindow() == fWindow) fWindow->hilited = true;
    fInactive = 0;
}
void CWindow::Suspend(EventRecord&) {
    if (fWindow) fWindow->hilited = false;
    fInactive = 1;
}
void CWindow::Update(EventRecord&) {
    Draw();
    host::windowDrawn(fWindow);
}
void CWindow::Draw() {}
void CWindow::Resize(short width, short height) {
    if (!fWindow) return;
    // The top-left corner stays and the structure's right and bottom edges follow the content:
    // with left 60, a width of 480 puts both right edges at 540. The rectangles must be set before
    // sizeWindowPort and noteWindowChanged, which are given the window only.
    fWindow->content.right = short(fWindow->content.left + width);
    fWindow->content.bottom = short(fWindow->content.top + height);
    fWindow->structure.right = fWindow->content.right;
    fWindow->structure.bottom = fWindow->content.bottom;
    sizeWindowPort(fWindow);
    noteWindowChanged(fWindow);
}
void CWindow::HandleZoom(short) {}
void CWindow::HandleClick(EventRecord&) {}
void CWindow::AdjustMenus() {}
void CWindow::HandleMenuSelection(short, short) {}
void CWindow::Idle() {}
Boolean CWindow::HandleKeyDown(EventRecord&) {
    return false;
}
void CWindow::HandleMouseDown(EventRecord&) {}
void CWindow::HandlePlayer(EventRecord&) {}
Boolean CWindow::HandleContent(EventRecord&) {
    return false;
}
void CWindow::HandleOffsetHelp() {}
MenuRef CWindow::GetMyMenu() {
    return nullptr;
}

// ---- CDialog

CDialog::CDialog() = default;

CDialog::CDialog(short dialogResource) : CWindow() {
    fDialog = getNewDialog(dialogResource, nullptr, nullptr);
    if (!fDialog) {
        resourceMissing(dialogResource);
        return; // only when the exit was replaced (tests): the object has no window
    }
    fResource = dialogResource;
    bindWindow(dialogWindow(fDialog), kCDialogKind);
    // In front of the floating windows.
    fWindow->windowClass = kFloatingClass;
    SelectWindow(fWindow);
    fWindow->windowClass = kInFrontOfFloating;
    // Set only once a dialog exists, so that an object whose resource was missing does not lower
    // the count in its destructor. Only the step from 0 to 1 disables the menu; a nested dialog
    // finds it disabled already.
    fCounted = true;
    if (++gDialogs == 1) hooks::Hooks<machine::ShellHooks>::get().disableMenu(true);
}

CDialog::~CDialog() {
    if (fWindow) {
        // The global disposeDialog is called with "::" because the one in q7n::ui frees only the
        // model and would leave out the host and the port. Clearing fWindow afterwards keeps the
        // base destructor from disposing again.
        if (fWindow->windowClass != kAlertClass) fWindow->windowClass = kAlertClass;
        ::disposeDialog(fDialog);
        fWindow = nullptr;
        fDialog = nullptr;
    }
    // The menu comes back only when the last dialog has gone, not on the first close of two
    // nested ones.
    if (fCounted && --gDialogs == 0) hooks::Hooks<machine::ShellHooks>::get().disableMenu(false);
}

namespace {
// Runs f with the window's kind switched to the dialog kind, then restores it.
template <class F> auto asDialogKind(WindowRef w, F f) {
    const short kind = GetWindowKind(w);
    SetWindowKind(w, kDialogWindowKind);
    auto result = f();
    SetWindowKind(w, kind);
    return result;
}
} // namespace

void CDialog::Activate(EventRecord& event) {
    CWindow::Activate(event);
}
void CDialog::Deactivate(EventRecord& event) {
    CWindow::Deactivate(event);
}
void CDialog::Resume(EventRecord& event) {
    Activate(event);
}
void CDialog::Suspend(EventRecord& event) {
    Deactivate(event);
}
void CDialog::Update(EventRecord& event) {
    {
        // The inner block ends the life of the saved port before the host is told that the window
        // was drawn.
        const q7n::qd::SavedPort saved(fPort);
        Draw();
        (void)event;
    }
    host::windowDrawn(fWindow);
}

void CDialog::HandleClick(EventRecord& event) {
    if (!fWindow) return;
    const short kind = GetWindowKind(fWindow);
    SetWindowKind(fWindow, kDialogWindowKind);
    DialogPtr found = nullptr;
    short item = -1;
    if (myDialogSelect(&event, &found, &item) && found == fDialog) {
        // The kind goes back before HandleItemHit, because the object and its window may be gone
        // after it. A click that hits no item of this dialog brings the window to the front
        // instead.
        SetWindowKind(fWindow, kind);
        if (HandleItemHit(item)) delete this;
        return;
    }
    SelectWindow(fWindow);
    SetWindowKind(fWindow, kind);
}

Boolean CDialog::HandleKeyDown(EventRecord& event) {
    if (!fWindow) return false;
    const short kind = GetWindowKind(fWindow);
    SetWindowKind(fWindow, kDialogWindowKind);
    const char c = char(event.message & 0xFF);
    // 3 is Enter, 13 Return and 27 Escape. The first two stand for the dialog's default item and
    // Escape for its cancel item, which are 1 and 0 unless the resource names others. When
    // HandleItemHit declines, the key goes on to myDialogSelect like any other.
    if (c == 3 || c == 13 || c == 27) {
        const short item = c == 27 ? fDialog->cancelItem : fDialog->defaultItem;
        if (HandleItemHit(item)) {
            delete this;
            return true;
        }
    }
    DialogPtr found = nullptr;
    short item = -1;
    myDialogSelect(&event, &found, &item);
    SetWindowKind(fWindow, kind);
    // The item is still -1 when myDialogSelect reported none, so an override of HandleItemHit must
    // accept -1.
    HandleItemHit(item);
    return false;
}

void CDialog::HandleMouseDown(EventRecord& event) {
    WindowRef w = nullptr;
    const short part = FindWindow(event.where, &w);
    // The window found here only selects the port; the handlers below work on fWindow. After
    // HandleClick or the close box the object may be deleted, so nothing after the switch may use
    // a member.
    if (!w) w = FrontWindow();
    if (w && w->port) SetPort(w->port);
    switch (part) {
    case inContent:
        HandleClick(event);
        break;
    case inDrag:
        HandleDragWindow(event);
        break;
    case inGrow:
        HandleResize(event);
        break;
    case inGoAway:
        if (HandleGoAway(event)) delete this;
        break;
    default:
        break;
    }
}

Boolean CDialog::HandleItemHit(short) {
    return false;
}

// Only answers whether the box was released inside; HandleMouseDown does the deleting.
// CFWindow::HandleGoAway differs and deletes the object itself.
Boolean CDialog::HandleGoAway(EventRecord& event) {
    return fWindow && windowFrameworkHooks().trackBox(fWindow, event.where, inGoAway);
}

void CDialog::HandleDragWindow(EventRecord& event) {
    if (!fWindow) return;
    DragReferencedWindow(fWindow, event.where, nullptr);
    HandleOffsetHelp();
}

namespace {
void resizeByGrow(CWindow& object, WindowRef w, Point where) {
    const Rect screen = mainScreen();
    // The limits are packed into a Rect: top and left hold the smallest height and width, bottom
    // and right the largest.
    const Rect limits{object.minimumHeight(), object.minimumWidth(), screen.bottom, screen.right};
    const SInt32 size = windowFrameworkHooks().growWindow(w, where, limits);
    if (size == 0) return;
    // Height and width share one number: 19661280 is 300 × 65536 + 480, so the width is 480 and
    // the height 300.
    short width = short(size & 0xFFFF), height = short((size >> 16) & 0xFFFF);
    // Never below the minimum nor beyond the screen, whatever the tracking answered.
    width = std::clamp(width, limits.left, std::max(limits.left, limits.right));
    // std::clamp needs a lower bound that is not above the upper one. The std::max keeps that true
    // on a screen smaller than the minimum size, where the minimum wins.
    height = std::clamp(height, limits.top, std::max(limits.top, limits.bottom));
    object.Resize(width, height);
}
} // namespace

void CDialog::HandleResize(EventRecord& event) {
    if (fWindow) resizeByGrow(*this, fWindow, event.where);
}

void CDialog::ChangeDialogProc(short) {
    // One window definition serves every dialog of this toolkit: nothing to rebuild.
}

// ---- CFWindow

CFWindow::CFWindow() = default;

CFWindow::CFWindow(short windowResource) : CWindow() {
    WindowRef w = getNewCWindow(windowResource, nullptr, nullptr);
    if (!w) {
        // Top, left, bottom, right: a window 480 wide and 300 high. With it, unlike in
        // CWindow(short), w is not null when it reaches bindWindow.
        const Rect fallback{80, 60, 380, 540};
        w = newCWindow(nullptr, &fallback, nullptr, true, 0, nullptr, true, nullptr);
    }
    bindWindow(w, kCFWindowKind);
    fSavedPosition = Point{0, 0};
    w->windowClass = kFloatingClass;
    w->hilited = true; // floating windows stay highlighted while the application is in front
    SelectWindow(w);
}

CFWindow::~CFWindow() = default;

void CFWindow::Resume(EventRecord& event) {
    CWindow::Resume(event);
    // The base class highlights only the front window, while a floating window is highlighted
    // wherever it stands in the order.
    if (fWindow) fWindow->hilited = true;
    if (fWindow && (fSavedPosition.h != 0 || fSavedPosition.v != 0))
        MoveWindow(fWindow, fSavedPosition.h, fSavedPosition.v, false);
}

void CFWindow::Suspend(EventRecord& event) {
    CWindow::Suspend(event);
    if (!fWindow) return;
    // The position has to be saved before the move, or Resume would bring the window back to
    // (-1000, -1000).
    fSavedPosition = contentTopLeft(fWindow);
    MoveWindow(fWindow, -1000, -1000, false);
}

void CFWindow::Update(EventRecord&) {
    {
        const q7n::qd::SavedPort saved;
        Draw();
    }
    host::windowDrawn(fWindow);
}

void CFWindow::HandleClick(EventRecord&) {
    if (fWindow) SelectWindow(fWindow);
}
void CFWindow::HandleMenuSelection(short, short) {}
void CFWindow::Idle() {}

Boolean CFWindow::HandleKeyDown(EventRecord& event) {
    if (!fWindow) return false;
    // Whatever the dialog code does with the key, the answer is false, so the caller sees it as
    // not consumed.
    asDialogKind(fWindow, [&] {
        DialogPtr found = nullptr;
        short item = -1;
        return myDialogSelect(&event, &found, &item);
    });
    return false;
}

void CFWindow::HandleMouseDown(EventRecord& event) {
    WindowRef w = nullptr;
    const short part = FindWindow(event.where, &w);
    if (!w) w = FrontWindow();
    switch (part) {
    case inContent:
        HandleClick(event);
        break;
    case inDrag:
        HandleDragWindow(event);
        break;
    case inGrow:
        HandleResize(event);
        break;
    case inGoAway:
        // Not followed by a delete as in CDialog: HandleGoAway has already deleted the object when
        // it returns true.
        HandleGoAway(event);
        break;
    case inZoomIn:
    case inZoomOut:
        if (windowFrameworkHooks().trackBox(w, event.where, part)) HandleZoom(part);
        break;
    default:
        break;
    }
}

// After true the object no longer exists, so the caller may only look at the result.
Boolean CFWindow::HandleGoAway(EventRecord& event) {
    if (!fWindow || !windowFrameworkHooks().trackBox(fWindow, event.where, inGoAway)) return false;
    delete this;
    return true;
}

void CFWindow::HandleDragWindow(EventRecord& event) {
    if (!fWindow) return;
    DragReferencedWindow(fWindow, event.where, nullptr);
    HandleOffsetHelp();
}

void CFWindow::HandleResize(EventRecord& event) {
    if (fWindow) resizeByGrow(*this, fWindow, event.where);
}

// ---- CFDialog

CFDialog::CFDialog() = default;

// The default constructor of CFWindow is used so that no window is made from a WIND resource; the
// dialog's own window is bound instead. Without the dialog fWindow stays null, which the handlers
// check before they work.
CFDialog::CFDialog(short dialogResource) : CFWindow() {
    fDialog = getNewDialog(dialogResource, nullptr, nullptr);
    if (!fDialog) return; // no window: the owner checks
    bindWindow(dialogWindow(fDialog), kCFDialogKind);
    fSavedPosition = Point{0, 0};
    fWindow->windowClass = kFloatingClass;
    SelectWindow(fWindow);
}

CFDialog::~CFDialog() {
    if (fWindow) {
        fWindow->windowClass = kMovableModalClass;
        // The kind leaves the framework's range before disposal. As in CDialog, the cleared
        // fWindow stops the base destructor from disposing of the window again.
        SetWindowKind(fWindow, kDialogWindowKind);
        ::disposeDialog(fDialog);
        fWindow = nullptr;
        fDialog = nullptr;
    }
}

void CFDialog::Update(EventRecord& event) {
    if (!fWindow) return;
    const q7n::qd::SavedPort saved(fPort);
    Draw();
    host::windowDrawn(fWindow);
    // The event is passed to the dialog code only after Draw has run and the host has been told.
    asDialogKind(fWindow, [&] {
        DialogPtr found = nullptr;
        short item = -1;
        return myDialogSelect(&event, &found, &item);
    });
}

void CFDialog::HandleClick(EventRecord& event) {
    if (!fWindow) return;
    // The answer is carried out of the block so that the saved port ends its life before the
    // object is deleted; the deletion also disposes of the window's own port.
    Boolean close = false;
    {
        const q7n::qd::SavedPort saved;
        SelectWindow(fWindow);
        if (fPort) SetPort(fPort);
        short item = -1;
        asDialogKind(fWindow, [&] {
            DialogPtr found = nullptr;
            return myDialogSelect(&event, &found, &item);
        });
        close = HandleItemHit(item);
    }
    if (close) delete this;
}

void CFDialog::Idle() {}

Boolean CFDialog::HandleKeyDown(EventRecord& event) {
    if (!fWindow) return false;
    short item = -1;
    asDialogKind(fWindow, [&] {
        DialogPtr found = nullptr;
        return myDialogSelect(&event, &found, &item);
    });
    HandleItemHit(item);
    return false;
}

Boolean CFDialog::HandleItemHit(short) {
    return false;
}

CFDialog::operator DialogPtr() {
    return fDialog;
}

namespace {
// The installed wheel handlers, oldest first.
std::vector<std::pair<WindowRef, std::function<void(short, long)>>>& wheelHandlers() {
    // A function-local static is built at the first call, so handlers can be installed from other
    // static initialisers without depending on their order.
    static std::vector<std::pair<WindowRef, std::function<void(short, long)>>> handlers;
    return handlers;
}
} // namespace

void InstallWheelHandler(WindowRef window, std::function<void(short axis, long delta)> handler) {
    // Removing first keeps the list at one handler per window. An empty handler therefore just
    // uninstalls the present one.
    RemoveWheelHandler(window);
    if (window && handler) wheelHandlers().emplace_back(window, std::move(handler));
}

void RemoveWheelHandler(WindowRef window) {
    auto& list = wheelHandlers();
    list.erase(
        std::remove_if(list.begin(), list.end(), [window](const auto& h) { return h.first == window; }),
        list.end());
}

Boolean dispatchWheel(WindowRef window, short axis, long delta) {
    // The function returns right after the call. Going on with the loop would not be allowed,
    // since the handler may have installed or removed entries and so invalidated the iteration.
    // The copy keeps the callable alive while it runs.
    for (auto& [w, handler] : wheelHandlers())
        if (w == window) {
            auto call = handler; // the handler may remove itself
            call(axis, delta);
            return true;
        }
    return false;
}

Rect mainScreen() {
    const auto mode = display::mainDisplay().current();
    return Rect{0, 0, short(mode.height), short(mode.width)};
}

} // namespace q7n::ui

// ---- Window functions

void SelectReferencedWindow(WindowRef window) {
    SelectWindow(window);
}

void DragReferencedWindow(WindowRef window, Point start, const Rect* limit) {
    if (!window) return;
    // Without a limit the whole main screen bounds the drag.
    const Rect bounds = limit ? *limit : q7n::ui::mainScreen();
    const Point to = q7n::ui::windowFrameworkHooks().dragWindow(window, start, bounds);
    // The window moves by the distance the mouse travelled, not to the release point: pressed at h
    // 100, v 50 and released at h 130, v 45 gives an offset of 30 and -5. An unchanged point means
    // no move.
    if (to.h != start.h || to.v != start.v)
        OffsetWindow(window, short(to.h - start.h), short(to.v - start.v));
}

WindowRef newCWindow(void*, const Rect* bounds, ConstStr255Param title, Boolean visible, short, WindowRef,
                     Boolean goAwayFlag, void* refCon) {
    // Bounds are required. The storage, window definition and behind arguments are ignored, as the
    // toolkit's model allocates the window.
    if (!bounds) return nullptr;
    WindowRef w = q7n::ui::newWindow(*bounds);
    w->visible = visible;
    w->goAwayBox = goAwayFlag;
    w->refCon = refCon;
    if (title) setWindowTitleWithPascalString(w, title);
    return w;
}

WindowRef getNewCWindow(short resource, void*, WindowRef) {
    auto j = q7n::ui::readResource("WIND", resource);
    Rect bounds{};
    if (!j || !q7n::ui::readRect(*j, "bounds", bounds)) return nullptr;
    bool visible = true, goAway = true;
    // A key with the wrong type throws. Both flags are read before the window is made, so nothing
    // has to be freed on this path.
    try {
        visible = j->value("visible", true);
        goAway = j->value("goAway", true);
    } catch (const std::exception& e) {
        q7n::reportFault("windows",
                         "window resource " + std::to_string(resource) + " is damaged: " + e.what());
        return nullptr;
    }
    WindowRef w = q7n::ui::newWindow(bounds);
    w->visible = visible;
    w->goAwayBox = goAway;
    return w;
}

DialogPtr getNewDialog(short resource, void*, WindowRef) {
    auto j = q7n::ui::readResource("DLOG", resource);
    Rect bounds{};
    if (!j || !q7n::ui::readRect(*j, "bounds", bounds)) return nullptr;
    DialogPtr d = q7n::ui::newDialog(bounds);
    try {
        d->window.visible = j->value("visible", true);
        d->window.goAwayBox = j->value("goAway", false);
        d->defaultItem = j->value("default", short(1));
        d->cancelItem = j->value("cancel", short(0));
        // Without an "items" key the item list has the dialog's own number: dialog 200 then takes
        // item list 200. A false result or an exception leads to the disposal below.
        if (q7n::ui::loadItems(d, j->value("items", resource))) return d;
    } catch (const std::exception& e) {
        q7n::reportFault("windows",
                         "dialog resource " + std::to_string(resource) + " is damaged: " + e.what());
    }
    // The model's own disposeDialog is enough here, because the dialog has not been through
    // bindWindow: it has no port and the host has not been told of it.
    q7n::ui::disposeDialog(d);
    return nullptr;
}

void disposeDialog(DialogPtr dialog) {
    if (!dialog) return;
    // The host is told while the window still exists, then the port goes, and the model is freed
    // last because both earlier steps still use the window inside it.
    q7n::ui::host::windowGone(&dialog->window);
    q7n::ui::dropPort(&dialog->window);
    q7n::ui::disposeDialog(dialog);
}

void disposeWindow(WindowRef window) {
    if (!window) return;
    // A dialog's window is part of the dialog, so it must be freed through its owner and not on
    // its own.
    if (window->dialog) {
        disposeDialog(window->dialog);
        return;
    }
    q7n::ui::host::windowGone(window);
    q7n::ui::dropPort(window);
    q7n::ui::disposeWindow(window);
}

void showWindow(WindowRef window) {
    if (!window) return;
    window->visible = true;
    q7n::ui::noteWindowChanged(window);
}

void HiliteFloatWindow(Boolean) {}
void approvalDebugBuffer() {}

short FindWindow(Point where, WindowRef* window) {
    if (window) *window = nullptr;
    for (WindowRef w : q7n::ui::windowOrder()) {
        if (!w->visible) continue;
        const Rect& s = w->structure;
        // Left and top edges belong to the window, right and bottom edges do not, so two windows
        // side by side do not both claim a point.
        if (where.h < s.left || where.h >= s.right || where.v < s.top || where.v >= s.bottom) continue;
        if (window) *window = w;
        // At or below the content's top the press is in the content or the grow box. With content
        // right 540 and bottom 380 the grow box starts at h 525, v 365; a dialog answers inContent
        // there.
        if (where.v >= w->content.top) {
            // The grow box: the bottom-right 15 pixels.
            if (where.h >= w->content.right - 15 && where.v >= w->content.bottom - 15 && w->dialog == nullptr)
                return inGrow;
            return inContent;
        }
        // Above the content lies the title area. The close box takes 14 pixels of it: with a left
        // edge of 60 these are h 66 to 79, and the rest drags the window.
        if (w->goAwayBox && where.h >= s.left + 6 && where.h < s.left + 20) return inGoAway;
        return inDrag;
    }
    return inNoWindow;
}
