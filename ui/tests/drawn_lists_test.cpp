// The drawn picture and text lists in a floating window, and the cell functions over the toolbox's
// cell list: lay-out, scrolling, selection, deletion, sorting, what lands in the window, the
// memory-shortage path, and reads that must stay inside the caller's buffer.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/machine_info.h"
#include "platform/system/tests/scripted_presenter.h"
#include "platform/toolbox/control_data.h"
#include "platform/toolbox/list_manager.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/dialog_items.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"
#include "ui/drawn_lists.h"
#include "ui/list_cells.h"
#include "ui/window.h"

namespace q7n::ui {
namespace {

// Whichever caller comes first makes the application, and later calls return at once. The
// arguments are static because QApplication keeps referring to them for as long as it lives.
void ensureDrawnListApplication() {
    if (QApplication::instance() != nullptr) return;
    static int argc = 1;
    static char name[] = "q7n_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
}

// A picture of w × h pixels of one colour, recorded as the system records its pictures.
PicHandle drawnListPicture(short w, short h, const RGBColor& colour) {
    // Declared first, so it is destroyed last and puts the caller's port back on each way out,
    // also after the world drawn into has been disposed of.
    const q7n::qd::SavedGWorld saved;
    // Rect is top, left, bottom, right, so the height comes before the width.
    const Rect r{0, 0, h, w};
    GWorldPtr world = nullptr;
    if (NewGWorld(&world, 32, &r, nullptr, nullptr, 0) != noErr) return nullptr;
    SetGWorld(world, nullptr);
    // Drawing between OpenPicture and ClosePicture is recorded into the picture. The picture is a
    // handle of its own, so the world can go before it is returned.
    PicHandle pic = OpenPicture(&r);
    RGBForeColor(&colour);
    PaintRect(&r);
    ClosePicture();
    DisposeGWorld(world);
    return pic;
}

// Only the high byte of each channel is compared, since a pixel with 8 bits a channel cannot keep
// the low one: 0xFFFF and 0xFF00 count as the same.
bool sameListColour(const RGBColor& a, const RGBColor& b) {
    return (a.red >> 8) == (b.red >> 8) && (a.green >> 8) == (b.green >> 8) && (a.blue >> 8) == (b.blue >> 8);
}

constexpr RGBColor kListTestRed{0xFFFF, 0, 0};
constexpr RGBColor kListTestGreen{0, 0xFFFF, 0};
constexpr RGBColor kListTestBlue{0, 0, 0xFFFF};
constexpr RGBColor kListTestWhite{0xFFFF, 0xFFFF, 0xFFFF};

// Holds a window painted white with its port current, so that a pixel a list did not touch reads
// as white. Tests must create lists as locals: they then go before TearDown frees the pictures and
// before the window itself is destroyed with the fixture.
struct DrawnListFixture : ::testing::Test {
    void SetUp() override {
        ensureDrawnListApplication();
        owner = std::make_unique<CFWindow>(999);
        fillWindow(kListTestWhite);
        // The lists are driven as their owner's event handling drives them: its port current.
        savedWorld.emplace();
        // The previous port was saved just above. Reversing the two would save the window's port,
        // and TearDown would then restore a port that is about to go.
        SetGWorld(win()->port, nullptr);
    }
    void TearDown() override {
        // The earlier port comes back while the window still exists; the owner is destroyed only
        // with the fixture, after TearDown.
        savedWorld.reset();
        for (PicHandle p : pictures) KillPicture(p);
    }
    WindowRef win() const { return owner->window(); }

    void fillWindow(const RGBColor& colour) {
        const q7n::qd::SavedGWorld saved;
        SetGWorld(win()->port, nullptr);
        Rect all{};
        GetPortBounds(win()->port, &all);
        RGBForeColor(&colour);
        PaintRect(&all);
    }
    // Takes h before v, the opposite of Point and Rect. The port is switched only for the read, so
    // a test may call this between list calls without disturbing the current port.
    RGBColor windowPixel(short h, short v) const {
        const q7n::qd::SavedGWorld saved;
        SetGWorld(win()->port, nullptr);
        RGBColor c{};
        GetCPixel(h, v, &c);
        return c;
    }
    // The fixture remembers the picture and kills it in TearDown. Tests can hand it to a list and
    // forget it, because the lists work on copies.
    PicHandle picture(short w, short h, const RGBColor& colour) {
        pictures.push_back(drawnListPicture(w, h, colour));
        return pictures.back();
    }
    // A picture list with n pictures added in order (the last one ends up first).
    void fill(CPicList& list, int n) {
        for (int i = 0; i < n; ++i) list.AddPicture(picture(20, 20, kListTestRed));
    }
    // Positions count from 1 here while GetNode counts from 0, so position 6 asks for GetNode(5).
    // The cast is unchecked: Node must be the type that the list really makes.
    template <class Node> Node* nodeAt(CChain& list, long position) {
        return static_cast<Node*>(list.GetNode(position - 1));
    }

    std::unique_ptr<CFWindow> owner;
    std::vector<PicHandle> pictures;
    std::optional<q7n::qd::SavedGWorld> savedWorld;
};

// One frame and the lay-out it must lead to. Rects are top, left, bottom, right, and page is the
// number of whole cells that fit along the scrolling axis.
struct PicLayoutCase {
    const char* name;
    Rect frame;
    short cellSize;
    unsigned char bar;
    bool vertical;
    Rect listArea;
    short cellWidth, cellHeight, page;
    Rect barBounds; // empty: no bar
};

TEST_F(DrawnListFixture, TheFrameChoosesTheAxisAndTheBarTakesSixteenPixels) {
    // The first frame is 216 high and 100 wide, so it scrolls vertically: the bar takes 16 from
    // the width, leaving cells 84 wide, and 216 / 50 gives 4 whole cells. A square frame counts as
    // horizontal: the bar takes 16 from the height, and 100 / 50 gives 2 cells. Without a bar the
    // cells get the full width of 100 and the page is 0.
    const PicLayoutCase cases[] = {
        {"tall with bar",
         {10, 20, 226, 120},
         50,
         1,
         true,
         {10, 20, 226, 104},
         84,
         50,
         4,
         {10, 104, 226, 120}},
        {"square with bar",
         {10, 20, 110, 120},
         50,
         1,
         false,
         {10, 20, 94, 120},
         50,
         84,
         2,
         {94, 20, 110, 120}},
        {"wide with bar", {10, 20, 110, 236}, 50, 1, false, {10, 20, 94, 236}, 50, 84, 4, {94, 20, 110, 236}},
        {"tall without bar", {10, 20, 226, 120}, 50, 0, true, {10, 20, 226, 120}, 100, 50, 0, {}},
    };
    for (const PicLayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPicList list;
        list.SetUp(win(), c.frame, c.cellSize, c.bar);
        EXPECT_EQ(list.IsVertical(), c.vertical);
        EXPECT_TRUE(EqualRect(&list.ListArea(), &c.listArea));
        EXPECT_EQ(list.CellWidth(), c.cellWidth);
        EXPECT_EQ(list.CellHeight(), c.cellHeight);
        EXPECT_EQ(list.Page(), c.page);
        ASSERT_NE(list.World(), nullptr);
        Rect worldBounds{};
        GetPortBounds(list.World(), &worldBounds);
        // The world has the list area's bounds, not bounds starting at 0, so drawing into it uses
        // the same coordinates as the window.
        EXPECT_TRUE(EqualRect(&worldBounds, &c.listArea));
        if (c.bar) {
            ASSERT_NE(list.ScrollBar(), nullptr);
            EXPECT_TRUE(EqualRect(&list.ScrollBar()->bounds, &c.barBounds));
        } else {
            EXPECT_EQ(list.ScrollBar(), nullptr);
        }
    }
}

TEST_F(DrawnListFixture, ThePictureAddedLastIsTheFirstCellAndTheMaximumFollowsTheCount) {
    CPicList list;
    // This frame is used by most of the picture tests: a list area 84 wide beside the bar, cells
    // 50 high and a page of 4.
    list.SetUp(win(), Rect{0, 0, 216, 100}, 50, 1);
    fill(list, 6);
    // Six cells less a page of four leave two steps of scrolling. The seventh picture below raises
    // this to 3.
    EXPECT_EQ(list.ScrollMax(), 2);
    EXPECT_EQ(list.ScrollBar()->viewSize, 4);
    PicHandle newest = picture(30, 10, kListTestBlue);
    CPicNode* first = list.AddPicture(newest);
    EXPECT_EQ(list.GetNode(0), first);
    EXPECT_EQ(list.ScrollMax(), 3);
    // Laying out again keeps the nodes and the scroll value.
    list.SetScrollValues(7, 3);
    // The same frame again. The list must rebuild its world and bar around the nodes it already
    // has, and the value 3 is still within the maximum of 3, so it survives.
    list.SetUp(win(), Rect{0, 0, 216, 100}, 50, 1);
    EXPECT_EQ(list.GetNumOfNode(), 7);
    EXPECT_EQ(list.ScrollMax(), 3);
    EXPECT_EQ(list.ScrollValue(), 3);
}

TEST_F(DrawnListFixture, ViewSelectMakesTheNodeTheLastWholeCellOfThePage) {
    CPicList list;
    list.SetUp(win(), Rect{0, 0, 216, 100}, 50, 1);
    fill(list, 6);
    EXPECT_EQ(list.ViewSelect(nodeAt<CPicNode>(list, 6)), nodeAt<CPicNode>(list, 6));
    // Position 6 less the page of 4 gives 2, which puts the node in the last whole cell. Position
    // 2 would give -2 and is held at 0.
    EXPECT_EQ(list.ScrollValue(), 2);
    list.ViewSelect(nodeAt<CPicNode>(list, 2));
    EXPECT_EQ(list.ScrollValue(), 0);
    // A node of another list is not scrolled to, and the position stays.
    list.ViewSelect(nodeAt<CPicNode>(list, 6));
    CPicList other;
    // This list was never laid out; adding nodes does not need a window or a world.
    fill(other, 1);
    EXPECT_EQ(list.ViewSelect(nodeAt<CPicNode>(other, 1)), nullptr);
    EXPECT_EQ(list.SetSelect(nodeAt<CPicNode>(other, 1)), nullptr);
    EXPECT_EQ(list.ScrollValue(), 2);
    EXPECT_EQ(list.GetSelect(), nullptr);
}

// One part code, the scroll value before it is applied, and the value expected after.
struct ScrollPartCase {
    short part;
    short value;
    short expected;
};

TEST_F(DrawnListFixture, EachPartOfTheBarStepsWithinItsLimits) {
    // Eight cells and a page of four give a maximum of 4. Page down from 3 would reach 7 and stops
    // at 4, and page up from 1 would reach -3 and stops at 0. Arrows move by one within the same
    // limits. 99 is no part of the bar and leaves the value alone.
    const ScrollPartCase cases[] = {
        {kDrawnListPageDown, 3, 4},  {kDrawnListPageDown, 0, 4},  {kDrawnListPageUp, 1, 0},
        {kDrawnListPageUp, 4, 0},    {kDrawnListUpArrow, 0, 0},   {kDrawnListUpArrow, 2, 1},
        {kDrawnListDownArrow, 4, 4}, {kDrawnListDownArrow, 3, 4}, {99, 2, 2},
    };
    CPicList list;
    list.SetUp(win(), Rect{0, 0, 216, 100}, 50, 1);
    fill(list, 8);
    ASSERT_EQ(list.ScrollMax(), 4);
    for (const ScrollPartCase& c : cases) {
        // Sets the starting value afresh, so that no case depends on the one before it.
        list.SetScrollValues(8, c.value);
        list.SetScrollPart(c.part);
        EXPECT_EQ(list.ScrollValue(), c.expected) << "part " << c.part << " from " << c.value;
    }
}

TEST_F(DrawnListFixture, DraggingTheThumbRedrawsOnlyWhenTheValueChanged) {
    CPicList list;
    list.SetUp(win(), Rect{0, 0, 216, 100}, 50, 1);
    fill(list, 8);
    list.DrawList();
    // The window is painted over behind the list's back after a full draw, so green that remains
    // proves that nothing was redrawn.
    fillWindow(kListTestGreen);
    list.SetScrollPart(kDrawnListThumb);
    EXPECT_TRUE(sameListColour(windowPixel(40, 100), kListTestGreen)) << "no change, no redraw";
    // The value is written straight into the control, as a moved thumb would leave it. The list
    // has to notice that it differs from what was last drawn.
    list.ScrollBar()->value = 2;
    list.SetScrollPart(kDrawnListThumb);
    // h 40 is within the list area, which ends at 84; h 110 is beyond it and must keep its green
    // after the redraw.
    EXPECT_FALSE(sameListColour(windowPixel(40, 100), kListTestGreen));
    EXPECT_TRUE(sameListColour(windowPixel(110, 100), kListTestGreen)) << "the bar strip is not the list's";
}

TEST_F(DrawnListFixture, DeletingMovesTheSelectionToANeighbour) {
    CPicList list;
    list.SetUp(win(), Rect{0, 0, 216, 100}, 50, 1);
    fill(list, 6);
    CPicNode* last = nodeAt<CPicNode>(list, 6);
    // Neighbours are looked up before the deletion, because positions shift and the deleted node's
    // pointer must not be used afterwards.
    CPicNode* beforeLast = nodeAt<CPicNode>(list, 5);
    list.SetSelect(last);
    list.DelPicNode(last);
    EXPECT_EQ(list.GetSelect(), beforeLast);
    // Five cells are left with a page of four, so one step remains.
    EXPECT_EQ(list.ScrollMax(), 1);
    CPicNode* middle = nodeAt<CPicNode>(list, 2);
    CPicNode* after = nodeAt<CPicNode>(list, 3);
    // The selection was on the last node, not on this one. Deleting a node selects the one after
    // it all the same, or the one before when it was the last.
    list.DelPicNode(middle);
    EXPECT_EQ(list.GetSelect(), after);
    while (list.GetNumOfNode() > 1) list.DelPicNode(nodeAt<CPicNode>(list, 1));
    // One cell less a page of four would be negative; the maximum stops at 0.
    EXPECT_EQ(list.ScrollMax(), 0);
    list.DelPicNode(nodeAt<CPicNode>(list, 1));
    EXPECT_EQ(list.GetNumOfNode(), 0);
    EXPECT_EQ(list.GetSelect(), nullptr);
    // A null node is accepted and changes nothing, even on an empty list.
    list.DelPicNode(nullptr);
}

TEST_F(DrawnListFixture, DelPictureFindsTheListsOwnCopyOnly) {
    CPicList list;
    list.SetUp(win(), Rect{0, 0, 216, 100}, 50, 1);
    PicHandle given = picture(20, 20, kListTestRed);
    CPicNode* node = list.AddPicture(given);
    ASSERT_NE(node->picture, nullptr);
    // The list copies the picture: another handle with the same size. The caller keeps its own and
    // remains the one to kill it.
    EXPECT_NE(node->picture, given);
    EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(node->picture)),
              GetHandleSize(reinterpret_cast<Handle>(given)));
    // Pictures are matched by handle and not by content, so the caller's original is not found and
    // the answer is 0.
    EXPECT_EQ(list.DelPicture(given), 0);
    list.SetSelect(node);
    // GetPic answers the list's copy belonging to the selected node, so the node has to be
    // selected first.
    EXPECT_EQ(list.DelPicture(list.GetPic()), 1);
    EXPECT_EQ(list.GetNumOfNode(), 0);
}

TEST_F(DrawnListFixture, ARedrawShowsThePicturesAndKeepsOneSelection) {
    CPicList list;
    list.SetUp(win(), Rect{0, 0, 216, 100}, 50, 1);
    list.AddPicture(picture(20, 20, kListTestRed));
    CPicNode* blue = list.AddPicture(picture(20, 20, kListTestBlue));
    CPicNode* red = nodeAt<CPicNode>(list, 2);
    // The flags are set directly, past SetSelect, to get two selected nodes at once. The redraw
    // keeps the first in list order and clears the other.
    blue->selected = 1;
    red->selected = 1;
    red->marked = 1;
    list.DrawList();
    EXPECT_EQ(blue->selected, 1);
    EXPECT_EQ(red->selected, 0);
    EXPECT_TRUE(sameListColour(windowPixel(42, 25), kListTestBlue)); // first cell 0..50
    EXPECT_TRUE(sameListColour(windowPixel(42, 75), kListTestRed));  // second cell 50..100
    EXPECT_TRUE(sameListColour(windowPixel(3, 75), kListTestRed)) << "the mark frames the marked cell";
    EXPECT_TRUE(sameListColour(windowPixel(42, 150), kListTestWhite)) << "an empty cell is erased";
    // The first cell spans v 0 to 50 and h 0 to 84; its rectangle is that inset by 1 on each side.
    Rect firstCell{1, 1, 49, 83};
    EXPECT_TRUE(EqualRect(&blue->cellRect, &firstCell));
    // A click selects the cell under it and redraws.
    EXPECT_EQ(list.Click(Point{75, 40}), red);
    EXPECT_EQ(list.GetSelect(), red);
    EXPECT_EQ(blue->selected, 0);
    // h 110 is past the list area's right edge at 84, so no cell is hit.
    EXPECT_EQ(list.Click(Point{75, 110}), nullptr) << "the bar is not the list area";
}

TEST_F(DrawnListFixture, TheSecondPictureListShowsSwatchesAndThePatternForMissingPictures) {
    CPicList2 list;
    list.SetUp(win(), Rect{0, 0, 216, 100}, 50, 1);
    // A null picture still makes a node. It was added first and therefore ends up as the third
    // cell, v 100 to 150.
    list.AddPicture(nullptr);                                                    // third cell
    list.AddPicture(picture(20, 20, kListTestRed))->swatchColor = kListTestBlue; // second cell
    list.AddPicture(picture(20, 20, kListTestRed));                              // first: black swatch
    list.DrawList();
    // True when the area holds both dark and light pixels, judged by red alone. A plain fill gives
    // just one of the two, so this tells a pattern from a solid colour without depending on where
    // its dots fall.
    auto patterned = [&](const Rect& r) {
        bool dark = false, light = false;
        for (short v = r.top; v < r.bottom; ++v)
            for (short h = r.left; h < r.right; ++h) {
                const RGBColor c = windowPixel(h, v);
                dark = dark || c.red < 0x4000;
                light = light || c.red > 0xC000;
            }
        return dark && light;
    };
    // Cells are inset by 3; the swatch is the cell's right 16 pixels inset by 1, framed.
    EXPECT_TRUE(patterned(Rect{6, 67, 45, 79})) << "a black swatch shows the pattern";
    // Inset by 3, the second cell runs from h 3 to 81. Its right 16 pixels start at 65, and the
    // swatch inside them covers 66 to 80, so h 73 is its middle. h 30 below is in the picture
    // part.
    EXPECT_TRUE(sameListColour(windowPixel(73, 75), kListTestBlue));
    EXPECT_TRUE(sameListColour(windowPixel(30, 75), kListTestRed));
    EXPECT_TRUE(patterned(Rect{110, 10, 140, 60})) << "a missing picture shows the pattern";
    // Dimmed, the whole list is blended halfway toward the pen's black.
    list.dimmed = 1;
    list.DrawList();
    const RGBColor dimmedSwatch = windowPixel(73, 75);
    // Full blue 0xFFFF blended halfway with black is about 0x7FFF. The limits leave room for the
    // rounding of the blend.
    EXPECT_GT(dimmedSwatch.blue, 0x6000);
    EXPECT_LT(dimmedSwatch.blue, 0xA000);
    EXPECT_LT(windowPixel(42, 150).red, 0xA000) << "empty cells too";
}

TEST_F(DrawnListFixture, AWorldThatCannotBeMadeIsShownByItsOwnerAndLeavesNoWorld) {
    test::TempRoot root;
    test::FakeClock clock;
    test::ScriptedOperator presenter(clock);
    // One answer is queued for each of the two shortages shown below. The bare SetUp call only
    // throws and uses none, which the count of two at the end confirms.
    presenter.answer(0);
    presenter.answer(0);
    // The changed depth lasts until the end of the test and is then put back, so later tests can
    // make worlds again.
    test::ScopedValue depth(temp_depth, SInt16(8)); // a depth no world can be made at
    CPicList pictureList;
    EXPECT_THROW(pictureList.SetUp(win(), Rect{0, 0, 216, 100}, 50, 1), ListMemoryShortage);
    // After the throw the list has neither world nor bar, and drawing it in that state must simply
    // do nothing.
    EXPECT_EQ(pictureList.World(), nullptr);
    EXPECT_EQ(pictureList.ScrollBar(), nullptr);
    pictureList.DrawList();
    // The wrapper catches the shortage, shows its message and answers false, so the exception does
    // not reach the caller.
    EXPECT_FALSE(layOutShowingShortage([&] { pictureList.SetUp(win(), Rect{0, 0, 216, 100}, 50, 1); }));
    std::unique_ptr<CTextList> texts;
    // The constructor lays the list out and throws, so make_unique never hands over an object and
    // texts stays null.
    EXPECT_FALSE(layOutShowingShortage([&] {
        texts = std::make_unique<CTextList>(win(), Rect{0, 0, 100, 100}, 16, 1);
    }));
    EXPECT_EQ(texts, nullptr);
    ASSERT_EQ(presenter.shown.size(), 2u);
    EXPECT_EQ(presenter.shown[0].message, kListShortageMessage);
}

// Texts are added in reverse so that the head reads in the given order.
void addTexts(CTextList& list, const std::vector<std::string>& texts) {
    // AddTextNode asks for a plain char pointer, hence the cast. Callers pass a temporary vector
    // whose strings die after the call, so later reads rely on the nodes holding their own text.
    for (auto t = texts.rbegin(); t != texts.rend(); ++t) list.AddTextNode(const_cast<char*>(t->c_str()));
}

// Walks from the head by NextNode until null, so the result is in the order in which the list
// shows its rows.
std::vector<std::string> headTexts(CTextList& list) {
    std::vector<std::string> out;
    for (CNode* n = list.GetNode(0); n != nullptr; n = list.NextNode(n))
        out.emplace_back(*static_cast<CTextNode*>(n)->text);
    return out;
}

TEST_F(DrawnListFixture, SortAZOrdersUnsignedBytesWithAPrefixFirst) {
    CTextList list(win(), Rect{0, 0, 100, 120}, 16, 1);
    addTexts(list, {"B", "a", "AB", "A", "\xC3\xA9", "AB"});
    // Position 1 holds "a" before the sort and "AB" after it. The disabled flag is expected on the
    // new text, because sorting moves the texts between positions and not the flags.
    CTextNode* second = static_cast<CTextNode*>(list.GetNode(1));
    second->disabled = 1;
    list.SortAZ();
    // Compared as unsigned bytes, A is 0x41, B 0x42, a 0x61, and the accented letter starts with
    // 0xC3 and comes last. Signed characters would put it first. Equal texts are both kept.
    EXPECT_EQ(headTexts(list), (std::vector<std::string>{"A", "AB", "AB", "B", "a", "\xC3\xA9"}));
    EXPECT_EQ(static_cast<CTextNode*>(list.GetNode(1))->disabled, 1) << "flags stay with their positions";
    // Only the sign of the answer counts: a text that is the beginning of another comes before it.
    EXPECT_LT(sortAZ("A", "AB"), 0);
    EXPECT_GT(sortAZ("a", "B"), 0);
    EXPECT_EQ(sortAZ("AB", "AB"), 0);
}

TEST_F(DrawnListFixture, TextRowsSelectByClickUnlessDisabledAndByTextAlways) {
    CTextList list(win(), Rect{0, 0, 64, 120}, 16, 1);
    addTexts(list, {"one", "two", "three", "four", "five", "six"});
    // A frame 64 high holds four rows of 16, and six rows less four leave a maximum of 2.
    EXPECT_EQ(list.Page(), 4);
    EXPECT_EQ(list.ScrollMax(), 2);
    list.DrawList();
    auto* two = static_cast<CTextNode*>(list.GetNode(1));
    two->disabled = 1;
    // The click still answers the row it hit, but a disabled row does not become the selection.
    EXPECT_EQ(list.Click(Point{24, 20}), two) << "row 16..32";
    EXPECT_EQ(list.GetSelect(), nullptr);
    auto* three = static_cast<CTextNode*>(list.GetNode(2));
    EXPECT_EQ(list.Click(Point{40, 20}), three);
    EXPECT_EQ(list.GetSelect(), three);
    EXPECT_EQ(list.GetClickNode(Point{8, 20}), list.GetNode(0));
    EXPECT_EQ(list.GetSelect(), three) << "GetClickNode leaves the selection";
    char wanted[] = "two";
    // Selecting by text ignores the disabled flag and scrolls as well: the value becomes 1, the
    // index of "two", which brings that row to the top.
    EXPECT_EQ(list.SelectNode(wanted), two);
    EXPECT_EQ(list.GetSelect(), two);
    EXPECT_EQ(list.GetScrollValue(), 1);
    EXPECT_STREQ(*list.GetText(), "two");
    // The scroll bar strip is tracked, not hit: the down arrow steps once without a held button.
    EXPECT_EQ(list.Click(Point{60, 110}), nullptr);
    // h 110 is in the bar's strip, which covers 104 to 120, and v 60 is near its lower end. One
    // step takes the value from 1 to 2.
    EXPECT_EQ(list.GetScrollValue(), 2);
    // Deleting the selected row selects the next one.
    list.DelTextNode(two);
    EXPECT_STREQ(*list.GetText(), "three");
    // Five rows less four leave a maximum of 1, so the earlier value of 2 is no longer within the
    // range.
    EXPECT_EQ(list.ScrollMax(), 1);
}

// The two-column list's owner is built on it and gives it its place.
class TwoColumnOwner : public CTextList2 {
public:
    // The window and line height are set before ResizeList, which lays the list out from them.
    void place(WindowRef owner, short height, Rect r) {
        window = owner;
        lineHeight = height;
        ResizeList(r);
    }
};

TEST_F(DrawnListFixture, TheTwoColumnListStartsWithoutPlaceUntilLaidOut) {
    TwoColumnOwner list;
    EXPECT_EQ(list.World(), nullptr);
    char left[] = "left";
    auto* node = static_cast<CTextNode2*>(list.AddTextNode(left));
    // The static cast above would compile for whatever node was made. This checks at run time that
    // the two-column list really makes its own node type.
    ASSERT_NE(dynamic_cast<CTextNode2*>(static_cast<CTextNode*>(node)), nullptr);
    EXPECT_EQ(node->text2, nullptr);
    // Without a world there is nothing to draw into, and the call must return quietly.
    list.DrawList();
    list.place(win(), 16, Rect{0, 0, 60, 120});
    ASSERT_NE(list.World(), nullptr);
    list.SetSelect(node);
    list.DrawList();
    // Rows are 16 high, so v 8 is in the only row there is, while v 40 is in the empty space of
    // the third.
    EXPECT_FALSE(sameListColour(windowPixel(30, 8), kListTestWhite)) << "the selected row is highlighted";
    EXPECT_TRUE(sameListColour(windowPixel(30, 40), kListTestWhite)) << "below the rows";
    list.DelTextNode2(node);
    EXPECT_EQ(list.GetNumOfNode(), 0);
}

// ---------------------------------------------------------------------------------------------
// Cells of the toolbox's list.

struct CellListFixture : DrawnListFixture {
    // The base SetUp comes first, because the list is made in its window.
    void SetUp() override {
        DrawnListFixture::SetUp();
        SetGWorld(win()->port, nullptr);
        // The view is 100 x 100 starting at 10, 10. Cells are 20 high and 100 wide, so the five
        // rows fill it exactly and no scrolling gets in the way.
        const Rect view{10, 10, 110, 110};
        const Rect data{0, 0, 5, 1};
        list = LNew(&view, &data, Point{20, 100}, 1);
        for (short v = 0; v < 5; ++v) {
            const std::string text = "row " + std::to_string(v);
            LSetCell(text.data(), short(text.size()), Cell{v, 0}, list);
        }
    }
    void TearDown() override {
        // The list goes while the window it was made in still exists.
        LDispose(list);
        DrawnListFixture::TearDown();
    }
    // The length goes in as the size of the buffer and comes back as the number of bytes stored,
    // which is why the string is built from it.
    std::string cell(short row) {
        char buffer[kListCellBuffer];
        short length = sizeof buffer;
        myLGetCell(buffer, &length, Cell{row, 0}, list);
        return std::string(buffer, std::size_t(length));
    }
    // With 0 as its first argument LGetSelect tests just this cell; otherwise it would search
    // onward and write the cell it found into c.
    bool selected(short row) {
        Cell c{row, 0};
        return LGetSelect(0, &c, list) != 0;
    }
    ListHandle list = nullptr;
};

TEST_F(CellListFixture, MovingTheSelectedEntryExchangesItWithItsNeighbour) {
    LSetSelect(1, Cell{3, 0}, list);
    // The answer is the entry's new row. Texts of rows 2 and 3 are exchanged, and the selection
    // follows the entry that moved.
    EXPECT_EQ(mySelectCellUp(list), 2);
    EXPECT_EQ(cell(2), "row 3");
    EXPECT_EQ(cell(3), "row 2");
    EXPECT_TRUE(selected(2));
    EXPECT_FALSE(selected(3));
    EXPECT_EQ(mySelectCellDown(list), 3);
    EXPECT_EQ(cell(3), "row 3");
    EXPECT_TRUE(selected(3));

    LSetSelect(0, Cell{3, 0}, list);
    EXPECT_EQ(mySelectCellUp(list), -1) << "nothing selected";
    LSetSelect(1, Cell{0, 0}, list);
    // The top row has no neighbour above, and the last row none below. Both answer -1 and leave
    // the texts alone.
    EXPECT_EQ(mySelectCellUp(list), -1);
    EXPECT_EQ(cell(0), "row 0");
    // The old selection is cleared first, since selecting another cell does not by itself remove
    // it.
    LSetSelect(0, Cell{0, 0}, list);
    LSetSelect(1, Cell{4, 0}, list);
    EXPECT_EQ(mySelectCellDown(list), -1);
    EXPECT_EQ(cell(4), "row 4");
}

TEST_F(CellListFixture, ReadsStayInsideTheCallersBuffer) {
    const std::string longText(300, 'x');
    LSetCell(longText.data(), short(longText.size()), Cell{1, 0}, list);
    // Two char arrays have no padding between them, so a write past the end of buffer would land
    // in neighbour and change its marker bytes.
    struct {
        char buffer[kListCellBuffer];
        char neighbour[8];
    } memory;
    std::memset(memory.neighbour, 'N', sizeof memory.neighbour);
    short length = sizeof memory.buffer;
    myLGetCell(memory.buffer, &length, Cell{1, 0}, list);
    // One byte of the buffer goes to the terminating zero, so 127 of the 300 characters are stored
    // and strlen agrees with the length.
    EXPECT_EQ(length, 127);
    EXPECT_EQ(std::strlen(memory.buffer), 127u);
    EXPECT_EQ(std::string(memory.neighbour, sizeof memory.neighbour), std::string(8, 'N'));

    // A character that does not fit whole is left out.
    const std::string accented = std::string(126, 'y') + "\xC3\xA9";
    // The text is 126 bytes and a character of two more. Only the first of the two would fit in
    // 127, so the character is dropped whole and 126 bytes remain.
    LSetCell(accented.data(), short(accented.size()), Cell{2, 0}, list);
    EXPECT_EQ(cell(2), std::string(126, 'y'));

    // Moving a long entry keeps what the buffer holds.
    LSetSelect(1, Cell{1, 0}, list);
    // The exchange goes through a buffer of the same limited size, so the entry of 300 characters
    // arrives in row 0 with 127.
    EXPECT_EQ(mySelectCellUp(list), 0);
    EXPECT_EQ(cell(0), std::string(127, 'x'));
    EXPECT_EQ(cell(1), "row 0");

    // A length of zero says that the buffer has no room, and the answer is zero as well.
    short none = 0;
    myLGetCell(memory.buffer, &none, Cell{0, 0}, list);
    EXPECT_EQ(none, 0);
}

TEST_F(CellListFixture, ClicksAndTheSelectionSearch) {
    const Rect area{10, 10, 110, 110};
    // v 55 is 45 below the top of the view, and 45 / 20 gives row 2. Points are v first.
    EXPECT_EQ(myLClick(Point{55, 20}, &area, list), 2) << "rows are 20 pixels from 10";
    EXPECT_FALSE(selected(2)) << "a click inside only answers the row";
    const Rect elsewhere{200, 200, 210, 210};
    // The point is outside the given area, so the click goes on to the list, which selects row (35
    // - 10) / 20 = 1, and the answer is -1 rather than that row.
    EXPECT_EQ(myLClick(Point{35, 20}, &elsewhere, list), -1);
    EXPECT_TRUE(selected(1)) << "the list took the click";
    EXPECT_EQ(myLClick(Point{150, 20}, &area, list), -1);

    Cell found{0, 0};
    // The cell is both the start of the search and its result. The search begins with the given
    // row and goes downward.
    EXPECT_TRUE(doSearchSelectCell(list, &found));
    EXPECT_EQ(found.v, 1);
    // Starting below the selected row 1 finds nothing: the search does not wrap round to the top.
    // A start past the last row answers false too.
    Cell past{2, 0};
    EXPECT_FALSE(doSearchSelectCell(list, &past));
    Cell beyond{9, 0};
    EXPECT_FALSE(doSearchSelectCell(list, &beyond));
}

TEST_F(CellListFixture, AListBoxHandsOutItsList) {
    ControlRef box = newControl(win(), kControlKindUserPane, Rect{10, 10, 110, 110});
    Handle asHandle = reinterpret_cast<Handle>(list);
    // The data stored under the tag is the handle itself, so its size is that of a pointer and not
    // of the list.
    ASSERT_EQ(SetControlData(box, 0, kControlListBoxListHandleTag, Size(sizeof asHandle), &asHandle), noErr);
    Handle got = nullptr;
    EXPECT_EQ(GetListBoxListHandle(box, &got), noErr);
    EXPECT_EQ(got, asHandle);
    char tooSmall[2] = {'a', 'b'};
    Size actual = 0;
    EXPECT_EQ(GetControlData(box, 0, kControlListBoxListHandleTag, Size(sizeof tooSmall), tooSmall, &actual),
              errDataSizeMismatch);
    // The size needed is reported even though the call fails, so a caller can learn how large a
    // buffer to bring.
    EXPECT_EQ(actual, Size(sizeof asHandle));
    EXPECT_EQ(std::string(tooSmall, 2), "ab") << "nothing copied into a buffer too small";
    EXPECT_EQ(GetListBoxListHandle(nullptr, &got), paramErr);
    EXPECT_EQ(GetListBoxListHandle(box, nullptr), paramErr);
    // A control to which no list was given answers that the data is not supported, which differs
    // from the parameter error for null arguments.
    ControlRef plain = newControl(win(), kControlKindUserPane, Rect{0, 0, 5, 5});
    EXPECT_EQ(GetListBoxListHandle(plain, &got), errDataNotSupported);
    // A control that goes takes its data with it.
    auto& controls = win()->controls;
    // Erasing the window's entry destroys the control. The pointer box is only compared here and
    // must not be used afterwards.
    std::erase_if(controls, [box](const auto& c) { return c.get() == box; });
    // The new control may be given the address of the old one. If the old data had stayed behind
    // under that address, the read below would hand out a stale list handle.
    ControlRef again = newControl(win(), kControlKindUserPane, Rect{10, 10, 110, 110});
    Handle stale = nullptr;
    EXPECT_EQ(GetListBoxListHandle(again, &stale), errDataNotSupported);
}

} // namespace
} // namespace q7n::ui
