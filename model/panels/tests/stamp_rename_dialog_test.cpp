// The stamp rename dialogs on dialog 168: which typed field texts enable the rename, and what the
// keys and buttons end the dialog with.
#include "model/panels/stamp_rename_dialog.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "editor/tools/edit/stamp_palette_list.h"
#include "model/stamps/tests/stamp_fixture.h"
#include "platform/ui/dialog_items.h"

namespace q7n::test {
namespace {

// The two separators differ on purpose: the hook answers '/' and the column holds '|', so a test
// can tell from an accepted or refused text which of them a dialog consulted.
class StampRenameDialogTest : public StampTest {
protected:
    // The base fixture is set up first. The hooks filled here are put back by palette_, which is
    // constructed before this runs.
    void SetUp() override {
        StampTest::SetUp();
        gAlertDialogResNo = 168;
        auto& palette = hooks::Hooks<model::StampPaletteHooks>::get();
        // The answer is looked up in listed at call time, so a test may fill the set after SetUp;
        // the list passed in is ignored.
        palette.findSameNameNode = [this](CSpList*, const char* name) { return listed.count(name) != 0; };
        palette.separateChar = [] { return '/'; };
        // A palette column, whose own separator the dialog reads.
        column = std::make_unique<CSpList>(nullptr, Rect{0, 0, 100, 150});
        column->separator = '|';
        list = column.get();
    }
    void TearDown() override {
        column.reset();
        StampTest::TearDown();
    }

    // Types the text into the field and reports whether OK is enabled.
    static bool typed(CStampRename& dialog, const char* text) {
        // Setting the text alone tells the dialog nothing; the hit on item 3, the field, makes it
        // check the text again. Item 2 is OK, and a hilite of 0 means the control is active. The
        // control and ok() must agree after each text.
        setItemStr(dialog.dialog(), 3, text);
        dialog.HandleItemHit(3);
        const bool enabled = getItemControlHandle(dialog.dialog(), 2)->hilite == 0;
        EXPECT_EQ(enabled, dialog.ok()) << text;
        return enabled;
    }
    static EventRecord key(char c) {
        EventRecord e{};
        e.what = keyDown;
        // The character sits in the low byte of the message. Going through unsigned char keeps a
        // code above 127 from spreading its sign into the higher bits.
        e.message = UInt32(static_cast<unsigned char>(c));
        return e;
    }

    std::set<std::string> listed;
    hooks::Hooks<model::StampPaletteHooks>::Scoped palette_;
    std::unique_ptr<CSpList> column;
    CSpList* list = nullptr;
};

struct Typed {
    const char* text;
    bool enabled;
};

// The typed text stands for one part of the full name: "X" would turn A:B:C into A:X:C, which
// stamp 2 already has, so it is refused. One colon inside the text passes (B:2), but a doubled
// colon or one at either end is refused, as is a text of blanks.
TEST_F(StampRenameDialogTest, AFieldOfAFullNameIsCheckedAgainstTheStamps) {
    stamp(1, "A:B:C");
    OBJ** other = stamp(2, "A:X:C");
    CStampRename dialog(nullptr, "B", "A:B:C");
    char shown[64] = {};
    getItemStr(dialog.dialog(), 3, shown);
    EXPECT_STREQ(shown, "B");
    EXPECT_FALSE(dialog.ok()) << "OK starts disabled";
    for (const Typed& c : {Typed{"B2", true}, Typed{"B::2", false}, Typed{"B2:", false}, Typed{":B2", false},
                           Typed{"X", false}, Typed{"   ", false}, Typed{"", false}, Typed{"B:2", true}})
        EXPECT_EQ(typed(dialog, c.text), c.enabled) << c.text;
    // Asking about an existing name does not make it the current stamp.
    EXPECT_NE(gNowStampObj, other);
}

// No stamps are made here, so "taken" can only be refused through the hook. With '/' as the
// separator, "a//b" and "a/" fail while "a::b" passes, the colon being an ordinary character.
TEST_F(StampRenameDialogTest, WithAListTheListDecidesDuplicatesAndThePaletteTheSeparator) {
    listed = {"taken"};
    CStampRename dialog(list, "old");
    for (const Typed& c : {Typed{"taken", false}, Typed{"new", true}, Typed{"a//b", false},
                           Typed{"a/", false}, Typed{"a::b", true}})
        EXPECT_EQ(typed(dialog, c.text), c.enabled) << c.text;
}

// Here even a single separator is refused, and it is the column's own: "a|b" fails while "a/b"
// passes, the reverse of what the hook's '/' would give.
TEST_F(StampRenameDialogTest, ARenameOfAWholeEntryRefusesTheListsSeparatorAndDuplicates) {
    listed = {"taken"};
    CStampRenameOne dialog(list, "old");
    for (const Typed& c : {Typed{"new", true}, Typed{"taken", false}, Typed{"a|b", false}, Typed{"a/b", true},
                           Typed{"  ", false}, Typed{"", false}})
        EXPECT_EQ(typed(dialog, c.text), c.enabled) << c.text;
}

TEST_F(StampRenameDialogTest, OKEndsOnlyWhileEnabledAndEscapeCancels) {
    stamp(1, "A:B:C");
    for (bool one : {false, true}) {
        SCOPED_TRACE(one);
        std::unique_ptr<CStampRename> dialog;
        if (one)
            dialog = std::make_unique<CStampRenameOne>(list, "old");
        else
            dialog = std::make_unique<CStampRename>(nullptr, "B", "A:B:C");
        // A result of 0 means the dialog is still open. Neither the hit on OK nor Return may
        // change it before a valid text is typed; afterwards Return gives 2, the item number of
        // OK.
        dialog->HandleItemHit(2);
        EXPECT_EQ(dialog->result(), 0) << "OK is disabled";
        EventRecord enter = key(13);
        dialog->HandleKeyDown(enter);
        EXPECT_EQ(dialog->result(), 0) << "Return takes nothing while OK is disabled";
        typed(*dialog, "B2");
        dialog->HandleKeyDown(enter);
        EXPECT_EQ(dialog->result(), 2);
    }
    for (bool one : {false, true}) {
        std::unique_ptr<CStampRename> dialog;
        if (one)
            dialog = std::make_unique<CStampRenameOne>(list, "old");
        else
            dialog = std::make_unique<CStampRename>(nullptr, "B", "A:B:C");
        // A valid text first enables OK, so the 1 that follows comes from Escape itself and not
        // from a disabled button.
        typed(*dialog, "B2");
        EventRecord escape = key(27);
        dialog->HandleKeyDown(escape);
        EXPECT_EQ(dialog->result(), 1) << "Escape cancels, never renames";
    }
}

} // namespace
} // namespace q7n::test
