// The stamp palette's main list in a window: columns from the stored counts and widths, adding
// and removing columns, and sliding aside on a fake clock, against a test window standing in for
// the palette window.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "checks/matching/shell_port.h"
#include "checks/measure/length_links.h"
#include "editor/boardview/draw_hooks.h"
#include "editor/tools/edit/edit_registration.h"
#include "editor/tools/edit/palette_command_hooks.h"
#include "editor/tools/edit/palette_window_hooks.h"
#include "editor/tools/edit/stamp_palette_list.h"
#include "model/objects/obj_pictures.h"
#include "model/settings/prefers.h"
#include "model/stamps/main_mode.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/tests/stamp_fixture.h"
#include "platform/system/user_defaults.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/tests/scripted_input.h"
#include "platform/ui/keyboard_mouse.h"
#include "tests/support/double_click_here.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using namespace q7n::edit;

constexpr Rect kScreen{0, 0, 1080, 1920};

// The palette window: a frame, a list box view 40 pixels narrower than the window and 40 shorter,
// and the main window beside it.
struct TestPaletteWindow {
    Rect frame{100, 1700, 600, 1900};
    Rect mainStructure{0, 0, 1000, 1880};
    Rect mainContent{20, 0, 1000, 1878};
    bool visible = true;

    void install() {
        auto& w = paletteWindow();
        w.paletteVisible = [this] { return visible; };
        w.Open_StampPalette = [] { return true; };
        w.windowFrame = [this] { return frame; };
        w.setWindowFrame = [this](Rect r) { frame = r; };
        w.GetListBoxView = [this] {
            return Rect{30, 0, short(frame.bottom - frame.top - 10), short(frame.right - frame.left - 40)};
        };
        w.mainWindowStructure = [this] { return mainStructure; };
        w.mainWindowContent = [this] { return mainContent; };
        w.orderPaletteOut = [this] { visible = false; };
        w.bringPaletteToFront = [this] { visible = true; };
        hooks::Hooks<ui::UiInputHooks>::get().mainScreenRect = [] { return kScreen; };
    }
    short width() const { return short(frame.right - frame.left); }
};

class PaletteWindow : public StampTest {
protected:
    void SetUp() override {
        StampTest::SetUp();
        setSeparator(':');
        host.install();
    }
    void TearDown() override {
        DeleteStampPalette();
        CSpList::disposeStampNameList();
        StampTest::TearDown();
    }
    static void store(SInt32 count, std::vector<SInt32> widths, SInt32 autoSlide = 1) {
        prefs::write<SInt32>(kPrefStampPaletteColumns, count);
        prefs::write<SInt32>(kPrefStampPaletteAutoSlide, autoSlide);
        for (std::size_t i = 0; i < widths.size(); ++i)
            prefs::write<SInt32>(kPrefStampPaletteColumnWidths + 4 * i, widths[i]);
    }
    static SInt32 storedWidth(std::size_t i) {
        return prefs::read<SInt32>(kPrefStampPaletteColumnWidths + 4 * i);
    }
    static std::vector<short> columnWidths() {
        std::vector<short> out;
        for (CSpList* c : gMainCList->columns)
            if (c) out.push_back(short(c->listRect.right - c->listRect.left + kPaletteScrollBarWidth));
        return out;
    }

    ScriptedInput input; // the fake clock and the mouse
    hooks::Hooks<StampPaletteWindowHooks>::Scoped windowScope;
    hooks::Hooks<ui::UiInputHooks>::Scoped uiScope;
    TestPaletteWindow host;
};

TEST_F(PaletteWindow, ColumnsTakeTheStoredCountAndWidthsRepaired) {
    struct Case {
        const char* what;
        SInt32 count;
        std::vector<SInt32> stored;
        std::vector<short> widths;
        std::vector<SInt32> storedAfter;
        SInt32 countAfter;
    };
    const Case cases[] = {
        {"a narrow first column widens, a wide second is cut", 2, {100, 300}, {139, 256}, {100, 256}, 2},
        {"widths in range stay", 3, {150, 120, 200}, {150, 120, 200}, {150, 120, 200}, 3},
        {"a negative width becomes the widest", 2, {160, -5}, {160, 256}, {160, 256}, 2},
        {"a stored count of 9 opens four",
         9,
         {140, 100, 100, 100, 100},
         {140, 100, 100, 100},
         {140, 100, 100, 100, 100},
         4},
        {"a stored count of 0 opens one", 0, {140}, {140}, {140}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.frame = Rect{100, 1700, 600, 1900};
        store(c.count, c.stored);
        NewCSpList_();
        ASSERT_NE(gMainCList, nullptr);
        EXPECT_EQ(columnWidths(), c.widths);
        EXPECT_EQ(gMainCList->columnCount, short(c.widths.size()));
        EXPECT_EQ(gMainCList->columns[4], nullptr);
        EXPECT_EQ(prefs::read<SInt32>(kPrefStampPaletteColumns), c.countAfter);
        for (std::size_t i = 0; i < c.storedAfter.size(); ++i)
            EXPECT_EQ(storedWidth(i), c.storedAfter[i]) << i;
        // The window holds the columns side by side: its base width less the list box plus them.
        short sum = 0;
        for (short w : c.widths) sum = short(sum + w);
        EXPECT_EQ(host.width(), 200 - 160 + sum);
        DeleteStampPalette();
    }
}

TEST_F(PaletteWindow, NoFifthColumnAndTheLastStays) {
    store(3, {140, 120, 120});
    NewCSpList_();
    const short before = host.width();
    gMainCList->AddLayer();
    EXPECT_EQ(gMainCList->columnCount, 4);
    EXPECT_EQ(host.width(), before + 120);
    EXPECT_EQ(gMainCList->columns[3]->listRect.left,
              gMainCList->columns[2]->listRect.right + kPaletteScrollBarWidth);
    gMainCList->HandleItemHit(11);
    EXPECT_EQ(gMainCList->columnCount, 4);
    EXPECT_EQ(gMainCList->columns[4], nullptr);

    for (int i = 0; i < 3; ++i) gMainCList->HandleItemHit(10);
    EXPECT_EQ(gMainCList->columnCount, 1);
    gMainCList->DelLayer();
    EXPECT_EQ(gMainCList->columnCount, 1);
    ASSERT_NE(gMainCList->columns[0], nullptr);
    EXPECT_EQ(gMainCList->columns[1], nullptr);
    // Down to the base width, the one column fills the list box as it was first laid out.
    EXPECT_EQ(host.width(), gMainCList->baseWidth);
    EXPECT_EQ(gMainCList->columns[0]->listRect.right + kPaletteScrollBarWidth, gMainCList->baseRect.right);
}

TEST_F(PaletteWindow, SlidesAsideOneSecondAfterTheMouseLeaves) {
    store(1, {160});
    NewCSpList_();
    // Made beside a main window that nearly fills the screen: aside at once, 50 pixels showing.
    EXPECT_EQ(gMainCList->slidAside, 1);
    EXPECT_EQ(host.frame.left, kScreen.right - 50);

    // The mouse comes in: back fully on screen.
    input::inputState().mouseMoved(Point{300, short(host.frame.left + 10)});
    Stamp_palette_event(0);
    EXPECT_EQ(gMainCList->slidAside, 0);
    EXPECT_EQ(host.frame.right, kScreen.right);

    // The mouse leaves and keeps moving: nothing for 60 ticks, aside on the 61st.
    for (short t = 1; t <= 61; ++t) {
        input.tick();
        input::inputState().mouseMoved(Point{300, short(400 + t)});
        Stamp_palette_event(0);
        if (t < 61) {
            ASSERT_EQ(gMainCList->slidAside, 0) << t;
        }
    }
    EXPECT_EQ(gMainCList->slidAside, 1);
    EXPECT_EQ(kScreen.right - host.frame.left, 50);

    // Still outside, the mouse standing still: aside after four idle calls, not before.
    input::inputState().mouseMoved(Point{300, short(host.frame.left + 10)});
    Stamp_palette_event(0);
    input::inputState().mouseMoved(Point{300, 400});
    Stamp_palette_event(0); // the point noted
    for (int i = 1; i <= 4; ++i) {
        Stamp_palette_event(0);
        EXPECT_EQ(gMainCList->slidAside, i == 4 ? 1 : 0) << i;
    }
}

TEST_F(PaletteWindow, WithRoomBesideTheMainWindowItStopsAtItsEdge) {
    host.mainStructure = Rect{0, 0, 1000, 1600};
    host.mainContent = Rect{20, 0, 1000, 1598};
    host.frame = Rect{100, 1500, 600, 1700};
    store(1, {160});
    NewCSpList_();
    EXPECT_EQ(host.frame.left, 1602);
}

TEST_F(PaletteWindow, WithoutAWindowTheListHasNoColumns) {
    paletteWindow().Open_StampPalette = [] { return false; };
    store(9, {300, 300});
    NewCSpList_();
    ASSERT_NE(gMainCList, nullptr);
    EXPECT_EQ(gMainCList->columns[0], nullptr);
    EXPECT_EQ(gMainCList->columnCount, 4);
    gMainCList->AddLayer();
    gMainCList->WheelAction(1.0f);
    gMainCList->KeyAction(125);
    EXPECT_EQ(gMainCList->columns[0], nullptr);
    EXPECT_EQ(GetSeparateChar_(), ':');
    disposeStampPallet_();
    EXPECT_EQ(gMainCList, nullptr);
    EXPECT_EQ(GetSeparateChar_(), ':');
}

// The mouse at a point of the list box view.
void mouseAtListBox(const TestPaletteWindow& host, short h, short v) {
    input::inputState().mouseMoved(Point{short(host.frame.top + 30 + v), short(host.frame.left + h)});
}

TEST_F(PaletteWindow, WheelAndArrowKeysScrollTheColumnUnderTheMouse) {
    store(1, {160}, 0);
    for (short i = 0; i < 60; ++i) stamp(short(i + 1), ("s" + std::to_string(100 + i)).c_str());
    NewCSpList_();
    CSpList* column = gMainCList->columns[0];
    column->ModifyStamp(nullptr, nullptr);
    PaletteScroller& s = *column->scroller;
    ASSERT_EQ(s.page, column->visibleRows) << "the fill gives the page: 28 rows shown of 60";
    ASSERT_EQ(s.maximum - s.page, 32);

    mouseAtListBox(host, 20, 20);
    gMainCList->WheelAction(-5.0f);
    EXPECT_EQ(s.value, 16);
    gMainCList->KeyAction(125);
    EXPECT_EQ(s.value, 17);
    gMainCList->KeyAction(126);
    gMainCList->KeyAction(126);
    EXPECT_EQ(s.value, 15);
    gMainCList->KeyAction(36); // not an arrow
    EXPECT_EQ(s.value, 15);
    gMainCList->WheelAction(-100.0f);
    EXPECT_EQ(s.value, 32);

    mouseAtListBox(host, 170, 20); // right of the column
    gMainCList->WheelAction(10.0f);
    EXPECT_EQ(s.value, 32);
}

TEST_F(PaletteWindow, DraggingAColumnEdgeMovesItAndTheNextColumnsLeftEdge) {
    store(2, {160, 160}, 0);
    NewCSpList_();
    CSpList* first = gMainCList->columns[0];
    CSpList* second = gMainCList->columns[1];
    ASSERT_EQ(first->listRect.right, 144);
    const short secondRight = second->listRect.right;

    // Over the top of the first column's edge the resize cursor shows; away from it, not.
    mouseAtListBox(host, 143, 40);
    Stamp_palette_event(0);
    EXPECT_NE(getCursorType(), kResizeCursor);
    mouseAtListBox(host, 143, 5);
    Stamp_palette_event(0);
    EXPECT_EQ(getCursorType(), kResizeCursor);

    // Dragged 30 pixels right, then 500 (stopped 64 short of the next column's right edge).
    struct Drag {
        std::vector<short> moves;
        short edge;
    };
    for (const Drag& d : {Drag{{150, 173}, 173}, Drag{{400, 700}, short(secondRight - 64)}}) {
        mouseAtListBox(host, short(first->listRect.right - 1), 5);
        Stamp_palette_event(0);
        ASSERT_EQ(getCursorType(), kResizeCursor);
        std::vector<short> moves = d.moves;
        paletteWindow().trackMouseDrag = [&](Point* global) {
            if (moves.empty()) return false;
            *global = Point{short(host.frame.top + 35), short(host.frame.left + moves.front())};
            moves.erase(moves.begin());
            return true;
        };
        gMainCList->HandleItemHit(1);
        EXPECT_EQ(first->listRect.right, d.edge);
        EXPECT_EQ(second->listRect.left, d.edge + kPaletteScrollBarWidth);
        EXPECT_EQ(second->listRect.right, secondRight);
        EXPECT_EQ(stampPalette_resizeBoxLineX, 0);
        EXPECT_NE(getCursorType(), kResizeCursor);
    }
}

TEST_F(PaletteWindow, ResizeNoticesAndZoomSpreadTheChangeOverTheColumns) {
    store(2, {160, 160}, 0);
    NewCSpList_();
    CSpList* first = gMainCList->columns[0];
    CSpList* second = gMainCList->columns[1];
    const Rect firstBefore = first->listRect, secondBefore = second->listRect,
               mainBefore = gMainCList->listRect;

    // The window grew 40 wide and 50 tall: every column takes the height, the last the width.
    host.frame.right = short(host.frame.right + 40);
    host.frame.bottom = short(host.frame.bottom + 50);
    EventRecord notice{};
    notice.when = 1;
    notice.where = Point{-50, -40};
    gMainCList->HandleResize(notice);
    EXPECT_EQ(first->listRect.right, firstBefore.right);
    EXPECT_EQ(first->listRect.bottom, firstBefore.bottom + 50);
    EXPECT_EQ(second->listRect.right, secondBefore.right + 40);
    EXPECT_EQ(second->listRect.bottom, secondBefore.bottom + 50);
    EXPECT_EQ(gMainCList->listRect.right, mainBefore.right + 40);
    EXPECT_EQ(gMainCList->restoreHeight, 550);

    // Zoom: as tall as the screen allows, then back to the height before.
    const Rect before = host.frame;
    gMainCList->HandleZoom(0);
    EXPECT_EQ(host.frame.bottom, kScreen.bottom - 5);
    EXPECT_EQ(second->listRect.bottom, secondBefore.bottom + 50 + (kScreen.bottom - 5 - before.bottom));
    gMainCList->HandleZoom(0);
    EXPECT_EQ(host.frame.bottom, before.bottom);
    EXPECT_EQ(second->listRect.bottom, secondBefore.bottom + 50);
}

TEST_F(PaletteWindow, AClickOnAStampShowsItsInformationOverTheNextColumn) {
    store(2, {160, 160}, 0);
    OBJ** b = stamp(2, "B");
    stamp(1, "A:x");
    NewCSpList_();
    CSpList* first = gMainCList->columns[0];
    CSpList* second = gMainCList->columns[1];
    first->ModifyStamp(nullptr, nullptr);
    ASSERT_STREQ(first->entryAt(0)->name, "A");
    ASSERT_STREQ(first->entryAt(1)->name, "B");
    std::vector<std::string> info;
    paletteWindow().showInformationView = [&](Rect r, OBJ** s) {
        info.push_back("show " + std::to_string(r.left) + " " + (s == b ? "B" : "?"));
    };
    paletteWindow().removeInformationView = [&] { info.push_back("remove"); };

    mouseAtListBox(host, 60, 20); // the second row: B
    gMainCList->HandleItemHit(1);
    // The press on an entry may begin a drag; the button comes up where it went down.
    EXPECT_EQ(CSpList::DragReleased(input::inputState().mouse()), CSpList::DragEnd::click);
    EXPECT_NE(first->entryAt(1)->state & kEntryFocused, 0);
    EXPECT_EQ(first->entryAt(0)->state & kEntryFocused, 0);
    EXPECT_EQ(second->infoState, 1);
    EXPECT_EQ(info, (std::vector<std::string>{"show " + std::to_string(second->listRect.left) + " B"}));

    info.clear();
    mouseAtListBox(host, 60, 4); // the first row: the folder A
    gMainCList->HandleItemHit(1);
    CSpList::DragReleased(input::inputState().mouse());
    EXPECT_EQ(first->lastHitKind, 1);
    EXPECT_EQ(second->infoState, 0);
    EXPECT_EQ(info, (std::vector<std::string>{"remove"}));
}

TEST_F(PaletteWindow, BesideATallBoardViewItOpensAtTheMainWindowsRightEdge) {
    paletteWindow().gTVHight = [] { return short(241); };
    host.mainStructure = Rect{40, 0, 1000, 1500};
    store(1, {160}, 0);
    NewCSpList_();
    EXPECT_EQ(host.frame.left, 1500);
    EXPECT_EQ(host.frame.top, 56);
    EXPECT_EQ(host.frame.bottom - host.frame.top, 960 - 52);
    EXPECT_EQ(gMainCList->restoreHeight, 960 - 52);
    EXPECT_EQ(gMainCList->columns[0]->listRect.bottom, 960 - 52 - 40);
}

TEST_F(PaletteWindow, ShowingOffersTheCopyStampBoxOnlyInMainModeOne) {
    hooks::Hooks<measure::LengthLinkHooks>::Scoped linksScope;
    store(1, {160}, 0);
    NewCSpList_();
    std::vector<std::pair<short, bool>> shown;
    paletteWindow().showItem = [&](short item, bool on) { shown.emplace_back(item, on); };
    ScopedValue<SInt32> savedMode{gMainMode, 0};
    for (short mode : {short(1), short(0)}) {
        SCOPED_TRACE(mode);
        gMainMode = mode;
        shown.clear();
        gMainCList->copyStamp = 1;
        HideStampPalette_();
        EXPECT_FALSE(isVisibletampPalette_());
        ShowStampPalette_();
        EXPECT_TRUE(isVisibletampPalette_());
        EXPECT_EQ(shown, (std::vector<std::pair<short, bool>>{{9, mode == 1}}));
        EXPECT_EQ(showCopyButtonState_(), mode == 1 ? 1 : 0);
        EXPECT_EQ(GetCopyStampButtonStat_(), mode == 1 ? 1 : 0);
        ShowStampPalette_(); // already shown: nothing
        EXPECT_EQ(shown.size(), 1u);
    }
}

TEST_F(PaletteWindow, CopyStampBoxStoresItsState) {
    store(1, {160});
    NewCSpList_();
    setCopyStampState(0);
    gMainCList->copyButtonShown = 1;
    gMainCList->HandleItemHit(9);
    EXPECT_EQ(GetCopyStampButtonStat_(), 1);
    EXPECT_TRUE(getCopyStampState());
    SetShowCopyButtonState_(0);
    EXPECT_EQ(GetCopyStampButtonStat_(), 0);
    gMainCList->HandleItemHit(9);
    EXPECT_FALSE(getCopyStampState());
}

// Check box 13 switches the stamp absorption of the preference record (a double click also opens
// its parameters); button 8 shows one stamp, or with the stamp-list option the stamp list panel at
// the palette's place.
TEST_F(PaletteWindow, AbsorptionBoxAndTheStampListOption) {
    hooks::Hooks<matching::ShellPort>::Scoped shellScope;
    hooks::Hooks<StampPaletteCommandHooks>::Scoped commandScope;
    int parameters = 0, oneStamp = 0;
    std::vector<Rect> panels;
    matching::shellPort().Open_SetNewton = [&parameters] {
        ++parameters;
        return false;
    };
    paletteCommands().showOneStamp = [&oneStamp](OBJ**) { return ++oneStamp > 0; };
    paletteCommands().openStampListPanel = [&panels](Rect frame) { panels.push_back(frame); };
    std::vector<std::pair<short, short>> values;
    paletteWindow().setItemValue = [&values](short item, short value) {
        if (item == 13) values.emplace_back(item, value);
    };
    resetClicks();

    store(1, {160});
    prefs::write<SInt32>(kPrefAbsorptionFirst, 1);
    NewCSpList_();
    EXPECT_EQ(values, (std::vector<std::pair<short, short>>{{13, 1}})) << "the box shows the stored switch";
    gMainCList->HandleItemHit(13);
    EXPECT_EQ(prefs::read<SInt32>(kPrefAbsorptionFirst), 0);
    EXPECT_EQ(parameters, 0);
    const DoubleClickHere twice;
    gMainCList->HandleItemHit(13);
    EXPECT_EQ(prefs::read<SInt32>(kPrefAbsorptionFirst), 1);
    EXPECT_EQ(parameters, 1) << "a double click opens the parameters";
    EXPECT_EQ(values.back(), (std::pair<short, short>{13, 1}));

    prefs::write<SInt32>(kPrefStampDockOptions, 0x4);
    gMainCList->HandleItemHit(8);
    EXPECT_EQ(oneStamp, 1);
    EXPECT_TRUE(panels.empty());
    prefs::write<SInt32>(kPrefStampDockOptions, 0x4 | 0x8);
    gMainCList->HandleItemHit(8);
    EXPECT_EQ(oneStamp, 1);
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_TRUE(EqualRect(&panels[0], &host.frame)) << "at the palette window's frame";
}

// A press held on the picture column: on a pack for 31 ticks it toggles whether the packs of its
// stamp follow their parents (with the option key none follows) and new packs no longer do; on a
// stamp of several pictures the picture chosen from their menu becomes the first. Released sooner,
// nothing changes.
class PictureColumnHold : public PaletteWindow {
protected:
    // Presses on the picture column of the first row, holds until the tick, optionally moving
    // the mouse first, then releases.
    void holdFirstRow(std::uint32_t releaseTick, Point moveTo = Point{}) {
        mouseAtListBox(host, 5, 4);
        const Point press = input::inputState().mouse();
        input::inputState().buttonPressed(press);
        const Point release = moveTo.h || moveTo.v ? moveTo : press;
        if (moveTo.h || moveTo.v)
            input.at(input.elapsed() + releaseTick - 2,
                     [release](input::InputFeed& f) { f.mouseMoved(release); });
        input.at(input.elapsed() + releaseTick,
                 [release](input::InputFeed& f) { f.buttonReleased(release); });
        gMainCList->HandleItemHit(1);
        while (Button()) input.tick(); // the rest of the hold
        CSpList::DragReleased(input::inputState().mouse());
    }
    static short firstPictureWidth(OBJ** s) {
        Rect r;
        QDGetPictureBounds(obj::picSlot(s, 0), &r);
        return short(r.right - r.left);
    }
};

TEST_F(PictureColumnHold, OnAPackTogglesItsFollowFlag) {
    store(1, {160}, 0);
    stamp(1, "c");
    OBJ** p = stamp(2, "P", kKindPACK);
    setPackChildren(p, {"c"});
    OBJ** used = placed(kSideA, 2, kKindPACK);
    setPackChildren(used, {"c"});
    OBJ** other = stamp(3, "Q", kKindPACK);
    setPackChildren(other, {"c"});
    setSymbolObjFlag(other, 1, 0);
    prefs::write<SInt32>(kPrefPackFollowDefault, 1);
    NewCSpList_();
    gMainCList->columns[0]->ModifyStamp(nullptr, nullptr);
    ASSERT_STREQ(gMainCList->columns[0]->entryAt(0)->name, "P");

    holdFirstRow(20);
    EXPECT_EQ(getSymbolObjFlag(p) & 1, 0u) << "released after 20 ticks";
    EXPECT_EQ(prefs::read<SInt32>(kPrefPackFollowDefault), 1);
    holdFirstRow(40);
    EXPECT_EQ(getSymbolObjFlag(p) & 1, 1u);
    EXPECT_EQ(getSymbolObjFlag(used) & 1, 1u) << "every pack of the stamp";
    EXPECT_EQ(prefs::read<SInt32>(kPrefPackFollowDefault), 0);
    holdFirstRow(40);
    EXPECT_EQ(getSymbolObjFlag(p) & 1, 0u) << "toggled back";
    EXPECT_EQ(getSymbolObjFlag(other) & 1, 1u) << "another stamp's packs stay";
    input::inputState().keyPressed(58); // option
    holdFirstRow(40);
    input::inputState().keyReleased(58);
    EXPECT_EQ(getSymbolObjFlag(p) & 1, 0u);
    EXPECT_EQ(getSymbolObjFlag(other) & 1, 0u) << "with the option key no pack follows";
}

TEST_F(PictureColumnHold, OnAStampOfSeveralPicturesChoosesTheFirst) {
    store(1, {160}, 0);
    OBJ** s = stamp(1, "s");
    for (short w : {10, 20, 30}) ASSERT_TRUE(addPic(s, picture(w, 12)));
    NewCSpList_();
    gMainCList->columns[0]->ModifyStamp(nullptr, nullptr);
    mouseAtListBox(host, 5, 4);
    const Point press = input::inputState().mouse();
    // The menu opens at the mouse, the current picture first, one 36-pixel cell per picture.
    const Point third{short(press.v + 2 * 36 + 10), short(press.h + 10)};

    holdFirstRow(20, third);
    EXPECT_EQ(firstPictureWidth(s), 10) << "released before the menu";
    holdFirstRow(60, third);
    EXPECT_EQ(firstPictureWidth(s), 30);
    EXPECT_EQ((**s).picNum, 3);
}

// The running system: the model's change of the stamp library reaches the columns through the
// palette's loading, which the palette commands provide.
TEST_F(PaletteWindow, ModelStampChangesShowAtTheNextIdleStep) {
    hooks::Hooks<model::StampPaletteHooks>::Scoped paletteScope;
    registerStampPaletteList();
    store(2, {160, 160});
    NewCSpList_();
    OBJ** a = stamp(1, "A:x");
    ::updateShapeMenu();
    Stamp_palette_event(0);
    ASSERT_NE(gMainCList->columns[0]->FindSameNameNode("A"), nullptr);
    setName(a, "B");
    ::updateShapeMenu();
    Stamp_palette_event(0);
    EXPECT_NE(gMainCList->columns[0]->FindSameNameNode("B"), nullptr);
    EXPECT_EQ(gMainCList->columns[0]->FindSameNameNode("A"), nullptr);
}

} // namespace
} // namespace q7n::test
