// The NC join window offscreen: a drop and a double click join rows, OK asks about blank rows and
// stays on Cancel while tag 101 does not ask, and the joined objects are replaced after OK.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTableWidget>
#include <QWidget>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/boardview/tests/stamp_paste_fixture.h"
#include "model/objects/obj_info.h"
#include "teach/panels/nc_join_window.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::teach;

class NCJoinWindowTest : public StampPasteFixture {
protected:
    void SetUp() override {
        ensureApplication();
        pasteSetUp(':');
    }
    void TearDown() override {
        owner.reset();
        StampPasteFixture::TearDown();
    }
    static OBJ** ncObject(const char* name, long x) {
        SideScope side(kSideA);
        OBJ** o = newObj();
        (**o).rect = Rect{240, 320, 240, 320};
        (**o).moveX = x;
        (**o).moveY = 20000;
        (**o).flags |= kObjFlagNCObject;
        EXPECT_TRUE(setObjSymbol(o, "S", 1));
        EXPECT_TRUE(setObjName(o, name));
        return o;
    }
    // Runs the steps one after the other while the window runs.
    void script(std::vector<std::function<void(VuzoNCJoin&)>> steps) {
        owner = std::make_unique<QObject>();
        auto next = std::make_shared<std::size_t>(0);
        whenReady(owner.get(), [next, steps = std::move(steps)] {
            VuzoNCJoin* join = VuzoNCJoin::getSharedController();
            if (!join->running()) return false;
            if (*next < steps.size()) steps[(*next)++](*join);
            return *next >= steps.size();
        });
    }
    static void press(VuzoNCJoin& join, int tag) {
        auto* button = qobject_cast<QPushButton*>(join.control(tag));
        ASSERT_NE(button, nullptr) << tag;
        button->click();
    }

    std::unique_ptr<QObject> owner;
};

TEST_F(NCJoinWindowTest, DropAndDoubleClickJoinAndOKAsksAboutBlankRows) {
    OBJ** chip = libraryStamp(1, "CHIP");
    libraryStamp(2, "CAP");
    ncObject("R1", 10000);
    ncObject("C1", 10400);
    ncObject("U1", 10800);
    std::vector<std::string> afterDrop, afterDoubleClick;
    int selectedAfter = -1;
    std::size_t askedBeforeCancel = 0;
    script({[&](VuzoNCJoin& join) {
                ASSERT_EQ(join.rows().size(), 3u);
                ASSERT_EQ(join.mTable2()->rowCount(), 2);
                EXPECT_FALSE(join.acceptDrop(0, {})) << "no names";
                EXPECT_TRUE(join.acceptDrop(0, {"CAP", "CHIP"})) << "the last name wins";
                afterDrop.push_back(join.rows()[0].stamp);
                // A double click on CAP with the C1 row selected joins it and selects U1.
                join.mTable1()->selectRow(1);
                join.mTable2()->selectRow(1);
                join.stamp2choice();
                afterDoubleClick.push_back(join.rows()[1].stamp);
                selectedAfter = join.mTable1()->currentRow();
                // U1 is blank: OK asks, and Cancel to the question stays in the window.
                alerts.answer = 0;
                press(join, 1);
                askedBeforeCancel = alerts.messages.size();
            },
            [&](VuzoNCJoin& join) {
                EXPECT_TRUE(join.running()) << "still open";
                alerts.answer = 1;
                join.dialogAction(101);
            }});
    const long answer = VuzoNCJoin::getSharedController()->open_VuzoNCJoin();
    EXPECT_EQ(afterDrop, std::vector<std::string>{"CHIP"});
    EXPECT_EQ(afterDoubleClick, std::vector<std::string>{"CAP"});
    EXPECT_EQ(selectedAfter, 2);
    EXPECT_EQ(askedBeforeCancel, 1u);
    EXPECT_GE(answer, 1);
    // R1 and C1 were replaced, U1 stays an NC object.
    int pasted = 0, nc = 0;
    for (OBJ** o = getHeadObjSide(kSideA); o; o = obj::next(o)) {
        if ((**o).flags & kObjFlagHidden) continue;
        if ((**o).flags & kObjFlagNCObject)
            ++nc;
        else
            pasted += ((**o).stampNo == (**chip).stampNo || (**o).stampNo == 2) ? 1 : 0;
    }
    EXPECT_EQ(pasted, 2);
    EXPECT_EQ(nc, 1);
    EXPECT_TRUE(VuzoNCJoin::getSharedController()->rows().empty()) << "the tables are emptied";
}

TEST_F(NCJoinWindowTest, CancelChangesNothing) {
    libraryStamp(1, "R1");
    OBJ** r1 = ncObject("R1", 10000);
    script({[&](VuzoNCJoin& join) {
        press(join, 3); // same names
        EXPECT_EQ(join.rows()[0].stamp, "R1");
        press(join, 2);
    }});
    EXPECT_EQ(VuzoNCJoin::getSharedController()->open_VuzoNCJoin(), 2);
    EXPECT_TRUE((**r1).flags & kObjFlagNCObject);
    EXPECT_FALSE((**r1).flags & kObjFlagHidden);
    EXPECT_EQ(int(shownOnA().size()), 1);
}

} // namespace
} // namespace q7n::test
