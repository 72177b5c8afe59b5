// The pack judgement panel: its text fields reach the base-line sheet while it runs (the typed
// value goes into the object under the field's tag; with no sheet running a field changes
// nothing), and the panel run on packs made as the editor makes them, edited through its controls.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QSplitter>
#include <QTableWidget>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "checks/measure/pack_judge.h"
#include "checks/measure/panels/pack_sheets.h"
#include "editor/boardview/frame_colors.h"
#include "editor/params/panels/edit_filter.h"
#include "editor/params/panels/pack_judge_control.h"
#include "files/stamp_reference_registration.h"
#include "imaging/formats/png_pictures.h"
#include "model/objects/angle_fields.h"
#include "model/objects/base_line_fields.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/store_hooks.h"
#include "model/objects/tests/picture_patterns.h"
#include "model/objects/tests/store_fixture.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "model/stamps/pack_judge.h"
#include "model/stamps/stamp_hooks.h"
#include "model/stamps/stamp_store.h"
#include "model/stamps/tests/pack_fixture.h"
#include "platform/system/alert_hook.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

namespace ang = obj::angle;
namespace bl = obj::baseline;

// Tries the text fields alone, on a plain widget, without running the judgement panel.
class PackJudgeFieldsTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        ensureApplication();
    }
};

TEST_F(PackJudgeFieldsTest, AFieldsValueGoesToTheRunningBaseLineSheetOnly) {
    OBJ** pack = newObj();
    (**pack).rect = Rect{100, 100, 180, 140};
    (**pack).kind = kKindPACK;
    QWidget panel;
    params::MyTextField lengthY(&panel);
    // The tag property ties a field to one base-line value, so the two fields below write to
    // different places in the same object.
    lengthY.setProperty("tag", int(measure::kBaseLineFieldLengthY));
    params::MyTextField sizeX(&panel);
    sizeX.setProperty("tag", int(measure::kBaseLineFieldSizeX));

    sizeX.setText("7");
    EXPECT_EQ(obj::get<SInt16>(pack, bl::kSizeX), 0) << "no sheet, no change";

    measure::PackJudgeSheets sheets(measure::PackPanelSide{&panel, nullptr, {}});
    QObject driver;
    // Queued before baseLine, which runs the sheet and comes back only when OK is clicked. Both
    // texts are set while the sheet is visible, the only time they may reach the pack.
    whenReady(&driver, [&] {
        QDialog* w = sheets.baseLineWindow();
        if (!w || !w->isVisible()) return false;
        lengthY.setText("1.25");
        sizeX.setText("64");
        byTag<QAbstractButton>(w, measure::kBaseLineOK)->click();
        return true;
    });
    EXPECT_EQ(sheets.baseLine(pack), 1);
    // Lengths are stored in hundredths, so 1.25 becomes 125, while the size field takes 64 as it
    // is.
    EXPECT_EQ(obj::get<SInt16>(pack, bl::kLengthY), 125);
    EXPECT_EQ(obj::get<SInt16>(pack, bl::kSizeX), 64);

    // The sheets object still exists here, so it is the running sheet that decides whether a field
    // writes, not the lifetime of its owner.
    sizeX.setText("9");
    EXPECT_EQ(obj::get<SInt16>(pack, bl::kSizeX), 64) << "the sheet has ended";
}

// ---- The whole panel ------------------------------------------------------------------------------

// A five-member pack of one stamp placed twice on the board, opened as the board view's editor
// opens it, edited through its controls and closed.
class PackJudgePanel : public PackTest {
protected:
    // The order matters: placed() reads the members and the pack stamp's number, so both must
    // exist before the two packs. The record is then copied from a finished pack into the stamp,
    // giving the stamp the same five members.
    void SetUp() override {
        PackTest::SetUp();
        ensureApplication();
        for (int i = 0; i < 5; ++i) members.push_back(makeStamp("S" + std::to_string(i), Rect{0, 0, 40, 40}));
        packStamp = makeStamp("PK", Rect{0, 0, 120, 200});
        edited = placed();
        twin = placed();
        // The pack stamp holds the record its packs are placed from.
        (**packStamp).kind = kKindPACK;
        copyUniversalHandleType(edited, packStamp, SymbolObjTypeUniversal);
        files::registerStampReferencePictures();
    }
    // Puts the five members in a row at -60, -30, 0, 30 and 60. Every pack made here carries the
    // pack stamp's number, which is what makes edited and twin two uses of one stamp. The make
    // step comes last, after that number is set.
    OBJ** placed() {
        std::vector<std::pair<OBJ**, std::pair<double, double>>> children;
        for (int i = 0; i < 5; ++i) children.push_back({members[std::size_t(i)], {double(i) * 30 - 60, 0.0}});
        OBJ** p = makePack(Rect{100, 100, 220, 300}, children);
        (**p).stampNo = (**packStamp).stampNo;
        SymObject(p, kSymMake, nullptr);
        return p;
    }
    // Runs the panel on the pack, acting once it shows; the code it ended with.
    int run(OBJ** pack, std::function<void(params::PackJudgeControl&, QWidget&)> act) {
        // The action is queued before the panel is opened and waits for its window. It has to end
        // by leaving the panel, since OpenPackJudgeVuzo returns the end code only then.
        QObject driver;
        whenReady(&driver, [&] {
            params::PackJudgeControl* panel = params::PackJudgeControl::getSharedController();
            if (!panel || !panel->window() || !panel->window()->isVisible()) return false;
            act(*panel, *panel->window());
            return true;
        });
        return params::OpenPackJudgeVuzo(pack);
    }
    static QTableWidget* matrixTable(QWidget& w) { return byTag<QTableWidget>(&w, params::kPackMatrixTable); }
    static void tick(QWidget& w, int column, int row) {
        // Two columns stand before the patterns, so pattern column 0 is table column 2, headed A.
        // The cell is flipped, so a second tick on it would clear it again.
        QTableWidgetItem* cell = matrixTable(w)->item(row, 2 + column);
        cell->setCheckState(cell->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        // Lets queued events be handled before the next step looks at the table.
        QApplication::processEvents();
    }
    static void click(QWidget& w, int tag) { byTag<QAbstractButton>(&w, tag)->click(); }

    hooks::Hooks<model::ObjectStoreHooks>::Scoped storeHooks;
    hooks::Hooks<model::StampHooks>::Scoped stampHooks;
    std::vector<OBJ**> members;
    OBJ** packStamp = nullptr;
    OBJ** edited = nullptr;
    OBJ** twin = nullptr;
};

TEST_F(PackJudgePanel, ATickedColumnReachesEveryPackOfTheStampAndTheJudgement) {
    const int code = run(edited, [](params::PackJudgeControl&, QWidget& w) {
        EXPECT_EQ(matrixTable(w)->rowCount(), 5);
        EXPECT_EQ(matrixTable(w)->horizontalHeaderItem(2)->text(), "A");
        // Pattern column 0 is bit 0 of a member's mask, so ticking rows 1 and 3 must give those
        // members 0x1 and leave member 0 at 0x0.
        tick(w, 0, 1);
        tick(w, 0, 3);
        click(w, params::kPackOK);
    });
    EXPECT_EQ(code, params::kPackEndOK);
    // Only edited was open in the panel; the twin can have these masks only because the change was
    // spread through the stamp.
    for (OBJ** p : {edited, twin}) {
        SCOPED_TRACE(p == edited ? "the edited pack" : "its twin");
        EXPECT_EQ(pack::okPatternMask(rec(p), 1), 0x1u);
        EXPECT_EQ(pack::okPatternMask(rec(p), 3), 0x1u);
        EXPECT_EQ(pack::okPatternMask(rec(p), 0), 0x0u);
    }
    // The twin's members 2 and 4 fail; the run accepts the pack by the new column.
    ngOf[(**members[1]).stampNo] = true;
    // Failures are entered by the member's stamp number. They fall on members 1 and 3 counted from
    // 0, exactly the two ticked in column A.
    ngOf[(**members[3]).stampNo] = true;
    // The judge step runs on the pack before the pattern check asks for the verdict.
    SymObject(twin, kSymJudge, nullptr);
    EXPECT_TRUE(CheckPackJudgeVuzo(twin));
}

TEST_F(PackJudgePanel, TheCloseBoxAppliesLikeOKAndThePositionButtonAsksForPlacing) {
    EXPECT_EQ(run(edited,
                  [](params::PackJudgeControl&, QWidget& w) {
                      // The OR number stands after the two leading and 32 pattern columns. The
                      // typed 250 is above the range and is stored as 99.
                      QTableWidgetItem* orId = matrixTable(w)->item(2, 2 + 32);
                      orId->setText("250");
                      QApplication::processEvents();
                      w.close();
                  }),
              params::kPackEndClosed);
    EXPECT_EQ(pack::altGroup(rec(edited), 2), 99) << "clamped";
    EXPECT_EQ(pack::altGroup(rec(twin), 2), 99);
    // This run edits nothing; the button alone ends the panel, with a code that tells the caller
    // to go on to placing.
    EXPECT_EQ(run(edited, [](params::PackJudgeControl&, QWidget& w) { click(w, params::kPackPosition); }),
              params::kPackEndPosition);
}

TEST_F(PackJudgePanel, TheLastFreeCellIsRefusedAndClearUndoLeavesThePackAsItWas) {
    // Only the edited pack gets the numbers 1 to 5. That they later appear in the twin shows that
    // the values restored by Undo were also applied.
    for (long i = 0; i < 5; ++i) pack::setAltGroup(rec(edited), i, SInt32(i + 1));
    run(edited, [](params::PackJudgeControl& panel, QWidget& w) {
        // The first four ticks are accepted. The fifth would leave no unticked cell in the column,
        // so row 4 springs back.
        for (int r = 0; r < 5; ++r) tick(w, 6, r);
        EXPECT_EQ(matrixTable(w)->item(4, 2 + 6)->checkState(), Qt::Unchecked) << "refused";
        // Taken before Clear so that Undo can be held to restoring the change count as well as the
        // cells.
        const int changed = panel.matrix().changed;
        click(w, params::kPackClear);
        EXPECT_EQ(matrixTable(w)->item(0, 2 + 6)->checkState(), Qt::Unchecked);
        EXPECT_EQ(byTag<QAbstractButton>(&w, params::kPackClear)->text(), "Undo");
        // The same button now acts as Undo, so this second click brings back the ticks and the OR
        // numbers.
        click(w, params::kPackClear);
        EXPECT_EQ(panel.matrix().changed, changed);
        EXPECT_EQ(matrixTable(w)->item(0, 2 + 6)->checkState(), Qt::Checked);
        click(w, params::kPackOK);
    });
    // Column 6 is bit 6, or 0x40. Member 3 keeps its tick, and member 4 has none because its tick
    // was refused.
    EXPECT_EQ(pack::okPatternMask(rec(edited), 3), 0x40u);
    EXPECT_EQ(pack::okPatternMask(rec(edited), 4), 0x0u);
    EXPECT_EQ(pack::altGroup(rec(twin), 4), 5) << "the OR numbers came back and were spread";
}

TEST_F(PackJudgePanel, AngleLimitsOpenOnTheirItemAndSurviveOpeningAndClosing) {
    // Limits are in tenths: 33 is shown as 3.3 and 70 as 7.0. A value such as 25 has an item of
    // its own, 359 selects the offset item, and the remaining rows land on item 13, which takes
    // the value as its title.
    struct Case {
        SInt16 limit;
        int item; // -1: the offset item
        const char* ownTitle;
    };
    for (const Case& c : {Case{25, 5, ""}, Case{359, -1, ""}, Case{33, 13, "3.3"}, Case{65, 13, "6.5"},
                          Case{70, 13, "7.0"}}) {
        SCOPED_TRACE(c.limit);
        obj::set<SInt16>(edited, obj::angle::kLimit, c.limit);
        run(edited, [&](params::PackJudgeControl& panel, QWidget& w) {
            auto* popUp = byTag<QComboBox>(&w, params::kPackAngleLimit);
            // The offset item's index is asked of the panel, so -1 in the table is only a marker
            // and never an index.
            EXPECT_EQ(popUp->currentIndex(), c.item < 0 ? panel.offsetItem() : c.item);
            if (*c.ownTitle) {
                EXPECT_EQ(popUp->itemText(13), c.ownTitle);
            }
            w.close();
        });
        // The close box applies the panel's values, so a pop-up that moved 33 to a neighbouring
        // item would change the pack merely by being opened.
        EXPECT_EQ(obj::get<SInt16>(edited, obj::angle::kLimit), c.limit);
    }
}

TEST_F(PackJudgePanel, ATooSmallAngleFrameZeroesTheLimit) {
    // The angle stamp is 35 wide and 40 high, a little narrower than the 40 by 40 members used
    // elsewhere.
    OBJ** angleStamp = makeStamp("ANG", Rect{0, 0, 40, 35}, kKindANGLE);
    std::vector<std::pair<OBJ**, std::pair<double, double>>> children{{members[0], {-20.0, 0.0}},
                                                                      {angleStamp, {20.0, 0.0}}};
    OBJ** p = makePack(Rect{100, 100, 220, 300}, children);
    SymObject(p, kSymMake, nullptr);
    OBJ** angleMember = child(p, 1);
    ASSERT_TRUE(angleMember);
    // Gives the member a limit other than 0, so the 0 found after the run must come from the
    // panel.
    obj::set<SInt16>(angleMember, obj::angle::kLimit, 25);
    run(p, [](params::PackJudgeControl& panel, QWidget& w) {
        EXPECT_FALSE(panel.angleEnabled2());
        w.close();
    });
    // Both the pack and its angle member end at 0, although the action did nothing but close the
    // window.
    EXPECT_EQ(obj::get<SInt16>(p, obj::angle::kLimit), 0);
    EXPECT_EQ(obj::get<SInt16>(angleMember, obj::angle::kLimit), 0);
}

TEST_F(PackJudgePanel, TheAngleStepperWrapsAndTheFindFrameSpreads) {
    (**edited).rollAngle = 170;
    run(edited, [](params::PackJudgeControl&, QWidget& w) {
        // One step up from 170 makes 185, which wraps to 185 - 360 = -175.
        click(w, params::kPackAngleUp);
        auto* find = byTag<QLineEdit>(&w, params::kPackFindField);
        find->clear();
        // The field is cleared first because typing would add to the old text. Key clicks go
        // through the edit signals as an operator's typing does, whereas setText does not emit
        // textEdited.
        QTest::keyClicks(find, "3");
        click(w, params::kPackOK);
    });
    EXPECT_EQ((**edited).rollAngle, -175);
    EXPECT_EQ((**twin).rollAngle, 0) << "without Option the angle stays the pack's own";
    // Unlike the angle, the find frame belongs to the stamp: it reaches the twin and the stamp's
    // own record.
    EXPECT_EQ(obj::get<SInt16>(twin, obj::angle::kFind), 3);
    EXPECT_EQ(obj::get<SInt16>(packStamp, obj::angle::kFind), 3);
}

TEST_F(PackJudgePanel, TheHeightSheetStoresHundredthsForTheStamp) {
    params::PackJudgeControl* panel = params::PackJudgeControl::getSharedController();
    // The height sheet is run here without opening the whole panel, so a controller is made when
    // no earlier run has left one.
    if (!panel) panel = new params::PackJudgeControl();
    struct Case {
        const char* upper;
        const char* lower;
        int button;
        SInt16 storedUpper, storedLower;
    };
    // The rows depend on their order. The first stores 1.239 as 123, cut and not rounded, and -0.5
    // as -50. The second types 9 twice but leaves by button 2, so the first row's values must
    // still be there.
    for (const Case& c : {Case{"1.239", "-0.5", 1, 123, -50}, Case{"9", "9", 2, 123, -50}}) {
        SCOPED_TRACE(c.upper);
        QObject driver;
        whenReady(&driver, [&] {
            QWidget* sheet = panel->heightWindow();
            if (!sheet || !sheet->isVisible()) return false;
            byTag<QLineEdit>(sheet, 101)->setText(c.upper);
            byTag<QLineEdit>(sheet, 103)->setText(c.lower);
            byTag<QAbstractButton>(sheet, c.button)->click();
            return true;
        });
        // The tag of the button pressed is also the code HeightSetting returns.
        EXPECT_EQ(panel->HeightSetting(edited), c.button);
        // The heights are kept per stamp, so one OK writes both packs and the pack stamp.
        for (OBJ** o : {edited, twin, packStamp}) {
            EXPECT_EQ(obj::get<SInt16>(o, 404), c.storedUpper);
            EXPECT_EQ(obj::get<SInt16>(o, 408), c.storedLower);
        }
    }
}

TEST_F(PackJudgePanel, ALockedPictureStaysAndAnotherGoesFromTheStamp) {
    OBJ** stamp = members[2];
    ASSERT_TRUE(addPic(stamp, test::checkerPicture(40, 40, 4, 0xFFFFFFFF, 0xFF000000)));
    ASSERT_TRUE(addPic(stamp, test::checkerPicture(40, 40, 8, 0xFFFFFFFF, 0xFF000000)));
    // The second picture may not be deleted.
    UInt8* marks = PicReserved0000_(obj::picSlot(stamp, 1));
    ASSERT_NE(marks, nullptr);
    *marks |= 0x2;
    SymObject(edited, kSymMake, nullptr);
    OBJ** member = child(edited, 2);
    ASSERT_TRUE(member);
    (**member).picNum = (**stamp).picNum; // borrows the stamp's pictures
    // The operator answers every question with OK.
    std::vector<std::string> alerts;
    hooks::Hooks<ui::AlertHooks>::Scoped alertHooks;
    hooks::Hooks<ui::AlertHooks>::get().runModal = [&](const ui::AlertPanel& panel, ui::ModalSession&) {
        alerts.push_back(panel.message);
        for (const ui::AlertButton& b : panel.buttons)
            if (b.title == "OK") return b.code;
        return 1;
    };
    run(edited, [&](params::PackJudgeControl& panel, QWidget& w) {
        QTableWidget* pictures = byTag<QTableWidget>(&w, params::kPackMemberTable);
        ASSERT_EQ(pictures->rowCount(), 5);
        EXPECT_FALSE(pictures->item(2, 2)->icon().isNull());
        EXPECT_FALSE(pictures->item(2, 3)->icon().isNull());
        EXPECT_TRUE(pictures->item(2, 4)->icon().isNull());
        EXPECT_EQ(panel.getPackInObjImage(1, 2).pixelColor(20, 1), QColor(Qt::blue)) << "framed as locked";

        panel.deletePictureAll(1, 2);
        EXPECT_EQ((**stamp).picNum, 2) << "the delete cursor has not shown";
        panel.deletePictureAll(1, 2, true);
        EXPECT_EQ((**stamp).picNum, 2) << "locked";
        EXPECT_EQ(alerts, std::vector<std::string>{alerts::numberedText(128, 75)})
            << "the locked picture's message";
        EXPECT_FALSE(alerts::numberedText(128, 75).empty());
        panel.deletePictureAll(0, 2, true);
        EXPECT_EQ((**stamp).picNum, 1);
        EXPECT_EQ((**child(twin, 2)).picNum, 1) << "every user of the stamp follows";
        w.close();
    });
}

TEST_F(PackJudgePanel, ACopyMovesThePackAndItsMarkedMembersToNewStamps) {
    // The selection is set for the copy and cleared after the run, so no global keeps pointing at
    // an object of this test.
    gSelObj = edited;
    const SInt16 oldPack = (**packStamp).stampNo;
    const SInt16 oldMember = (**members[1]).stampNo;
    run(edited, [&](params::PackJudgeControl& panel, QWidget& w) {
        QTableWidget* copies = byTag<QTableWidget>(&w, params::kPackCopyTable);
        // Row 0 is the pack itself and rows 1 to 5 are its members, so row 2 is member 1.
        ASSERT_EQ(copies->rowCount(), 6);
        copies->item(0, 3)->setText("PK-B");
        copies->item(2, 3)->setText("S1-B");
        // Column 3 holds the new name and column 1 the mark. The pack's row gets a name but no
        // mark and is copied all the same.
        copies->item(2, 1)->setCheckState(Qt::Checked);
        click(w, params::kPackCopy);
        EXPECT_EQ(panel.copyRows().size(), 6u) << "rebuilt";
        w.close();
    });
    gSelObj = nullptr;
    OBJ** newPack = findStampName("PK-B");
    OBJ** newMember = findStampName("S1-B");
    ASSERT_TRUE(newPack);
    ASSERT_TRUE(newMember);
    EXPECT_EQ((**edited).stampNo, (**newPack).stampNo);
    // The number and the name of a member are stored separately in the record, so both have to
    // move to the new stamp.
    EXPECT_EQ(pack::stampNumber(rec(edited), 1), (**newMember).stampNo);
    EXPECT_EQ(pack::stampName(rec(edited), 1), "S1-B");
    EXPECT_EQ(pack::stampNumber(rec(edited), 2), (**members[2]).stampNo) << "not marked";
    EXPECT_EQ(pack::stampNumber(rec(newPack), 1), (**newMember).stampNo) << "the new pack stamp names it";
    // The old stamps and their other users stay.
    EXPECT_EQ(findStampName("PK"), packStamp);
    EXPECT_EQ((**packStamp).stampNo, oldPack);
    EXPECT_EQ((**twin).stampNo, oldPack);
    // The twin is a user of the old stamp; the copy must not spread to it as ordinary edits do.
    EXPECT_EQ(pack::stampNumber(rec(twin), 1), oldMember);
    EXPECT_EQ(pack::stampName(rec(twin), 1), "S1");
}

TEST_F(PackJudgePanel, ACopyThatCannotMakeAMemberStampChangesNothing) {
    gSelObj = edited;
    // The member's stamp is too large to be copied in the memory left.
    ASSERT_TRUE(addPic(members[1], makePic(8 << 20)));
    // The count catches a stamp left over under any name, which the search for PK-B alone would
    // miss.
    const long stampsBefore = countObj(kSideStamp);
    const SInt16 oldPack = (**packStamp).stampNo;
    const SInt16 oldMember = (**members[1]).stampNo;
    run(edited, [&](params::PackJudgeControl&, QWidget& w) {
        QTableWidget* copies = byTag<QTableWidget>(&w, params::kPackCopyTable);
        copies->item(0, 3)->setText("PK-B");
        copies->item(2, 3)->setText("S1-B");
        copies->item(2, 1)->setCheckState(Qt::Checked);
        // Memory is cut to 1 MiB only around the click, too little for the member's 8 MiB picture,
        // and raised again before the panel closes. The shortage therefore falls on the copy and
        // on no other step.
        setFreeMemory(1 << 20);
        click(w, params::kPackCopy);
        setFreeMemory(std::int64_t(1) << 40);
        w.close();
    });
    gSelObj = nullptr;
    EXPECT_EQ(countObj(kSideStamp), stampsBefore);
    EXPECT_EQ(findStampName("PK-B"), nullptr);
    // The pack stamp itself carries no such picture, yet the pack must stay on its old stamp: one
    // member that cannot be copied calls off the whole copy.
    EXPECT_EQ((**edited).stampNo, oldPack);
    EXPECT_EQ(pack::stampNumber(rec(edited), 1), oldMember);
    EXPECT_EQ(pack::stampName(rec(edited), 1), "S1");
}

TEST_F(PackJudgePanel, ALargePackShowsItsMatrixOrOnlyItsOrNumbers) {
    struct Case {
        bool orOnly;
        int matrixRows, columns;
    };
    for (const Case& c : {Case{false, 32, 2 + 32 + 1}, Case{true, 33, 2 + 1}}) {
        SCOPED_TRACE(c.orOnly ? "by OR numbers" : "with the matrix");
        prefs::write<UInt8>(kPrefEditOptions, c.orOnly ? 1 : 0);
        std::vector<std::pair<OBJ**, std::pair<double, double>>> children;
        for (int i = 0; i < 33; ++i)
            children.push_back(
                {members[std::size_t(i % 5)], {double(i % 11) * 12 - 60, double(i / 11) * 12}});
        OBJ** large = makePack(Rect{100, 100, 220, 300}, children);
        SymObject(large, kSymMake, nullptr);
        run(large, [&](params::PackJudgeControl&, QWidget& w) {
            QTableWidget* matrix = matrixTable(w);
            EXPECT_EQ(matrix->rowCount(), c.matrixRows);
            EXPECT_EQ(matrix->columnCount(), c.columns);
            EXPECT_EQ(byTag<QTableWidget>(&w, params::kPackMemberTable)->rowCount(), 33);
            matrix->item(c.matrixRows - 1, c.columns - 1)->setText("12");
            QApplication::processEvents();
            click(w, params::kPackOK);
        });
        EXPECT_EQ(pack::altGroup(rec(large), c.matrixRows - 1), 12);
        if (!c.orOnly) {
            EXPECT_EQ(pack::altGroup(rec(large), 32), 0) << "beyond the matrix";
        }
    }
}

TEST_F(PackJudgePanel, TheMemberViewFramesEveryMemberAndLabelsTheFirstThirtyTwo) {
    // A new machine's frame colours and pen.
    boardview::iniFrameColor();
    // Forty members in a grid of eight by five, the second lying on the first.
    std::vector<std::pair<OBJ**, std::pair<double, double>>> children;
    OBJ** part = makeStamp("W", Rect{0, 0, 60, 60});
    for (int i = 0; i < 40; ++i) {
        const int place = i == 1 ? 0 : i;
        children.push_back({part, {(place % 8 - 3.5) * 70, (place / 8 - 2) * 70.0}});
    }
    OBJ** large = makePack(Rect{100, 100, 500, 720}, children);
    SymObject(large, kSymMake, nullptr);
    (**child(large, 5)).flags |= kObjFlagNG;
    const auto colourOf = [](const RGBColor& c) { return QColor(c.red >> 8, c.green >> 8, c.blue >> 8); };

    run(large, [&](params::PackJudgeControl&, QWidget& w) {
        w.resize(1600, 1200);
        w.findChild<QSplitter*>()->setSizes({1100, 400});
        QApplication::processEvents();
        auto* view = byTag<params::PackMemberView>(&w, params::kPackMemberView);
        ASSERT_NE(view, nullptr);
        struct Turn {
            SInt16 rollFlag;
            const char* name;
        };
        std::vector<QRect> unturned;
        for (const Turn& turn : {Turn{0, "as placed"}, Turn{1, "turned a quarter"}}) {
            SCOPED_TRACE(turn.name);
            (**large).rollFlag = turn.rollFlag;
            const QImage shown = view->grab().toImage();
            const std::vector<QRect>& frames = view->frames();
            ASSERT_EQ(frames.size(), 40u);
            for (int i = 0; i < 40; ++i) {
                SCOPED_TRACE(i);
                const QRect& f = frames[std::size_t(i)];
                ASSERT_GT(f.width(), 30) << "a frame reaches out of its label";
                if (turn.rollFlag != 0) continue;
                OBJ** c = child(large, i);
                const QColor expected = ((**c).flags & kObjFlagNG) ? colourOf(boardview::getFrameColor(1))
                                        : ((**c).flags & kObjFlagZoomed)
                                            ? colourOf(boardview::getZoomColor())
                                            : colourOf(boardview::getFrameColor(2));
                EXPECT_EQ(shown.pixelColor(f.left(), f.center().y()), expected);
                // The first label's upper left quarter, the others' lower right quarter: the
                // second label, moved aside, covers the first's lower right.
                const int label =
                    view->labelAt(QPointF(f.center()) + (i == 0 ? QPointF(-5, -5) : QPointF(5, 5)));
                if (i == 1) {
                    EXPECT_EQ(label, 1) << "the second label lies beside the first";
                } else {
                    EXPECT_EQ(label, i < 32 ? i : -1) << "labels for the first 32 members only";
                }
            }
            EXPECT_EQ(view->labels()[8].width(), 18);
            EXPECT_EQ(view->labels()[9].width(), 24) << "two digits";
            EXPECT_EQ(view->labels()[1].topLeft() - view->labels()[0].topLeft(), QPointF(9, 9));
            if (turn.rollFlag == 0) {
                unturned = frames;
                continue;
            }
            // Every member's place from the first's, turned clockwise by the quarter.
            for (int i = 2; i < 40; ++i) {
                const QPoint was = unturned[std::size_t(i)].center() - unturned[0].center();
                const QPoint now = frames[std::size_t(i)].center() - frames[0].center();
                EXPECT_NEAR(now.x(), -was.y(), 2) << i;
                EXPECT_NEAR(now.y(), was.x(), 2) << i;
            }
        }
        (**large).rollFlag = 0;
        w.close();
    });
}

} // namespace
} // namespace q7n::test
