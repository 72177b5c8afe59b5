// The search-limit sheet as the filter editor's button opens it for a placed object: the choice
// each stored setting opens with, typed and pop-up sizes, OK writing the choice and Cancel or the
// close box leaving the object as it was.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <functional>
#include <memory>

#include "editor/params/panels/edit_filter_action_hooks.h"
#include "editor/tools/panels/find_limit_edit_vuzo.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::edit;

// Opens the search-limit sheet on a placed object through the filter editor's hook and compares
// the object's flags and packed sizes afterwards. A size pair is one 16-bit word with the vertical
// size in the high byte and the horizontal in the low one: 0x0A14 is 10 and 20. The steps are
// queued before the call, because it blocks until the sheet closes. Button 0 is OK and button 1
// Cancel, and the call returns the same numbers.
class FindLimitEditTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        ensureApplication();
        gSide = kSideA;
        registerFindLimitEdit();
    }
    // The default rectangle is 90 high and 60 wide, which the pop-up's fractions are worked out
    // from.
    OBJ** part(UInt32 bits, UInt16 find, UInt16 limit, Rect r = Rect{100, 100, 190, 160}) {
        OBJ** o = newObj();
        (**o).rect = r;
        (**o).flags |= bits;
        obj::set<UInt16>(o, kObjFindVH, find);
        obj::set<UInt16>(o, kObjLimitVH, limit);
        return o;
    }
    // Opens the sheet as the filter editor's search-limit button does and acts inside its run.
    int run(OBJ** o, const std::function<void(FindLimitEditVuzo&)>& step) {
        auto owner = std::make_unique<QObject>();
        whenReady(owner.get(), [&] {
            FindLimitEditVuzo* s = FindLimitEditVuzo::getSharedController();
            if (!s || !s->isVisible()) return false;
            step(*s);
            // Cancels a sheet the step left open, so that the blocking call returns.
            if (s->isVisible()) press(*s, 1);
            return true;
        });
        return params::filterActionHooks().alloc_FindLimitEditVuzo(o, nullptr);
    }
    static void press(FindLimitEditVuzo& s, int tag) {
        QTest::mouseClick(byTag<QPushButton>(&s, tag), Qt::LeftButton);
    }
    static void type(FindLimitEditVuzo& s, const char* key, const char* text) {
        QLineEdit* f = s.field(key);
        f->selectAll();
        QTest::keyClicks(f, QString::fromUtf8(text));
    }
    // Built before SetUp, and so before the sheet's opener is registered in the hooks.
    hooks::Hooks<params::EditFilterActionHooks>::Scoped restore;
};

TEST_F(FindLimitEditTest, TheStoredSettingGivesTheChoice) {
    struct Case {
        UInt32 bits;
        UInt16 find, limit;
        int choice;
        const char* v1;
        const char* h1;
    };
    // The flag picks the pair that counts, and a zero pair gives the plain choice: find area 2 or,
    // with sizes, 3; search limit 1 or, with sizes, 4. With neither flag the choice is 1 even
    // though both pairs are filled. The first two fields show the find sizes under every choice
    // here.
    const Case cases[] = {
        {kObjFlagFindVH, 0, 0, 2, "0", "0"},         {kObjFlagFindVH, 0x0A14, 0, 3, "10", "20"},
        {kObjFlagLimitVH, 0x0A14, 0, 1, "10", "20"}, {kObjFlagLimitVH, 0, 0x1E05, 4, "0", "0"},
        {0, 0x0A14, 0x1E05, 1, "10", "20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        OBJ** o = part(c.bits, c.find, c.limit);
        run(o, [&](FindLimitEditVuzo& s) {
            EXPECT_TRUE(s.radio(c.choice)->isChecked());
            EXPECT_EQ(s.field("kEditTextV1")->text(), c.v1);
            EXPECT_EQ(s.field("kEditTextH1")->text(), c.h1);
            // The pop-up is enabled only for the two choices with sizes of their own, 3 and 4.
            EXPECT_EQ(s.pullDown()->isEnabled(), c.choice >= 3);
        });
    }
}

TEST_F(FindLimitEditTest, OKWritesTheEditedChoiceAndCancelKeepsTheObject) {
    struct Case {
        std::function<void(FindLimitEditVuzo&)> edit;
        int button;
        UInt32 bits;
        UInt16 find, limit;
    };
    const Case cases[] = {
        // A typed 200 shows and packs as 127.
        {[](FindLimitEditVuzo& s) {
             type(s, "kEditTextV1", "200");
             EXPECT_EQ(s.field("kEditTextV1")->text(), "127");
         },
         0, kObjFlagFindVH, 0x7F14, 0},
        // "1/3" of the smaller side (90 × 60) gives both find sizes 20.
        {[](FindLimitEditVuzo& s) {
             s.pullDown()->setCurrentIndex(2);
             // Setting the index from code does not send activated, which Qt keeps for a user's
             // choice, so it is sent by hand. 60 / 3 = 20 for both sizes packs as 0x1414.
             emit s.pullDown()->activated(2);
             EXPECT_EQ(s.field("kEditTextH1")->text(), "20");
         },
         0, kObjFlagFindVH, 0x1414, 0},
        // The search limit clears the find area.
        {[](FindLimitEditVuzo& s) {
             // Choice 4 swaps the flag as well as the pair: the find word becomes 0, and 30 and 6
             // pack as 0x1E06.
             QTest::mouseClick(s.radio(4), Qt::LeftButton);
             type(s, "kEditTextV3", "30");
             type(s, "kEditTextH3", "6");
         },
         0, kObjFlagLimitVH, 0, 0x1E06},
        {[](FindLimitEditVuzo& s) {
             // Ended with Cancel: neither the other choice nor the typed 99 may reach the object.
             QTest::mouseClick(s.radio(1), Qt::LeftButton);
             type(s, "kEditTextV1", "99");
         },
         1, kObjFlagFindVH, 0x0A14, 0},
    };
    for (const Case& c : cases) {
        OBJ** o = part(kObjFlagFindVH, 0x0A14, 0);
        const int code = run(o, [&](FindLimitEditVuzo& s) {
            c.edit(s);
            // While the sheet is open the object keeps its own values.
            EXPECT_EQ(obj::get<UInt16>(o, kObjFindVH), 0x0A14);
            // This closes the sheet, so run's own Cancel is skipped and the code returned belongs
            // to this button.
            press(s, c.button);
        });
        EXPECT_EQ(code, c.button);
        // Both flags are masked together, so a case also fails if the old flag stays set beside
        // the new one.
        EXPECT_EQ((**o).flags & (kObjFlagFindVH | kObjFlagLimitVH), c.bits);
        EXPECT_EQ(obj::get<UInt16>(o, kObjFindVH), c.find);
        EXPECT_EQ(obj::get<UInt16>(o, kObjLimitVH), c.limit);
    }
}

TEST_F(FindLimitEditTest, TheModalWindowsCloseBoxEndsItAsCancel) {
    OBJ** o = part(kObjFlagFindVH, 0x0A14, 0);
    auto owner = std::make_unique<QObject>();
    whenReady(owner.get(), [&] {
        FindLimitEditVuzo* s = FindLimitEditVuzo::getSharedController();
        if (!s || !s->isVisible()) return false;
        // Changes the choice first, so that the close box has an edit to throw away.
        QTest::mouseClick(s->radio(1), Qt::LeftButton);
        s->close();
        return true;
    });
    // Calls the opener directly instead of through the hook; closing the window gives 1, the same
    // code as Cancel.
    EXPECT_EQ(Open_FindLimitEditVuzo(o, nullptr), 1);
    EXPECT_EQ(obj::get<UInt16>(o, kObjFindVH), 0x0A14);
    EXPECT_NE((**o).flags & kObjFlagFindVH, 0u);
}

} // namespace
} // namespace q7n::test
