// The stamp list panel driven offscreen through its table, menu, search field and buttons.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QTableWidget>

#include <string>
#include <vector>

#include "model/panels/euro_stamp_list.h"
#include "model/stamps/tests/stamp_fixture.h"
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

} // namespace
} // namespace q7n::test
