// The base of the panels loaded from interface files: controls found by their item number (the
// integer "tag" property) and read or written with one call each, lengths in the user's unit,
// colours, the localisation of a whole widget tree, and pop-up menus that wait for the choice.
//
// Each control carries the class name of the control it stands for ("NSTextField", "NSButton",
// "NSPopUpButton" ...) in its "className" property, and every operation compares that name
// exactly: a control whose name is another (a secure field "NSSecureTextField", a subclass) gets
// no class-specific treatment. A widget without the property answers the name of the nearest
// plain Qt widget (classNameOf below), so that trees built in code behave like those of the
// interface files.
//
// Nothing is cached: every call walks the window again, so controls may come, go or change their
// tag at any time. A tag that is not found is never an error: setters do nothing, getters answer
// 0, null, false, -1 or an empty text. Main thread only.
#pragma once

#include <QPoint>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

#include <vector>

#include "platform/base/mac_types.h"
#include "platform/qd/cg_context.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/quickdraw_types.h"

class QAction;
class QColor;
class QMenu;
class QObject;
class QPixmap;
class QPushButton;
class QMouseEvent;

namespace q7n::ui {

// The objects a walk visits: widgets, matrix cells (buttons) and menu items (actions).
using ObjectList = std::vector<QObject*>;

// The class name an object stands for: its "className" property, else by its Qt class: a line
// edit "NSTextField" ("NSSecureTextField" when it hides its text), a label "NSTextField", a push,
// check, radio or tool button "NSButton", a spin box "NSStepper", a slider "NSSlider", a combo
// box "NSPopUpButton", a group box "NSBox", a tab widget "NSTabView", a scroll area
// "NSScrollView", a text edit "NSTextView", a menu action "NSMenuItem", a plain widget or frame
// "NSView"; anything else its Qt class name.
QString classNameOf(const QObject* object);
// The tag of an object ("tag" property; 0 without one).
int tagOf(const QObject* object);
// The direct child widgets of a widget, in their order.
ObjectList subviewsOf(const QWidget* widget);
// The cells of a matrix: its child buttons, row by row; rows and columns from its grid layout.
ObjectList matrixCells(const QWidget* matrix);

class MyDITL {
public:
    MyDITL() = default;
    virtual ~MyDITL() = default;
    MyDITL(const MyDITL&) = delete;
    MyDITL& operator=(const MyDITL&) = delete;

    // Tag of the item chosen in the last pop-up menu shown through this object; -1 from just
    // before a menu is shown until an item is chosen.
    SInt32 menuItemTagVuzo = -1;

    QObject* searchTagID(QWidget* window, SInt32 tag);
    QObject* searchTagID2(const ObjectList& collection, SInt32 tag);

    // Text: buffer of at least 256 bytes; the text in the default C-string encoding, empty when
    // it needs more than 255 bytes or does not convert.
    void getItemStr(QWidget* window, SInt32 tag, char* buffer);
    // A C string in the panels' encoding (C_Encoding).
    void setItemStr(QWidget* window, SInt32 tag, const char* text);
    // Null QString when not a text field or button.
    QString getItemNSStr(QWidget* window, SInt32 tag);
    void setItemNSStr(QWidget* window, SInt32 tag, const QString& text);
    void setItemNum(QWidget* window, SInt32 tag, SInt32 num);
    SInt32 getItemNum(QWidget* window, SInt32 tag);
    void setValue(QWidget* window, SInt32 tag, double value);
    double getValue(QWidget* window, SInt32 tag);
    void setState(QWidget* window, SInt32 tag, SInt32 state);
    SInt32 getState(QWidget* window, SInt32 tag);
    void setTitle(QWidget* window, SInt32 tag, const QString& title);
    QString getTitle(QWidget* window, SInt32 tag);
    SInt32 getItemLimitNum(QWidget* window, SInt32 tag, SInt32 min, SInt32 max);
    // Lengths: millimetres as a double, or machine units of 0.01 mm; shown in gScaleType's unit.
    void setItemRealDouble(QWidget* window, SInt32 tag, double mm);
    double getItemRealDouble(QWidget* window, SInt32 tag);
    void setItemRobLong(QWidget* window, SInt32 tag, SInt32 units);
    SInt32 getItemRobLong(QWidget* window, SInt32 tag);
    void hiliteCheckBox(QWidget* window, SInt32 tag, SInt32 highlight);
    SInt32 getHiliteCheckBox(QWidget* window, SInt32 tag);
    Boolean enableItem(QWidget* window, SInt32 tag);
    void setEnableItem(QWidget* window, SInt32 tag, Boolean enable);
    Boolean hideItem(QWidget* window, SInt32 tag);
    void setHideItem(QWidget* window, SInt32 tag, Boolean hide);
    void getDPItemRect(QWidget* window, SInt32 tag, Rect* r);
    SInt32 getPopUpButtonIndex(QWidget* window, SInt32 tag);
    void setPopUpButtonIndex(QWidget* window, SInt32 tag, SInt32 index);
    void selectMatrixColumn(QWidget* window, SInt32 tag, SInt32 column);
    SInt32 selectedMatrixColumn(QWidget* window, SInt32 tag);
    void selectMatrixRow(QWidget* window, SInt32 tag, SInt32 row);
    SInt32 selectedMatrixRow(QWidget* window, SInt32 tag);
    // False, after the "It is only RGB color" alert, when the colour has no RGB form.
    Boolean NSColor2RGBColor(const QColor& color, RGBColor* rgb);
    QColor RGBColor2NSColor(const RGBColor* rgb);
    // Localises every text of the tree from the strings table; a text without entry stays.
    void name2name(const ObjectList& collection, const QString& table);
    void popMenuAction(QAction* item);
    // "-" a separator, "(text" a disabled item, anything else an enabled item.
    QAction* doPopUpMenuVuzo_sub(QMenu* menu, const QString& text);
    // A context menu of the texts (numbered from 1, separators included), the one at lastItem
    // ticked; the chosen number or -1.
    SInt32 doPopUpMenuVuzo(QWidget* window, const char* const* itemStr, SInt32 lastItem);
    SInt32 doPopUpMenuVuzo(QWidget* window, const QStringList& itemArray, SInt32 lastItem);
    // Numbers the prepared menu (items 1 …, the items of the n-th submenu n × 100 + 1 …) and
    // shows it under the button, or at the mouse without one; the chosen number or -1.
    SInt32 doPopUpMenuVuzo(QWidget* window, QMenu* menu, QPushButton* button);
    SInt32 doPopUpMenuVuzo_image(QWidget* window, const std::vector<QPixmap>& images, SInt32 lastItem);
    StringEncoding Get_C_Encoding() const;

protected:
    // Gives the numbered menu its actions; shared by the menu builders.
    void connectItem(QAction* item);
    SInt32 runMenu(QMenu* menu, QPoint globalPos);
};

// The panels' C-string encoding, decided once per run from the first preferred language
// (LANGUAGE, else LC_ALL, else LANG): Japanese Shift-JIS, "ko" Mac Korean, "zh_CN" Mac
// Simplified Chinese, anything else the default C-string encoding.
StringEncoding C_Encoding();
// Tests: forget the decision so that the next call decides again.
void resetCEncodingForTesting();

// Classic control access on panel windows, by control kind and identifier (the tag).
QObject* getNSObject(QWidget* window, OSType kind, SInt32 id);
QObject* getControlByID_(QWidget* window, OSType kind, SInt32 id);
UInt8 getHiliteCheckBox_(QWidget* window, OSType kind, SInt32 id);
void setHiliteCheckBox_(QWidget* window, OSType kind, SInt32 id, SInt32 state);
void setItemNum_(QWidget* window, OSType kind, SInt32 id, SInt32 num);
SInt32 getItemNum_(QWidget* window, OSType kind, SInt32 id);
void setItemStr_(QWidget* window, OSType kind, SInt32 id, const char* text);
void setItemfNum_(QWidget* window, OSType kind, SInt32 id, float num);
void SetControlValue_(QObject* control, SInt32 value);
SInt32 GetControlValue_(QObject* control);
void SetControlMinimum_(QObject* control, SInt32 minimum);
void DeactivateControl_(QObject* control);
void ActivateControl_(QObject* control);
void HightControl_(QObject* control, SInt32 state);
void SetControlVisibility_(QObject* control, Boolean visible, Boolean draw);
void HideControl_(QObject* control);
void ShowControl_(QObject* control);
Boolean IsControlActive_(QObject* control);
void SetWindowDefaultButton_(QWidget* window, QObject* control);
void SetWindowDefaultButton__(QWidget* window, QObject* control);
void SetItemFontColor_(QObject* control, RGBColor color, UInt16 unused1, UInt16 unused2);
// The class-and-tag search; a "ListBoxView" answers whatever is asked.
QObject* searchTagID2(const ObjectList& collection, const QString& className, SInt32 tag);
// The text field or text view being edited, or null.
QObject* searchEditableNSTextField(const ObjectList& collection);

// Keys and mouse as the input state holds them.
Boolean CGKey(UInt32 code);
Boolean CGButton();
// Global mouse position; the point (when given) gets it truncated. UnFlip counts v upwards from
// the bottom of the main screen.
QPointF CGGetGlobalMouse(Point* where);
QPointF CGGetGlobalMouseUnFlip(Point* where);
// New height, the top edge kept.
void changeWindowHeight(QWidget* window, int height);
// Waits until the mouse moves or its button changes: where gets the position in the port's
// local coordinates (the current port when port is null), code 1 when the button went down and 2
// when it came up (untouched when only the mouse moved). Polls the input state 120 times a
// second. 0.
OSErr VuzoTrackMouseLocation(GrafPtr port, Point* where, unsigned short* code);
// The bundled picture name.png as an image the caller releases; null when missing or unreadable.
CGImageRef PNG_CGImage(const char* name);

// A view that only tells of a mouse-down in it: every observer of "UserItemMouseDown" runs, and
// the press goes no further.
class UserItem : public QWidget {
public:
    using QWidget::QWidget;
    static void addMouseDownObserver(std::function<void()> observer);
    static void removeMouseDownObservers();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// A context menu of the ";"-separated texts in the main window; the chosen number or -1, and -1
// without a main window.
SInt32 doPopUpMenu_cocoa(const char* items, SInt32 lastItem);

} // namespace q7n::ui
