// The automatic-paste window: its list (the current stamp on opening, once; stamps with a picture
// only, each once; largest first; moves that keep the moved entries' order), and a run started
// with its button: the badges, the button turning into a cancel, the window closing by itself,
// a stamp deleted while listed, and the main idle step held off only for the run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <string>
#include <vector>

#include "checks/matching/auto_paste.h"
#include "editor/boardview/editor_dispatch.h"
#include "model/objects/obj_lists.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/tests/stamp_fixture.h"
#include "platform/qd/view_ports.h"
#include "platform/system/run_loop.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/qd_wrappers.h"
#include "teach/board_paste.h"
#include "teach/panels/automatic_paste.h"
#include "teach/panels/teach_panels_registration.h"
#include "teach/panels/tests/teach_panels_scope.h"
#include "teach/teach_hooks.h"
#include "tests/support/scoped_value.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::teach;

class AutomaticPasteTest : public StampTest {
protected:
    void SetUp() override {
        StampTest::SetUp();
        ensureApplication();
        registerTeachPanels();
        qd::registerPortContexts(); // stamp pictures are drawn through a context over a world
        // The teaching's whole-board paste, as the teaching registers it.
        matching::autoPasteHooks().AutomaticPasteObj_ByGV = [](OBJ** stamp) {
            return AutomaticPasteObj_ByGV(stamp);
        };
        paste = AutomaticPaste::getSharedObject();
        ASSERT_NE(paste->window(), nullptr);
        gNowStampObj = nullptr;
    }
    void TearDown() override {
        finishRun();
        if (paste->isShowWindow()) paste->window()->close();
        paste->windowClose();
        gNowStampObj = nullptr;
        StampTest::TearDown();
    }
    OBJ** stampOf(short number, const char* name, short w, short h, bool withPicture = true) {
        OBJ** s = stamp(number, name);
        (**s).rect = Rect{0, 0, h, w};
        if (withPicture) {
            EXPECT_TRUE(addPic(s, checkered(w, h)));
        }
        return s;
    }
    // A picture with something to find: dark and bright squares of 5 pixels.
    static PicHandle checkered(short w, short h) {
        GWorldPtr g = nullptr;
        const Rect r{0, 0, h, w};
        EXPECT_EQ(NewGWorld(&g, 32, &r, nullptr, nullptr, 0), noErr);
        PixMapHandle pm = GetGWorldPixMap(g);
        for (int y = 0; y < h; ++y) {
            auto* p = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) +
                      std::size_t(y) * std::size_t(GetPixRowBytes(pm));
            for (int x = 0; x < w; ++x, p += 4) {
                const UInt8 v = ((x / 5 + y / 5) % 2) ? 220 : 30;
                p[0] = 255;
                p[1] = p[2] = p[3] = v;
            }
        }
        PicHandle pic = getWorldPicture(g, r);
        DisposeGWorld(g);
        return pic;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const PasteEntry& e : paste->entries()) out.push_back(e.stampName);
        return out;
    }
    // Runs the main loop until the run has ended and the window closed (or a generous limit).
    void finishRun() {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while ((paste->running() || paste->didStarted()) && paste->isShowWindow() &&
               std::chrono::steady_clock::now() < limit) {
            runloop::RunLoop::main().runPosted();
            QApplication::processEvents();
        }
        runloop::RunLoop::main().runPosted();
    }
    QPushButton* button() const { return byTag<QPushButton>(paste->window(), 1); }
    // The badge's colour: inside its disc at the top-left corner, clear of the tick or cross.
    static QColor badgeColour(const PasteEntry& e) {
        const int m = std::min(e.image.width(), e.image.height()) / 3;
        return e.image.pixelColor(m / 2, m / 6);
    }

    AutomaticPaste* paste = nullptr;
    TeachPanelsScope teachPanels;
    hooks::Hooks<PortContextHooks>::Scoped keepContexts;
    ScopedValue<SInt32> keepIdle{full_block_timer_idle, 0};
};

TEST_F(AutomaticPasteTest, TheListHoldsStampsWithAPictureOnceLargestFirst) {
    OBJ** small = stampOf(1, "small", 20, 10);
    OBJ** large = stampOf(2, "large", 60, 40);
    OBJ** middle = stampOf(3, "middle", 30, 30);
    OBJ** bare = stampOf(4, "bare", 80, 80, false);
    gNowStampObj = middle;

    EXPECT_TRUE(open_automatic_paste_win());
    EXPECT_EQ(names(), std::vector<std::string>{"middle"});
    EXPECT_EQ(paste->buttonTitle(), "Start");
    EXPECT_TRUE(paste->indicator()->isHidden());

    struct Add {
        OBJ** stamp;
        bool added;
        std::vector<std::string> list;
    };
    const Add adds[] = {
        {small, true, {"middle", "small"}},
        {large, true, {"large", "middle", "small"}},
        {large, false, {"large", "middle", "small"}},
        {bare, false, {"large", "middle", "small"}},
    };
    for (const Add& a : adds) {
        EXPECT_EQ(paste->addStamp(a.stamp), a.added);
        EXPECT_EQ(names(), a.list);
    }
    // Opening again keeps the list and does not add the current stamp once more.
    gNowStampObj = small;
    EXPECT_TRUE(open_automatic_paste_win());
    EXPECT_EQ(names(), (std::vector<std::string>{"large", "middle", "small"}));
    EXPECT_EQ(paste->indexOfStamp(3), 1u);
    EXPECT_EQ(paste->indexOfStamp(9), AutomaticPaste::kNotFound);
}

TEST_F(AutomaticPasteTest, AClickOnTheListWithACurrentStampListsIt) {
    OBJ** first = stampOf(1, "first", 40, 30);
    OBJ** second = stampOf(2, "second", 20, 20);
    gNowStampObj = first;
    open_automatic_paste_win();
    DragAndDropView* view = paste->imageBrowser();
    // Entering with a stamp already listed offers nothing.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(view->viewport(), &enter);
    QApplication::sendEvent(view, &enter);
    EXPECT_FALSE(view->canDragCopy());
    gNowStampObj = second;
    QApplication::sendEvent(view, &enter);
    EXPECT_TRUE(view->canDragCopy());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(names(), (std::vector<std::string>{"first", "second"}));
    EXPECT_FALSE(view->canDragCopy());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view, &leave);
}

TEST_F(AutomaticPasteTest, MovedEntriesKeepTheirOrderAtTheirNewPlace) {
    struct Move {
        std::vector<std::size_t> indexes;
        std::size_t to;
        std::vector<std::string> list;
    };
    const Move moves[] = {
        {{0}, 3, {"b", "c", "a", "d"}},    {{3}, 0, {"d", "a", "b", "c"}},
        {{0, 2}, 4, {"b", "d", "a", "c"}}, {{1, 3}, 0, {"b", "d", "a", "c"}},
        {{2, 0}, 2, {"b", "a", "c", "d"}},
    };
    for (const Move& m : moves) {
        paste->windowClose();
        for (short i = 0; i < 4; ++i) {
            const char name[2] = {char('a' + i), 0};
            // Sizes falling in list order: a is the largest.
            OBJ** s = stampOf(short(10 + i), name, short(50 - 5 * i), 20);
            paste->addStamp(s);
        }
        ASSERT_EQ(names(), (std::vector<std::string>{"a", "b", "c", "d"}));
        EXPECT_TRUE(paste->moveItemsAtIndexes(m.indexes, m.to));
        EXPECT_EQ(names(), m.list);
        for (OBJ** s = getHeadObjSide(kSideStamp); s;) {
            OBJ** next = obj::next(s);
            SideScope side(kSideStamp);
            disposeObj(s);
            s = next;
        }
        findStampName_clearTable();
    }
}

TEST_F(AutomaticPasteTest, ARunBadgesEachStampAndClosesTheWindowAndTheIdleStepRunsAgain) {
    OBJ** kept = stampOf(1, "kept", 40, 30);
    OBJ** gone = stampOf(2, "gone", 30, 30);
    gNowStampObj = kept;
    open_automatic_paste_win();
    paste->addStamp(gone);
    {
        SideScope side(kSideStamp);
        disposeObj(gone);
    }
    ASSERT_EQ(names(), (std::vector<std::string>{"kept", "gone"}));
    const SInt32 before = full_block_timer_idle;

    QPushButton* start = button();
    ASSERT_NE(start, nullptr);
    start->click();
    EXPECT_TRUE(paste->didStarted());
    EXPECT_EQ(start->text().toStdString(), "Cancel");
    EXPECT_EQ(full_block_timer_idle, before + 1);
    // The deleted stamp is not passed on; its entry shows the cross at once.
    EXPECT_GT(paste->entries()[1].version, 0u);
    const QColor cross = badgeColour(paste->entries()[1]);
    EXPECT_GT(cross.red(), 150);
    EXPECT_LT(cross.green(), 100);

    // Watch the badge of the stamp pasted before the window empties its list.
    QColor tick;
    matching::autoPasteHooks().automatic_paste_finished = [&](OBJ** stamp, bool ok) {
        automatic_paste_finished(stamp, ok);
        tick = badgeColour(paste->entries()[0]);
    };
    finishRun();
    EXPECT_FALSE(paste->isShowWindow());
    EXPECT_TRUE(paste->entries().empty());
    // Nothing to paste over (no whole-board image) is a success: the tick.
    EXPECT_GT(tick.green(), 120);
    EXPECT_LT(tick.red(), 100);
    EXPECT_EQ(full_block_timer_idle, before);
    // Closing the window afterwards lowers nothing it did not raise.
    paste->windowClose();
    EXPECT_EQ(full_block_timer_idle, before);
}

TEST_F(AutomaticPasteTest, TheButtonAndTheCloseBoxOfARunOnlyCancelIt) {
    gNowStampObj = stampOf(1, "one", 40, 30);
    open_automatic_paste_win();
    // Idle: the close box closes at once.
    EXPECT_TRUE(paste->windowShouldClose());

    button()->click();
    if (paste->running()) {
        EXPECT_FALSE(paste->windowShouldClose());
        EXPECT_TRUE(paste->canceled());
        button()->click();
        EXPECT_TRUE(paste->canceled());
        EXPECT_EQ(button()->text().toStdString(), "Cancel");
    }
    finishRun();
    EXPECT_FALSE(paste->isShowWindow());
}

} // namespace
} // namespace q7n::test
