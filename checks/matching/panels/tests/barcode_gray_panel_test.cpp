// The code objects' grey-filter editor offscreen: a modal run on code objects of the current side,
// driven through its controls; Cancel, OK, the block sheet numbers it hands out, the cell margin
// box, the test button through the board view's test command and the close at a run's start.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "checks/matching/barcode_gray_editor.h"
#include "checks/matching/panels/barcode_gray_panel.h"
#include "inspection/board_view_port.h"
#include "inspection/results/result_hooks.h"
#include "model/objects/obj_copy.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"
#include "ui/panels/input_panels.h"
#include "ui/panels/tests/panels_test_support.h"

namespace {

using q7n::matching::BarCodeGray;
using q7n::matching::blockSheetNumber;
using q7n::matching::sharedBarCodeGray;

constexpr int kBgpOptionKeyCode = 58;

QAbstractButton* bgpButton(BarCodeGray& p, SInt32 tag) {
    return qobject_cast<QAbstractButton*>(p.searchTagID(p.window(), tag));
}

QLineEdit* bgpSheetField(BarCodeGray& p) {
    return qobject_cast<QLineEdit*>(p.searchTagID(p.window(), q7n::matching::kBarCodeGraySheetNo));
}

class BarCodeGrayPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        q7n::test::ensureApplication();
        gPreH = NewHandleClear(long(kPrefersSize));
        savedHead_ = getHeadObj();
        setHeadObj(nullptr);
        gSelObj = nullptr;
        QTest::qWait(20);
    }
    void TearDown() override {
        for (OBJ** o : objects_) disposeObj(o);
        setHeadObj(savedHead_);
        gSelObj = nullptr;
        DisposeHandle(gPreH);
        gPreH = nullptr;
        q7n::input::inputState().allReleased();
    }
    // A code object of the current side holding a sheet number.
    OBJ** code(SInt16 kind, UInt8 sheet, UInt16 flags = 0) {
        OBJ** o = newObj();
        (**o).kind = kind;
        q7n::obj::set<UInt16>(o, kObjCodeGrayFlags, flags);
        q7n::obj::set<UInt8>(o, kObjCodeSheetNo, sheet);
        objects_.push_back(o);
        return o;
    }
    // Opens the editor on the object (selected first); act runs inside its modal run and ends it.
    static void runOn(OBJ** obj, std::function<void(BarCodeGray&)> act) {
        gSelObj = obj;
        q7n::test::whenReady(qApp, [act = std::move(act)] {
            BarCodeGray* p = sharedBarCodeGray();
            if (!p || !p->isRunning() || !p->window()->isVisible()) return false;
            act(*p);
            return true;
        });
        OpenQRPicEdit();
    }

    q7n::hooks::Hooks<q7n::inspection::BoardViewPort>::Scoped board_;
    q7n::hooks::Hooks<q7n::inspection::ResultHooks>::Scoped results_;
    std::vector<OBJ**> objects_;
    OBJ** savedHead_ = nullptr;
};

// The edited flags reach the object only on OK: the preview ticks lend them and take them back,
// and the close box (Cancel) keeps the flag word the object had.
TEST_F(BarCodeGrayPanelTest, CancelKeepsTheFlagWordAndOKWritesIt) {
    for (bool ok : {false, true}) {
        OBJ** o = code(204, 0, 0x01);
        bool ticking = false, openSeen = false;
        runOn(o, [&](BarCodeGray& p) {
            openSeen = isOpenQRPicEdit() != 0;
            EXPECT_EQ(bgpButton(p, q7n::matching::kBarCodeGrayNoBlue)->isChecked(), true);
            bgpButton(p, q7n::matching::kBarCodeGrayInvert)->click();
            bgpButton(p, q7n::matching::kBarCodeGrayErode)->click();
            bgpButton(p, q7n::matching::kBarCodeGrayNoBlue)->click();
            EXPECT_EQ(p.satu(), 0x18);
            ticking = p.timer()->isActive() && p.timer()->interval() == 100;
            QTest::qWait(250); // a few preview ticks
            EXPECT_EQ(q7n::obj::get<UInt16>(o, kObjCodeGrayFlags), 0x01) << "lent for a tick only";
            if (ok)
                bgpButton(p, q7n::matching::kBarCodeGrayOK)->click();
            else
                p.window()->close();
        });
        EXPECT_TRUE(openSeen);
        EXPECT_TRUE(ticking);
        EXPECT_FALSE(isOpenQRPicEdit());
        EXPECT_FALSE(sharedBarCodeGray()->timer()->isActive());
        EXPECT_EQ(q7n::obj::get<UInt16>(o, kObjCodeGrayFlags), ok ? 0x18 : 0x01) << "ok " << ok;
    }
}

// The block sheet number on OK: a number another object holds swaps with the object's own; an
// object without one pushes the holders up to the first free number; the part-number box clears
// the number whatever the sheet fields say.
TEST_F(BarCodeGrayPanelTest, SheetNumbersStayUniqueOnTheSide) {
    struct Case {
        const char* what;
        UInt8 own;
        std::vector<UInt8> others;
        int typed;
        bool partsNo;
        UInt8 ownAfter;
        std::vector<UInt8> othersAfter;
    };
    const Case cases[] = {
        {"3 given, 5 held: they swap", 5, {3}, 3, false, 3, {5}},
        {"2 given to none of 2, 3, 5", 0, {2, 3, 5}, 2, false, 2, {3, 4, 5}},
        {"2 given to none of 2, 3, 4", 0, {2, 3, 4}, 2, false, 2, {3, 4, 5}},
        {"a free number", 0, {2, 3}, 7, false, 7, {2, 3}},
        {"part number clears it", 4, {2}, 6, true, 0, {2}},
    };
    for (const Case& c : cases) {
        OBJ** o = code(205, c.own);
        std::vector<OBJ**> others;
        for (UInt8 n : c.others) others.push_back(code(207, n));
        runOn(o, [&](BarCodeGray& p) {
            if (!p.settings().useForIndivisualSheet)
                bgpButton(p, q7n::matching::kBarCodeGrayUseSheet)->click();
            if (c.own == 0) {
                EXPECT_EQ(p.settings().blockSheetNo, 1) << c.what << ": the first free number offered";
            }
            bgpSheetField(p)->setText(QString::number(c.typed));
            if (c.partsNo) bgpButton(p, q7n::matching::kBarCodeGrayPartsNo)->click();
            bgpButton(p, q7n::matching::kBarCodeGrayOK)->click();
        });
        EXPECT_EQ(blockSheetNumber(o), c.ownAfter) << c.what;
        for (std::size_t i = 0; i < others.size(); ++i)
            EXPECT_EQ(blockSheetNumber(others[i]), c.othersAfter[i]) << c.what;
        for (OBJ** x : objects_) disposeObj(x);
        objects_.clear();
    }
}

// A new code object taught without the window holds the bytes the editor gives it: a Data Matrix
// framed with a margin around its symbol, opened, inverted and eroded, given a sheet number of its
// own and OK; or the same values handed to the teaching steps.
TEST_F(BarCodeGrayPanelTest, TeachingWithoutTheWindowStoresTheEditorsBytes) {
    code(204, 1); // another code of the side holds sheet 1
    const Rect frame{120, 200, 168, 248};
    OBJ** o = newObj();
    objects_.push_back(o);
    (**o).rect = Rect{100, 100, 110, 110};
    ObjectBackup drawn(o);
    ASSERT_TRUE(drawn.ok());
    const auto recordBytes = [](OBJ** x) {
        constexpr std::size_t kHandleFields[] = {
            kObjNext,     kObjUndoPartner, kObjMaskRgn,    kObjDataHandle,  kObjErrPic,
            kObjPoly,     kObjBlockMarker, kObjPastResult, kObjSavedErrPic, kObjUniversal,
            kObjPointMem, kObjPrev,        kObjCacheWorlds};
        const auto* r = reinterpret_cast<const UInt8*>(*x);
        std::vector<UInt8> out(r, r + GetHandleSize(reinterpret_cast<Handle>(x)));
        for (std::size_t at : kHandleFields) std::memset(out.data() + at, 0, 4);
        for (std::size_t at = kObjPicSlots; at + 4 <= out.size(); at += 4) std::memset(out.data() + at, 0, 4);
        return out;
    };

    (**o).kind = kKindBCDM;
    (**o).rect = frame;
    runOn(o, [&](BarCodeGray& p) {
        bgpButton(p, q7n::matching::kBarCodeGrayInvert)->click();
        bgpButton(p, q7n::matching::kBarCodeGrayErode)->click();
        bgpButton(p, q7n::matching::kBarCodeGrayUseSheet)->click();
        bgpButton(p, q7n::matching::kBarCodeGrayOK)->click();
    });
    const std::vector<UInt8> byEditor = recordBytes(o);
    EXPECT_EQ(blockSheetNumber(o), 2) << "the first free number";

    ASSERT_TRUE(drawn.restore());
    q7n::matching::teachCodeObj(o, kKindBCDM, frame, [](q7n::matching::BarCodeGrayValues& v) {
        v.grayFlags |= 0x08 | 0x10;
        v.useForIndividualSheet = true;
        v.blockSheetNo = q7n::matching::freeBlockSheetNumber();
    });
    EXPECT_EQ(recordBytes(o), byEditor);
    for (OBJ** x : objects_) disposeObj(x);
    objects_.clear();
}

// The free number offered when the sheet box is ticked, and a shift that would carry 255 past the
// 8-bit field is refused rather than wrapping a number to 0.
TEST_F(BarCodeGrayPanelTest, FreeNumbersAndTheTopOfTheRange) {
    EXPECT_EQ(q7n::matching::freeBlockSheetNumber(), 1);
    code(204, 1);
    code(204, 2);
    EXPECT_EQ(q7n::matching::freeBlockSheetNumber(), 3);
    code(208, 5);
    EXPECT_EQ(q7n::matching::freeBlockSheetNumber(), 3);
    int counts[256] = {};
    EXPECT_EQ(SheetBarcode_GetUsedSheetNo(counts, 256), 5);
    EXPECT_EQ(counts[1] + counts[2] + counts[5], 3);
    for (OBJ** x : objects_) disposeObj(x);
    objects_.clear();

    std::vector<OBJ**> full;
    for (int n = 1; n <= 255; ++n) full.push_back(code(204, UInt8(n)));
    OBJ** nonCode = code(9, 0);
    (void)nonCode;
    EXPECT_EQ(q7n::matching::freeBlockSheetNumber(), 255);
    OBJ** late = code(205, 0);
    const short changes = upeddata;
    EXPECT_FALSE(q7n::matching::setBlockSheetNumber(late, 2));
    EXPECT_EQ(blockSheetNumber(late), 0);
    for (int n = 1; n <= 255; ++n) EXPECT_EQ(blockSheetNumber(full[std::size_t(n - 1)]), n);
    EXPECT_EQ(upeddata, changes);
    // With 200 free the same shift stops there.
    q7n::obj::set<UInt8>(full[199], kObjCodeSheetNo, 0);
    EXPECT_TRUE(q7n::matching::setBlockSheetNumber(late, 2));
    EXPECT_EQ(blockSheetNumber(late), 2);
    EXPECT_EQ(blockSheetNumber(full[1]), 3);
    EXPECT_EQ(blockSheetNumber(full[198]), 200);
    EXPECT_EQ(blockSheetNumber(full[200]), 201);
    EXPECT_EQ(blockSheetNumber(full[254]), 255);
}

// With Option held the Data Matrix box asks for the cell margin: 40 is stored as 32, a negative
// answer as 0; without Option nothing is asked. The box itself follows bit 6.
TEST_F(BarCodeGrayPanelTest, TheCellMarginIsAskedWithOptionAndClamped) {
    OBJ** o = code(205, 0);
    struct Case {
        const char* typed;
        SInt32 stored;
    };
    for (const Case& c : {Case{"40", 32}, Case{"-3", 0}, Case{"12", 12}}) {
        q7n::prefs::write<SInt32>(2002, 8);
        runOn(o, [&](BarCodeGray& p) {
            q7n::test::whenReady(qApp, [&] {
                q7n::ui::InPutNumberVuzo* box = q7n::ui::InPutNumberVuzo::current();
                if (!box) return false;
                box->textField()->setText(QString::fromLatin1(c.typed));
                QTest::keyClick(box->textField(), Qt::Key_Return);
                return true;
            });
            q7n::input::inputState().keyPressed(kBgpOptionKeyCode);
            bgpButton(p, q7n::matching::kBarCodeGrayRebuild)->click();
            q7n::input::inputState().keyReleased(kBgpOptionKeyCode);
            EXPECT_EQ(p.satu() & 0x40, 0x40);
            p.window()->close();
        });
        EXPECT_EQ(q7n::prefs::read<SInt32>(2002), c.stored) << c.typed;
    }
    runOn(o, [&](BarCodeGray& p) {
        bgpButton(p, q7n::matching::kBarCodeGrayRebuild)->click();
        p.window()->close();
    });
    EXPECT_EQ(q7n::prefs::read<SInt32>(2002), 12) << "without Option nothing asked";
}

// The test button runs the board view's test command on the object with the edited values lent,
// shows the message line's text (red for "Read error") and puts the opening values back.
TEST_F(BarCodeGrayPanelTest, TheTestButtonRunsTheObjectsTestWithTheEditedValues) {
    OBJ** o = code(204, 0, 0x00);
    for (const char* message : {"Read error", "AB12"}) {
        std::vector<short> commands;
        UInt16 flagsSeen = 0;
        SInt32 holdSeen = -1;
        q7n::inspection::boardViewPort().extenButton = [&](OBJ** obj, short command) {
            EXPECT_EQ(obj, o);
            commands.push_back(command);
            flagsSeen = q7n::obj::get<UInt16>(obj, kObjCodeGrayFlags);
            holdSeen = full_block_timer_idle;
        };
        q7n::inspection::resultHooks().getDrawMsgName = [&] { return std::string(message); };
        const SInt32 hold = full_block_timer_idle;
        QString shown, style;
        runOn(o, [&](BarCodeGray& p) {
            bgpButton(p, q7n::matching::kBarCodeGrayBinarise)->click();
            bgpButton(p, q7n::matching::kBarCodeGrayTest)->click();
            auto* label =
                qobject_cast<QLabel*>(p.searchTagID(p.window(), q7n::matching::kBarCodeGrayMessage));
            shown = label->text();
            style = label->styleSheet();
            EXPECT_EQ(q7n::obj::get<UInt16>(o, kObjCodeGrayFlags), 0) << "opening values back";
            p.window()->close();
        });
        EXPECT_EQ(commands, std::vector<short>{1002});
        EXPECT_EQ(flagsSeen, 0x80);
        EXPECT_EQ(holdSeen, hold + 1) << "the idle is held during the test";
        EXPECT_EQ(full_block_timer_idle, hold);
        EXPECT_EQ(shown, QString::fromLatin1(message));
        EXPECT_EQ(style.contains(QLatin1String("red")), std::string(message) == "Read error");
    }
}

// A run's start closes the editor: the modal run ends and nothing is saved.
TEST_F(BarCodeGrayPanelTest, ARunStartClosesItWithoutSaving) {
    OBJ** o = code(208, 0, 0x02);
    runOn(o, [&](BarCodeGray& p) {
        bgpButton(p, q7n::matching::kBarCodeGrayNoGreen)->click();
        CloseQRPicEdit();
    });
    EXPECT_FALSE(isOpenQRPicEdit());
    EXPECT_FALSE(sharedBarCodeGray()->window()->isVisible());
    EXPECT_EQ(q7n::obj::get<UInt16>(o, kObjCodeGrayFlags), 0x02);
    CloseQRPicEdit(); // closed already: nothing
}

// Without a code object selected every control is disabled and OK saves nothing.
TEST_F(BarCodeGrayPanelTest, WithoutACodeObjectNothingCanBeEdited) {
    OBJ** ep = code(206, 3, 0x04);
    bool disabled = false;
    runOn(ep, [&](BarCodeGray& p) {
        EXPECT_EQ(p.selobj(), nullptr);
        disabled = !bgpButton(p, q7n::matching::kBarCodeGrayInvert)->isEnabled() &&
                   !bgpButton(p, q7n::matching::kBarCodeGrayTest)->isEnabled() &&
                   !bgpButton(p, q7n::matching::kBarCodeGrayOK)->isEnabled();
        // OK's action itself (its button is disabled) ends the run and saves nothing.
        p.myAction(q7n::matching::kBarCodeGrayOK);
    });
    EXPECT_TRUE(disabled);
    EXPECT_EQ(q7n::obj::get<UInt16>(ep, kObjCodeGrayFlags), 0x04);
    EXPECT_EQ(blockSheetNumber(ep), 3);
}

} // namespace
