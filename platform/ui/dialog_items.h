// Dialog items of the older dialogs, help tags, item colours and small window operations, over a
// headless model of windows, dialogs and controls.
//
// The model holds what the older code reads and writes: each dialog's items by number (kind,
// rectangle, text, the control behind it), each control's value, limits, highlight, text, help
// and font style, and each window's place on screen. The Qt dialogs of the window toolkit build
// their widgets from it and follow it through ModelObserver, and write what the operator types
// back into it; the functions here never touch a widget. Without an observer the model is all
// there is, which is how the tests drive it.
//
// Coordinates: item and control rectangles are local to their window's content (origin at its
// top-left); window rectangles are global. Item texts are the program's 8-bit strings of at most
// 255 bytes.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cocoa/cocoa_types.h"
#include "platform/toolbox/quickdraw_types.h"

struct CGContext;

// Item kinds that decide how a text is read and written.
enum : short {
    kUserDialogItem = 0,
    kButtonDialogItem = 4,
    kCheckBoxDialogItem = 5,
    kRadioButtonDialogItem = 6,
    kControlDialogItem = 7,
    kStaticTextDialogItem = 8,
    kEditTextDialogItem = 16,
    kItemDisableBit = 128,
};

// Control kinds (four-character codes).
enum : OSType {
    kControlKindPushButton = FOUR_CHAR_CODE("push"),
    kControlKindCheckBox = FOUR_CHAR_CODE("cbox"),
    kControlKindRadioButton = FOUR_CHAR_CODE("rdio"),
    kControlKindSlider = FOUR_CHAR_CODE("sldr"),
    kControlKindStaticText = FOUR_CHAR_CODE("stxt"),
    kControlKindEditText = FOUR_CHAR_CODE("etxt"),
    kControlKindBevelButton = FOUR_CHAR_CODE("bevl"),
    kControlKindImageWell = FOUR_CHAR_CODE("well"),
    kControlKindScrollBar = FOUR_CHAR_CODE("sbar"),
    kControlKindUserPane = FOUR_CHAR_CODE("upan"),
};

enum : OSErr { errItemNotControl = -5604, errHelpNoContent = -5600 };
enum : short { kControlButtonPart = 10 };

// Flags of the control font style record.
enum : short {
    kControlUseSizeMask = 0x04,
    kControlUseForeColorMask = 0x08,
    kControlUseBackColorMask = 0x10,
    kControlUseJustMask = 0x40,
};

struct ControlFontStyleRec {
    short flags = 0;
    short font = 0;
    short size = 0;
    short style = 0;
    short mode = 0;
    short just = 0;
    RGBColor foreColor{};
    RGBColor backColor{};
};

namespace q7n::ui {

// Help content: version 3, the hot rectangle in global coordinates, the tag on its default side,
// a Pascal-string content and no second content.
struct HelpContent {
    bool present = false;
    Rect hotRect{};
    std::string text;
};

// Told of every change the functions make, so that widgets follow the model.
class ModelObserver {
public:
    virtual ~ModelObserver() = default;
    virtual void itemChanged(DialogRef dialog, short item) = 0;
    virtual void controlChanged(ControlRef control) = 0;
    virtual void windowChanged(WindowRef window) = 0;
    // The help tag on screen (null when hidden).
    virtual void helpTagChanged(const HelpContent* tag) = 0;
    virtual void menuBarShown(bool shown) = 0;
};

void setModelObserver(ModelObserver* observer);

} // namespace q7n::ui

struct OpaqueControlRef {
    OSType kind = kControlKindUserPane;
    Rect bounds{}; // local to the window's content
    SInt32 value = 0;
    SInt32 minimum = 0;
    SInt32 maximum = 1;
    SInt32 viewSize = 0;
    short hilite = 0; // 0 active, 10 pressed, 255 inactive
    std::string text;
    q7n::ui::HelpContent help;
    ControlFontStyleRec style;
    ControlRef parent = nullptr; // the control it is embedded in
    WindowRef window = nullptr;
    short iconNumber = 0;        // bevel buttons
    short contentType = 0;       // bevel buttons: what iconNumber or picture names
    PicHandle picture = nullptr; // image wells: content of type 131, owned by the control
    bool visible = true;
    // The control's ID (signature, number) as panels find it; 0, 0 none.
    OSType idSignature = 0;
    SInt32 idNumber = 0;
    // The command the control sends when it is hit ('ok  ', 'not!' ...); 0 none.
    UInt32 command = 0;
    void* refCon = nullptr; // the owner's reference constant (a drawn list for its scroll bar)
    // Drops the control's data (platform/toolbox/control_data.h).
    ~OpaqueControlRef();
};

// Window kinds the toolkit itself gives: a plain window is an application window, a dialog's
// window a dialog window. The window framework marks its own windows with kinds 2000 to 2003.
enum : short {
    kDialogWindowKind = 2,
    kApplicationWindowKind = 8,
};

struct OpaqueWindowPtr {
    short kind = kApplicationWindowKind;
    Rect structure{}; // global, title bar included
    Rect content{};   // global
    short titleBarHeight = 22;
    bool visible = true;
    q7n::ui::HelpContent help;
    ControlRef focus = nullptr;
    ControlRef defaultButton = nullptr;
    std::vector<std::unique_ptr<OpaqueControlRef>> controls;
    // Properties the window framework keeps on its windows: the object that owns the window (the
    // reference constant), the window class (1 alert, 4 movable modal, 5 floating, 6 document,
    // -1 the framework's "in front of the floating windows"), whether the frame is highlighted
    // and whether it has a close box. The drawing port belongs to the framework too.
    void* refCon = nullptr;
    short windowClass = 6;
    bool hilited = false;
    bool goAwayBox = true;
    GrafPtr port = nullptr;
    OpaqueDialogPtr* dialog = nullptr; // the dialog whose window this is
    UInt32 eventId = 0;                // names the window in an event's message; 0 until first asked
    // Resize limits (v height, h width; 0, 0 none), the toolbar and the drawer state.
    Point minSize{};
    Point maxSize{};
    bool hasToolbar = false;
    bool drawerOpen = false;
    ~OpaqueWindowPtr();
};

struct DialogItem {
    short kind = kUserDialogItem;
    Rect rect{};
    std::string text; // items not backed by a control
    ControlRef control = nullptr;
};

struct OpaqueDialogPtr {
    OpaqueWindowPtr window;
    std::vector<DialogItem> items; // item n at index n - 1
    short defaultItem = 0;
    short cancelItem = 0; // the item Escape answers; 0: none
};

namespace q7n::ui {

// Building the model (the toolkit, and tests). The content rectangle is global; the structure
// adds the title bar above it.
DialogRef newDialog(const Rect& content);
void disposeDialog(DialogRef dialog);
WindowRef newWindow(const Rect& content);
void disposeWindow(WindowRef window);
// A control of the window at local bounds (embedded in parent when given).
ControlRef newControl(WindowRef window, OSType kind, const Rect& bounds, ControlRef parent = nullptr);
// Removes the control from its window; null or a control the window does not hold: nothing.
void disposeControl(ControlRef control);
// Appends an item; a control kind other than 0 backs it with a new control. Returns its number.
short addItem(DialogRef dialog, short kind, const Rect& rect, std::string_view text = {},
              OSType controlKind = 0);
WindowRef dialogWindow(DialogRef dialog);
DialogItem* dialogItem(DialogRef dialog, short item);

// Every window of the model, front first (hidden ones included).
const std::vector<WindowRef>& windowOrder();
// Tells the observer that the window changed (after a framework property was set).
void noteWindowChanged(WindowRef window);

// The help tag on screen; null when hidden.
const HelpContent* shownHelpTag();
bool menuBarVisible();
// The screens' rectangles (global) that MoveLastWindowPos tests; the main device's when unset.
void setScreens(std::vector<Rect> screens);

} // namespace q7n::ui

// Item geometry and controls. The control of an item; null when the item is not a control.
ControlRef getItemControlHandle(DialogRef dialog, short item);
void getDPItemRect(DialogRef dialog, short item, Rect* rect);
void setDPItemRect(DialogRef dialog, short item, const Rect* rect);
void OffsetDialogItem(DialogRef dialog, short item, short dh, short dv);
void StretchDialogItem(DialogRef dialog, short item, short dh, short dv);
void hiliteCheckBox(DialogRef dialog, short item, UInt8 on);
UInt8 getHiliteCheckBox(DialogRef dialog, short item);
void flipCheckBox(DialogRef dialog, short item);
SInt32 getControlValue(DialogRef dialog, short item);
void setControlValue(DialogRef dialog, short item, SInt32 value);
void setControlMax(DialogRef dialog, short item, SInt32 value);
void setControlMin(DialogRef dialog, short item, SInt32 value);
Boolean getRadioButton(DialogRef dialog, short item);
void setRadioButton(DialogRef dialog, short item, Boolean on);
void HiliteButton(DialogRef dialog, short item, Boolean on);
void drawOkRound(DialogRef dialog, short item);

// Item texts and numbers.
void getItemStr(DialogRef dialog, short item, char* buffer);
// At most n − 1 characters (n counts the terminating zero; at most 255); a negative n gives an
// empty text; n = 0 writes nothing.
void getItemStr(DialogRef dialog, short item, char* buffer, long n);
void setItemStr(DialogRef dialog, short item, const char* text);
Boolean rejectNoNumChar(DialogRef dialog, short item);
long getItemNum(DialogRef dialog, short item);
void setItemNum(DialogRef dialog, short item, long value);
long getItemLimitNum(DialogRef dialog, short item, long min, long max);
long checkItemNum(DialogRef dialog, short item, long min, long max, long def);
SInt32 getItemRobLong(DialogRef dialog, short item);
void setItemRobLong(DialogRef dialog, short item, SInt32 value);
SInt32 checkItemRobLong(DialogRef dialog, short item, SInt32 min, SInt32 max, SInt32 def);
double getItemDouble(DialogRef dialog, short item);
void setItemDouble(DialogRef dialog, short item, double value);
double getItemRealDouble(DialogRef dialog, short item);
void setItemRealDouble(DialogRef dialog, short item, double millimetres);

// Help tags.
OSStatus DisplayHelp(const Rect* localRect, ConstStr255Param text);
void HideHelp();
OSStatus SetWindowHelp(WindowRef window, const Rect* localRect, ConstStr255Param text);
OSStatus SetWindowHelp(WindowRef window, const Rect* localRect, short list, short index);
OSStatus SetControlHelp(ControlRef control, const Rect* localRect, ConstStr255Param text);
OSStatus SetControlHelp(ControlRef control, const Rect* localRect, short list, short index);
OSStatus SetItemHelp(DialogRef dialog, short item, ConstStr255Param text);
OSStatus SetItemHelp(DialogRef dialog, short item, short list, short index);
OSStatus OffsetControlHelp(ControlRef control, short dh, short dv);
OSStatus OffsetWindowHelp(WindowRef window, short dh, short dv);
OSStatus OffsetItemHelp(DialogRef dialog, short item, short dh, short dv);
OSStatus DisplaySliderValueHelp(ControlRef slider, Point mouse, Boolean embedded);
OSStatus DisplaySliderValueHelp9(ControlRef slider, Point mouse);
OSStatus DisplaySliderValueHelpX(ControlRef slider, Point mouse);

// Icons, colours and theme drawing.
struct CIcon;
using CIconHandle = CIcon**;
void plotCIcon(GrafPtr port, CIconHandle icon, Point where);
void plotCIcon(GrafPtr port, short iconNumber, const Rect* rect);
void plotCIcon2(short iconNumber, const Rect* rect);
short TrackCIcon(WindowRef window, short iconNumber, const Rect* rect, Point mouse);
void SetIconButtonIcon(ControlRef control, short iconNumber);
void SetIconButtonIcon(DialogRef dialog, short item, short iconNumber);
void SetItemBackColor(DialogRef dialog, short item, const RGBColor* colour, short size, short just);
void SetItemFontColor(DialogRef dialog, short item, const RGBColor* colour, short size, short just);
void SetItemFontColor(ControlRef control, const RGBColor* colour, short size, short just);
void SetControlButtonColor(WindowRef window, ControlRef well, const RGBColor* colour);
void myDrawThemeSecondaryGroup(const Rect* rect, short style);
void myDrawThemeSecondaryGroup(CGContext* context, CGRect rect, short style);
void setWinColor(WindowRef window, short number);

// Windows.
void LocalToGlobalRect(Rect* rect);
void OffsetWindow(WindowRef window, short dh, short dv);
// Grows (or shrinks) the window by dh × dv, its port with it.
void StretchWindow(WindowRef window, short dh, short dv);
// The port keeps the content's size, so that a grown window draws over all of it; the port record
// stays, for the text records and scopes that hold it.
void sizeWindowPort(WindowRef window);
void MoveLastWindowPos(WindowRef window, Point p);
// Moves the window so that its content is centred on the main display and brings it to the front.
void recenterWindow(WindowRef window);
// 32 when the window's port pixels are 32 bits deep, else 16 (32 for a window without a port).
short getScreenDepth(WindowRef window);

// The window order, front first: a new window or dialog opens in front, disposing takes it out.
// The front visible window; null when none is shown.
WindowRef FrontWindow();
// The window's kind; 0 for null.
short GetWindowKind(WindowRef window);
void SetWindowKind(WindowRef window, short kind);
// The visible window behind this one; null at the back.
WindowRef GetNextWindow(WindowRef window);
// The number that names the window in the message of an update or activate event (never 0), and
// the window an event's message names (null when it names no window that still exists).
UInt32 windowEventMessage(WindowRef window);
WindowRef windowOfEventMessage(UInt32 message);
// Brings the window to the front.
void SelectWindow(WindowRef window);
// Moves the window so that its content's top-left corner lies at the global point (h, v); with
// front set it also comes to the front.
void MoveWindow(WindowRef window, short h, short v, Boolean front);
void setControlViewSize(ControlRef control, SInt32 size);
// Redraws the control: the model's observer is told that it changed. Nothing for null.
void Draw1Control(ControlRef control);
void clearKeyboardFocus(WindowRef window);
void hideMenuBar();
void showMenuBar();
short doSaveStrRsc();
