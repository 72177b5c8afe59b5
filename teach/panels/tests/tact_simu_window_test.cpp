// The tact simulation window on a program taught with three part stamps and a pack stamp, on a
// machine without a controller: the parameter sheet's defaults, the rows and their A/B ticks, the
// preview on the board, the two ways of ending the window and the division of the program.
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/stamps/tests/pack_fixture.h"
#include "teach/panels/tact_simu_window.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::teach;

// The fixture teaches a small program on side A and the tests drive the tact simulation window
// over it, partly through its widgets and partly through its model. The results are read back from
// the rows, the preferences and the hide flags of the placed objects. The question asked on
// closing is answered in advance through presenter.answer, which has to be set before close is
// called. A closed window is deleted by a posted event, so the tests send those events themselves
// before they look at the outcome.
class TactSimuTest : public PackTest {
protected:
    void SetUp() override {
        PackTest::SetUp();
        ensureApplication();
        gSide = kSideA;
        prefs::write<SInt32>(kPrefSimSpeed, 1200);
        chip = makeStamp("chip", Rect{0, 0, 10, 20});
        ic = makeStamp("ic", Rect{0, 0, 30, 30});
        inPackOnly = makeStamp("pad", Rect{0, 0, 8, 8});
        packStamp = makeStamp("module", Rect{0, 0, 40, 60}, kKindPACK);
        // The module's record names the pad: the pad is judged only inside modules.
        OBJ** sample = makePack(Rect{0, 0, 40, 60}, {{inPackOnly, {0, 0}}});
        copyUniversalHandle(sample, packStamp);
        disposeObj(sample);
        // The five objects are made in the order chip, chip, chip, ic, pad, and the flag lists
        // expected further down are written in that order. Adding or moving an object here shifts
        // them.
        for (int k = 0; k < 3; ++k) placed(chip, 1000 * k, 0, 2000);
        placed(ic, 5000, 0, 30000);
        placed(inPackOnly, 7000, 0, 500);
    }
    void TearDown() override {
        if (TactSimu* w = TactSimu::getSharedController()) {
            // Answer 0 ends the window without dividing the program, whatever answer the test left
            // behind, so no question can keep it open into the next test.
            presenter.answer = 0;
            w->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        PackTest::TearDown();
    }
    OBJ** placed(OBJ** stamp, SInt32 x, SInt32 y, SInt32 micros) {
        OBJ** o = newObj();
        (**o).kind = (**stamp).kind;
        (**o).stampNo = (**stamp).stampNo;
        (**o).rect = Rect{10, 10, 30, 40};
        (**o).moveX = x;
        (**o).moveY = y;
        (**o).inspectTime = micros;
        return o;
    }
    static TactSimu& window() {
        TactSimu* w = TactSimu::getSharedController();
        EXPECT_NE(w, nullptr);
        return *w;
    }
    // Rows are looked up by stamp name so that the tests do not depend on the order in which the
    // window lists them. The result is -1 when no row has the name.
    static int rowOf(TactSimu& w, const std::string& name) {
        for (std::size_t i = 0; i < w.model().rows.size(); ++i)
            if (w.model().rows[i].stamp_name == name) return int(i);
        return -1;
    }
    // One entry per object in list order. The mask kTactHide includes kObjFlagHidden and a further
    // mark, so an entry can tell an object that is merely hidden from one that also carries the
    // mark.
    static std::vector<UInt32> hiddenOn(long side) {
        std::vector<UInt32> v;
        for (OBJ** o = getHeadObjSide(side); o; o = obj::next(o)) v.push_back((**o).flags & kTactHide);
        return v;
    }

    OBJ** chip = nullptr;
    OBJ** ic = nullptr;
    OBJ** inPackOnly = nullptr;
    OBJ** packStamp = nullptr;
};

TEST_F(TactSimuTest, RowsListTheUsedStampsWhileTheMovesAreSimulated) {
    EXPECT_EQ(Open_TactSimu_Win(nullptr), 0);
    TactSimu& w = window();
    EXPECT_EQ(prefs::read<SInt32>(kPrefSimulateMoveTime), 1);
    ASSERT_EQ(w.model().rows.size(), 2u) << "the pad is judged only inside packs";
    const TactRow& chipRow = w.model().rows[std::size_t(rowOf(w, "chip"))];
    EXPECT_EQ(chipRow.use_num, 3);
    // Three chips of 2000 microseconds each make 6000, shown in seconds as 0.006.
    EXPECT_DOUBLE_EQ(chipRow.spend_time, 0.006);
    EXPECT_TRUE(w.model().inPackChildren((**inPackOnly).stampNo));
    // A second opening while it is open does nothing.
    EXPECT_EQ(Open_TactSimu_Win(nullptr), 0);
    EXPECT_EQ(TactSimu::getSharedController(), &w);
}

TEST_F(TactSimuTest, TheParameterSheetShowsTheDefaults) {
    Open_TactSimu_Win(nullptr);
    TactSimu& w = window();
    auto owner = std::make_unique<QObject>();
    std::vector<QString> shown;
    // The poll is set up before dialogAction, because the sheet has to be answered while that call
    // is still running. It returns false until the sheet is visible and is then tried again;
    // button 3 fills in the defaults and button 1 accepts them.
    whenReady(owner.get(), [&] {
        if (!w.paramSheet()->isVisible()) return false;
        QTest::mouseClick(byTag<QPushButton>(w.paramSheet(), 3), Qt::LeftButton);
        for (int k = 0; k < 3; ++k) shown.push_back(w.paramCell(k)->text());
        QTest::mouseClick(byTag<QPushButton>(w.paramSheet(), 1), Qt::LeftButton);
        return true;
    });
    w.dialogAction(100);
    EXPECT_EQ(shown, (std::vector<QString>{"600", "0.155", "0.0666"}));
    // SetUp stored 1200, so 600 proves that the defaults were written back. The other two are kept
    // as whole numbers of ten-thousandths: 0.155 becomes 1550 and 0.0666 becomes 666.
    EXPECT_EQ(prefs::read<SInt32>(kPrefSimSpeed), 600);
    EXPECT_EQ(prefs::read<SInt32>(kPrefSimAcceleration), 1550);
    EXPECT_EQ(prefs::read<SInt32>(kPrefSimSettle), 666);
}

TEST_F(TactSimuTest, TickingOneSideUnticksTheOtherAndResetPutsAllOnA) {
    Open_TactSimu_Win(nullptr);
    TactSimu& w = window();
    const int row = rowOf(w, "ic");
    w.table()->item(row, 3)->setCheckState(Qt::Checked);
    EXPECT_EQ(w.model().rows[std::size_t(row)].hideA, 1);
    EXPECT_EQ(w.table()->item(row, 4)->checkState(), Qt::Unchecked);
    w.table()->item(row, 4)->setCheckState(Qt::Checked);
    EXPECT_EQ(w.table()->item(row, 3)->checkState(), Qt::Unchecked);
    // Side A is ticked once more so that the reset has a row to change.
    w.table()->item(row, 3)->setCheckState(Qt::Checked);
    QTest::mouseClick(byTag<QPushButton>(&w, 2), Qt::LeftButton);
    // Both flags are packed into one number: 1 means hidden on B and shown on A, while 10 would be
    // the reverse and 11 hidden on both.
    for (const TactRow& r : w.model().rows) EXPECT_EQ(r.hideA * 10 + r.hideB, 1);
}

TEST_F(TactSimuTest, EndingAsItIsTakesThePreviewOffAndLeavesSideB) {
    Open_TactSimu_Win(nullptr);
    TactSimu& w = window();
    w.model().setHideA(std::size_t(rowOf(w, "chip")), 1);
    w.sides()->button(1)->click();
    QTest::mouseClick(byTag<QPushButton>(&w, 1), Qt::LeftButton);
    EXPECT_EQ(hiddenOn(kSideA), (std::vector<UInt32>{kTactHide, kTactHide, kTactHide, 0, 0}));
    presenter.answer = 0; // "Just like this, end"
    w.close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // All five flags are back to 0, so the preview left no trace on the objects themselves.
    EXPECT_EQ(hiddenOn(kSideA), std::vector<UInt32>(5, 0));
    EXPECT_EQ(getHeadObjSide(kSideB), nullptr);
    EXPECT_FALSE(isOpen_TactSimu_Win());
    EXPECT_EQ(prefs::read<SInt32>(kPrefSimulateMoveTime), 0);
}

TEST_F(TactSimuTest, CancelKeepsTheWindowAndDivisionSplitsTheSides) {
    Open_TactSimu_Win(nullptr);
    TactSimu& w = window();
    presenter.answer = 1; // Cancel
    w.close();
    // Sending the pending deletions here would destroy the window if Cancel had still scheduled
    // one, which makes the next two checks meaningful.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(isOpen_TactSimu_Win());
    ASSERT_EQ(TactSimu::getSharedController(), &w);
    w.model().setHideA(std::size_t(rowOf(w, "ic")), 1);
    presenter.answer = -1; // divide, and then OK
    w.close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(isOpen_TactSimu_Win());
    EXPECT_EQ(prefs::read<SInt32>(kPrefSimulateMoveTime), 0);
    // Side A keeps the chips, side B the ic; the pad of the packs is hidden on B with the mark.
    std::vector<UInt32> a, b;
    for (OBJ** o = getHeadObjSide(kSideA); o; o = obj::next(o)) a.push_back((**o).flags & kObjFlagHidden);
    for (OBJ** o = getHeadObjSide(kSideB); o; o = obj::next(o)) b.push_back((**o).flags & kTactHide);
    EXPECT_EQ(a, (std::vector<UInt32>{0, 0, 0, kObjFlagHidden, 0}));
    // The three chips carry the plain hidden flag and the ic is visible, the mirror image of side
    // A. The pad differs from the chips by the whole mask, and on side A it stays visible.
    EXPECT_EQ(b, (std::vector<UInt32>{kObjFlagHidden, kObjFlagHidden, kObjFlagHidden, 0, kTactHide}));
}

// Without its window (the interface cannot be loaded: here no application in a fresh process) the
// menu can still ask again, and the machine goes on moving in real time.
class TactSimuWithoutWindowTest : public PackTest {};

TEST_F(TactSimuWithoutWindowTest, AFailedWindowCanBeAskedForAgainAndStopsTheSimulation) {
    // This style starts the test program afresh for the child, so an application object made by an
    // earlier test does not exist there. Exit code 2 reports that one was found after all, and 1
    // that a check failed.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (QApplication::instance()) _exit(2);
            bool ok = true;
            for (int attempt = 0; attempt < 2; ++attempt) {
                // Set before each attempt, so that reading 0 afterwards shows that the failed
                // opening itself switched the simulation off.
                prefs::write<SInt32>(kPrefSimulateMoveTime, 1);
                Open_TactSimu_Win(nullptr);
                ok = ok && !isOpen_TactSimu_Win() && TactSimu::getSharedController() == nullptr &&
                     prefs::read<SInt32>(kPrefSimulateMoveTime) == 0;
            }
            _exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace q7n::test
