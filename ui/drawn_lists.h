// The drawn list controls of the older windows: a scrolling row or column of pictures (CPicList,
// and CPicList2 with a colour swatch per picture, a shared clip mask and a dimmed look) and a
// scrolling column of one-line texts (CTextList, and the two-column CTextList2).
//
// Each list is a CChain of its entries and owns them, its offscreen world, its scroll bar and its
// mask. Every redraw builds the whole image in the list's own world, whose bounds are the list
// area in the owner window's coordinates, and copies it into the window's port in one step, so
// the window never shows a half-drawn list. Nothing redraws by itself except a click on an entry
// and a scroll step; the owner calls DrawList after its own changes.
//
// Layout: a frame taller than wide stacks cells top to bottom, any other frame lays them side by
// side. A list with a scroll bar takes a 16-pixel strip along the far edge of the frame for it;
// the page is the number of whole cells along the scroll axis. The scroll bar answers the part
// codes 20 (up arrow), 21 (down arrow), 22 (page up), 23 (page down) and 129 (thumb dragged).
//
// A world that cannot be made throws ListMemoryShortage out of the lay-out (SetUp, ResizeList or a
// CTextList's constructor) and leaves the list without world and scroll bar; the owner runs the
// lay-out through layOutShowingShortage, which shows the text, so that the failure never leaves
// the owner's event handling.
#pragma once

#include <functional>

#include <stdexcept>

#include "platform/base/mac_types.h"
#include "platform/geometry/long_rect.h"
#include "platform/lists/chain.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::ui {

// Width of the scroll bar strip.
inline constexpr short kDrawnListBarWidth = 16;
// Width of CPicList2's colour swatch at the right of each cell.
inline constexpr short kPicListSwatchWidth = 16;
// The application's colour pattern of swatches and missing pictures.
inline constexpr short kPicListSwatchPattern = 129;
inline constexpr const char* kListShortageMessage = "Cannot make a preview with memory shortage.";

enum : short {
    kDrawnListUpArrow = 20,
    kDrawnListDownArrow = 21,
    kDrawnListPageUp = 22,
    kDrawnListPageDown = 23,
    kDrawnListThumb = 129,
};

// Thrown when a list's offscreen world cannot be made; what() is kListShortageMessage.
class ListMemoryShortage : public std::runtime_error {
public:
    ListMemoryShortage() : std::runtime_error(kListShortageMessage) {}
};

// Shows the shortage as an error (and in the log).
void showListShortage(const ListMemoryShortage& shortage);

// Runs a list's lay-out for its owner; a shortage is shown and answers false.
template <class LayOut> bool layOutShowingShortage(LayOut&& layOut) {
    try {
        layOut();
        return true;
    } catch (const ListMemoryShortage& shortage) {
        showListShortage(shortage);
        return false;
    }
}

class CPicNode : public CNode {
public:
    ~CPicNode() override;

    PicHandle picture = nullptr; // the node's own copy
    RGBColor swatchColor{0, 0, 0};
    Rect cellRect{}; // where the cell was last drawn, in window coordinates
    UInt8 selected = 0;
    UInt8 marked = 0; // a red frame in the cell (CPicList only)
};

class CPicList : public CChain {
public:
    CPicList();
    ~CPicList() override;

    // Lays the list out in frame and (re)makes its world and scroll bar; keeps the scroll value and
    // the nodes. Throws ListMemoryShortage when the world cannot be made.
    virtual void SetUp(WindowRef window, Rect frame, short cellSize, unsigned char withScrollBar);
    virtual void DrawList();
    virtual void DrawPicList(CPicNode* node, Rect* cell);
    // A new node at the head with a copy of the picture (none for null).
    virtual CPicNode* AddPicture(PicHandle picture);
    // Removes the first node holding exactly this handle (the list's own copy, as GetPic gives it);
    // 1 when one was removed.
    virtual short DelPicture(PicHandle picture);
    virtual PicHandle GetPic();
    virtual void ClearSelect();
    virtual CPicNode* GetSelect();
    // Clears the selection and selects the node; null (selection still cleared) when the node is
    // not in this list.
    virtual CPicNode* SetSelect(CPicNode* node);
    // Selects the successor (the predecessor for the last node) and deletes the node.
    virtual void DelPicNode(CPicNode* node);
    virtual CPicNode* SelectPicture(Point where);
    virtual CPicNode* Click(Point where);
    virtual void SetScrollValues(short maximum, short value);
    // Does what a click on that part of the scroll bar does.
    virtual void SetScrollPart(short part);
    // Scrolls so that the node is the last whole cell of the page, and redraws.
    virtual CPicNode* ViewSelect(CPicNode* node);

    static void ScrollFeedbackProc(ControlRef control, short part);

    // What the owner and the tests read of the layout.
    const Rect& Frame() const { return frame; }
    const Rect& ListArea() const { return listArea; }
    short CellWidth() const { return cellWidth; }
    short CellHeight() const { return cellHeight; }
    short Page() const { return page; }
    short Extent() const { return extent; }
    bool IsVertical() const { return vertical != 0; }
    GWorldPtr World() const { return world; }
    ControlRef ScrollBar() const { return scrollBar; }
    short ScrollValue() const;
    short ScrollMax() const;

protected:
    void disposeWorldAndBar(short* rememberedValue);

    Rect frame{};
    Rect listArea{};
    short cellHeight = 0;
    short cellWidth = 0;
    GWorldPtr world = nullptr;
    WindowRef window = nullptr;
    short vertical = 0;
    short extent = 0;
    ControlRef scrollBar = nullptr;
    short page = 0;
    short lastThumbValue = 0;
    void (*scrollAction)(ControlRef, short) = nullptr;
};

class CPicList2 : public CPicList {
public:
    ~CPicList2() override;
    void DrawList() override;
    // The shared clip of the pictures: the mask rectangle turned by angle (degrees) about its
    // centre, mapped from the picture bounds onto the frame in which the first cell draws them.
    void SetMask(Rect pictureBounds, Rect maskRect, long angle);

    UInt8 dimmed = 0;
    RgnHandle mask = nullptr;
};

class CTextNode : public CNode {
public:
    ~CTextNode() override;

    Handle text = nullptr; // zero-terminated, owned
    UInt8 selected = 0;
    UInt8 disabled = 0; // drawn grey, not selected by a click
    LongRect rowRect{}; // where the row lay after the last redraw, in window coordinates
};

class CTextNode2 : public CTextNode {
public:
    ~CTextNode2() override;

    Handle text2 = nullptr; // the right-hand column's text, zero-terminated, owned
};

class CTextList : public CChain {
public:
    // Lays the list out at once (may throw ListMemoryShortage).
    CTextList(WindowRef window, Rect frame, short lineHeight, unsigned char withScrollBar);
    ~CTextList() override;

    virtual void ResizeList(Rect frame);
    virtual void DrawList();
    virtual CTextNode* GetSelect();
    virtual void DelTextNode(CTextNode* node);
    virtual CTextNode* AddTextNode(char* text);
    // A new node at the head holding a copy of the text; the scroll bar is left alone.
    virtual CTextNode* AddText(char* text);
    virtual void AddScrollMax();
    virtual void SetScrollMax();
    virtual short GetScrollValue();
    virtual void SetScrollValue(short value);
    virtual void ClearSelect();
    virtual CTextNode* SetSelect(CTextNode* node);
    // The node under the point, selected unless it is disabled; the selection is cleared first.
    virtual CTextNode* SelectNode(Point where);
    // The first node whose text equals text, selected (disabled or not) and scrolled to the top.
    virtual CTextNode* SelectNode(char* text);
    virtual CTextNode* Click(Point where);
    // The node under the point, the selection unchanged; a point on the scroll bar is tracked and
    // gives null.
    virtual CTextNode* GetClickNode(Point where);
    virtual void SetScrollValues(short maximum, short value);

    Handle GetText();
    // Sorts the texts ascending by sortAZ; flags and row rectangles stay with their positions.
    void SortAZ();
    void FontSize(short size);
    static void ScrollFeedbackProc(ControlRef control, short part);

    const Rect& ListArea() const { return listArea; }
    short Page() const { return page; }
    GWorldPtr World() const { return world; }
    ControlRef ScrollBar() const { return scrollBar; }
    short ScrollMax() const;

protected:
    // Tracks a press on the scroll bar with the scroll action.
    void trackScrollBar(Point where);
    // Places every row at the scroll value (its rowRect), and for each row that shows draws its
    // white base line and hands it on inset by 3 pixels, with the current port the list's world.
    void drawShownRows(const std::function<void(CTextNode& node, Rect row)>& drawRow);

    WindowRef window = nullptr;
    GWorldPtr world = nullptr;
    Rect frame{};
    Rect listArea{};
    short rowHeight = 0;
    short rowWidth = 0;
    SInt32 listHeight = 0;
    SInt32 lineHeight = 0;
    UInt8 hasScrollBar = 0;
    ControlRef scrollBar = nullptr;
    short page = 0;
    short lastThumbValue = 0;
    void (*scrollAction)(ControlRef, short) = nullptr;
};

class CTextList2 : public CTextList {
public:
    // No window, an empty frame, line height 0, no scroll bar: the owner (a class built on it)
    // gives it its window and line height, then lays it out with ResizeList.
    CTextList2();
    ~CTextList2() override;
    void DrawList() override;
    CTextNode* AddTextNode(char* text) override;
    void DelTextNode2(CTextNode2* node);
};

// The order of SortAZ: the texts' bytes compared as unsigned values over the shorter length, the
// first difference deciding; with none, the shorter text first. Negative, 0 or positive.
int sortAZ(const char* a, const char* b);

} // namespace q7n::ui
