// The cell-aid area editor's panel face, offscreen, on a cell-aid object of the store: what it
// shows, the one choice of the axis switches, and the bytes OK, Cancel and the close box leave.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>

#include <array>
#include <cstring>
#include <functional>

#include "checks/matching/adjust_pos.h"
#include "editor/params/panels/edit_cell_aid_area.h"
#include "inspection/cellaid/cell_aid2.h"
#include "inspection/cellaid/simple_cell_aid.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"
#include "model/objects/universal_handle.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::params {
namespace {

// Fixture around one new object of kind kKindCELLA. A test sets the object's raw fields, opens the
// editor through the same call the program uses, works it from inside and compares the fields
// afterwards.
class CellAidPanel : public test::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        obj = newObj();
        (**obj).kind = kKindCELLA;
    }
    void TearDown() override {
        // The editor is one shared instance, so it is released here; otherwise its state would
        // carry over into the next test, whose object is a different one.
        EditCellAidArea::release();
        StoreTest::TearDown();
    }
    // Byte 77, word 66 and the change word 60.
    std::array<int, 3> fields() const {
        // The order is range, axis word, change word, the same as in the before and after rows of
        // the cases. The range is read as one byte, so a typed 300 comes back as 44.
        return {obj::get<UInt8>(obj, kObjCellAidRange), obj::get<UInt16>(obj, kObjAxisLock),
                (**obj).changeBits};
    }
    // The steps are registered before the open call because they have to run while that call is
    // still in progress: ran is checked as soon as it returns. The steps must also dismiss the
    // panel.
    void openWith(const std::function<void(QWidget*)>& inside) {
        bool ran = false;
        test::whenReady(nullptr, [&] {
            EditCellAidArea* editor = EditCellAidArea::shared();
            // Returning false means "not ready yet". The shared editor can exist before its window
            // is on screen, so visibility is tested as well.
            if (!editor || !editor->window() || !editor->window()->isVisible()) return false;
            inside(editor->window());
            ran = true;
            return true;
        });
        EXPECT_TRUE(Open_EditCellAidArea(obj));
        EXPECT_TRUE(ran);
    }
    static bool on(QWidget* w, int tag) { return test::byTag<QAbstractButton>(w, tag)->isChecked(); }
    static void click(QWidget* w, int tag) { test::byTag<QAbstractButton>(w, tag)->click(); }

    // Initialised at construction, so the application exists before SetUp runs; the comma
    // expression merely gives the member a value.
    const bool application_ = (test::ensureApplication(), true);
    OBJ** obj = nullptr;
};

TEST_F(CellAidPanel, EachWayOutLeavesItsFields) {
    struct Case {
        const char* name;
        std::array<int, 3> before;
        std::function<void(QWidget*)> steps;
        std::array<int, 3> after;
    } cases[] = {
        {"a word never set by the panel shows both axes; OK marks it",
         {20, 0x000C, 0},
         [](QWidget* w) {
             // 0x000C holds the Y only bit (4) and the X only bit (8) but not 0x8000, the mark of
             // a word the panel has written. Without the mark both bits are ignored, and OK
             // replaces the word with 0x8000 alone.
             EXPECT_TRUE(on(w, kCellAidTagBoth));
             EXPECT_FALSE(on(w, kCellAidTagYOnly) || on(w, kCellAidTagXOnly) ||
                          on(w, kCellAidTagExtraPictures));
             click(w, kCellAidTagOK);
         },
         {20, 0x8000, 0x2}},
        {"Y only, two extra pictures and a new range",
         {20, 0x8000, 0x10},
         [](QWidget* w) {
             test::byTag<QLineEdit>(w, kCellAidTagRange)->setText(QStringLiteral("300"));
             // The extra pictures switch adds bit 1 and Y only adds bit 4: 0x8000 becomes 0x8005.
             // The change word keeps its earlier 0x10 and gains 0x2, giving 0x12.
             click(w, kCellAidTagExtraPictures);
             click(w, kCellAidTagYOnly);
             EXPECT_FALSE(on(w, kCellAidTagBoth)) << "the axis switches are one choice";
             click(w, kCellAidTagOK);
         },
         {300 & 0xFF, 0x8005, 0x12}},
        {"both axes on again drop the X only bit",
         {8, 0x8009, 0},
         [](QWidget* w) {
             // 0x8009 is the mark plus X only (8) plus extra pictures (1), so both switches have
             // to be on when the panel opens.
             EXPECT_TRUE(on(w, kCellAidTagXOnly));
             EXPECT_TRUE(on(w, kCellAidTagExtraPictures));
             click(w, kCellAidTagBoth);
             EXPECT_FALSE(on(w, kCellAidTagXOnly));
             click(w, kCellAidTagOK);
         },
         {8, 0x8001, 0x2}},
        {"Cancel",
         {8, 0x8009, 0},
         [](QWidget* w) {
             // A switch is changed first, so the unchanged bytes show that clicks stay in the
             // panel until OK.
             click(w, kCellAidTagYOnly);
             click(w, kCellAidTagCancel);
         },
         {8, 0x8009, 0}},
        {"the close box",
         {8, 0x8009, 0},
         [](QWidget* w) {
             click(w, kCellAidTagBoth);
             w->close();
         },
         {8, 0x8009, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one object, so all three fields are set anew; otherwise a case would
        // start from what the previous one left.
        obj::set<UInt8>(obj, kObjCellAidRange, UInt8(c.before[0]));
        obj::set<UInt16>(obj, kObjAxisLock, UInt16(c.before[1]));
        (**obj).changeBits = SInt16(c.before[2]);
        openWith(c.steps);
        EXPECT_EQ(fields(), c.after);
    }
}

// With the newer record the editor is a context menu at the mouse: no panel opens, and the item
// chosen in it is carried out once the menu has closed.
TEST_F(CellAidPanel, WithTheRecordTheChosenMenuItemIsCarriedOut) {
    ASSERT_NE(newUniversalHandleTypes(obj, kCellAid2TypeUniversal), nullptr);
    AdjustPosList** list = newAdjustPosListPtr(Rect{0, 0, 60, 60}, 24, 0, 0);
    ASSERT_NE(list, nullptr);
    const UInt32 id = HandleToId(reinterpret_cast<Handle>(list));
    // The record refers to the list by its 4-byte id, not by pointer. It is copied bytewise
    // because the position is a byte offset into the record.
    std::memcpy(reinterpret_cast<UInt8*>(*getUniversalHandle(obj, kCellAid2TypeUniversal)) +
                    uni::kCellAidList,
                &id, 4);
    // Reads the flag through the handle at each call, so it sees what the editor has just written.
    const auto fineTuningOff = [&] {
        UInt32 flags = 0;
        std::memcpy(&flags, reinterpret_cast<const UInt8*>(*list) + adjust::kListAidFlags, 4);
        return (flags & kAidNoFineTuning) != 0;
    };
    // The flag is read again in each pass because the first one flips it. If it starts clear,
    // choosing sets it, and the dismissed menu must then leave it set.
    for (const bool choose : {true, false}) {
        SCOPED_TRACE(choose ? "fine tuning chosen" : "the menu dismissed");
        const bool before = fineTuningOff();
        QStringList shown;
        bool ran = false;
        test::whenReady(nullptr, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return false;
            for (QAction* a : menu->actions()) shown << a->text();
            if (choose) {
                // The item is found by its tag, not its text, since the text is localised.
                for (QAction* a : menu->actions())
                    if (a->property("tag").toInt() == kCellAidMenuFineTuning) a->trigger();
            }
            // Triggering an action from code does not close the menu, so it is closed here in both
            // passes; the open call can then return.
            menu->close();
            ran = true;
            return true;
        });
        EXPECT_TRUE(Open_EditCellAidArea(obj));
        EXPECT_TRUE(ran);
        EXPECT_FALSE(EditCellAidArea::shared()->window()->isVisible()) << "no panel with the record";
        EXPECT_EQ(fineTuningOff(), choose ? !before : before);
        // Localised from the editor's own table.
        EXPECT_TRUE(shown.contains(QStringLiteral("Fine tuning")))
            << shown.join(QLatin1Char('|')).toStdString();
    }
}

} // namespace
} // namespace q7n::params
