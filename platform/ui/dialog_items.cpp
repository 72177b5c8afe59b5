// Dialog items, help tags, item colours and window operations on the headless model.
#include "platform/ui/dialog_items.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fstream>
#include <iterator>
#include <optional>

#include "platform/base/not_yet.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/geometry/units.h"
#include "platform/qd/cg_context.h"
#include "platform/qd/pictures.h"
#include "platform/resources/resources.h"
#include "platform/system/display.h"
#include "platform/toolbox/control_data.h"
#include "platform/toolbox/image_codecs.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_wrappers.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alerts.h"

namespace {

// putItemText and addItem cut texts to this many bytes, so a stored text and its terminator fit a
// 256-byte buffer. The cut counts bytes, not characters.
constexpr std::size_t kMaxItemText = 255;

// The state shared by the whole process. The observer and the windows are plain pointers that are
// not owned here; without an observer, changes are stored but not reported.
struct ModelState {
    q7n::ui::ModelObserver* observer = nullptr;
    q7n::ui::HelpContent tag;
    bool menuBar = true;
    std::vector<Rect> screens;
    std::vector<WindowRef> order; // front first; every window made here and not yet disposed
};

// Built on first use, so code that runs during static initialisation elsewhere can already reach
// it.
ModelState& model() {
    static ModelState m;
    return m;
}

void itemChanged(DialogRef d, short item) {
    if (model().observer) model().observer->itemChanged(d, item);
}
// Accepts null, so callers can pass an item's control without checking that it has one.
void controlChanged(ControlRef c) {
    if (model().observer && c) model().observer->controlChanged(c);
}
void windowChanged(WindowRef w) {
    if (model().observer && w) model().observer->windowChanged(w);
}

// A Pascal string holds its length in byte 0: the bytes 3, 'a', 'b', 'c' give "abc". Null gives an
// empty text.
std::string pascalText(ConstStr255Param p) {
    return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : std::string();
}

// Texts of kinds 8, 16 and 136 live in their control when there is one; all others in the item.
std::string* textOf(DialogRef d, short item) {
    DialogItem* it = q7n::ui::dialogItem(d, item);
    if (!it) return nullptr;
    const short kind = it->kind;
    const bool textKind = kind == kStaticTextDialogItem || kind == kEditTextDialogItem ||
                          kind == (kStaticTextDialogItem | kItemDisableBit);
    // The result points into the control or the item itself, so it must not be kept across a call
    // that adds or disposes either.
    if (textKind && it->control) return &it->control->text;
    return &it->text;
}

std::string itemText(DialogRef d, short item) {
    const std::string* t = textOf(d, item);
    return t ? *t : std::string();
}

// The setters for item text all come through here, which keeps the length limit and the change
// reports in one place. The observer is told even when the new text equals the old.
void putItemText(DialogRef d, short item, std::string text) {
    std::string* t = textOf(d, item);
    if (!t) return;
    if (text.size() > kMaxItemText) text.resize(kMaxItemText);
    *t = std::move(text);
    itemChanged(d, item);
    // The item is looked up again because the observer has just run; no item pointer is held
    // across that call.
    if (DialogItem* it = q7n::ui::dialogItem(d, item)) controlChanged(it->control);
}

// Null means either that the item does not exist or that it has no control; callers treat both
// alike.
ControlRef controlOf(DialogRef d, short item) {
    DialogItem* it = q7n::ui::dialogItem(d, item);
    return it ? it->control : nullptr;
}

// The value is stored as given. It is not brought into the control's minimum and maximum.
void setValue(ControlRef c, SInt32 v) {
    if (!c) return;
    c->value = v;
    controlChanged(c);
}

// Output longer than 63 characters is cut, and the buffer stays terminated.
std::string formatted(const char* format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// Window-local to global: offset by the content's top-left.
Rect windowToGlobal(WindowRef w, Rect r) {
    // With the content at left 100, top 50, a local rectangle at left 20, top 10 moves to left
    // 120, top 60. This does not depend on the current port.
    OffsetRect(&r, w->content.left, w->content.top);
    return r;
}

// A string missing from the list becomes an empty text, so the help built from it is still set,
// with nothing in it.
std::string listText(short list, short index) {
    return q7n::res::indString(list, index).value_or(std::string());
}

OSStatus setControlHelpText(ControlRef control, const Rect* localRect, std::string text) {
    if (!control) return noErr;
    Rect r = localRect ? *localRect : control->bounds;
    // Conversion goes through QuickDraw's current port, so the port of the control's window must
    // be current when help is set. Window help uses the window's content position instead.
    LocalToGlobalRect(&r);
    control->help = q7n::ui::HelpContent{true, r, std::move(text)};
    controlChanged(control);
    return noErr;
}

OSStatus setWindowHelpText(WindowRef window, const Rect* localRect, std::string text) {
    if (!window) return noErr;
    // Without a rectangle the hot area is an empty one at the content's top-left corner.
    const Rect r = localRect ? *localRect : Rect{0, 0, 0, 0};
    window->help = q7n::ui::HelpContent{true, windowToGlobal(window, r), std::move(text)};
    windowChanged(window);
    return noErr;
}

// Moves only the hot rectangle; the text stays. Moving help that was never set answers
// errHelpNoContent.
OSStatus offsetHelp(q7n::ui::HelpContent& help, short dh, short dv) {
    if (!help.present) return errHelpNoContent;
    OffsetRect(&help.hotRect, dh, dv);
    return noErr;
}

// Puts the structure's top-left at (h, v) and moves the content by the same distance, so the frame
// around the content keeps its size.
void moveWindowTo(WindowRef w, short h, short v) {
    const short dh = short(h - w->structure.left), dv = short(v - w->structure.top);
    OffsetRect(&w->structure, dh, dv);
    OffsetRect(&w->content, dh, dv);
    windowChanged(w);
}

// The colour icon resources/cicn/<n>.png; nothing when missing or damaged.
std::optional<q7n::codec::ArgbImage> colourIcon(short number) {
    std::ifstream in(q7n::res::file("cicn", number, "png"), std::ios::binary);
    // A missing file is an ordinary case and stays silent; only a file that opens but cannot be
    // decoded, or decodes to no pixels, is reported as a fault.
    if (!in) return std::nullopt;
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    auto image = q7n::codec::decodePng(bytes);
    if (!image || image->width <= 0 || image->height <= 0) {
        q7n::reportFault("icons", "damaged colour icon " + std::to_string(number));
        return std::nullopt;
    }
    return image;
}

void greyForeColor(unsigned short grey) {
    const RGBColor c{grey, grey, grey};
    QDRGBForeColor(&c);
}

} // namespace

// Data held for the control outside the object must go with it, since a later control may be given
// the same address.
OpaqueControlRef::~OpaqueControlRef() {
    forgetControlData(this);
}

OpaqueWindowPtr::~OpaqueWindowPtr() {
    // The order list holds plain pointers, so a dying window takes itself out; otherwise
    // FrontWindow or windowOfEventMessage would read freed memory.
    std::erase(model().order, this);
    for (auto& c : controls)
        if (c->picture) DisposeHandle(reinterpret_cast<Handle>(c->picture));
}

namespace q7n::ui {

// The observer is not owned: it must outlive its registration or be replaced by null first.
void setModelObserver(ModelObserver* observer) {
    model().observer = observer;
}

// The window is a member of the dialog object, and the order list holds its address. It therefore
// lives exactly as long as the dialog and starts as the frontmost entry.
DialogRef newDialog(const Rect& content) {
    auto* d = new OpaqueDialogPtr;
    d->window.content = content;
    d->window.structure = content;
    // Only the top differs between the two rectangles: content top 100 under a title bar of 22
    // gives structure top 78. Left, right and bottom coincide.
    d->window.structure.top = short(content.top - d->window.titleBarHeight);
    d->window.kind = kDialogWindowKind;
    d->window.dialog = d;
    model().order.insert(model().order.begin(), &d->window);
    return d;
}

// Deleting the dialog also destroys its embedded window, whose destructor leaves the window order
// and releases the control pictures.
void disposeDialog(DialogRef dialog) {
    delete dialog;
}

WindowRef newWindow(const Rect& content) {
    auto* w = new OpaqueWindowPtr;
    w->content = content;
    w->structure = content;
    w->structure.top = short(content.top - w->titleBarHeight);
    model().order.insert(model().order.begin(), w);
    return w;
}

// Only for windows from newWindow. A dialog's window is part of the dialog's own allocation and
// must go through disposeDialog.
void disposeWindow(WindowRef window) {
    delete window;
}

// The window owns the control. The returned pointer stays valid while further controls are added,
// because the list moves only its owning pointers, not the controls themselves.
ControlRef newControl(WindowRef window, OSType kind, const Rect& bounds, ControlRef parent) {
    if (!window) return nullptr;
    auto c = std::make_unique<OpaqueControlRef>();
    c->kind = kind;
    c->bounds = bounds;
    c->parent = parent;
    c->window = window;
    window->controls.push_back(std::move(c));
    return window->controls.back().get();
}

void disposeControl(ControlRef control) {
    if (!control || !control->window) return;
    WindowRef w = control->window;
    // The window's own pointers to the control are cleared before the control is freed.
    if (w->focus == control) w->focus = nullptr;
    if (w->defaultButton == control) w->defaultButton = nullptr;
    auto& list = w->controls;
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->get() == control) {
            // Erasing destroys the control, so the observer is told about the window instead. It
            // also invalidates the iterator, hence the return straight after.
            list.erase(it);
            windowChanged(w);
            return;
        }
}

// Answers the new item's number, which is its place in the list counted from 1; 0 means there was
// no dialog. A controlKind of 0 makes an item without a control.
short addItem(DialogRef dialog, short kind, const Rect& rect, std::string_view text, OSType controlKind) {
    if (!dialog) return 0;
    DialogItem it;
    it.kind = kind;
    it.rect = rect;
    it.text = std::string(text.substr(0, kMaxItemText));
    if (controlKind) {
        it.control = newControl(&dialog->window, controlKind, rect);
        // Both copies are filled because textOf reads the control's text for static and edit text,
        // but the item's own for other kinds.
        it.control->text = it.text;
    }
    dialog->items.push_back(std::move(it));
    return short(dialog->items.size());
}

WindowRef dialogWindow(DialogRef dialog) {
    return dialog ? &dialog->window : nullptr;
}

// Item numbers start at 1: with three items, 1 to 3 are valid and 3 is index 2, while 0, negative
// numbers and 4 give null. Adding an item may invalidate the pointer.
DialogItem* dialogItem(DialogRef dialog, short item) {
    if (!dialog || item < 1 || std::size_t(item) > dialog->items.size()) return nullptr;
    return &dialog->items[std::size_t(item) - 1];
}

// This is the live list, not a copy: making, selecting or disposing a window changes it, so do not
// do so while iterating over it.
const std::vector<WindowRef>& windowOrder() {
    return model().order;
}

void noteWindowChanged(WindowRef window) {
    windowChanged(window);
}

// The pointer leads to the single shared tag, whose content the next DisplayHelp or HideHelp
// replaces.
const HelpContent* shownHelpTag() {
    return model().tag.present ? &model().tag : nullptr;
}

bool menuBarVisible() {
    return model().menuBar;
}

// MoveLastWindowPos reads this list. The first screen is the one stray windows are brought back
// to; an empty list makes it use the main device.
void setScreens(std::vector<Rect> screens) {
    model().screens = std::move(screens);
}

} // namespace q7n::ui

ControlRef getItemControlHandle(DialogRef dialog, short item) {
    return controlOf(dialog, item);
}

// The caller's rectangle is left untouched when the item does not exist.
void getDPItemRect(DialogRef dialog, short item, Rect* rect) {
    DialogItem* it = q7n::ui::dialogItem(dialog, item);
    if (it && rect) *rect = it->rect;
}

void setDPItemRect(DialogRef dialog, short item, const Rect* rect) {
    DialogItem* it = q7n::ui::dialogItem(dialog, item);
    if (!it || !rect) return;
    it->rect = *rect;
    // The item's rectangle and its control's bounds are kept equal, so code that reads either one
    // sees the same place.
    if (it->control) it->control->bounds = *rect;
    itemChanged(dialog, item);
}

void OffsetDialogItem(DialogRef dialog, short item, short dh, short dv) {
    Rect r{};
    if (!q7n::ui::dialogItem(dialog, item)) return;
    getDPItemRect(dialog, item, &r);
    OffsetRect(&r, dh, dv);
    setDPItemRect(dialog, item, &r);
}

// The top-left corner stays; negative amounts shrink the item, and nothing stops its right or
// bottom edge from passing the opposite one.
void StretchDialogItem(DialogRef dialog, short item, short dh, short dv) {
    Rect r{};
    if (!q7n::ui::dialogItem(dialog, item)) return;
    getDPItemRect(dialog, item, &r);
    r.right = short(r.right + dh);
    r.bottom = short(r.bottom + dv);
    setDPItemRect(dialog, item, &r);
}

void hiliteCheckBox(DialogRef dialog, short item, UInt8 on) {
    ControlRef c = controlOf(dialog, item);
    if (!c) return;
    // Turning the box on also resets its highlight to 0; turning it off leaves the highlight
    // alone.
    if (on) c->hilite = 0;
    setValue(c, on);
}

// Only the low byte is returned: a value of 256 reads as 0 here, although flipCheckBox would treat
// it as on.
UInt8 getHiliteCheckBox(DialogRef dialog, short item) {
    ControlRef c = controlOf(dialog, item);
    return c ? UInt8(c->value & 0xFF) : 0;
}

void flipCheckBox(DialogRef dialog, short item) {
    ControlRef c = controlOf(dialog, item);
    // Any value other than 0 counts as on, so 2 flips to 0 and 0 flips to 1.
    if (c) setValue(c, c->value == 0 ? 1 : 0);
}

SInt32 getControlValue(DialogRef dialog, short item) {
    ControlRef c = controlOf(dialog, item);
    return c ? c->value : 0;
}

void setControlValue(DialogRef dialog, short item, SInt32 value) {
    setValue(controlOf(dialog, item), value);
}

void setControlMax(DialogRef dialog, short item, SInt32 value) {
    if (ControlRef c = controlOf(dialog, item)) {
        // The current value is not adjusted, even when it now lies above the maximum.
        c->maximum = value;
        controlChanged(c);
    }
}

void setControlMin(DialogRef dialog, short item, SInt32 value) {
    if (ControlRef c = controlOf(dialog, item)) {
        c->minimum = value;
        controlChanged(c);
    }
}

Boolean getRadioButton(DialogRef dialog, short item) {
    ControlRef c = controlOf(dialog, item);
    // Only exactly 1 counts as chosen, unlike flipCheckBox, where every nonzero value is on.
    return c && c->value == 1;
}

// Changes this one button only; turning off the others of its group is left to the caller.
void setRadioButton(DialogRef dialog, short item, Boolean on) {
    setValue(controlOf(dialog, item), on ? 1 : 0);
}

void HiliteButton(DialogRef dialog, short item, Boolean on) {
    if (ControlRef c = controlOf(dialog, item)) {
        c->hilite = on ? kControlButtonPart : 0;
        controlChanged(c);
    }
}

// Nothing is drawn here: the item is recorded as the default and the observer is told. For an item
// without a control the window's default button becomes null, while the item number is still kept.
void drawOkRound(DialogRef dialog, short item) {
    if (!q7n::ui::dialogItem(dialog, item)) return;
    dialog->defaultItem = item;
    dialog->window.defaultButton = controlOf(dialog, item);
    windowChanged(&dialog->window);
}

// No size is passed, so the buffer must hold the whole text and its terminator. An item that does
// not exist gives an empty string.
void getItemStr(DialogRef dialog, short item, char* buffer) {
    if (!buffer) return;
    const std::string t = itemText(dialog, item);
    std::memcpy(buffer, t.c_str(), t.size() + 1);
}

// The size n includes the terminator: with n = 4, "12345" is copied as "123". With n = 0 nothing
// is written at all, and a negative n writes only the terminator.
void getItemStr(DialogRef dialog, short item, char* buffer, long n) {
    if (!buffer || n == 0) return;
    if (n < 0) {
        buffer[0] = 0;
        return;
    }
    std::string t = itemText(dialog, item);
    t.resize(std::min<std::size_t>({t.size(), std::size_t(n - 1), kMaxItemText}));
    std::memcpy(buffer, t.c_str(), t.size() + 1);
}

void setItemStr(DialogRef dialog, short item, const char* text) {
    // Null leaves the old text in place; an empty string clears it.
    if (text) putItemText(dialog, item, text);
}

// Takes out every character that cannot belong to a plain number and answers whether any was
// removed: "12a.5 mm" becomes "12.5" and gives true. Where signs and points stand is not checked,
// so "1-2" stays.
Boolean rejectNoNumChar(DialogRef dialog, short item) {
    if (!textOf(dialog, item)) return false;
    const std::string t = itemText(dialog, item);
    std::string kept;
    for (char ch : t)
        if ((ch >= '0' && ch <= '9') || ch == '+' || ch == '-' || ch == '.') kept.push_back(ch);
    const bool removed = kept.size() != t.size();
    // The text is written back even when nothing was removed, so each call on an existing item
    // reports a change to the observer.
    putItemText(dialog, item, kept);
    return removed;
}

// Reading also cleans the field. Parsing stops at the first character that does not fit a whole
// number: "12.5" gives 12, "1-2" gives 1 and an empty field gives 0.
long getItemNum(DialogRef dialog, short item) {
    rejectNoNumChar(dialog, item);
    return std::strtol(itemText(dialog, item).c_str(), nullptr, 10);
}

void setItemNum(DialogRef dialog, short item, long value) {
    putItemText(dialog, item, std::to_string(value));
}

long getItemLimitNum(DialogRef dialog, short item, long min, long max) {
    // Raised to min, then lowered to max: max wins when the two cross.
    const long v = std::min(std::max(getItemNum(dialog, item), min), max);
    // Written back even when the number was in range, so the field shows what is really used:
    // "12.5" becomes "12".
    setItemNum(dialog, item, v);
    return v;
}

// Outside the range the field gets def, not the nearest limit: with 1 to 100 and def 10, a typed
// 250 becomes 10. Inside it the cleaned text stays, so "12.5" answers 12 and still shows "12.5".
// def itself is not checked.
long checkItemNum(DialogRef dialog, short item, long min, long max, long def) {
    const long v = getItemNum(dialog, item);
    if (v >= min && v <= max) return v;
    setItemNum(dialog, item, def);
    return def;
}

SInt32 getItemRobLong(DialogRef dialog, short item) {
    // Cleaning comes first, so a typed unit is dropped: "10 mm" is read as "10" in the user's
    // current unit.
    rejectNoNumChar(dialog, item);
    return str2RobLong(itemText(dialog, item).c_str());
}

void setItemRobLong(DialogRef dialog, short item, SInt32 value) {
    char buf[kLengthTextSize];
    putItemText(dialog, item, robLong2Str(buf, value));
}

// The limits and def are in stage units, as is the answer, whatever unit the field shows.
SInt32 checkItemRobLong(DialogRef dialog, short item, SInt32 min, SInt32 max, SInt32 def) {
    const SInt32 v = getItemRobLong(dialog, item);
    if (v >= min && v <= max) return v;
    setItemRobLong(dialog, item, def);
    return def;
}

double getItemDouble(DialogRef dialog, short item) {
    rejectNoNumChar(dialog, item);
    return std::strtod(itemText(dialog, item).c_str(), nullptr);
}

void setItemDouble(DialogRef dialog, short item, double value) {
    // Three decimals are kept, so 0.0004 is shown as 0.000 and reads back as 0.
    putItemText(dialog, item, formatted("%0.3f", value));
}

// Answers millimetres: 100 mil give 2.54 and 2 inches give 50.8. Unlike the other readers it does
// not clean the field first, so parsing simply stops at the first character that does not fit.
double getItemRealDouble(DialogRef dialog, short item) {
    const double v = std::strtod(itemText(dialog, item).c_str(), nullptr);
    if (gScaleType == kScaleMil) return v * 0.0254;
    if (gScaleType == kScaleInch) return v * 25.4;
    return v;
}

void setItemRealDouble(DialogRef dialog, short item, double millimetres) {
    if (gScaleType == kScaleMil)
        putItemText(dialog, item, formatted("%0.1f", millimetres / 0.0254));
    else if (gScaleType == kScaleInch)
        putItemText(dialog, item, formatted("%0.4f", millimetres / 25.4));
    else
        putItemText(dialog, item, formatted("%0.3f", millimetres));
}

// There is one tag for the whole process, so a new one replaces the old. The rectangle is local to
// the current port, and a null text gives an empty tag.
OSStatus DisplayHelp(const Rect* localRect, ConstStr255Param text) {
    if (!localRect) return paramErr;
    Rect r = *localRect;
    LocalToGlobalRect(&r);
    model().tag = q7n::ui::HelpContent{true, r, pascalText(text)};
    if (model().observer) model().observer->helpTagChanged(&model().tag);
    return noErr;
}

void HideHelp() {
    // Fresh content replaces the old tag, and the observer gets null, even if no tag was showing.
    model().tag = q7n::ui::HelpContent{};
    if (model().observer) model().observer->helpTagChanged(nullptr);
}

OSStatus SetWindowHelp(WindowRef window, const Rect* localRect, ConstStr255Param text) {
    return setWindowHelpText(window, localRect, pascalText(text));
}

OSStatus SetWindowHelp(WindowRef window, const Rect* localRect, short list, short index) {
    return setWindowHelpText(window, localRect, listText(list, index));
}

OSStatus SetControlHelp(ControlRef control, const Rect* localRect, ConstStr255Param text) {
    return setControlHelpText(control, localRect, pascalText(text));
}

OSStatus SetControlHelp(ControlRef control, const Rect* localRect, short list, short index) {
    return setControlHelpText(control, localRect, listText(list, index));
}

OSStatus SetItemHelp(DialogRef dialog, short item, ConstStr255Param text) {
    DialogItem* it = q7n::ui::dialogItem(dialog, item);
    // Help is stored in the control, so an item without one cannot carry any. Here that is an
    // error, whereas SetControlHelp accepts a null control silently.
    if (!it || !it->control) return errItemNotControl;
    return setControlHelpText(it->control, &it->rect, pascalText(text));
}

OSStatus SetItemHelp(DialogRef dialog, short item, short list, short index) {
    DialogItem* it = q7n::ui::dialogItem(dialog, item);
    if (!it || !it->control) return errItemNotControl;
    return setControlHelpText(it->control, &it->rect, listText(list, index));
}

OSStatus OffsetControlHelp(ControlRef control, short dh, short dv) {
    if (!control) return noErr;
    const OSStatus s = offsetHelp(control->help, dh, dv);
    controlChanged(control);
    return s;
}

OSStatus OffsetWindowHelp(WindowRef window, short dh, short dv) {
    if (!window) return noErr;
    const OSStatus s = offsetHelp(window->help, dh, dv);
    windowChanged(window);
    return s;
}

OSStatus OffsetItemHelp(DialogRef dialog, short item, short dh, short dv) {
    ControlRef c = controlOf(dialog, item);
    if (!c) return errItemNotControl;
    return OffsetControlHelp(c, dh, dv);
}

// Shows the slider's value as a help tag beside it. Answers -1, leaving any earlier tag as it was,
// when the control is not a slider or the mouse is outside it.
OSStatus DisplaySliderValueHelp(ControlRef slider, Point mouse, Boolean embedded) {
    if (!slider || slider->kind != kControlKindSlider) return -1;
    const std::string text = std::to_string(slider->value);
    Str255 p{};
    // A 32-bit value has at most 11 characters with its sign, so the length always fits the Pascal
    // string.
    p[0] = UInt8(text.size());
    std::memcpy(p + 1, text.data(), text.size());
    Rect r = slider->bounds;
    if (embedded) {
        // Embedded bounds count from the parent's corner, so every ancestor's position is added: a
        // slider at left 10 in a parent at 30 inside one at 100 ends up at left 140.
        for (ControlRef up = slider->parent; up; up = up->parent)
            OffsetRect(&r, up->bounds.left, up->bounds.top);
        // Taking off the title bar's height treats the outermost bounds as starting at the top of
        // the title bar, not of the content.
        if (slider->window) OffsetRect(&r, 0, short(-slider->window->titleBarHeight));
    }
    if (!PtInRect(mouse, &r)) return -1;
    const short width = QDStringWidth(p);
    Rect tag{};
    // A slider wider than tall gets the tag above it, centred on the mouse: slider top 100, mouse
    // at 200 and text width 30 give left 185, right 215, top 64, bottom 80. Otherwise, squares
    // included, the tag starts at the mouse's height, 4 inside the left edge.
    if (r.right - r.left > r.bottom - r.top) {
        tag.left = short(mouse.h - width / 2);
        tag.right = short(tag.left + width);
        tag.bottom = short(r.top - 20);
        tag.top = short(tag.bottom - 16);
    } else {
        tag.left = short(r.left + 4);
        tag.right = short(r.left + 4 + width);
        tag.top = mouse.v;
        tag.bottom = short(mouse.v + 16);
    }
    return DisplayHelp(&tag, p);
}

OSStatus DisplaySliderValueHelp9(ControlRef slider, Point mouse) {
    return DisplaySliderValueHelp(slider, mouse, false);
}

OSStatus DisplaySliderValueHelpX(ControlRef slider, Point mouse) {
    return DisplaySliderValueHelp(slider, mouse, true);
}

void plotCIcon(GrafPtr, CIconHandle, Point) {
    // No code of this system makes colour icon records: the numbered icons are drawn instead.
    Q7N_NOT_YET("plotCIcon");
}

void plotCIcon(GrafPtr port, short iconNumber, const Rect* rect) {
    if (!port || !rect || rect->right <= rect->left || rect->bottom <= rect->top) return;
    const auto image = colourIcon(iconNumber);
    if (!image) return; // a missing icon draws nothing
    // SetCPixel draws into the current port, so the given port must be current during the loop;
    // the earlier one returns when this object goes out of scope.
    const q7n::qd::SavedPort saved(port);
    const long w = rect->right - rect->left, h = rect->bottom - rect->top;
    for (long y = 0; y < h; ++y) {
        // The icon is scaled by picking the nearest earlier source pixel, without smoothing: 32
        // rows drawn into 16 take source row 10 for y = 5.
        const std::uint8_t* row = image->row(y * image->height / h);
        for (long x = 0; x < w; ++x) {
            const std::uint8_t* px = row + std::size_t(x * image->width / w) * 4;
            // Opacity is all or nothing: below 128 the pixel is skipped, and from 128 up it is
            // drawn solid, without blending.
            if (px[0] < 128) continue; // transparent
            // Multiplying by 257 stretches 8 bits over the full 16-bit range: 0 stays 0 and 255
            // becomes 65535.
            const RGBColor c{UInt16(px[1] * 257), UInt16(px[2] * 257), UInt16(px[3] * 257)};
            SetCPixel(short(rect->left + x), short(rect->top + y), &c);
        }
    }
}

void plotCIcon2(short iconNumber, const Rect* rect) {
    GrafPtr port = nullptr;
    GetPort(&port);
    plotCIcon(port, iconNumber, rect);
}

short TrackCIcon(WindowRef window, short, const Rect* rect, Point mouse) {
    if (!rect) return 0;
    const q7n::qd::SavedPort saved;
    // GetMouse answers in the current port's coordinates, so the window's port is set to make the
    // point comparable with the window-local rectangle.
    if (window && window->port) SetPort(window->port);
    Point at = mouse;
    while (StillDown()) GetMouse(&at);
    // Where the button came up decides; without a press in progress the press point stands.
    if (!Button()) GetMouse(&at);
    return PtInRect(at, rect) ? short(1) : short(0);
}

void SetIconButtonIcon(ControlRef control, short iconNumber) {
    if (!control) return;
    control->iconNumber = iconNumber;
    controlChanged(control);
}

void SetIconButtonIcon(DialogRef dialog, short item, short iconNumber) {
    SetIconButtonIcon(controlOf(dialog, item), iconNumber);
}

void SetItemBackColor(DialogRef dialog, short item, const RGBColor* colour, short size, short just) {
    ControlRef c = controlOf(dialog, item);
    if (!c || !colour) return;
    // Flags are added, never cleared, so style settings made earlier stay in force. A size or
    // justification of 0 means leave that setting as it is.
    c->style.flags = short(c->style.flags | kControlUseBackColorMask);
    c->style.backColor = *colour;
    if (size) {
        c->style.flags = short(c->style.flags | kControlUseSizeMask);
        c->style.size = size;
    }
    if (just) {
        c->style.flags = short(c->style.flags | kControlUseJustMask);
        c->style.just = just;
    }
    controlChanged(c);
}

void SetItemFontColor(DialogRef dialog, short item, const RGBColor* colour, short size, short just) {
    ControlRef c = controlOf(dialog, item);
    if (!c || !colour) return;
    // This form sets size and justification even when they are 0, unlike the form that takes a
    // control, where 0 leaves them alone.
    c->style.flags =
        short(c->style.flags | kControlUseForeColorMask | kControlUseSizeMask | kControlUseJustMask);
    c->style.foreColor = *colour;
    c->style.size = size;
    c->style.just = just;
    controlChanged(c);
}

void SetItemFontColor(ControlRef control, const RGBColor* colour, short size, short just) {
    if (!control || !colour) return;
    control->style.flags = short(control->style.flags | kControlUseForeColorMask);
    control->style.foreColor = *colour;
    if (size) {
        control->style.flags = short(control->style.flags | kControlUseSizeMask);
        control->style.size = size;
    }
    if (just) {
        control->style.flags = short(control->style.flags | kControlUseJustMask);
        control->style.just = just;
    }
    controlChanged(control);
}

// Fills the area 4 units inside the well with the colour and stores it as the well's picture: a 20
// x 20 well gets a 12 x 12 swatch. A well of 8 or less in either direction keeps its old picture.
void SetControlButtonColor(WindowRef, ControlRef well, const RGBColor* colour) {
    if (!well || !colour) return;
    Rect r = well->bounds;
    InsetRect(&r, 4, 4);
    const long w = long(r.right) - r.left, h = long(r.bottom) - r.top;
    PicHandle picture = nullptr;
    if (CGImageRef image = w > 0 && h > 0 ? q7n::cg::createImage(w, h, std::size_t(w) * 4) : nullptr) {
        auto* p = static_cast<UInt8*>(q7n::cg::imagePixels(image));
        // Rows are created exactly w * 4 bytes long, so one pointer can run through all the pixels
        // without skipping padding at row ends.
        for (long i = 0; i < w * h; ++i, p += 4) {
            p[0] = 255;
            p[1] = UInt8(colour->red >> 8);
            p[2] = UInt8(colour->green >> 8);
            p[3] = UInt8(colour->blue >> 8);
        }
        if (Ptr png = CGImage2Data(image, kUTTypePNG)) {
            Handle hd = NewHandle(GetPtrSize(png));
            // The handle holds PNG data although its type is PicHandle, so readers of the well's
            // picture must decode it as PNG.
            if (hd) std::memcpy(*hd, png, std::size_t(GetPtrSize(png)));
            picture = reinterpret_cast<PicHandle>(hd);
            DisposePtr(png);
        }
        CGImageRelease(image);
    }
    if (!picture) return;
    // The old picture is released only once the new one exists, so a failure on the way leaves the
    // well as it was. The well then owns the new handle.
    if (well->picture) DisposeHandle(reinterpret_cast<Handle>(well->picture));
    well->picture = picture;
    controlChanged(well);
}

void myDrawThemeSecondaryGroup(const Rect* rect, short style) {
    if (!rect) return;
    RGBColor fore{};
    QDGetForeColor(&fore);
    PenState pen{};
    QDGetPenState(&pen);
    // A normal pen makes the lines one pixel wide and solid, whatever the caller had set. The
    // caller's pen and fore colour are put back at the end.
    QDPenNormal();
    const bool twoTone = style == 1 || style == 2;
    greyForeColor(style == 1 ? 0x8000 : style == 2 ? 0x4000 : 0xC000);
    QDFrameRect(rect);
    if (twoTone) {
        greyForeColor(style == 1 ? 0xC000 : 0xF000);
        // The second tone goes over the frame's right column and bottom row. It stops at left + 1,
        // so the bottom-left corner keeps the first tone.
        QDMoveTo(short(rect->right - 1), rect->top);
        QDLineTo(short(rect->right - 1), short(rect->bottom - 1));
        QDLineTo(short(rect->left + 1), short(rect->bottom - 1));
    }
    QDRGBForeColor(&fore);
    QDSetPenState(&pen);
}

void myDrawThemeSecondaryGroup(CGContext* context, CGRect rect, short style) {
    if (!context) return;
    // Antialiasing, line width and stroke colour are changed below; the matching restore gives the
    // caller's settings back.
    CGContextSaveGState(context);
    CGContextSetShouldAntialias(context, false);
    CGContextSetLineWidth(context, 1);
    const float minX = rect.origin.x, minY = rect.origin.y;
    const float maxX = rect.origin.x + rect.size.width, maxY = rect.origin.y + rect.size.height;
    if (style == 1 || style == 2) {
        CGContextSetRGBStrokeColor(context, 0.4f, 0.4f, 0.4f, 1);
        CGContextStrokeRect(context, rect);
        const float g = style == 1 ? 0.75f : 0.94f;
        CGContextSetRGBStrokeColor(context, g, g, g, 1);
        CGContextBeginPath(context);
        // The lighter line runs one unit inside the rectangle, along its right side and then its
        // minY side, which is the bottom while y grows upwards.
        CGContextMoveToPoint(context, maxX - 1, maxY - 1);
        CGContextAddLineToPoint(context, maxX - 1, minY + 1);
        CGContextAddLineToPoint(context, minX + 1, minY + 1);
        CGContextStrokePath(context);
    } else {
        CGContextSetRGBStrokeColor(context, 0.5f, 0.5f, 0.5f, 1);
        CGContextStrokeRect(context, rect);
    }
    CGContextRestoreGState(context);
    CGContextFlush(context);
}

void setWinColor(WindowRef, short) {
    // The window colour table is loaded and released again: the window does not change.
}

short getScreenDepth(WindowRef window) {
    // Without a port or pixel map the answer is 32. Otherwise every depth other than 32 is
    // reported as 16.
    if (!window || !window->port || !window->port->portPixMap || !*window->port->portPixMap) return 32;
    return (**window->port->portPixMap).pixelSize == 32 ? short(32) : short(16);
}

void recenterWindow(WindowRef window) {
    if (!window) return;
    const auto screen = q7n::display::mainDisplay().current();
    const short w = short(window->content.right - window->content.left);
    const short h = short(window->content.bottom - window->content.top);
    // Centres the content, not the frame: a 400 x 300 content on a 1920 x 1080 display goes to
    // left 760, top 390. The window also comes to the front.
    MoveWindow(window, short((screen.width - w) / 2), short((screen.height - h) / 2), true);
}

void LocalToGlobalRect(Rect* rect) {
    if (!rect) return;
    // A Point lists v before h, so top and left go in that order. The conversion uses the current
    // port, which must be the one the rectangle belongs to.
    Point a{rect->top, rect->left}, b{rect->bottom, rect->right};
    QDLocalToGlobal(&a);
    QDLocalToGlobal(&b);
    *rect = Rect{a.v, a.h, b.v, b.h};
}

void OffsetWindow(WindowRef window, short dh, short dv) {
    if (!window) return;
    moveWindowTo(window, short(window->structure.left + dh), short(window->structure.top + dv));
}

void StretchWindow(WindowRef window, short dh, short dv) {
    if (!window) return;
    window->content.right = short(window->content.right + dh);
    window->content.bottom = short(window->content.bottom + dv);
    window->structure.right = short(window->structure.right + dh);
    window->structure.bottom = short(window->structure.bottom + dv);
    // The port is resized before the observer is told, so an observer that draws at once finds a
    // port of the new content size.
    sizeWindowPort(window);
    windowChanged(window);
}

void sizeWindowPort(WindowRef window) {
    if (!window || !window->port) return;
    const Rect bounds{0, 0, short(window->content.bottom - window->content.top),
                      short(window->content.right - window->content.left)};
    // UpdateGWorld may replace the port, which is why it gets the address of the window's pointer.
    // Port pointers saved earlier must not be used afterwards.
    UpdateGWorld(&window->port, 0, &bounds, nullptr, nullptr, 0);
}

// Moves the window's structure to a remembered position, then brings it back if too little of it
// would be on a screen. A 0 in either coordinate counts as no position, and nothing happens.
void MoveLastWindowPos(WindowRef window, Point p) {
    if (!window || p.h == 0 || p.v == 0) return;
    moveWindowTo(window, p.h, p.v);
    Rect inner = window->structure;
    // A side over 66 is shortened by 32 at both ends, so a strip along a screen's edge does not
    // count as visible. Shorter sides keep a small core: 40 is inset by 19 and leaves 2.
    auto insetFor = [](short side) { return short(side <= 66 ? side / 2 - 1 : 32); };
    InsetRect(&inner, insetFor(short(inner.right - inner.left)), insetFor(short(inner.bottom - inner.top)));
    if (EmptyRect(&inner)) return;
    std::vector<Rect> screens = model().screens;
    Rect mainScreen{0, 0, 1080, 1920};
    if (GDHandle gd = QDGetMainDevice(); gd && *gd) mainScreen = (**gd).gdRect;
    if (screens.empty()) screens.push_back(mainScreen);
    for (const Rect& s : screens) {
        Rect common{};
        // Touching any one screen is enough: the window then stays at the remembered position.
        if (SectRect(&inner, &s, &common)) return;
    }
    Rect area = screens.front();
    // The top 24 rows of the first screen are kept out of the area the window is placed in.
    area.top = short(area.top + 24);
    Rect placed = window->structure;
    putInRectInRect(&area, &placed);
    // Only the top-left of the placed rectangle is used, so the window changes its position but
    // not its size.
    moveWindowTo(window, placed.left, placed.top);
}

WindowRef FrontWindow() {
    // The order runs front to back, so the first visible window is the frontmost; hidden ones keep
    // their place but are passed over.
    for (WindowRef w : model().order)
        if (w->visible) return w;
    return nullptr;
}

short GetWindowKind(WindowRef window) {
    return window ? window->kind : short(0);
}

void SetWindowKind(WindowRef window, short kind) {
    if (window) window->kind = kind;
}

WindowRef GetNextWindow(WindowRef window) {
    const auto& order = model().order;
    auto it = std::find(order.begin(), order.end(), window);
    // A null window, or one no longer in the list, has no next window.
    if (it == order.end()) return nullptr;
    for (++it; it != order.end(); ++it)
        if ((*it)->visible) return *it;
    return nullptr;
}

// Gives a window a number that an event message can carry instead of a pointer. The number is
// assigned on first request and then stays with the window.
UInt32 windowEventMessage(WindowRef window) {
    static UInt32 next = 0;
    if (!window) return 0;
    if (window->eventId == 0) {
        // 0 means no window, so the counter steps over it when it wraps round.
        if (++next == 0) ++next;
        window->eventId = next;
    }
    return window->eventId;
}

WindowRef windowOfEventMessage(UInt32 message) {
    if (message == 0) return nullptr;
    // Searching the live windows means that a message for a window disposed meanwhile finds
    // nothing, rather than leading to freed memory.
    for (WindowRef w : model().order)
        if (w->eventId == message) return w;
    return nullptr;
}

void SelectWindow(WindowRef window) {
    auto& order = model().order;
    auto it = std::find(order.begin(), order.end(), window);
    if (it == order.end()) return;
    // Moves one window to the front and keeps the order of the rest: selecting C in A, B, C, D
    // gives C, A, B, D.
    std::rotate(order.begin(), it, it + 1);
    windowChanged(window);
}

void MoveWindow(WindowRef window, short h, short v, Boolean front) {
    if (!window) return;
    const short titleBar = short(window->content.top - window->structure.top);
    // The position given is for the content, while moveWindowTo places the structure, so the
    // frame's share is taken off: v = 100 with a title bar of 22 puts the structure at 78 and the
    // content at 100.
    moveWindowTo(window, short(h - (window->content.left - window->structure.left)), short(v - titleBar));
    if (front) SelectWindow(window);
}

void setControlViewSize(ControlRef control, SInt32 size) {
    // The appearance version of this system is always 0x0110 or later.
    if (!control) return;
    control->viewSize = size;
    controlChanged(control);
}

void Draw1Control(ControlRef control) {
    // Drawing is left to the observer; without one nothing happens, and a null control is
    // accepted.
    controlChanged(control);
}

void clearKeyboardFocus(WindowRef window) {
    if (!window) return;
    window->focus = nullptr;
    windowChanged(window);
}

void hideMenuBar() {
    model().menuBar = false;
    if (model().observer) model().observer->menuBarShown(false);
}

void showMenuBar() {
    model().menuBar = true;
    if (model().observer) model().observer->menuBarShown(true);
}

short doSaveStrRsc() {
    static constexpr std::string_view kText = "do not support it in carbon";
    Str255 text{};
    // The alert takes a Pascal string, so the length goes into byte 0 and the characters follow;
    // the text is well below the limit of 255.
    text[0] = UInt8(kText.size());
    std::memcpy(text + 1, kText.data(), kText.size());
    doStopAlert2(text);
    return 0;
}
