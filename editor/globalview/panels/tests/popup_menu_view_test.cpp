// The context menus as the operator sees them: the items' titles, enabling and ticks, and the
// number each choice answers with, picked from the open menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>

#include <functional>

#include "editor/globalview/panels/global_view_flow.h"
#include "editor/globalview/panels/popup_menu_view.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::globalview {
namespace {

// Runs `show` while the menu it opens is inspected and one of its actions (by path) triggered;
// an empty path closes the menu without a choice.
short pick(const std::function<short()>& show, std::vector<int> path, QStringList* titles = nullptr,
           std::vector<bool>* enabled = nullptr) {
    QTimer::singleShot(0, [=] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions()) {
            if (titles) *titles << (a->isSeparator() ? QString("-") : a->text());
            if (enabled) enabled->push_back(a->isEnabled());
        }
        QMenu* at = menu;
        for (std::size_t i = 0; i < path.size(); ++i) {
            QAction* a = at->actions()[path[i]];
            if (i + 1 == path.size())
                a->trigger();
            else
                at = a->menu();
        }
        menu->close();
    });
    return show();
}

class PopUpMenuView : public ::testing::Test {
protected:
    void SetUp() override { test::ensureApplication(); }
};

TEST_F(PopUpMenuView, ChoicesAnswerWithTheirNumbers) {
    QStringList titles;
    std::vector<bool> enabled;
    // view-mode menu: the NG list chosen
    EXPECT_EQ(pick([] { return ::doPopUpMenu_MENU172(3); }, {1}, &titles), 2);
    EXPECT_EQ(titles.join("|").toStdString(), "Global View|NG List|Overlay World List|-|Result Settings...");
    // nothing chosen
    EXPECT_EQ(pick([] { return ::doPopUpMenu_MENU172(1); }, {}), 0);
    // the picture menu of no object: every item off, nothing to answer
    titles.clear();
    EXPECT_EQ(pick([] { return doPopUpMenu_MENU156(nullptr, nullptr); }, {11}, &titles, &enabled), 0);
    EXPECT_EQ(titles[11].toStdString(), "Assign as NG picture");
    EXPECT_FALSE(enabled[11]);
    // the submenu's second item
    PopUpMenu m = baseMenu156();
    EXPECT_EQ(pick([&] { return showPopUpMenu(m); }, {9, 1}), 102);
    // the block menu with the board view's titles
    titles.clear();
    EXPECT_EQ(pick([] { return showBlockMenu("Block No.2", "Block enable"); }, {2}, &titles), 3);
    EXPECT_EQ(titles[0].toStdString(), "Block enable");
    EXPECT_EQ(titles[2].toStdString(), "Block No.2");
    EXPECT_EQ(pick([] { return doPopUpMenu_MENU178(); }, {0}), 1);
}

TEST_F(PopUpMenuView, BlockMenuOfNoObjectShowsNothing) {
    bool popped = false;
    QTimer::singleShot(0, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            popped = true;
            menu->close();
        }
    });
    EXPECT_EQ(doPopUpMenu_MENU159(nullptr, 3, 17), 0);
    QApplication::processEvents();
    EXPECT_FALSE(popped);
}

TEST_F(PopUpMenuView, TheMenuCarriesTicksAndEnabling) {
    PopUpMenu state = menu172State(3);
    state[0].enabled = false;
    std::unique_ptr<QMenu> menu(buildPopUpMenu(state));
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 5);
    EXPECT_FALSE(actions[0]->isEnabled());
    EXPECT_TRUE(actions[2]->isChecked());
    EXPECT_FALSE(actions[1]->isChecked());
    EXPECT_TRUE(actions[3]->isSeparator());
    EXPECT_EQ(actions[4]->property("number").toInt(), 5);
}

} // namespace
} // namespace q7n::globalview
