// The DOAL item selector's window offscreen: a modal run ended by OK, Cancel or the close box, the
// rows and boxes as the user clicks them, the colour menu and button 14's title, and the strip an
// older window gets the selector on.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>

#include "camera/doal_flags.h"
#include "camera/doal_lighting.h"
#include "camera/panels/select_doal_item.h"
#include "checks/color/doal_uneven.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/toolbox/memory.h"
#include "platform/ui/dialog_items.h"
#include "ui/panels/my_ditl.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using camera::SelectDOALItem;

QWidget* selectorControl(SelectDOALItem& s, SInt32 tag) {
    return qobject_cast<QWidget*>(s.searchTagID(s.window(), tag));
}

QRadioButton* selectorRow(SelectDOALItem& s, int row) {
    const ui::ObjectList cells = ui::matrixCells(selectorControl(s, camera::kSelectDOALKindMatrix));
    return qobject_cast<QRadioButton*>(cells.at(std::size_t(row)));
}

class SelectDOALItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        gPreH = NewHandleClear(long(kPrefersSize));
        std::fill(std::begin(myConfig), std::end(myConfig), 0);
        gHasDOAL = 0; // no lights to switch: the window's own behaviour
        gWantsWorld = 0;
        // Windows shown by earlier tests finish their activations first, so that a late one does
        // not close the colour menu.
        QTest::qWait(50);
    }
    void TearDown() override {
        gWantsWorld = 0;
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }
    // Runs the selector on `kind`; `act` runs once the selector shows, inside its modal run.
    static UInt8 runWith(UInt8 kind, std::function<void(SelectDOALItem&)> act, QWidget* parent = nullptr) {
        whenReady(qApp, [act = std::move(act)] {
            SelectDOALItem* s = camera::sharedSelectDOALItem();
            if (!s || !s->isRunning() || !s->window()->isVisible()) return false;
            act(*s);
            return true;
        });
        return camera::Open_SelectDOALItem(parent, kind);
    }
};

// The user's clicks: rows give their kinds, rows 2 and 3 with a ticked box kinds 6 and 7 under
// saturation rejection; OK keeps the last, Cancel and the close box put back the opening kind; the
// kind chosen is the kind wanted afterwards and the timer runs only while the selector shows.
TEST_F(SelectDOALItemTest, ClicksChooseTheKindAndOnlyOKKeepsIt) {
    struct Case {
        bool rejection;
        int row;
        SInt32 box; // 0 none
        SInt32 end; // 1 OK, 2 Cancel, 0 the close box
        UInt8 result;
    } cases[] = {
        {false, 5, 0, 1, 5},
        {true, 2, camera::kSelectDOALSaturationRow2, 1, 6},
        {true, 3, camera::kSelectDOALSaturationRow3, 1, 7},
        {false, 3, 0, 2, 1},
        {false, 8, 0, 0, 1},
    };
    for (const Case& c : cases) {
        setDOALFlags(c.rejection ? kDOALRejectSaturation : 0);
        bool timerRan = false;
        const UInt8 chosen = runWith(1, [&](SelectDOALItem& s) {
            timerRan = s.timer()->isActive() && s.timer()->interval() == 100;
            EXPECT_EQ(selectorControl(s, camera::kSelectDOALSaturationRow2)->isEnabled(), c.rejection);
            EXPECT_EQ(selectorControl(s, camera::kSelectDOALColourLabel)->isHidden(), !c.rejection);
            EXPECT_TRUE(selectorRow(s, 1)->isChecked());
            if (c.box != 0) qobject_cast<QCheckBox*>(selectorControl(s, c.box))->click();
            selectorRow(s, c.row)->click();
            EXPECT_EQ(s.logic().switchedCounter(), 2);
            if (c.end == 0)
                s.window()->close();
            else
                qobject_cast<QPushButton*>(selectorControl(s, c.end))->click();
        });
        EXPECT_EQ(chosen, c.result) << "row " << c.row << " end " << c.end;
        EXPECT_EQ(gWantsWorld, c.result);
        EXPECT_EQ(gkindOfWorld, c.result);
        EXPECT_TRUE(timerRan);
        EXPECT_FALSE(camera::sharedSelectDOALItem()->timer()->isActive());
        EXPECT_FALSE(camera::sharedSelectDOALItem()->window()->isVisible());
    }
    setDOALFlags(0);
}

// The colour menu from button 14: its items with the colour item in force ticked and the grey
// label; closed without a choice the item and the title stay; "BLUE" titles the button in blue and
// stores 3 in the configuration.
TEST_F(SelectDOALItemTest, TheColourMenuSetsTheItemAndTheButtonTitle) {
    setDOALFlags(kDOALRejectSaturation);
    camera::setDOALColourItem(1);
    QStringList texts;
    bool tickedRed = false, greyLabel = false;
    QString titleAfterDismiss, titleAfterBlue;
    QColor colourAfterBlue;
    int step = 0;
    const UInt8 chosen = runWith(6, [&](SelectDOALItem& s) {
        auto* button = qobject_cast<QPushButton*>(selectorControl(s, camera::kSelectDOALColourButton));
        EXPECT_EQ(button->text(), "RED");
        whenReady(s.window(), [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return false;
            const QList<QAction*> items = menu->actions();
            if (step == 0) {
                for (QAction* a : items) texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
                tickedRed = items.at(1)->isChecked();
                greyLabel = !items.at(5)->isEnabled();
                menu->close();
            } else {
                items.at(3)->trigger();
                menu->close();
            }
            ++step;
            return true;
        });
        button->click();
        titleAfterDismiss = button->text();
        EXPECT_EQ(camera::getDOALColourItem(), 1);
        whenReady(s.window(), [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return false;
            menu->actions().at(3)->trigger();
            menu->close();
            return true;
        });
        button->click();
        titleAfterBlue = button->text();
        colourAfterBlue = button->palette().color(QPalette::ButtonText);
        qobject_cast<QPushButton*>(selectorControl(s, camera::kSelectDOALOK))->click();
    });
    EXPECT_EQ(texts, (QStringList{"NON", "RED", "GREEN", "BLUE", "-", "only system"}));
    EXPECT_TRUE(tickedRed);
    EXPECT_TRUE(greyLabel);
    EXPECT_EQ(titleAfterDismiss, "RED");
    EXPECT_EQ(titleAfterBlue, "BLUE");
    EXPECT_EQ(colourAfterBlue, QColor(0, 0, 255));
    EXPECT_EQ(config::get<UInt8>(kConfigDoalColourItem), 3);
    EXPECT_EQ(chosen, 6) << "the opening kind stands: box 10 and row 2";
    setDOALFlags(0);
}

// A second opening while the selector waits for its answer is not run over it: it answers its own
// kind at once and the first run keeps its choice.
TEST_F(SelectDOALItemTest, AnOpeningDuringARunLeavesTheRunAlone) {
    UInt8 nested = 0;
    const UInt8 chosen = runWith(2, [&](SelectDOALItem& s) {
        selectorRow(s, 5)->click();
        nested = camera::Open_SelectDOALItem(nullptr, 9);
        EXPECT_EQ(gkindOfWorld, 5);
        EXPECT_TRUE(s.isRunning());
        qobject_cast<QPushButton*>(selectorControl(s, camera::kSelectDOALCancel))->click();
    });
    EXPECT_EQ(nested, 9);
    EXPECT_EQ(chosen, 2);
    EXPECT_EQ(gWantsWorld, 2);
}

// An older window gets the selector as a sheet on a strip across the top of its content; the
// selection slot of the colour checks answers through it.
TEST_F(SelectDOALItemTest, AnOlderWindowGetsTheSelectorOnAStrip) {
    hooks::Hooks<color::ColorWindowHooks>::Scoped scope;
    hooks::Hooks<camera::DOALPaneHooks>::Scoped paneScope;
    camera::registerDOALPanels();
    OpaqueWindowPtr older;
    older.content = Rect{100, 50, 400, 650};
    QRect strip;
    bool sheet = false;
    whenReady(qApp, [&] {
        SelectDOALItem* s = camera::sharedSelectDOALItem();
        if (!s || !s->isRunning() || !s->window()->isVisible()) return false;
        QWidget* parent = s->window()->parentWidget();
        sheet = parent != nullptr && s->window()->windowModality() == Qt::WindowModal;
        if (parent) strip = parent->geometry();
        selectorRow(*s, 4)->click();
        qobject_cast<QPushButton*>(selectorControl(*s, camera::kSelectDOALOK))->click();
        return true;
    });
    EXPECT_EQ(hooks::Hooks<color::ColorWindowHooks>::get().choiceScreenToUse(&older, 2), 4);
    EXPECT_TRUE(sheet);
    EXPECT_EQ(strip, QRect(50, 100, 600, 20));
    EXPECT_EQ(camera::sharedSelectDOALItem()->window()->parentWidget(), nullptr);
}

} // namespace
} // namespace q7n::test
