// The stamp list panel driven offscreen through its table, menu, search field and buttons.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QTableWidget>
#include <QTest>

#include <string>
#include <vector>

#include "inspection/board_listeners.h"
#include "model/panels/euro_stamp_list.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "model/stamps/tests/stamp_fixture.h"
#include "platform/qd/pictures.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/dialog_items.h"
#include "ui/panels/my_ditl.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using panels::EuroStampList;

class EuroStampListTest : public StampTest {
protected:
    void SetUp() override {
        StampTest::SetUp();
        ensureApplication();
        gSide = kSideA;
        gSelObj = nullptr;
        gIsEuroOnlyStampMode = 0;
    }
    void TearDown() override {
        gSelObj = nullptr;
        gIsEuroOnlyStampMode = 0;
        StampTest::TearDown();
    }
    static QAbstractButton* button(QWidget* w, int tag) {
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
            if (ui::tagOf(b) == tag) return b;
        return nullptr;
    }
    static bool hidden(OBJ** o) { return ((**o).flags & kObjFlagHidden) != 0; }
};

TEST_F(EuroStampListTest, TheNgLimitMenuTurnsTheCountGreen) {
    stamp(1, "R1");
    for (int i = 0; i < 6; ++i) (**placed(kSideA, 1)).flags |= kObjFlagNG;
    EuroStampList list;
    list.open_EuroStampList(QRect(10, 10, 300, 300));
    ASSERT_EQ(list.hasCount(), 1);
    EXPECT_EQ(list.table()->item(0, EuroStampList::kColNG)->text(), "6");
    // A stamp without a picture shows the resource picture for that.
    EXPECT_FALSE(
        list.table()->item(0, EuroStampList::kColImage)->data(Qt::DecorationRole).value<QImage>().isNull());
    EXPECT_EQ(list.table()->item(0, EuroStampList::kColNG)->foreground().color(), QColor(Qt::red));
    QMenu* menu = list.doubleClicked(0, EuroStampList::kColNG);
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 9);
    EXPECT_TRUE(menu->actions()[4]->isChecked()); // the limit 5 after opening
    menu->actions()[8]->trigger();
    EXPECT_EQ(list.ngLimit(), 9);
    EXPECT_EQ(list.table()->item(0, EuroStampList::kColNG)->foreground().color(), QColor(Qt::green));
    list.closePanel();
}

// The application's list, once opened, follows the boards: it steps aside while a board ends, comes
// back with the board's totals, and its totals follow the results cleared.
TEST_F(EuroStampListTest, TheOpenedListFollowsTheBoardsEnd) {
    stamp(1, "R1");
    OBJ** r1 = placed(kSideA, 1);
    ASSERT_EQ(Open_EuroStampList(QRect(10, 10, 300, 300)), 1);
    EuroStampList* list = panels::euroStampList();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->hasCount(), 1);
    auto ngShown = [list] { return list->table()->item(0, EuroStampList::kColNG)->text().toStdString(); };
    EXPECT_EQ(ngShown(), "0");

    inspection::tellBoardEnding();
    EXPECT_FALSE(list->isVisible());
    (**r1).flags |= kObjFlagNG;
    inspection::tellBoardTotalsUp();
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(ngShown(), "1");

    (**r1).flags &= ~kObjFlagNG;
    inspection::tellResultsClearing();
    EXPECT_EQ(ngShown(), "0");
    CloseEuroStampList_mm();
    EXPECT_FALSE(list->isVisible());
}

TEST_F(EuroStampListTest, ASearchSelectsTheRowAndIsRememberedOnce) {
    stamp(1, "R1");
    stamp(2, "R2");
    EuroStampList list;
    list.open_EuroStampList(QRect(10, 10, 300, 300));
    auto* field = list.findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    for (const char* text : {"R2", "R", "R2"}) field->setText(QString::fromUtf8(text));
    EXPECT_EQ(list.recent(), (std::vector<std::string>{"R2"}));
    ASSERT_EQ(list.table()->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(list.table()->selectionModel()->selectedRows().front().row(), 1);
    list.closePanel();
}

TEST_F(EuroStampListTest, TheModeButtonFollowsWhatWasShownAndClosingShowsEverything) {
    stamp(1, "R1");
    stamp(2, "unused");
    OBJ** a1 = placed(kSideA, 1);
    OBJ** other = placed(kSideA, 0);
    EuroStampList list;
    list.open_EuroStampList(QRect(10, 10, 300, 300));
    QAbstractButton* mode = button(&list, 6);
    ASSERT_TRUE(mode);

    list.table()->selectRow(0);
    mode->click();
    EXPECT_TRUE(mode->isChecked());
    EXPECT_EQ(gIsEuroOnlyStampMode, 1);
    EXPECT_FALSE(hidden(a1));
    EXPECT_TRUE(hidden(other));

    list.closePanel();
    EXPECT_FALSE(hidden(other));
    EXPECT_EQ(gIsEuroOnlyStampMode, 0);

    // A stamp nobody uses shows nothing: the button goes back off.
    list.open_EuroStampList(QRect(10, 10, 300, 300));
    list.table()->selectRow(1);
    mode->click();
    EXPECT_FALSE(mode->isChecked());
    EXPECT_EQ(gIsEuroOnlyStampMode, 0);
    EXPECT_FALSE(hidden(other));
    list.closePanel();
}

TEST_F(EuroStampListTest, TheTimerFollowsTheSelectedBoardObject) {
    stamp(1, "R1");
    stamp(2, "R2");
    OBJ** a2 = placed(kSideA, 2);
    EuroStampList list;
    list.open_EuroStampList(QRect(10, 10, 300, 300));
    gSelObj = a2;
    list.timerLoop();
    ASSERT_EQ(list.table()->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(list.table()->selectionModel()->selectedRows().front().row(), 1);
    EXPECT_EQ(list.findChild<QLineEdit*>()->text(), "R2");
    list.closePanel();
}

// The image column: kinds without pictures of their own show the general picture, a stamp with a
// first picture shows that picture, and one without shows the no-picture image.
TEST_F(EuroStampListTest, TheImageColumnShowsTheStampsOwnPicture) {
    stamp(1, "general", 5);
    stamp(2, "bare");
    OBJ** own = stamp(3, "own");
    const Rect r{0, 0, 10, 20}; // 20 wide, 10 high
    SetHandleSize(q7n::obj::asHandle(own), objSizeForPictures(1));
    GWorldPtr w = nullptr;
    ASSERT_EQ(NewGWorld(&w, 32, &r, nullptr, nullptr, 0), noErr);
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    SetGWorld(w, nullptr);
    const RGBColor green{0, 0xFFFF, 0};
    RGBForeColor(&green);
    PaintRect(&r);
    SetGWorld(savedPort, savedDevice);
    PicHandle picture = getWorldPicture(w, r);
    DisposeGWorld(w);
    ASSERT_TRUE(picture);
    q7n::obj::setPicSlot(own, 0, picture);
    (**own).picNum = 1;

    EuroStampList list;
    list.open_EuroStampList(QRect(10, 10, 300, 300));
    ASSERT_EQ(list.hasCount(), 3);
    auto image = [&](int row) {
        return list.table()->item(row, EuroStampList::kColImage)->data(Qt::DecorationRole).value<QImage>();
    };
    const QImage general = image(0), bare = image(1), mine = image(2);
    ASSERT_FALSE(general.isNull());
    ASSERT_FALSE(bare.isNull());
    EXPECT_NE(general, bare);
    ASSERT_EQ(mine.size(), QSize(20, 10));
    const QColor centre = mine.pixelColor(10, 5);
    EXPECT_EQ(centre.red(), 0);
    EXPECT_EQ(centre.green(), 255);
    EXPECT_EQ(centre.blue(), 0);
    list.closePanel();
    q7n::obj::setPicSlot(own, 0, nullptr);
    (**own).picNum = 0;
    DisposeHandle(reinterpret_cast<Handle>(picture));
}

// The name is italic for a stamp with flag bit 17, except for kinds 5 to 208, which stay upright;
// bold with bit 18.
TEST_F(EuroStampListTest, TheNameFontFollowsTheFlagsAndTheKind) {
    struct Case {
        const char* name;
        SInt16 kind;
        UInt32 flags;
        bool italic, bold;
    };
    const Case cases[] = {
        {"plain", kKindRECT, 0, false, false},
        {"turned", kKindRECT, kObjFlag180, true, false},
        {"locked", kKindRECT, kObjFlagStampPicLocked, false, true},
        {"kind5", 5, kObjFlag180, false, false},
        {"kind208", 208, kObjFlag180 | kObjFlagStampPicLocked, false, true},
        {"kind209", 209, kObjFlag180, true, false},
    };
    short number = 1;
    for (const Case& c : cases) {
        OBJ** st = stamp(number++, c.name, c.kind);
        (**st).flags |= c.flags;
    }
    EuroStampList list;
    list.open_EuroStampList(QRect(10, 10, 300, 300));
    ASSERT_EQ(list.hasCount(), long(std::size(cases)));
    for (int row = 0; row < int(std::size(cases)); ++row) {
        const QFont font = list.table()->item(row, EuroStampList::kColName)->font();
        EXPECT_EQ(font.italic(), cases[row].italic) << cases[row].name;
        EXPECT_EQ(font.bold(), cases[row].bold) << cases[row].name;
    }
    list.closePanel();
}

// Keys the list does not use go to the main window; the arrows move the selection, and a
// Command-arrow does both.
TEST_F(EuroStampListTest, KeysTheListDoesNotUseReachTheMainWindow) {
    stamp(1, "R1");
    stamp(2, "R2");
    stamp(3, "R3");
    hooks::Hooks<panels::EuroStampListHooks>::Scoped restore;
    std::vector<int> passed;
    hooks::Hooks<panels::EuroStampListHooks>::get().keyDownMainWin = [&](QKeyEvent* e) {
        passed.push_back(e->key());
    };
    EuroStampList list;
    list.open_EuroStampList(QRect(10, 10, 300, 300));
    list.table()->setCurrentCell(0, EuroStampList::kColName);
    auto currentRow = [&] { return list.table()->currentRow(); };

    QTest::keyClick(list.table(), Qt::Key_A);
    QTest::keyClick(list.table(), Qt::Key_Space);
    QTest::keyClick(list.table(), Qt::Key_Delete);
    QTest::keyClick(list.table(), Qt::Key_Tab);
    QTest::keyClick(list.table(), Qt::Key_PageDown);
    EXPECT_EQ(passed,
              (std::vector<int>{Qt::Key_A, Qt::Key_Space, Qt::Key_Delete, Qt::Key_Tab, Qt::Key_PageDown}));
    EXPECT_EQ(currentRow(), 0) << "the list itself does nothing with them";

    passed.clear();
    QTest::keyClick(list.table(), Qt::Key_Down);
    EXPECT_TRUE(passed.empty());
    EXPECT_EQ(currentRow(), 1);

    QTest::keyClick(list.table(), Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(passed, (std::vector<int>{Qt::Key_Down}));
    EXPECT_NE(currentRow(), 1) << "a Command-arrow still moves the selection";
    list.closePanel();
}

// With the slide-aside option, the pointer over the main window moves the panel's left edge onto
// the main window's right edge; the pointer back on the panel brings it fully onto the screen.
TEST_F(EuroStampListTest, SlidingAsideMovesThePanelOffTheMainWindowAndBack) {
    stamp(1, "R1");
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QRect visible = screen->availableGeometry();
    const int screenRight = visible.x() + visible.width();
    // The main window ends 50 points before the screen's right edge; the panel (200 wide)
    // overlaps it by 150.
    const Rect mainContent{short(visible.y() + 50), short(visible.x()), short(visible.y() + 400),
                           short(screenRight - 50)};
    WindowRef main = ui::newWindow(mainContent);
    gMainWin = main;
    auto& input = input::inputState();
    input.allReleased();
    prefs::write<UInt8>(914, 1);

    EuroStampList list;
    list.open_EuroStampList(QRect(screenRight - 250, visible.y() + 100, 200, 200));
    const QPoint start = list.frameGeometry().topLeft();
    auto pointAt = [&](int x, int y) { input.mouseMoved(Point{short(y), short(x)}); };

    // The pointer on the panel: nothing moves.
    pointAt(start.x() + 20, start.y() + 20);
    list.timerLoop();
    EXPECT_EQ(list.frameGeometry().topLeft(), start);
    EXPECT_FALSE(list.windowIsSide());

    // Held button: nothing happens.
    pointAt(visible.x() + 100, visible.y() + 200);
    input.buttonPressed(Point{short(visible.y() + 200), short(visible.x() + 100)});
    list.timerLoop();
    EXPECT_EQ(list.frameGeometry().topLeft(), start);
    input.buttonReleased(Point{short(visible.y() + 200), short(visible.x() + 100)});

    // Over the main window: aside, its left edge on the main window's right edge.
    list.timerLoop();
    EXPECT_TRUE(list.windowIsSide());
    EXPECT_EQ(list.frameGeometry().left(), int(main->structure.right));
    EXPECT_EQ(list.frameGeometry().top(), start.y());

    // Back onto its visible part: fully on the screen, 1 point inside the right edge.
    pointAt(screenRight - 20, start.y() + 20);
    list.timerLoop();
    EXPECT_FALSE(list.windowIsSide());
    EXPECT_TRUE(QTest::qWaitFor([&] { return list.frameGeometry().right() + 1 == screenRight - 1; }, 5000))
        << list.frameGeometry().right();
    EXPECT_EQ(list.frameGeometry().top(), start.y());

    // The option off: the pointer over the main window leaves the panel where it is.
    prefs::write<UInt8>(914, 0);
    const QPoint back = list.frameGeometry().topLeft();
    pointAt(visible.x() + 100, visible.y() + 200);
    list.timerLoop();
    EXPECT_EQ(list.frameGeometry().topLeft(), back);

    list.closePanel();
    input.allReleased();
    gMainWin = nullptr;
    ui::disposeWindow(main);
}

} // namespace
} // namespace q7n::test
