// Tab panes: the chosen tab's pane alone is shown and enabled; hits on other controls or on the
// tab already shown are left to others.
#include <gtest/gtest.h>

#include "platform/ui/dialog_items.h"
#include "ui/tab_pane.h"

namespace {

using namespace q7n::ui;

constexpr OSType kSig = FOUR_CHAR_CODE("Tabs");

// The tab control, the panes and the extra button share one signature and differ only in their
// numbers: 10, 100 to 102 and 11. A handler that compared signatures alone would therefore take
// the button for the tab.
struct TabFixture : ::testing::Test {
    WindowRef window = newWindow(Rect{0, 0, 300, 400});
    ControlRef tab = nullptr;
    ControlRef panes[3] = {};
    ControlRef other = nullptr;

    void SetUp() override {
        tab = newControl(window, kControlKindUserPane, Rect{0, 0, 20, 400});
        tab->idSignature = kSig;
        tab->idNumber = 10;
        tab->maximum = 3;
        for (int i = 0; i < 3; ++i) {
            panes[i] = newControl(window, kControlKindUserPane, Rect{20, 0, 300, 400});
            panes[i]->idSignature = kSig;
            panes[i]->idNumber = 100 + i;
        }
        other = newControl(window, kControlKindPushButton, Rect{0, 0, 10, 10});
        other->idSignature = kSig;
        other->idNumber = 11;
    }
    void TearDown() override { q7n::ui::disposeWindow(window); }
    // Tabs count from 1 and panes from 0, so expectShown(2) wants panes[1] visible with hilite 0,
    // and the other two hidden with hilite 255, the inactive state.
    void expectShown(int tabNumber) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(panes[i]->visible, i + 1 == tabNumber) << i;
            EXPECT_EQ(panes[i]->hilite, i + 1 == tabNumber ? 0 : 255) << i;
        }
    }
};

TEST_F(TabFixture, InstallShowsTheCurrentTabsPaneAlone) {
    CTabPane pane(kSig, 10, {100, 101, 102}, 2);
    ASSERT_TRUE(pane.InstallTabHandler(window));
    EXPECT_EQ(tab->value, 2);
    expectShown(2);
    // No control in the window has number 99, so installing answers false.
    CTabPane missing(kSig, 99, {100}, 1);
    EXPECT_FALSE(missing.InstallTabHandler(window));
}

TEST_F(TabFixture, HandlerSwitchesOnlyForANewTabOfItsOwnControl) {
    CTabPane pane(kSig, 10, {100, 101, 102}, 1);
    pane.InstallTabHandler(window);
    EXPECT_EQ(pane.TabEventHandler(tab), eventNotHandledErr); // tab 1 already shown
    // The button gets value 3, which differs from the shown tab 1, so the refusal can only come
    // from its being another control.
    other->value = 3;
    EXPECT_EQ(pane.TabEventHandler(other), eventNotHandledErr);
    expectShown(1);
    tab->value = 3;
    EXPECT_EQ(pane.TabEventHandler(tab), 0);
    EXPECT_EQ(pane.currentTab(), 3);
    expectShown(3);
}

} // namespace
