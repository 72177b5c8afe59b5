// The drawn list controls: lay-out, scroll bar and selection rules, and the drawing of each pass
// into the list's own world.
//
// Invariants: a list's world, when present, has exactly the list area as bounds, so the world and
// the window share coordinates and the final copy needs no offset; the scroll bar exists only
// together with the world; a scroll value always lies within 0 .. maximum.
#include "ui/drawn_lists.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "imaging/fill/image_regions.h"
#include "platform/base/pascal_strings.h"
#include "platform/geometry/long_rect.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/geometry/rotation.h"
#include "platform/resources/resources.h"
#include "platform/services/machine_info.h"
#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "platform/ui/alerts.h"
#include "platform/ui/cell_list.h"
#include "platform/ui/dialog_items.h"
#include "ui/dialog_routing.h"
#include "ui/window_host_impl.h"

namespace q7n::ui {
namespace {

constexpr RGBColor kDrawnListWhite{0xFFFF, 0xFFFF, 0xFFFF};
constexpr RGBColor kDrawnListBlack{0, 0, 0};
constexpr RGBColor kDrawnListRed{0xFFFF, 0, 0};
constexpr RGBColor kDrawnListGrey{49152, 49152, 49152};
// Serves as a blend weight rather than a colour: CPicList2::DrawList hands it to OpColor, and
// 32767 out of 65535 is close to one half per channel.
constexpr RGBColor kDrawnListBlendGrey{32767, 32767, 32767};
constexpr RGBColor kDrawnListFrameGrey{0x8000, 0x8000, 0x8000};
// The focus ring and the selected row's highlight.
constexpr RGBColor kDrawnListFocus{0x3A3A, 0x7878, 0xD6D6};
constexpr RGBColor kDrawnListHighlight{0xB4B4, 0xD5D5, 0xFFFF};
constexpr short kDrawnListBlendMode = 32;
constexpr short kDrawnListPatCopy = 8;
constexpr short kDrawnListThumbLength = 16;
// Picture frame used for a cell without a picture.
constexpr Rect kMissingPictureFrame{0, 0, 20, 20};

// Counts inverted rectangles as empty too, because taking the bar's width off a narrow list can
// put right to the left of left. ResizeList, and SetUp when there is a bar, stop before making a
// world for such an area.
bool drawnListEmpty(const Rect& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

// SectRect insists on a place for the overlap, which is dropped here. Rectangles that merely share
// an edge do not meet, so a cell starting exactly at the area's bottom is not drawn.
bool drawnListMeets(const Rect& a, const Rect& b) {
    Rect s{};
    return SectRect(&a, &b, &s) != 0;
}

// CopyBits is declared for BitMap but also takes a PixMap, so the pointer is recast, not
// converted. It comes from a dereferenced handle and is fetched anew for each copy instead of
// being kept.
const BitMap* drawnListBits(CGrafPtr port) {
    return reinterpret_cast<const BitMap*>(*GetPortPixMap(port));
}

// A world over area at the working depth; throws when it cannot be made.
GWorldPtr newDrawnListWorld(const Rect& area) {
    GWorldPtr made = nullptr;
    // Both the error code and the pointer are tested, so a caller that gets a result back needs no
    // null check of its own.
    if (NewGWorld(&made, getDepth(), &area, nullptr, nullptr, 0) != noErr || made == nullptr)
        throw ListMemoryShortage();
    return made;
}

// Reads bar->window, so the control must still exist when this runs. The caller's variable is
// cleared in every case, which makes a second call harmless.
void disposeDrawnListBar(ControlRef& bar) {
    if (bar != nullptr && bar->window != nullptr) {
        auto& controls = bar->window->controls;
        const ControlRef gone = bar;
        std::erase_if(controls, [gone](const auto& c) { return c.get() == gone; });
    }
    bar = nullptr;
}

// A list without a bar reads as scrolled to 0, so the drawing code needs no special case and
// starts with the first cell.
short drawnBarValue(ControlRef bar) {
    return bar == nullptr ? short(0) : short(bar->value);
}

// Values stay within the bar's limits, as the toolbox pins them.
void setDrawnBarValue(ControlRef bar, long value) {
    // std::clamp requires the upper limit to be no lower than the lower one; the inner max
    // guarantees that even if maximum were below minimum.
    bar->value = SInt32(std::clamp<long>(value, bar->minimum, std::max<long>(bar->minimum, bar->maximum)));
}

// Lowering the maximum can leave the value beyond it, so the value is set again to be pinned: with
// value 7, a new maximum of 4 pulls it back to 4. A negative maximum, as when the nodes do not
// fill a page, becomes 0.
void setDrawnBarMax(ControlRef bar, long maximum) {
    bar->maximum = SInt32(std::max<long>(maximum, 0));
    setDrawnBarValue(bar, bar->value);
}

// A live-tracking scroll bar of the window at r whose reference constant is the list.
ControlRef newDrawnListBar(WindowRef window, const Rect& r, void* list, long nodes, short page, short value) {
    if (window == nullptr) return nullptr;
    ControlRef bar = newControl(window, kControlKindScrollBar, r);
    bar->minimum = 0;
    bar->maximum = 0;
    bar->value = 0;
    bar->refCon = list;
    // The value counts the nodes scrolled off the start. With 12 nodes and a page of 5 the maximum
    // is 7, and the last page shows nodes 7 to 11 counted from zero. With 5 nodes or fewer it
    // stays 0.
    if (nodes - page > 0) bar->maximum = SInt32(nodes - page);
    // Must follow the maximum: set earlier, a remembered value would be pinned to 0 and the scroll
    // position lost when a list is laid out again.
    setDrawnBarValue(bar, value);
    setControlViewSize(bar, page);
    return bar;
}

// The scroll action shared by both list families; redraw is the list's own DrawList.
template <class List> void drawnListScroll(ControlRef control, short part, List* list) {
    if (control == nullptr || list == nullptr) return;
    const long value = control->value;
    const long maximum = control->maximum;
    const long page = list->Page();
    // At a limit neither the value nor the picture changes, so no redraw is spent. Page steps stop
    // at the limits: from value 3 with a page of 5, page up gives 0 rather than -2.
    switch (part) {
    case kDrawnListUpArrow:
        if (value > 0) {
            setDrawnBarValue(control, value - 1);
            list->DrawList();
        }
        break;
    case kDrawnListDownArrow:
        if (value < maximum) {
            setDrawnBarValue(control, value + 1);
            list->DrawList();
        }
        break;
    case kDrawnListPageUp:
        if (value > 0) {
            setDrawnBarValue(control, std::max(value - page, 0L));
            list->DrawList();
        }
        break;
    case kDrawnListPageDown:
        if (value < maximum) {
            setDrawnBarValue(control, std::min(value + page, maximum));
            list->DrawList();
        }
        break;
    default:
        break;
    }
}

// Follows a press on the bar: an arrow or page part acts once, then once a tick while the button
// stays down on it; the thumb follows the mouse along the track, acting on every change.
void trackDrawnListBar(ControlRef bar, Point where, void (*action)(ControlRef, short)) {
    // The part is decided once, at the press, and selects one of two loops below; the press keeps
    // that role until the button is released.
    const short part = listBarPart(bar, where);
    if (part == 0 || action == nullptr) return;
    if (part != kDrawnListThumb) {
        action(bar, part);
        while (Button()) {
            time::sleepTicks(1);
            Point mouse{};
            GetMouse(&mouse);
            // Sliding off the part only pauses the scrolling. The loop runs on while the button is
            // down, so moving back onto the part resumes it.
            if (listBarPart(bar, mouse) == part) action(bar, part);
        }
        return;
    }
    const Rect& b = bar->bounds;
    const bool vertical = (b.bottom - b.top) > (b.right - b.left);
    // The thumb's centre can travel from half a thumb past the first arrow to half a thumb before
    // the second. lo is the start of that travel and span its length, held to at least 1 because
    // it is a divisor.
    const long lo = (vertical ? b.top : b.left) + kDrawnListBarWidth + kDrawnListThumbLength / 2;
    const long span = std::max<long>(
        (vertical ? b.bottom - b.top : b.right - b.left) - 2 * kDrawnListBarWidth - kDrawnListThumbLength, 1);
    while (Button()) {
        Point mouse{};
        GetMouse(&mouse);
        const long pos = vertical ? mouse.v : mouse.h;
        // Scales the distance from lo to a value. With a span of 100 and a maximum of 7, a mouse
        // 50 pixels past lo gives 350 / 100 = 3. Outside the travel the result may leave the
        // range; setDrawnBarValue pins it.
        const long wanted = (pos - lo) * long(bar->maximum) / span;
        if (wanted != bar->value) {
            setDrawnBarValue(bar, wanted);
            action(bar, kDrawnListThumb);
        }
        time::sleepTicks(1);
    }
}

// The swatch pattern's eight bytes, when the resource can be read.
std::optional<Pattern> drawnListSwatchPattern() {
    const auto bytes = res::rawFile("Pattern_" + std::to_string(kPicListSwatchPattern) + ".dat");
    // A Pattern holds exactly eight bytes. A shorter resource counts as unreadable, and anything
    // after the eighth byte is ignored.
    if (!bytes || bytes->size() < 8) return std::nullopt;
    Pattern p{};
    std::copy_n(bytes->begin(), 8, p.pat);
    return p;
}

// Called in the middle of a drawing pass, so the pen and the fore colour are put back for the
// cells that follow. FrameRect draws inside the rectangle, so the two-pixel ring does not spill
// over r.
void drawDrawnListFocusRing(const Rect& r) {
    PenState pen{};
    GetPenState(&pen);
    RGBColor fore{};
    GetForeColor(&fore);
    PenNormal();
    PenSize(2, 2);
    RGBForeColor(&kDrawnListFocus);
    FrameRect(&r);
    RGBForeColor(&fore);
    SetPenState(&pen);
}

// Restores the fore colour but draws with whatever pen is set, so callers must have a plain pen
// mode and size in place first.
void drawDrawnListBoxFrame(const Rect& r) {
    RGBColor fore{};
    GetForeColor(&fore);
    RGBForeColor(&kDrawnListFrameGrey);
    FrameRect(&r);
    RGBForeColor(&fore);
}

// Copies the list area of the world into the window's port and tells the window's widget.
void copyDrawnListToWindow(WindowRef window, GWorldPtr world, const Rect& area) {
    if (window == nullptr || window->port == nullptr || world == nullptr) return;
    q7n::qd::SavedGWorld saved;
    SetGWorld(window->port, nullptr);
    // CopyBits tints what it copies with the port's colours, so a window with a coloured
    // background would stain the list. White is set just for the copy and the window's own back
    // colour returns afterwards.
    RGBColor back{};
    GetBackColor(&back);
    RGBBackColor(&kDrawnListWhite);
    CopyBits(drawnListBits(world), drawnListBits(window->port), &area, &area, srcCopy, nullptr);
    RGBBackColor(&back);
    host::windowDrawn(window);
}

// Erases the world's list area with the back colour of the port current before it, then makes
// white the back colour (the world is left current).
void startDrawnListPass(GWorldPtr world, const Rect& area) {
    // The back colour belongs to the current port, so it must be read before SetGWorld switches
    // ports. Callers hold a SavedGWorld around this, since nothing here switches back.
    RGBColor callerBack{};
    GetBackColor(&callerBack);
    SetGWorld(world, nullptr);
    RGBBackColor(&callerBack);
    EraseRect(&area);
    RGBBackColor(&kDrawnListWhite);
}

// Counts from 1 so that 0 can mean that the node is not in this list, which also covers null.
template <class Node> long drawnListPosition(const CChain& list, const Node* node) {
    long position = 1;
    for (CNode* n = list.GetNode(0); n != nullptr; n = list.NextNode(n), ++position)
        if (n == node) return position;
    return 0;
}

// The selection, scroll-value and scroll-bar rules both list families share, over their own node
// types.
template <class Node> void clearDrawnSelection(const CChain& list) {
    for (CNode* n = list.GetNode(0); n != nullptr; n = list.NextNode(n)) static_cast<Node*>(n)->selected = 0;
}

template <class Node> Node* drawnSelection(const CChain& list) {
    for (CNode* n = list.GetNode(0); n != nullptr; n = list.NextNode(n))
        if (static_cast<Node*>(n)->selected) return static_cast<Node*>(n);
    return nullptr;
}

// The old selection goes first, whatever node is. Null or a node of another list therefore leaves
// nothing selected, which is what the delete methods rely on when the last node is removed.
template <class Node> Node* selectDrawnNode(const CChain& list, Node* node) {
    clearDrawnSelection<Node>(list);
    if (node == nullptr || drawnListPosition(list, node) == 0) return nullptr;
    node->selected = 1;
    return node;
}

// Here maximum is the number of nodes, not the bar's limit: 12 with a page of 5 makes the limit 7.
// The limit is set before the value, because the value is pinned against it.
void setDrawnScrollValues(ControlRef bar, short page, short maximum, short value) {
    if (bar == nullptr) return;
    setDrawnBarMax(bar, long(maximum) - page);
    setDrawnBarValue(bar, value);
}

// A thumb drag redraws only when the value moved; the other parts scroll.
template <class List>
void drawnScrollFeedback(ControlRef control, short part, List* list, short& lastThumbValue) {
    if (part == kDrawnListThumb) {
        if (control->value != lastThumbValue) {
            list->DrawList();
            lastThumbValue = short(control->value);
        }
        return;
    }
    drawnListScroll(control, part, list);
}

// The view points into the handle's own memory, so it is good only while the handle is neither
// resized nor disposed. The text ends at the first zero byte or, without one, at the handle's
// size.
std::string_view drawnListText(Handle h) {
    if (h == nullptr || *h == nullptr) return {};
    return std::string_view(*h, strnlen(*h, std::size_t(GetHandleSize(h))));
}

// Allocates one byte more than the text for the closing zero, so "abc" takes 4 bytes. Null text
// gives an empty string in a one-byte handle; a null result means the allocation failed.
Handle newDrawnListText(const char* text) {
    const std::size_t n = text ? std::strlen(text) : 0;
    Handle h = NewHandle(Size(n + 1));
    if (h == nullptr) return nullptr;
    if (n > 0) std::memcpy(*h, text, n);
    (*h)[n] = 0;
    return h;
}

// DrawString wants a length-prefixed string, hence the conversion. v is the baseline of the text,
// not its top.
void drawDrawnListText(std::string_view text, short h, short v) {
    PascalString p(text);
    MoveTo(h, v);
    DrawString(p.p());
}

} // namespace

void showListShortage(const ListMemoryShortage& shortage) {
    doErrorOut2(PascalString(shortage.what()).p());
}

// Compares unsigned bytes, so case matters and "Zebra" sorts before "apple", while bytes from 0x80
// up come after ASCII. When one text begins the other, the shorter is first: "ab" before "abc".
// Null counts as empty.
int sortAZ(const char* a, const char* b) {
    const std::string_view x = a ? std::string_view(a) : std::string_view();
    const std::string_view y = b ? std::string_view(b) : std::string_view();
    const std::size_t n = std::min(x.size(), y.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto cx = static_cast<unsigned char>(x[i]);
        const auto cy = static_cast<unsigned char>(y[i]);
        if (cx != cy) return cx < cy ? -1 : 1;
    }
    if (x.size() == y.size()) return 0;
    return x.size() < y.size() ? -1 : 1;
}

// ---------------------------------------------------------------------------------------------
// Picture lists.

CPicNode::~CPicNode() {
    // The node owns its picture, the copy made by AddPicture, so handles obtained from the node
    // die with it.
    if (picture != nullptr) DisposeHandle(reinterpret_cast<Handle>(picture));
}

CPicList::CPicList() : scrollAction(&CPicList::ScrollFeedbackProc) {}

CPicList::~CPicList() {
    disposeWorldAndBar(nullptr);
}

// The value has to be read before the bar goes. SetUp passes it on to the new bar; the destructor
// passes null because it has no use for it.
void CPicList::disposeWorldAndBar(short* rememberedValue) {
    if (rememberedValue != nullptr) *rememberedValue = drawnBarValue(scrollBar);
    disposeDrawnListBar(scrollBar);
    if (world != nullptr) DisposeGWorld(world);
    world = nullptr;
}

short CPicList::ScrollValue() const {
    return drawnBarValue(scrollBar);
}

short CPicList::ScrollMax() const {
    return scrollBar == nullptr ? short(0) : short(scrollBar->maximum);
}

// Can be called again for a new size: the old world and bar go first and the scroll position is
// carried over, pinned to the new limits. A list 60 wide and 100 high with cells of 20 is
// vertical, with a page of 100 / 20 = 5.
void CPicList::SetUp(WindowRef owner, Rect r, short cellSize, unsigned char withScrollBar) {
    short remembered = 0;
    disposeWorldAndBar(&remembered);
    frame = r;
    listArea = r;
    cellHeight = cellSize;
    cellWidth = short(r.right - r.left);
    // The longer side decides the scrolling direction, and a square list counts as horizontal.
    // cellSize is then the height of a cell in a vertical list, but its width in a horizontal one
    // with a bar.
    vertical = (r.bottom - r.top) > (r.right - r.left) ? 1 : 0;
    Rect barRect{};
    if (withScrollBar) {
        if (vertical) {
            listArea.right = short(r.right - kDrawnListBarWidth);
            page = cellSize > 0 ? short((r.bottom - r.top) / cellSize) : short(0);
            cellWidth = short(listArea.right - r.left);
            cellHeight = cellSize;
            extent = short(r.bottom - r.top);
            barRect = Rect{r.top, short(r.right - kDrawnListBarWidth), r.bottom, r.right};
        } else {
            listArea.bottom = short(r.bottom - kDrawnListBarWidth);
            page = cellSize > 0 ? short((r.right - r.left) / cellSize) : short(0);
            cellHeight = short(listArea.bottom - r.top);
            cellWidth = cellSize;
            extent = short(r.right - r.left);
            barRect = Rect{short(r.bottom - kDrawnListBarWidth), r.left, r.bottom, r.right};
        }
        if (drawnListEmpty(listArea)) return;
    }
    window = owner;
    // The world comes before the bar: if this throws, the old pair is already gone and both
    // pointers are null, so no bar exists without a world.
    world = newDrawnListWorld(listArea);
    if (withScrollBar) scrollBar = newDrawnListBar(window, barRect, this, GetNumOfNode(), page, remembered);
}

CPicNode* CPicList::AddPicture(PicHandle picture) {
    auto node = std::make_unique<CPicNode>();
    if (picture != nullptr) {
        // HandToHand replaces the variable with a new handle on success, so the caller keeps its
        // own picture. If copying fails, the node is still added, just without a picture.
        Handle copy = reinterpret_cast<Handle>(picture);
        if (HandToHand(&copy) == noErr) node->picture = reinterpret_cast<PicHandle>(copy);
    }
    auto* added = static_cast<CPicNode*>(AddNode(node.release()));
    if (scrollBar != nullptr) {
        // Runs after AddNode, so the count includes the new node. With a page of 5, the fifth
        // picture leaves the maximum at 0 and the sixth raises it to 1.
        if (GetNumOfNode() > page) setDrawnBarMax(scrollBar, long(scrollBar->maximum) + 1);
        setControlViewSize(scrollBar, page);
    }
    return added;
}

// Compares handles, not contents. Since AddPicture stores a copy, the match needs the node's own
// handle, such as GetPic returns. Null finds the first node without a picture.
short CPicList::DelPicture(PicHandle picture) {
    for (CNode* n = GetNode(0); n != nullptr; n = NextNode(n)) {
        auto* node = static_cast<CPicNode*>(n);
        if (node->picture == picture) {
            DelPicNode(node);
            return 1;
        }
    }
    return 0;
}

// The handle still belongs to the node; a caller that wants to keep it beyond the node's life has
// to copy it.
PicHandle CPicList::GetPic() {
    CPicNode* node = GetSelect();
    return node != nullptr ? node->picture : nullptr;
}

void CPicList::ClearSelect() {
    clearDrawnSelection<CPicNode>(*this);
}

CPicNode* CPicList::GetSelect() {
    return drawnSelection<CPicNode>(*this);
}

CPicNode* CPicList::SetSelect(CPicNode* node) {
    return selectDrawnNode(*this, node);
}

void CPicList::DelPicNode(CPicNode* node) {
    if (node == nullptr) return;
    // The neighbour must be found while node is still linked, so the selection moves before
    // DelNode. The next node is preferred, then the previous; a sole node leaves no selection.
    CNode* neighbour = node->next != nullptr ? node->next : node->previous;
    SetSelect(static_cast<CPicNode*>(neighbour));
    DelNode(node);
    if (scrollBar != nullptr && scrollBar->maximum != 0) {
        // Lowering the limit also pins the value: with 8 pictures, a page of 5 and value 3, one
        // deletion takes both maximum and value to 2, so no blank cell opens at the end.
        setDrawnBarMax(scrollBar, long(scrollBar->maximum) - 1);
        setControlViewSize(scrollBar, page);
    }
}

// Tests against the cellRect values left by the last DrawList, so the list must have been drawn
// since its cells last moved.
CPicNode* CPicList::SelectPicture(Point where) {
    ClearSelect();
    for (CNode* n = GetNode(0); n != nullptr; n = NextNode(n)) {
        auto* node = static_cast<CPicNode*>(n);
        if (PtInRect(where, &node->cellRect)) {
            node->selected = 1;
            return node;
        }
    }
    return nullptr;
}

CPicNode* CPicList::Click(Point where) {
    q7n::qd::SavedGWorld saved;
    // CPicList::DrawList erases with the back colour of the port current at the call, so making
    // the window's port current here lets the list take on the window's background.
    if (window != nullptr && window->port != nullptr) SetGWorld(window->port, nullptr);
    // Cells scrolled out of view keep rectangles outside the list area; without this test a press
    // beside the list could select one of them.
    if (!PtInRect(where, &listArea)) return nullptr;
    CPicNode* node = SelectPicture(where);
    if (node != nullptr) DrawList();
    return node;
}

void CPicList::SetScrollValues(short maximum, short value) {
    setDrawnScrollValues(scrollBar, page, maximum, value);
}

// Runs the scroll action once as though that part had been pressed, without following the mouse.
void CPicList::SetScrollPart(short part) {
    if (scrollBar != nullptr && scrollAction != nullptr) scrollAction(scrollBar, part);
}

CPicNode* CPicList::ViewSelect(CPicNode* node) {
    const long position = node != nullptr ? drawnListPosition(*this, node) : 0;
    if (position == 0) return nullptr;
    // Scrolls just far enough to make the node the last one on the page: position 8 with a page of
    // 5 gives value 3. The first five positions give 0. The selection is left alone.
    if (scrollBar != nullptr) setDrawnBarValue(scrollBar, std::max(position - page, 0L));
    DrawList();
    return node;
}

// A plain function pointer carries no object, so the list is recovered from the reference constant
// that newDrawnListBar stored. The list must therefore keep its address as long as the bar exists.
void CPicList::ScrollFeedbackProc(ControlRef control, short part) {
    auto* list = control != nullptr ? static_cast<CPicList*>(control->refCon) : nullptr;
    if (list != nullptr) drawnScrollFeedback(control, part, list, list->lastThumbValue);
}

void CPicList::DrawPicList(CPicNode* node, Rect* cell) {
    if (node == nullptr || node->picture == nullptr || cell == nullptr) return;
    // The colours and pen are saved around the picture, because DrawList goes on to draw the ring
    // and the mark in the same world.
    ColorPenState state{};
    GetColorAndPenState(&state);
    NormalizeColorAndPen();
    Rect target = *cell;
    InsetRect(&target, 2, 2);
    Rect pictureFrame{};
    QDGetPictureBounds(node->picture, &pictureFrame);
    shutUpRect(&target, &pictureFrame);
    DrawPicture(node->picture, &pictureFrame);
    SetColorAndPenState(&state, 1);
}

void CPicList::DrawList() {
    if (world == nullptr) return;
    {
        q7n::qd::SavedGWorld saved;
        startDrawnListPass(world, listArea);
        // base walks through the cells as if nothing were scrolled, and each cell is base moved
        // back by the scroll value. With value 2 and a height of 20, the third cell, at 40 below
        // the top, lands at the top.
        Rect base{listArea.top, listArea.left, short(listArea.top + cellHeight),
                  short(listArea.left + cellWidth)};
        const short v = ScrollValue();
        bool focused = false;
        for (CNode* n = GetNode(0); n != nullptr; n = NextNode(n)) {
            auto* node = static_cast<CPicNode*>(n);
            Rect cell = base;
            if (vertical)
                OffsetRect(&cell, 0, short(-v * cellHeight));
            else
                OffsetRect(&cell, short(-v * cellWidth), 0);
            if (drawnListMeets(cell, listArea)) {
                InsetRect(&cell, 1, 1);
                DrawPicList(node, &cell);
                myDrawThemeSecondaryGroup(&cell, 1);
                if (node->selected) {
                    // Only cells in view take part in this check, and the first selected one in
                    // list order gets the ring.
                    if (!focused) {
                        Rect ring = cell;
                        InsetRect(&ring, 3, 3);
                        drawDrawnListFocusRing(ring);
                        focused = true;
                    } else {
                        node->selected = 0; // one selection survives a redraw
                    }
                }
                if (node->marked) {
                    Rect mark = cell;
                    InsetRect(&mark, 2, 2);
                    RGBForeColor(&kDrawnListRed);
                    FrameRect(&mark);
                    RGBForeColor(&kDrawnListBlack);
                }
            }
            // Stored for cells out of view as well, so a later hit test finds no stale position
            // from before a scroll. For a drawn cell it is the inset rectangle, which leaves the
            // gaps between cells dead to clicks.
            node->cellRect = cell;
            if (vertical)
                OffsetRect(&base, 0, cellHeight);
            else
                OffsetRect(&base, cellWidth, 0);
        }
        Rect box = listArea;
        InsetRect(&box, 1, 1);
        drawDrawnListBoxFrame(box);
    }
    copyDrawnListToWindow(window, world, listArea);
}

CPicList2::~CPicList2() {
    if (mask != nullptr) DisposeRgn(mask);
    mask = nullptr;
}

// Uses the list area and cell size, so it has to come after SetUp and be repeated when SetUp
// changes them. The outline is recorded between OpenRgn and CloseRgn in picture coordinates, then
// mapped to the size at which pictures are drawn.
void CPicList2::SetMask(Rect pictureBounds, Rect maskRect, long angle) {
    if (mask != nullptr) DisposeRgn(mask);
    mask = NewRgn();
    if (mask == nullptr) return;
    OpenRgn();
    FrameRectAngle(maskRect, short(angle));
    CloseRgn(mask);
    // Follows the same steps as the picture area in DrawList: inset 3, less the swatch, inset 2.
    // The two must stay alike or the mask no longer matches the picture's scale. Using the first
    // cell is enough, since DrawList moves the mask to each picture.
    Rect area{listArea.top, listArea.left, short(listArea.top + cellHeight),
              short(listArea.left + cellWidth)};
    InsetRect(&area, 3, 3);
    area.right = short(area.right - kPicListSwatchWidth);
    InsetRect(&area, 2, 2);
    Rect fitted = pictureBounds;
    justRectRect(&area, &fitted);
    myMapRgn(mask, &pictureBounds, &fitted);
}

void CPicList2::DrawList() {
    if (world == nullptr) return;
    {
        q7n::qd::SavedGWorld saved;
        SetGWorld(world, nullptr);
        ColorPenState worldState{};
        GetColorAndPenState(&worldState);
        NormalizeColorAndPen();
        // Comes after NormalizeColorAndPen, so unlike CPicList the erasing does not depend on the
        // caller's back colour.
        EraseRect(&listArea);
        RGBBackColor(&kDrawnListWhite);
        const std::optional<Pattern> swatchPattern = drawnListSwatchPattern();
        Rect base{listArea.top, listArea.left, short(listArea.top + cellHeight),
                  short(listArea.left + cellWidth)};
        const short v = ScrollValue();
        bool focused = false;
        // One region serves the whole loop to hold the clip. If it cannot be made, pictures are
        // drawn unmasked, since there would be no way to put the clip back.
        RgnHandle savedClip = NewRgn();
        for (CNode* n = GetNode(0); n != nullptr; n = NextNode(n)) {
            auto* node = static_cast<CPicNode*>(n);
            Rect cell = base;
            if (vertical)
                OffsetRect(&cell, 0, short(-v * cellHeight));
            else
                OffsetRect(&cell, short(-v * cellWidth), 0);
            if (drawnListMeets(cell, listArea)) {
                InsetRect(&cell, 3, 3);
                NormalizeColorAndPen();
                Rect pictureFrame = kMissingPictureFrame;
                if (node->picture != nullptr) QDGetPictureBounds(node->picture, &pictureFrame);
                Rect pictureArea = cell;
                pictureArea.right = short(pictureArea.right - kPicListSwatchWidth);
                InsetRect(&pictureArea, 2, 2);
                justRectRect(&pictureArea, &pictureFrame);
                if (node->picture != nullptr) {
                    if (mask != nullptr && savedClip != nullptr) {
                        GetClip(savedClip);
                        Rect maskBounds{};
                        GetRegionBounds(mask, &maskBounds);
                        // The offset is worked out from where the mask lies now, so it may stay
                        // wherever the previous cell left it: from left edge 10 to a picture at 45
                        // it moves by 35.
                        OffsetRgn(mask, short(pictureFrame.left - maskBounds.left),
                                  short(pictureFrame.top - maskBounds.top));
                        SetClip(mask);
                        DrawPicture(node->picture, &pictureFrame);
                        // Without this the swatch, the frame and later cells would be cut off by
                        // the mask.
                        SetClip(savedClip);
                    } else {
                        DrawPicture(node->picture, &pictureFrame);
                    }
                } else if (swatchPattern) {
                    FillRect(&pictureFrame, &*swatchPattern);
                }
                Rect swatch{cell.top, short(cell.right - kPicListSwatchWidth), cell.bottom, cell.right};
                InsetRect(&swatch, 1, 1);
                const RGBColor& c = node->swatchColor;
                // Black stands for having no colour, so such a swatch gets the pattern, or stays
                // unpainted when the pattern could not be read.
                if (c.red == 0 && c.green == 0 && c.blue == 0) {
                    if (swatchPattern) FillRect(&swatch, &*swatchPattern);
                } else {
                    RGBForeColor(&c);
                    PaintRect(&swatch);
                }
                SetColorAndPenState(&worldState, 0); // the saved record stays for the next cell
                FrameRect(&swatch);
                myDrawThemeSecondaryGroup(&cell, 1);
                if (node->selected) {
                    if (!focused) {
                        Rect ring = cell;
                        InsetRect(&ring, 1, 1);
                        drawDrawnListFocusRing(ring);
                        focused = true;
                    } else {
                        node->selected = 0;
                    }
                }
            }
            node->cellRect = cell;
            if (vertical)
                OffsetRect(&base, 0, cellHeight);
            else
                OffsetRect(&base, cellWidth, 0);
        }
        if (savedClip != nullptr) DisposeRgn(savedClip);
        if (dimmed) {
            // The veil goes over the finished cells, mixing the pen's colour into them at the
            // weight set here.
            OpColor(&kDrawnListBlendGrey);
            PenMode(kDrawnListBlendMode);
            PaintRect(&listArea);
            // The box frame below is drawn with the same pen, so it would be blended too if the
            // mode stayed.
            PenMode(kDrawnListPatCopy);
        }
        Rect box = listArea;
        InsetRect(&box, 2, 2);
        drawDrawnListBoxFrame(box);
        SetColorAndPenState(&worldState, 1);
    }
    copyDrawnListToWindow(window, world, listArea);
}

// ---------------------------------------------------------------------------------------------
// Text lists.

CTextNode::~CTextNode() {
    if (text != nullptr) DisposeHandle(text);
}

CTextNode2::~CTextNode2() {
    if (text2 != nullptr) DisposeHandle(text2);
}

// Lays the list out at once through ResizeList, which also stores this in the bar, so the scroll
// action finds the list by its address.
CTextList::CTextList(WindowRef owner, Rect r, short height, unsigned char withScrollBar)
    : window(owner), lineHeight(height), hasScrollBar(withScrollBar ? 1 : 0),
      scrollAction(&CTextList::ScrollFeedbackProc) {
    ResizeList(r);
}

CTextList::~CTextList() {
    disposeDrawnListBar(scrollBar);
    if (world != nullptr) DisposeGWorld(world);
    world = nullptr;
}

short CTextList::ScrollMax() const {
    return scrollBar == nullptr ? short(0) : short(scrollBar->maximum);
}

void CTextList::ResizeList(Rect r) {
    // Read before the bar is removed, so that the replacement bar can start at the same row,
    // pinned to its new limits.
    const short remembered = drawnBarValue(scrollBar);
    disposeDrawnListBar(scrollBar);
    if (world != nullptr) DisposeGWorld(world);
    world = nullptr;
    frame = r;
    listArea = r;
    rowWidth = short(r.right - r.left);
    rowHeight = short(lineHeight);
    if (hasScrollBar) {
        listArea.right = short(r.right - kDrawnListBarWidth);
        // Counts whole rows only: a height of 100 with rows of 12 gives a page of 8, and the
        // remaining 4 pixels show the top of a ninth row.
        page = lineHeight > 0 ? short((r.bottom - r.top) / lineHeight) : short(0);
        rowWidth = short(listArea.right - r.left);
        listHeight = r.bottom - r.top;
    }
    // An empty area (as CTextList2 starts) has nothing to draw: no world, no scroll bar.
    if (drawnListEmpty(listArea)) return;
    world = newDrawnListWorld(listArea);
    if (hasScrollBar) {
        const Rect barRect{r.top, short(r.right - kDrawnListBarWidth), r.bottom, r.right};
        scrollBar = newDrawnListBar(window, barRect, this, GetNumOfNode(), page, remembered);
    }
}

// Leaves the scroll bar untouched, which suits filling a list in bulk; SetScrollMax afterwards
// sets the limit once from the node count.
CTextNode* CTextList::AddText(char* text) {
    auto node = std::make_unique<CTextNode>();
    node->text = newDrawnListText(text);
    return static_cast<CTextNode*>(AddNode(node.release()));
}

// Goes up by one step per node and counts the node just added, so it must run after AddNode and
// once for each node.
void CTextList::AddScrollMax() {
    if (scrollBar != nullptr && GetNumOfNode() > page)
        setDrawnBarMax(scrollBar, long(scrollBar->maximum) + 1);
}

CTextNode* CTextList::AddTextNode(char* text) {
    CTextNode* node = AddText(text);
    AddScrollMax();
    return node;
}

// Works the limit out afresh, whatever it was before. A count below the page gives a negative
// number, which setDrawnBarMax turns into 0.
void CTextList::SetScrollMax() {
    if (scrollBar != nullptr) setDrawnBarMax(scrollBar, GetNumOfNode() - page);
}

short CTextList::GetScrollValue() {
    return drawnBarValue(scrollBar);
}

void CTextList::SetScrollValue(short value) {
    if (scrollBar != nullptr) setDrawnBarValue(scrollBar, value);
}

void CTextList::SetScrollValues(short maximum, short value) {
    setDrawnScrollValues(scrollBar, page, maximum, value);
}

void CTextList::DelTextNode(CTextNode* node) {
    if (node == nullptr) return;
    CNode* neighbour = node->next != nullptr ? node->next : node->previous;
    // Has to precede DelNode, because the neighbour is known only through the node being deleted.
    // The selection moves to it even when another row was selected.
    SetSelect(static_cast<CTextNode*>(neighbour));
    DelNode(node);
    if (scrollBar != nullptr && scrollBar->maximum != 0)
        setDrawnBarMax(scrollBar, long(scrollBar->maximum) - 1);
}

void CTextList::ClearSelect() {
    clearDrawnSelection<CTextNode>(*this);
}

CTextNode* CTextList::GetSelect() {
    return drawnSelection<CTextNode>(*this);
}

CTextNode* CTextList::SetSelect(CTextNode* node) {
    return selectDrawnNode(*this, node);
}

CTextNode* CTextList::SelectNode(Point where) {
    ClearSelect();
    for (CNode* n = GetNode(0); n != nullptr; n = NextNode(n)) {
        auto* node = static_cast<CTextNode*>(n);
        if (LongPtInRect(where, &node->rowRect)) {
            // A disabled row is still returned, so the caller learns what was hit, but it gains no
            // selection, and the previous selection is already cleared.
            if (!node->disabled) node->selected = 1;
            return node;
        }
    }
    return nullptr;
}

// Matches the whole text byte for byte, case included, and takes the first hit. Nodes without text
// are passed over, so null finds only a node whose text is present but empty. Redrawing is left to
// the caller.
CTextNode* CTextList::SelectNode(char* text) {
    ClearSelect();
    const std::string_view wanted = text ? std::string_view(text) : std::string_view();
    short index = 0;
    for (CNode* n = GetNode(0); n != nullptr; n = NextNode(n), ++index) {
        auto* node = static_cast<CTextNode*>(n);
        if (node->text != nullptr && drawnListText(node->text) == wanted) {
            node->selected = 1;
            // The index counts from zero, so the row goes to the top of the page unless the limit
            // prevents it: index 10 of 12 rows with a page of 5 is pinned to 7, showing rows 7 to
            // 11.
            SetScrollValues(short(GetNumOfNode()), index);
            return node;
        }
    }
    return nullptr;
}

// GetMouse answers in the coordinates of the current port, so the window's port has to be current,
// as both callers arrange. DrawList, run by the action, restores that port each time.
void CTextList::trackScrollBar(Point where) {
    trackDrawnListBar(scrollBar, where, scrollAction);
}

// Tells which row was hit without touching the selection or redrawing. Null can mean a miss or a
// press that the scroll bar has already handled.
CTextNode* CTextList::GetClickNode(Point where) {
    q7n::qd::SavedGWorld saved;
    if (window != nullptr && window->port != nullptr) SetGWorld(window->port, nullptr);
    if (scrollBar != nullptr && PtInRect(where, &scrollBar->bounds)) {
        trackScrollBar(where);
        return nullptr;
    }
    for (CNode* n = GetNode(0); n != nullptr; n = NextNode(n))
        if (LongPtInRect(where, &static_cast<CTextNode*>(n)->rowRect)) return static_cast<CTextNode*>(n);
    return nullptr;
}

CTextNode* CTextList::Click(Point where) {
    q7n::qd::SavedGWorld saved;
    if (window != nullptr && window->port != nullptr) SetGWorld(window->port, nullptr);
    if (scrollBar != nullptr && PtInRect(where, &scrollBar->bounds)) {
        trackScrollBar(where);
        return nullptr;
    }
    CTextNode* node = SelectNode(where);
    if (node != nullptr) DrawList();
    return node;
}

// Returns the node's own handle, which the node's destructor disposes; the caller must not dispose
// it.
Handle CTextList::GetText() {
    CTextNode* node = GetSelect();
    return node != nullptr ? node->text : nullptr;
}

// Reorders the text handles and leaves the nodes where they are. Node pointers stay valid but may
// show other text afterwards, and the selected and disabled flags stay with the position. Each
// handle goes back to exactly one node, so ownership remains single.
void CTextList::SortAZ() {
    std::vector<Handle> texts;
    for (CNode* n = GetNode(0); n != nullptr; n = NextNode(n))
        texts.push_back(static_cast<CTextNode*>(n)->text);
    std::stable_sort(texts.begin(), texts.end(), [](Handle a, Handle b) {
        // sortAZ needs closing zeros, which a view does not promise, hence the copies. Nodes
        // without text compare as empty and come first.
        return sortAZ(std::string(drawnListText(a)).c_str(), std::string(drawnListText(b)).c_str()) < 0;
    });
    std::size_t i = 0;
    for (CNode* n = GetNode(0); n != nullptr; n = NextNode(n)) static_cast<CTextNode*>(n)->text = texts[i++];
}

// The size is kept in the world's port, so it is lost when ResizeList makes a new world and must
// then be set again. Without a world the call does nothing.
void CTextList::FontSize(short size) {
    if (world == nullptr) return;
    q7n::qd::SavedGWorld saved;
    SetGWorld(world, nullptr);
    TextSize(size);
}

void CTextList::ScrollFeedbackProc(ControlRef control, short part) {
    auto* list = control != nullptr ? static_cast<CTextList*>(control->refCon) : nullptr;
    if (list != nullptr) drawnScrollFeedback(control, part, list, list->lastThumbValue);
}

void CTextList::drawShownRows(const std::function<void(CTextNode& node, Rect row)>& drawRow) {
    const Rect base{listArea.top, listArea.left, short(listArea.top + rowHeight),
                    short(listArea.left + rowWidth)};
    // Positions are kept in long because a long list outgrows 16 bits: 3000 rows of 12 pixels
    // reach 36000, beyond the 32767 a short can hold.
    long top = base.top - long(GetScrollValue()) * rowHeight;
    for (CNode* n = GetNode(0); n != nullptr; n = NextNode(n), top += rowHeight) {
        auto* node = static_cast<CTextNode*>(n);
        SetLongRect(&node->rowRect, base.left, SInt32(top), base.right, SInt32(top + rowHeight));
        Rect row{};
        // rowRect is stored before this test, so rows out of view also have current positions for
        // hit testing.
        if (!LongSectRect(&node->rowRect, &listArea, &row)) continue;
        // Replaces the clipped overlap with the full row, so that a row cut off by the area's edge
        // keeps its text baseline. The row meets the area, so its edges are small enough for short
        // here.
        row = Rect{short(top), base.left, short(top + rowHeight), base.right};
        RGBForeColor(&kDrawnListWhite);
        MoveTo(row.left, short(row.bottom - 1));
        LineTo(short(row.right - 1), short(row.bottom - 1));
        InsetRect(&row, 3, 3);
        drawRow(*node, row);
    }
}

void CTextList::DrawList() {
    if (world == nullptr) return;
    {
        q7n::qd::SavedGWorld saved;
        startDrawnListPass(world, listArea);
        drawShownRows([](CTextNode& node, Rect row) {
            RGBForeColor(&kDrawnListBlack);
            // A disabled row shows no highlight even if its selected flag is set. The fore colour
            // goes back to black afterwards, since the highlight colour would otherwise carry on.
            if (node.selected && !node.disabled) {
                RGBForeColor(&kDrawnListHighlight);
                PaintRect(&row);
                RGBForeColor(&kDrawnListBlack);
            }
            if (node.text != nullptr) {
                RGBForeColor(node.disabled ? &kDrawnListGrey : &kDrawnListBlack);
                // The row arrives already inset by 3, so the baseline lies 5 pixels above the
                // row's true bottom: a row from 0 to 16 puts it at 11.
                drawDrawnListText(drawnListText(node.text), row.left, short(row.bottom - 2));
            }
        });
        RGBForeColor(&kDrawnListBlack);
        Rect box = listArea;
        InsetRect(&box, 1, 1);
        drawDrawnListBoxFrame(box);
    }
    copyDrawnListToWindow(window, world, listArea);
}

// Starts with an empty rectangle, so ResizeList makes no world and DrawList returns at once until
// the list has been given an area.
CTextList2::CTextList2() : CTextList(nullptr, Rect{}, 0, 0) {}

CTextList2::~CTextList2() = default;

// Fills the first column only. A handle later put in text2 belongs to the node, whose destructor
// disposes it.
CTextNode* CTextList2::AddTextNode(char* text) {
    auto node = std::make_unique<CTextNode2>();
    node->text = newDrawnListText(text);
    auto* added = static_cast<CTextNode*>(AddNode(node.release()));
    AddScrollMax();
    return added;
}

void CTextList2::DelTextNode2(CTextNode2* node) {
    DelTextNode(node);
}

void CTextList2::DrawList() {
    if (world == nullptr) return;
    {
        q7n::qd::SavedGWorld saved;
        startDrawnListPass(world, listArea);
        // Taken after startDrawnListPass, so the state put back at the end includes the white back
        // colour set there.
        ColorPenState state{};
        GetColorAndPenState(&state);
        NormalizeColorAndPen();
        const short middle = short((listArea.left + listArea.right) / 2);
        RGBForeColor(&kDrawnListWhite);
        MoveTo(middle, listArea.top);
        LineTo(middle, listArea.bottom);
        drawShownRows([](CTextNode& node, Rect row) {
            if (node.selected) {
                Rect lit = row;
                InsetRect(&lit, 2, 2);
                RGBForeColor(&kDrawnListHighlight);
                PaintRect(&lit);
            }
            RGBForeColor(&kDrawnListBlack);
            if (node.text != nullptr)
                drawDrawnListText(drawnListText(node.text), short(row.left + 2), short(row.bottom - 2));
            // AddText makes plain CTextNode rows, which have no second column; the cast gives null
            // for them and only the first text is drawn.
            auto* two = dynamic_cast<CTextNode2*>(&node);
            // The row is inset equally on both sides, so its middle is also the divider's: in an
            // area from 0 to 200 the line stands at 100 and the second text starts at 102.
            if (two != nullptr && two->text2 != nullptr)
                drawDrawnListText(drawnListText(two->text2), short((row.left + row.right) / 2 + 2),
                                  short(row.bottom - 2));
        });
        RGBForeColor(&kDrawnListBlack);
        Rect box = listArea;
        InsetRect(&box, 2, 2);
        drawDrawnListBoxFrame(box);
        SetColorAndPenState(&state, 1);
    }
    copyDrawnListToWindow(window, world, listArea);
}

} // namespace q7n::ui
