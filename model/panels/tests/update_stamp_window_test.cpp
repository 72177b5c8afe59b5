// The stamp update window driven through its controls while its modal loop runs.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTableWidget>
#include <QtTest/QTest>

#include <functional>
#include <string>
#include <vector>

#include "model/panels/update_stamp_window.h"
#include "model/stamps/tests/stamp_fixture.h"
#include "ui/panels/my_ditl.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using q7n::obj::next;
using q7n::panels::UpDateStampWindow;

class UpdateStampWindowTest : public StampTest {
protected:
    void SetUp() override {
        StampTest::SetUp();
        ensureApplication();
        gUpdateStampAll = 0;
        makeStamps();
    }
    // Rebuilds the list from nothing, so a test that loops over cases can call it again after a
    // case has removed stamps.
    void makeStamps() {
        {
            // Clearing works on the current side, so the stamp side is made current for this block
            // only.
            SideScope side(kSideStamp);
            clearObjHiSpeed();
        }
        // The program's stamps R1, R2 and C1; incoming R2 and R1 (named alike, code 2) and N1
        // (a new name, code 1).
        coded(1, "R1", 0);
        coded(2, "R2", 0);
        coded(3, "C1", 0);
        coded(4, "R2", 2);
        coded(5, "R1", 2);
        coded(6, "N1", 1);
    }
    // The code goes into refCon: 0 marks a stamp of the program, anything else an incoming one.
    OBJ** coded(short number, const char* name, SInt32 code) {
        OBJ** s = stamp(number, name);
        (**s).refCon = code;
        (**s).rect = Rect{0, 0, 20, 40};
        return s;
    }
    // Names and codes in list order, as in "R1:0", so a comparison checks the order as well as
    // which stamps are left.
    std::vector<std::string> stamps() {
        std::vector<std::string> v;
        for (OBJ** s = getHeadObjSide(kSideStamp); s; s = next(s))
            v.push_back(nameText(s) + ":" + std::to_string((**s).refCon));
        return v;
    }
    // What the window shows: each row's name, and whether it is on the selected colour.
    std::vector<std::string> shown(const UpDateStampWindow& w) {
        std::vector<std::string> v;
        for (int r = 0; r < w.table()->rowCount(); ++r) {
            const QTableWidgetItem* item = w.table()->item(r, 0);
            // A row that is not selected carries an empty variant as its background, so validity
            // is tested before the colour is compared. A selected row gets a star, as in "R1*".
            const QVariant bg = item->data(Qt::BackgroundRole);
            const bool blue = bg.isValid() && bg.value<QColor>() == panels::updateStampSelectedColour();
            v.push_back(item->text().toStdString() + (blue ? "*" : ""));
        }
        return v;
    }
    // Answers null when no button has the tag; the callers use the result unchecked, so a missing
    // control stops the test.
    static QAbstractButton* button(QWidget* w, int tag) {
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
            if (ui::tagOf(b) == tag) return b;
        return nullptr;
    }
    static void clickRow(UpDateStampWindow& w, int row) {
        QTableWidget* t = w.table();
        // Item rectangles are in viewport coordinates, so the click goes to the viewport and
        // reaches the window through the table's own cellClicked signal.
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualItemRect(t->item(row, 0)).center());
    }
    // Runs the window over a panel set up as the merge does; the steps act in order once the
    // window shows, each seeing the window.
    short runWith(UpDateStampWindow& w, UpDateStamp& panel, std::vector<std::function<void()>> steps) {
        // The panel must have its rows before the window runs, since run() shows them at once. The
        // flag and the radio are then set to the preset choice of all rows.
        EXPECT_TRUE(panel.setUp());
        gUpdateStampAll = 1;
        panel.radioAll = true;
        // One step runs per poll, and false asks for another poll. The index lives in the mutable
        // lambda, and the steps are copied into it.
        whenReady(&w, [&w, steps, i = std::size_t(0)]() mutable {
            if (!w.isVisible()) return false;
            if (i < steps.size()) steps[i++]();
            return i >= steps.size();
        });
        // This blocks in the modal loop, so one of the steps has to end the window.
        return w.run(panel);
    }
};

// The rows, the choices shown and the model's codes after each control.
TEST_F(UpdateStampWindowTest, ControlsChangeTheModelAndTheRowsShowIt) {
    UpDateStampWindow w;
    UpDateStamp panel;
    std::vector<std::vector<std::string>> seen;
    bool allChecked = false, noneChecked = true;
    const short result = runWith(w, panel,
                                 {[&] {
                                      // The rows are recorded while the window is open, because
                                      // run() empties the table before it returns.
                                      seen.push_back(shown(w));
                                      allChecked = button(&w, 3)->isChecked();
                                      clickRow(w, 1); // R2 left out
                                      seen.push_back(shown(w));
                                      noneChecked = button(&w, 3)->isChecked() || button(&w, 4)->isChecked();
                                  },
                                  [&] {
                                      button(&w, UpDateStamp::kSelectNone)->click();
                                      seen.push_back(shown(w));
                                      button(&w, UpDateStamp::kSelectAll)->click();
                                      seen.push_back(shown(w));
                                      clickRow(w, 0); // R1 left out
                                      button(&w, UpDateStamp::kOK)->click();
                                  }});
    EXPECT_EQ(result, 1);
    using V = std::vector<std::string>;
    // The indexing below needs all four records, so a shortfall stops the test here.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], (V{"R1*", "R2*"})) << "sorted by name, selected";
    EXPECT_TRUE(allChecked);
    EXPECT_EQ(seen[1], (V{"R1*", "R2"}));
    EXPECT_FALSE(noneChecked) << "a click on a row clears both radios";
    EXPECT_EQ(seen[2], (V{"R1", "R2"}));
    EXPECT_EQ(seen[3], (V{"R1*", "R2*"}));
    // Only the incoming R1 goes. The selected R2 keeps its code 2 for the merge, and N1, which
    // never had a row, is untouched.
    EXPECT_EQ(stamps(), (V{"R1:0", "R2:0", "C1:0", "R2:2", "N1:1"})) << "OK removes the left-out R1";
    // With one row left out the choice is no longer all stamps, so the flag set by runWith is
    // down.
    EXPECT_EQ(gUpdateStampAll, 0);
    EXPECT_FALSE(w.isVisible());
}

// Ignore, by button or by closing the window, removes every incoming stamp; with the ignore
// choices hidden, Ignore and Select None cannot be used.
TEST_F(UpdateStampWindowTest, IgnoreAndClosingDropEveryIncomingStamp) {
    struct Case {
        const char* what;
        bool hideIgnore;
        std::function<void(UpDateStampWindow&)> act;
        short result;
        std::vector<std::string> left;
    } cases[] = {
        {"ignore",
         false,
         [](UpDateStampWindow& w) { button(&w, UpDateStamp::kIgnore)->click(); },
         2,
         {"R1:0", "R2:0", "C1:0"}},
        {"close", false, [](UpDateStampWindow& w) { w.close(); }, 2, {"R1:0", "R2:0", "C1:0"}},
        {"ignore hidden",
         true,
         [](UpDateStampWindow& w) {
             EXPECT_FALSE(button(&w, UpDateStamp::kIgnore)->isEnabled());
             EXPECT_FALSE(button(&w, UpDateStamp::kSelectNone)->isEnabled());
             // Clicking a disabled button does nothing, so it is the OK after it that ends the
             // window, with 1 and all six stamps still there.
             button(&w, UpDateStamp::kIgnore)->click();
             button(&w, UpDateStamp::kOK)->click();
         },
         1,
         {"R1:0", "R2:0", "C1:0", "R2:2", "R1:2", "N1:1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the full list, as the case before may have dropped the incoming
        // stamps.
        makeStamps();
        gUpdateStampAll = 0;
        UpDateStampWindow w;
        UpDateStamp panel;
        panel.hideIgnoreItem = c.hideIgnore;
        EXPECT_EQ(runWith(w, panel, {[&] { c.act(w); }}), c.result);
        EXPECT_EQ(stamps(), c.left);
        // Ignoring clears the flag; OK with every row selected leaves it at 1.
        EXPECT_EQ(gUpdateStampAll, c.result == 2 ? 0 : 1);
    }
}

// The merge reaches the window through its hook: the incoming R1 and R2 replace the program's
// stamps in place, and N1 stays.
TEST_F(UpdateStampWindowTest, TheMergeShowsTheRegisteredWindow) {
    hooks::Hooks<model::StampMergeHooks>::Scoped scoped;
    panels::registerUpDateStampWindow();
    OBJ** incomingR1 = nullptr;
    // The incoming R1 is found by its number, 5, as the program's stamp has the same name. The
    // value 55 marks it, so it can be recognised after the merge.
    for (OBJ** s = getHeadObjSide(kSideStamp); s; s = next(s))
        if ((**s).stampNo == 5) incomingR1 = s;
    ASSERT_NE(incomingR1, nullptr);
    (**incomingR1).filterParam62 = 55;
    int rows = -1;
    auto* watcher = new QObject;
    // The hook makes the window itself, so the test has no pointer to it and searches the
    // top-level widgets until it shows. The poll must be set up before the merge starts, because
    // the merge blocks until OK is clicked.
    whenReady(watcher, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* w = dynamic_cast<UpDateStampWindow*>(top);
            if (!w || !w->isVisible()) continue;
            rows = w->table()->rowCount();
            button(w, UpDateStamp::kOK)->click();
            return true;
        }
        return false;
    });
    doStampToStamp(0, 0);
    delete watcher;
    // Only R1 and R2 are offered; N1 matches no stamp of the program.
    EXPECT_EQ(rows, 2);
    using V = std::vector<std::string>;
    EXPECT_EQ(stamps(), (V{"R1:0", "R2:0", "C1:0", "N1:1"})) << "a new name has nothing to replace";
    std::vector<SInt16> numbers;
    for (OBJ** s = getHeadObjSide(kSideStamp); s; s = next(s)) numbers.push_back((**s).stampNo);
    // The numbers are closed up after the merge: the incoming R1 goes from 5 to 1, and N1 from 6
    // to 4.
    EXPECT_EQ(numbers, (std::vector<SInt16>{1, 2, 3, 4}));
    // R1 is the head of the list, so the mark is read there; 55 shows that the incoming record
    // took the old one's place.
    const SInt32 r1 = (**getHeadObjSide(kSideStamp)).filterParam62;
    EXPECT_EQ(r1, 55) << "R1 is the incoming one, in its place";
}

} // namespace
} // namespace q7n::test
