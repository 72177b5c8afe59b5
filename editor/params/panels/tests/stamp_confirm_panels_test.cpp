// The stamp commands' confirmations offscreen, reached through the model's delete and through
// the update entry the model calls: what each panel offers for a pack and for an object whose
// pictures changed, and the answer its buttons give.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>

#include "camera/live_hooks.h"
#include "editor/params/filter_params_hooks.h"
#include "editor/params/panels/params_panels_registration.h"
#include "editor/params/panels/stamp_confirm_panels.h"
#include "editor/params/panels/stamp_f_rename.h"
#include "editor/params/panels/symbol_panels.h"
#include "editor/tools/edit/palette_command_hooks.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/obj_info.h"
#include "model/settings/prefers.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_life.h"
#include "model/stamps/tests/pack_fixture.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::params {
namespace {

// The user's hand on the modal panel of that name: acts once when it is up; after five seconds
// without it the panel is closed, so that a test never hangs.
class PanelHand {
public:
    // Polling starts at once, before the test makes the call that blocks in the panel's modal
    // loop; that loop then delivers the timer. Only the pointer to the name is kept, so it must
    // outlive the hand, as a string literal does.
    PanelHand(const char* name, std::function<void(QDialog&)> action)
        : name_(name), action_(std::move(action)) {
        QObject::connect(&poll_, &QTimer::timeout, [this] { step(); });
        poll_.start(10);
    }
    bool acted() const { return acted_; }

private:
    // Runs every 10 ms. Until the named panel is up and visible each poll is counted, and from the
    // 501st on whatever modal dialog is active is rejected, even one of another name, so that the
    // blocked call returns.
    void step() {
        auto* panel = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (acted_ || !panel || !panel->isVisible() || panel->objectName() != QLatin1String(name_)) {
            if (!acted_ && ++polls_ > 500 && panel) panel->reject();
            return;
        }
        // Set before the action runs, so that a poll arriving while the action handles events
        // cannot start it a second time.
        acted_ = true;
        action_(*panel);
    }
    const char* name_;
    std::function<void(QDialog&)> action_;
    // Being a member, the timer goes with the hand and takes its connection along; the lambda's
    // captured pointer is never used after that.
    QTimer poll_;
    bool acted_ = false;
    int polls_ = 0;
};

// Gives null also when the control under the tag is not a button, since the cast fails then.
QAbstractButton* item(QDialog& panel, int tag) {
    return qobject_cast<QAbstractButton*>(ui::MyDITL().searchTagID(&panel, tag));
}

// The click is queued, so it is handled after the hand's action has returned to the event loop:
// the panel does not close under an action that is still reading it. A failed assertion leaves
// only this function, not the test.
void press(QDialog& panel, int tag) {
    QAbstractButton* b = item(panel, tag);
    ASSERT_NE(b, nullptr);
    QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
}

class StampConfirmPanels : public test::PackTest {
protected:
    // The application must exist before any widget does.
    void SetUp() override {
        test::ensureApplication();
        PackTest::SetUp();
        registerFilterEditorPanels();
    }
    // The shared panels are released before the base fixture takes its own state down.
    void TearDown() override {
        ChangeShape::release();
        DelShapeVuzo::release();
        StampFRename::release();
        inputObjSymbol::release();
        PackTest::TearDown();
    }
    // These scopes are built before SetUp and destroyed after TearDown, so they enclose the
    // registration made for each test.
    hooks::Hooks<model::StampLifeHooks>::Scoped restoreLife_;
    hooks::Hooks<edit::StampPaletteCommandHooks>::Scoped restoreCommands_;
    hooks::Hooks<model::ObjectEditHooks>::Scoped restoreEdit_;
    hooks::Hooks<FilterParamsHooks>::Scoped restoreFilter_;
    hooks::Hooks<camera::LiveOverlayHooks>::Scoped restoreOverlay_;
};

TEST_F(StampConfirmPanels, APacksDeleteOffersNoStampOnly) {
    OBJ** stamp = makeStamp("R", {0, 0, 40, 60});
    OBJ** pack = makeStamp("PK", {0, 0, 60, 80}, kKindPACK);
    struct Case {
        const char* what;
        OBJ** stamp;
        bool stampOnly;
    };
    for (const Case& c : {Case{"a pack", pack, false}, Case{"a plain stamp", stamp, true}}) {
        SCOPED_TRACE(c.what);
        gNowStampObj = c.stamp;
        // Starts at the opposite of the expected value: for the pack it is true and must become
        // false. A hand that never acted therefore fails the comparison too.
        bool offered = !c.stampOnly;
        QString text;
        PanelHand hand("DelShapeVuzo", [&](QDialog& panel) {
            offered = item(panel, kDelShapeOnly)->isEnabled();
            if (auto* label = qobject_cast<QLabel*>(ui::MyDITL().searchTagID(&panel, kDelShapeText)))
                text = label->text();
            press(panel, kDelShapeCancel);
        });
        // Blocks until the hand has pressed Cancel; what the hand read is checked only afterwards.
        EXPECT_EQ(doDelShape(nullptr, 0, 0), 0) << "cancelled";
        EXPECT_TRUE(hand.acted());
        EXPECT_EQ(offered, c.stampOnly);
        EXPECT_TRUE(text.contains(QString::fromStdString(std::string(q7n::pack::stampNameText(c.stamp)))));
        EXPECT_EQ(countObj(kSideStamp), 2) << "nothing deleted";
    }
    // Cleared so that the global does not keep pointing at a stamp of this test.
    gNowStampObj = nullptr;
}

TEST_F(StampConfirmPanels, ChangedPicturesLockTheCarryBoxAndGoIntoTheAnswer) {
    OBJ** stamp = makeStamp("R", {0, 0, 40, 60});
    SideScope side(kSideA);
    OBJ** o = newObj();
    (**o).kind = kKindRECT;
    (**o).flags = (**stamp).flags;
    (**o).stampNo = (**stamp).stampNo;
    (**o).changeBits = kObjChangeOutline | kObjChangePictures;

    bool on = false;
    bool locked = false;
    // Both flags are read before the press, while the panel still stands as it opened.
    PanelHand hand("ChangeShape", [&](QDialog& panel) {
        on = item(panel, kChangeShapeCarry)->isChecked();
        locked = !item(panel, kChangeShapeCarry)->isEnabled();
        press(panel, kChangeShapeUpdate);
    });
    model::ChangeShapeAnswer answer;
    // The update button makes the call return 1; the close box below makes it return 2.
    EXPECT_EQ(Open_ChangeShape(o, stamp, &answer), 1);
    EXPECT_TRUE(hand.acted());
    EXPECT_TRUE(on);
    EXPECT_TRUE(locked);
    EXPECT_EQ(answer.choice, 2);
    EXPECT_EQ(answer.takeOutline, 1);
    EXPECT_EQ(answer.dropPictures, 1);

    // The close box cancels.
    PanelHand closing("ChangeShape", [](QDialog& panel) {
        // The first hand is still polling here, but it has acted already and leaves this second
        // panel alone.
        QMetaObject::invokeMethod(&panel, "close", Qt::QueuedConnection);
    });
    EXPECT_EQ(Open_ChangeShape(o, stamp, &answer), 2);
}

TEST_F(StampConfirmPanels, TheFolderRenameEnablesOKOnlyForASoundName) {
    (*gPreH)[kPrefSeparatorChar] = ':';
    struct Typed {
        const char* text;
        bool ok;
    };
    // An empty part in the middle, at the front or at the end is refused, and so is a name of
    // blanks alone. The sound name comes last because it stays in the field for the OK press and
    // is the name handed back.
    const Typed typed[] = {{"A::B", false}, {":A", false}, {"A:", false}, {"   ", false}, {"A:B", true}};
    std::vector<bool> enabled;
    bool okAtOpening = true;
    QString shownAtOpening;
    PanelHand hand("StampFRename", [&](QDialog& panel) {
        auto* field = qobject_cast<QLineEdit*>(ui::MyDITL().searchTagID(&panel, kRenameField));
        ASSERT_NE(field, nullptr);
        // Read before any typing, since the first key may already change the button.
        okAtOpening = item(panel, kRenameOK)->isEnabled();
        shownAtOpening = field->text();
        for (const Typed& t : typed) {
            // Selecting everything makes the typed text replace the previous case instead of being
            // appended to it.
            field->selectAll();
            QTest::keyClicks(field, QString::fromLatin1(t.text));
            enabled.push_back(item(panel, kRenameOK)->isEnabled());
        }
        press(panel, kRenameOK);
    });
    char name[kStampNameBufferSize] = "OLD";
    // The buffer serves both ways: it brings the old name in and holds the new one after OK, which
    // returns 2.
    EXPECT_EQ(edit::paletteCommands().openStampFRename(name, 40), 2);
    EXPECT_TRUE(hand.acted());
    EXPECT_FALSE(okAtOpening) << "OK starts disabled though the old name is shown";
    EXPECT_EQ(shownAtOpening, "OLD");
    // Stops here if the hand left early, because the loop below pairs the two lists by index.
    ASSERT_EQ(enabled.size(), std::size(typed));
    for (std::size_t i = 0; i < enabled.size(); ++i) EXPECT_EQ(enabled[i], typed[i].ok) << typed[i].text;
    EXPECT_STREQ(name, "A:B");
}

TEST_F(StampConfirmPanels, TheCommentReachesTheStampsObjectsOnBothSides) {
    OBJ** stamp = makeStamp("R", {0, 0, 40, 60});
    OBJ** other = makeStamp("C", {0, 0, 40, 60});
    // The side is switched only inside the lambda, so each object lands on its own side and the
    // caller's side comes back.
    auto placed = [](long side, OBJ** s) {
        SideScope scope(side);
        OBJ** o = newObj();
        (**o).kind = kKindRECT;
        (**o).stampNo = (**s).stampNo;
        return o;
    };
    OBJ** edited = placed(kSideA, stamp);
    OBJ** mateB = placed(kSideB, stamp);
    // Same side as the edited object but another stamp: it shows that the comment follows the
    // stamp and not the side.
    OBJ** stranger = placed(kSideA, other);
    bool disabledAtOpening = false;
    PanelHand hand("inputObjSymbol", [&](QDialog& panel) {
        disabledAtOpening = !item(panel, kCommentToStamp)->isEnabled();
        auto* symbol = qobject_cast<QLineEdit*>(ui::MyDITL().searchTagID(&panel, kSymbolField));
        auto* comment = qobject_cast<QLineEdit*>(ui::MyDITL().searchTagID(&panel, kCommentField));
        ASSERT_TRUE(symbol && comment);
        // Eighteen characters are typed; the 15 that remain are the R and the digits up to the
        // second 4.
        QTest::keyClicks(symbol, QStringLiteral("R12345678901234567"));
        QTest::keyClicks(comment, QStringLiteral("near the edge"));
        press(panel, kCommentToStamp);
    });
    gSide = kSideA;
    hooks::Hooks<model::ObjectEditHooks>::get().inputObjSymbol(edited, Point{0, 0});
    EXPECT_TRUE(hand.acted());
    EXPECT_TRUE(disabledAtOpening);
    EXPECT_EQ(gSide, kSideA) << "the current side stays";
    char text[64] = {};
    getObjSymbol(edited, text);
    EXPECT_STREQ(text, "R12345678901234") << "cut to the symbol's 15 bytes";
    for (OBJ** o : {edited, mateB}) {
        getObjComment(o, text);
        EXPECT_STREQ(text, "near the edge");
    }
    EXPECT_FALSE(getObjComment(stranger, text));
}

TEST_F(StampConfirmPanels, TheFindListGoesNowhereForAnObjectDeletedSinceItWasBuilt) {
    OBJ** stamp = makeStamp("U", {0, 0, 40, 60});
    SideScope side(kSideA);
    // U10 is made first and would also come first in plain text order, so U2 in row 0 shows that
    // the list sorts by the number.
    OBJ** u10 = newObj();
    OBJ** u2 = newObj();
    for (OBJ** o : {u10, u2}) (**o).stampNo = (**stamp).stampNo;
    setObjSymbol(u10, "U10", 0);
    setObjSymbol(u2, "U2", 0);
    ASSERT_TRUE(Open_doFindSymbol(nullptr));
    doFindSymbol* panel = doFindSymbol::shared();
    ASSERT_NE(panel, nullptr);
    QTableWidget* table = panel->tableView();
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, 0)->text(), "U2");
    EXPECT_EQ(table->item(1, 0)->text(), "U10");

    // Emptied first, so that any selection made by the Go action would show.
    gSelObj = nullptr;
    table->selectRow(1);
    // The table is not rebuilt yet, so the selected row still stands for the object that has just
    // gone.
    disposeObj(u10);
    panel->myAction(kFindGo);
    EXPECT_EQ(gSelObj, nullptr) << "nothing happens";
    UpdateFindSymbolVuzo();
    EXPECT_EQ(table->rowCount(), 1) << "the flush rebuilds the visible list";
    panel->myAction(kFindClose);
    // Released here because the fixture's TearDown does not cover this panel.
    doFindSymbol::release();
}

} // namespace
} // namespace q7n::params
