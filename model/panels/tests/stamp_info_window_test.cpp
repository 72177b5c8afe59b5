// The stamp information window driven through its buttons while its modal loop runs.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTableWidget>

#include <string>
#include <vector>

#include "model/panels/stamp_info_window.h"
#include "model/stamps/tests/stamp_fixture.h"
#include "ui/panels/my_ditl.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

// The tests register a step with whenReady, then call open_StampInfo_Win, which returns the number
// of the button that ended the window. The step reads the table and clicks buttons by tag while
// the window is up, and the checks follow after the call returns.
class StampInfoWindowTest : public StampTest {
protected:
    void SetUp() override {
        StampTest::SetUp();
        ensureApplication();
    }
    static void click(QWidget* w, int tag) {
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
            if (ui::tagOf(b) == tag) b->click();
    }
    static std::vector<std::string> column(QTableWidget* t, int c) {
        std::vector<std::string> v;
        for (int r = 0; r < t->rowCount(); ++r) v.push_back(t->item(r, c)->text().toStdString());
        return v;
    }
};

TEST_F(StampInfoWindowTest, DeletingTheUnusedDuplicateLeavesOneAndOKMarksTheProgram) {
    stamp(1, "A");
    stamp(2, "A");
    stamp(3, "B");
    // Only the first A is used, so the second is the duplicate that button 4 may delete.
    placed(kSideA, 1);
    panels::StampInfo w;
    std::vector<std::string> before, after;
    QColor duplicateColour;
    whenReady(&w, [&] {
        if (!w.isVisible()) return false;
        // The names are copied out while the window is up, because the table is empty once it has
        // ended.
        before = column(w.table(), 1);
        duplicateColour = w.table()->item(0, 1)->foreground().color();
        click(&w, 4);
        // Button 4 leaves the window open and refills the table at once; button 1 then ends it.
        after = column(w.table(), 1);
        click(&w, 1);
        return true;
    });
    EXPECT_EQ(w.open_StampInfo_Win(), 1);
    EXPECT_EQ(before, (std::vector<std::string>{"A", "A", "B"}));
    EXPECT_EQ(duplicateColour, QColor(Qt::red));
    EXPECT_EQ(after, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(w.table()->rowCount(), 0);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(StampInfoWindowTest, ClosingTheWindowCancels) {
    stamp(1, "A");
    panels::StampInfo w;
    whenReady(&w, [&] {
        if (!w.isVisible()) return false;
        // Closing the window answers 2, the cancel, without a button being clicked.
        w.close();
        return true;
    });
    EXPECT_EQ(w.open_StampInfo_Win(), 2);
}

} // namespace
} // namespace q7n::test
