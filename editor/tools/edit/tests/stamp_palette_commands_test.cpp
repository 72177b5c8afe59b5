// The stamp palette's commands: following a board object through the columns, the grouped-stamp
// refusal, the cautions and log line of a stamp update, the folder rename, the unused marks, the
// palette parameters and the test stamps.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "editor/boardview/obj_selection.h"
#include "editor/tools/edit/palette_command_hooks.h"
#include "editor/tools/edit/palette_window_hooks.h"
#include "editor/tools/edit/stamp_palette_list.h"
#include "editor/tools/edit/stamp_palette_params.h"
#include "files/file_hooks.h"
#include "imaging/pixels/live_view_worlds.h"
#include "model/objects/obj_pictures.h"
#include "model/settings/prefers.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_life_hooks.h"
#include "model/stamps/tests/stamp_fixture.h"
#include "platform/log/debug_log.h"
#include "platform/log/model_access.h"
#include "platform/system/alert_hook.h"
#include "platform/system/tests/scripted_presenter.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::edit;

// Rect runs top, left, bottom, right: 160 high and 150 wide. The palette stores the outer 150 as
// the column width, not the 134 of the list area.
constexpr Rect kCommandColumnRect{0, 0, 160, 150}; // outer: the list area is 134 wide

// Runs the palette without windows. The hooks record what the palette asks for in the members
// below, and the tests compare those with the entries of the columns. main is the root list that
// holds the columns. Tests make their stamps first and then call columns(), which loads them.
class PaletteCommands : public StampTest {
protected:
    void SetUp() override {
        StampTest::SetUp();
        // The log is closed here and again in TearDown so that an open log file doesn't carry over
        // from one test into the next.
        Debug_Close();
        setSeparator(':');
        main = std::make_unique<CSpList>();
        auto& c = paletteCommands();
        c.setToolNameText = [this](const char* text) { toolName = text; };
        auto& w = paletteWindow();
        // Showing stores the stamp and hiding clears it, so a null infoStamp means the view is
        // hidden or was not shown since the last clear.
        w.showInformationView = [this](Rect area, OBJ** stamp) {
            infoStamp = stamp;
            infoArea = area;
        };
        w.hideInformationView = [this] {
            infoStamp = nullptr;
            infoArea = Rect{};
        };
        // Item 7 is the update button; calls for other items are ignored.
        w.enableItem = [this](short item, bool on) {
            if (item == 7) updateButton = on;
        };
        c.changeToStampTool = [this] {
            ++stampToolChanges;
            return true;
        };
        c.selectToolName = [] { return "Stamp"; };
        // Records the name offered and then cancels. A stamp update therefore stops at the name
        // input, and asked shows whether it got that far.
        hooks::Hooks<model::StampLifeHooks>::get().inputName2 = [this](char* name, bool, bool) {
            asked.emplace_back(name);
            return short(1); // cancelled
        };
    }
    // The selection and the palette go before the base fixture's own clean-up, because both refer
    // to its objects. The name list is static, shared by the lists, and would outlast them if it
    // were not disposed of here.
    void TearDown() override {
        boardview::resetSelObj();
        main.reset();
        CSpList::disposeStampNameList();
        Debug_Close();
        StampTest::TearDown();
    }
    // release() hands each column to main as a raw pointer, and the fixture doesn't delete them
    // itself. The count is set before LoadStamp, which needs it to know how many columns there
    // are. Stamps made after this call don't show until the next load.
    void columns(short n) {
        for (short i = 0; i < n; ++i)
            main->columns[i] = std::make_unique<CSpList>(nullptr, kCommandColumnRect).release();
        main->columnCount = n;
        main->LoadStamp();
    }
    CSpList* column(short i) { return main->columns[i]; }
    // A group number other than 0 makes the stamp a grouped one. With two columns its entry shows
    // the folder part, "G"; with a single column it shows the whole name, "G:x", and focus() must
    // be given that text.
    OBJ** grouped(short number, const char* name) {
        OBJ** s = stamp(number, name);
        (**s).groupNo = 1;
        return s;
    }
    // Reads entries until entryAt gives null. With a mask, an entry is listed when it has at least
    // one of the bits; 0 lists them all.
    static std::vector<std::string> names(CSpList* list, UInt16 onlyWith = 0) {
        std::vector<std::string> out;
        for (long i = 0; CSpListNode* n = list->entryAt(i); ++i)
            if (!onlyWith || (n->state & onlyWith)) out.emplace_back(n->name);
        return out;
    }
    // Focuses the entry of the column by its shown name.
    void focus(short i, const char* name) {
        // Sets the state bit directly, as no click takes place, and leaves other focused entries
        // alone. Tests that focus a second entry therefore call ResetSelect first. The ASSERT
        // leaves only this helper, so the calling test runs on after a failure.
        CSpListNode* n = column(i)->FindSameNameNode(name);
        ASSERT_NE(n, nullptr) << name;
        n->state |= kEntryFocused;
    }
    // The call needs a rect to fill, but only the stamp it returns is of use here.
    static OBJ** current() {
        Rect r;
        return getShapeRect(&r);
    }
    std::string logText() const {
        std::ifstream in(root.path() / "Library/Logs/LogQ7N.log", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Members are destroyed in reverse order: root, declared first, goes last, and op is built
    // from clock and so has to stand below it.
    TempRoot root;
    FakeClock clock;
    hooks::Hooks<log::ModelAccess>::Scoped logModel;
    hooks::Hooks<StampPaletteCommandHooks>::Scoped commandPort;
    hooks::Hooks<StampPaletteWindowHooks>::Scoped windowPort;
    hooks::Hooks<model::StampLifeHooks>::Scoped life;
    ScriptedOperator op{clock};
    std::unique_ptr<CSpList> main;
    std::string toolName = "unset";
    OBJ** infoStamp = nullptr;
    Rect infoArea{};
    bool updateButton = false;
    int stampToolChanges = 0;
    std::vector<std::string> asked;
};

// "A:B:s" has one part for each of the three columns. Following the object focuses A, fills the
// second column from A, focuses B there, fills the third from B and focuses s, which becomes the
// current stamp.
TEST_F(PaletteCommands, AnObjectInAFolderFocusesEachLevelAcrossThreeColumns) {
    OBJ** s = stamp(1, "A:B:s");
    stamp(2, "A:B:t");
    stamp(3, "A:c");
    stamp(4, "D");
    columns(3);
    EXPECT_EQ(names(column(0)), (std::vector<std::string>{"A", "D"}));
    EXPECT_EQ(column(1)->GetNumOfNode(), 0) << "a reload leaves the further columns empty";
    OBJ** obj = placed(kSideA, 1);

    // True means that the selection changed. The same stamp again, an unknown number and number 0
    // all give false further down, so the tests there look at the focus, the view and the button
    // to tell them apart.
    EXPECT_TRUE(main->SelectObj(reinterpret_cast<void**>(obj), 1));
    EXPECT_EQ(names(column(0), kEntryFocused), std::vector<std::string>{"A"});
    EXPECT_EQ(names(column(1)), (std::vector<std::string>{"B", "c"}));
    EXPECT_EQ(names(column(1), kEntryFocused), std::vector<std::string>{"B"});
    EXPECT_EQ(names(column(2)), (std::vector<std::string>{"s", "t"}));
    EXPECT_EQ(names(column(2), kEntryFocused), std::vector<std::string>{"s"});
    EXPECT_EQ(current(), s);
    EXPECT_FALSE(updateButton);
    EXPECT_GT(stampToolChanges, 0);
    EXPECT_EQ(toolName, "Stamp") << "with two columns or more the tool's name shows";

    // The current stamp again only refreshes the information view.
    infoStamp = nullptr;
    // Emptying the column makes a refill visible: if SelectObj filled the columns again, s and t
    // would be back.
    column(2)->ClearNode();
    EXPECT_FALSE(main->SelectObj(reinterpret_cast<void**>(obj), 1));
    EXPECT_EQ(infoStamp, s);
    EXPECT_EQ(column(2)->GetNumOfNode(), 0) << "the columns were not refilled";

    // A reload selects the current stamp all the same.
    EXPECT_TRUE(main->LoadStamp());
    EXPECT_EQ(names(column(2), kEntryFocused), std::vector<std::string>{"s"});

    // A number naming no stamp leaves the palette as it was; no number clears every focus.
    OBJ** stray = placed(kSideA, 99);
    EXPECT_FALSE(main->SelectObj(reinterpret_cast<void**>(stray), 1));
    EXPECT_EQ(names(column(1), kEntryFocused), std::vector<std::string>{"B"});
    // Unlike 99, the number 0 also enables the update button, which was off while a stamp was
    // selected.
    OBJ** none = placed(kSideA, 0);
    EXPECT_FALSE(main->SelectObj(reinterpret_cast<void**>(none), 1));
    EXPECT_TRUE(updateButton);
    for (short i = 0; i < 3; ++i) EXPECT_TRUE(names(column(i), kEntryFocused).empty()) << "column " << i + 1;
}

TEST_F(PaletteCommands, APlainStampLeavesTheNextColumnToTheInformationView) {
    stamp(1, "A:x");
    OBJ** p = stamp(2, "P");
    columns(2);
    // Folder A is opened first so that the second column holds an entry. Selecting P then has to
    // empty that column before the information view takes its place.
    focus(0, "A");
    column(0)->SelectStamp();
    ASSERT_EQ(names(column(1)), std::vector<std::string>{"x"});

    EXPECT_TRUE(main->SelectObj(reinterpret_cast<void**>(placed(kSideA, 2)), 1));
    EXPECT_EQ(names(column(0), kEntryFocused), std::vector<std::string>{"P"});
    EXPECT_EQ(column(1)->GetNumOfNode(), 0);
    EXPECT_NE(column(1)->infoState, 0);
    EXPECT_EQ(infoStamp, p);
    // The view keeps the column's left edge and width, but its top is moved to 0, so its bottom
    // equals the height of the list.
    const Rect& area = column(1)->listRect;
    EXPECT_EQ(infoArea.left, area.left);
    EXPECT_EQ(infoArea.top, 0);
    EXPECT_EQ(infoArea.right - infoArea.left, area.right - area.left);
    EXPECT_EQ(infoArea.bottom, area.bottom - area.top);
}

TEST_F(PaletteCommands, EntryKindsAndTheEditStamp) {
    stamp(1, "A:x");
    grouped(2, "G:y");
    OBJ** plain = stamp(3, "P");
    columns(2);
    struct Case {
        const char* entry;
        short kind;
    };
    // The kinds are 1 for a folder, 2 for a group and 0 for a plain stamp. 0 is also the answer
    // with no focus, so it can't be used to tell whether a stamp was found.
    for (const Case& c : {Case{"A", 1}, Case{"G", 2}, Case{"P", 0}}) {
        SCOPED_TRACE(c.entry);
        main->ResetSelect(0);
        focus(0, c.entry);
        EXPECT_EQ(column(0)->SelectStamp(), c.kind);
    }
    main->ResetSelect(0);
    EXPECT_EQ(column(0)->SelectStamp(), 0) << "nothing focused";

    // The stamp to edit: the selected object when the focused entry is its stamp, else the entry.
    focus(0, "P");
    EXPECT_EQ(column(0)->GetEditStamp(), plain);
    // The object carries number 3, the number of the focused stamp, and so it is edited in place
    // of the stamp. The next object carries number 1, which doesn't match, and the focused stamp
    // is the answer again.
    OBJ** user = placed(kSideA, 3);
    boardview::selObj(user);
    EXPECT_EQ(column(0)->GetEditStamp(), user);
    boardview::selObj(placed(kSideA, 1));
    EXPECT_EQ(column(0)->GetEditStamp(), plain);
}

// The refusal comes before the name input, so nothing is asked for. A stamp without a group takes
// the same call on to the update, where its present name is offered.
TEST_F(PaletteCommands, AGroupedStampCannotBeRenamedFromItsName) {
    grouped(1, "G:x");
    stamp(2, "P");
    columns(1);
    focus(0, "G:x");
    // The answer is queued before the call because the alert is shown, and answered, inside it.
    op.answer(0);
    column(0)->GroupStampReName();
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(op.shown[0].message, "There was not the editing feature of \"GroupStamp\".");
    EXPECT_TRUE(asked.empty()) << "nothing is registered";

    main->ResetSelect(0);
    focus(0, "P");
    column(0)->GroupStampReName();
    EXPECT_EQ(asked, std::vector<std::string>{"P"}) << "another stamp goes on to the stamp update";
}

TEST_F(PaletteCommands, UpdatingAStampOfAPackInTheDatabaseAsksFirst) {
    OBJ** c = stamp(1, "C");
    // 33 bytes: 32 hex digits and the closing zero. The caution needs both this id and a pack that
    // lists the stamp by name.
    std::memcpy((**c).uuid, "0123456789abcdef0123456789abcdef", 33);
    OBJ** pack = stamp(2, "Pack", kKindPACK);
    setPackChildren(pack, {"C"});
    columns(1);
    focus(0, "C");
    const char* caution =
        "It is not possible to change the name of the stamp , which have been included in the "
        "pack when you are using a stamp database .";

    op.answer(0); // No action
    // Button 0 ends the update: null is returned and the name input is not reached.
    EXPECT_EQ(column(0)->UpdateStamp(), nullptr);
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(op.shown[0].message, caution);
    ASSERT_EQ(op.shown[0].buttons.size(), 2u);
    EXPECT_EQ(op.shown[0].buttons[0].title, "No action");
    EXPECT_EQ(op.shown[0].buttons[1].title, "Force action");
    EXPECT_TRUE(asked.empty());

    // Button 1 goes on to the name input and leaves a log line with the stamp's name. The input
    // itself is still cancelled by the fixture.
    op.answer(1); // Force action
    column(0)->UpdateStamp();
    EXPECT_EQ(asked, std::vector<std::string>{"C"});
    EXPECT_NE(logText().find("CSpList::UpdateStamp::ForceAction:C\n"), std::string::npos) << logText();
}

// There are no columns here, so the update works on the selected object, which has stamp number 0.
// For kKindZFocus the subtype decides: 1 ends with the picture flag set, 0 without it. The fixture
// cancels the name input, so none of this depends on a stamp being registered.
TEST_F(PaletteCommands, TheStampUpdateKeepsThePictureFlagOfSomeKinds) {
    struct Case {
        SInt16 kind;
        SInt16 subType;
        bool flagged;
    };
    const Case cases[] = {
        {kKindRECT, 0, true}, {17, 0, false}, {kKindZFocus, 0, false}, {kKindZFocus, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        OBJ** obj = placed(kSideA, 0, c.kind);
        q7n::obj::set<SInt16>(obj, kObjZFocusSubType, c.subType);
        // 0x60 is bits 5 and 6. They are set before the update and have to be the whole value
        // again after it.
        q7n::obj::set<UInt16>(obj, kObjFilterState, 0x60);
        boardview::selObj(obj);
        main->UpdateStamp();
        EXPECT_EQ(((**obj).flags & kObjFlagStampPicLocked) != 0, c.flagged);
        EXPECT_EQ(q7n::obj::get<UInt16>(obj, kObjFilterState), 0x60) << "bits 5 and 6 come back";
    }
}

// Each call toggles: the flag on the stamp is the state, the text style of its entry shows it
// (bold for the picture, italic for 180 degrees), and the picture flag is also passed to the
// objects placed from the stamp.
TEST_F(PaletteCommands, PictureAnd180DegreeFlagsFollowTheEntry) {
    OBJ** a = stamp(1, "A");
    OBJ** b = stamp(2, "B");
    (**b).flags = kObjFlag180;
    addPic(a, picture(8, 8));
    columns(1);
    focus(0, "A");
    column(0)->SelectStamp();
    // The pointer is used again after both toggles, so they have to restyle the entry in place. A
    // toggle that rebuilt the list would leave it dangling.
    CSpListNode* entry = column(0)->FindSameNameNode("A");
    OBJ** user = placed(kSideA, 1);

    column(0)->SelectStampUsePic();
    EXPECT_TRUE((**a).flags & kObjFlagStampPicLocked);
    EXPECT_TRUE(entry->textStyle & bold);
    EXPECT_TRUE((**user).flags & kObjFlagStampPicLocked) << "the users follow the stamp";
    column(0)->SelectStampUsePic();
    EXPECT_FALSE((**a).flags & kObjFlagStampPicLocked);
    EXPECT_FALSE(entry->textStyle & bold);

    column(0)->SelectStamp180();
    EXPECT_TRUE((**a).flags & kObjFlag180);
    EXPECT_TRUE(entry->textStyle & italic);
    EXPECT_TRUE(column(0)->FindSameNameNode("B")->textStyle & italic) << "every entry is refreshed";
}

// The turn is bit 0x20 of groupFlags, set on the members with the group's number on both board
// sides and on the stamp itself. The ungrouped object shares side A with a member and must stay as
// it was. A second call clears the bit again.
TEST_F(PaletteCommands, AGroupTurnsOnEverySide) {
    grouped(1, "G:x");
    stamp(2, "P");
    columns(2);
    // Placed objects are given their group number by hand below; the stamp gets its own from
    // grouped().
    OBJ** onA = placed(kSideA, 1);
    OBJ** onB = placed(kSideB, 1);
    OBJ** other = placed(kSideA, 2);
    (**onA).groupNo = (**onB).groupNo = 1;
    focus(0, "G");
    column(0)->SelectGroup180();
    for (OBJ** o : {onA, onB, getShapeObj2(1)}) EXPECT_TRUE((**o).groupFlags & 0x20);
    EXPECT_FALSE((**other).groupFlags & 0x20);
    EXPECT_TRUE(column(0)->FindSameNameNode("G")->textStyle & italic);
    column(0)->SelectGroup180();
    for (OBJ** o : {onA, onB, getShapeObj2(1)}) EXPECT_FALSE((**o).groupFlags & 0x20);
}

TEST_F(PaletteCommands, ALockOnAForeignStampIsRefused) {
    stamp(1, "A");
    columns(1);
    focus(0, "A");
    // The selected object carries number 2 while the focused stamp is number 1. This mismatch is
    // what the lock refuses, with an alert in place of the toggle.
    boardview::selObj(placed(kSideA, 2));
    op.answer(0);
    column(0)->SelectStampUsePic();
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(op.shown[0].message, alerts::numberedText(129, 49));
}

TEST_F(PaletteCommands, AFolderRenameGoesThroughTheDialog) {
    stamp(1, "A:B:s");
    stamp(2, "A:B:tt");
    columns(3);
    // Following the object opens all three columns and focuses B in the second, which is the
    // folder that FolderReName works on.
    main->SelectObj(reinterpret_cast<void**>(placed(kSideA, 1)), 1);

    // No dialog hook is set yet, and that counts as a cancel: the names stay as they are.
    column(1)->FolderReName();
    EXPECT_EQ(nameText(getShapeObj2(1)), "A:B:s") << "without the dialog the rename is cancelled";

    std::string shown;
    short limit = 0;
    // The dialog edits the name in place: it receives the old folder name in the buffer and leaves
    // the new one there, within kPaletteNameSize.
    paletteCommands().openStampFRename = [&](char* name, short maxLength) {
        shown = name;
        limit = maxLength;
        std::snprintf(name, kPaletteNameSize, "Q");
        return kRenameAccepted;
    };
    column(1)->FolderReName();
    EXPECT_EQ(shown, "B");
    // "A:B:tt" has 6 characters, 5 of them outside the folder part "B". The new part may thus have
    // 250, and 250 + 5 keeps the longest name at 255.
    EXPECT_EQ(limit, 255 - (6 - 1)) << "the longest name under the folder is 6";
    // Just the middle part changes, in both stamps under the folder; the parent A and the stamps'
    // own names are kept.
    EXPECT_EQ(nameText(getShapeObj2(1)), "A:Q:s");
    EXPECT_EQ(nameText(getShapeObj2(2)), "A:Q:tt");
    EXPECT_NE(column(1)->FindSameNameNode("Q"), nullptr) << "the palette was reloaded";
}

TEST_F(PaletteCommands, UnusedMarksAndTheDelete) {
    stamp(1, "used");
    stamp(2, "spare");
    placed(kSideA, 1);
    columns(1);
    // -1 is neither of the values passed on, so a hook that wasn't called can't look like a
    // delete.
    short deletedWith = -1;
    paletteCommands().doDelStamp = [&](short unusedOnly, short) { deletedWith = unusedOnly; };
    // Stamp 1 has an object on side A, so only "spare" is marked. noUseMarked is what DelStamp
    // passes on as the choice between the marked stamps and the selected one.
    main->SetNoUse(1);
    EXPECT_EQ(names(column(0), kEntryMarked), std::vector<std::string>{"spare"});
    EXPECT_EQ(main->noUseMarked, 1);
    // The hook records the call and deletes nothing, so the empty list of marks below shows that
    // DelStamp clears them itself.
    main->DelStamp();
    EXPECT_EQ(deletedWith, 1);
    EXPECT_TRUE(names(column(0), kEntryMarked).empty()) << "the marks go after the delete";
    EXPECT_EQ(main->noUseMarked, 0);
    main->DelStamp();
    EXPECT_EQ(deletedWith, 0) << "without marks the selected stamp is deleted";
}

TEST_F(PaletteCommands, StampFilesAndShowingOneStamp) {
    OBJ** x = stamp(1, "A:x");
    stamp(2, "P");
    columns(2);
    hooks::Hooks<files::StampDatabaseHooks>::Scoped database;
    int panels = 0, files = 0;
    files::StampDatabaseHooks& db = hooks::Hooks<files::StampDatabaseHooks>::get();
    db.openClientPanel = [&] { ++panels; };
    // While opening is not allowed, neither the client panel nor the file dialog is reached. Once
    // it is, the database client gets the request and the file is not opened as well.
    bool allowed = false;
    paletteCommands().canOpenStampFile = [&] { return allowed; };
    paletteCommands().openStampFileNow = [&] {
        ++files;
        return 1L;
    };
    main->OpenStamp();
    EXPECT_EQ(panels + files, 0) << "not now";
    allowed = true;
    main->OpenStamp();
    EXPECT_EQ(panels, 1) << "the database client first";
    EXPECT_EQ(files, 0) << "its panel opened";

    OBJ** shown = nullptr;
    // Counted apart from the pointer, because null is both the starting value of shown and the
    // expected argument of the first call.
    int calls = 0;
    paletteCommands().showOneStamp = [&](OBJ** s) {
        shown = s;
        ++calls;
        return true;
    };
    main->ShowOneStamp();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(shown, nullptr) << "no folder focused";
    // With folder A focused, the stamp inside it is passed on, not the folder's entry.
    focus(0, "A");
    main->ShowOneStamp();
    EXPECT_EQ(shown, x);
}

TEST_F(PaletteCommands, TheResetAndTheStoredState) {
    // The settings start from values that differ from the defaults, so each one the reset writes
    // can be seen. The widths are 4 bytes apart: the entries at +0 and +12 become 0, while the
    // fifth, at +16, keeps its 7.
    for (std::size_t i = 0; i < 5; ++i) prefs::write<SInt32>(kPrefStampPaletteColumnWidths + 4 * i, 7);
    prefs::write<SInt32>(kPrefStampPaletteColumns, 9);
    prefs::write<SInt32>(kPrefStampListByFrequency, 1);
    InitStampPaletteParam();
    struct Word {
        std::size_t offset;
        SInt32 value;
    };
    const Word reset[] = {{kPrefStampPaletteEnabled, 1},           {kPrefSeparatorChar, ':'},
                          {kPrefStampPaletteColumns, 1},           {kPrefStampPaletteAutoSlide, 1},
                          {kPrefStampPaletteColumnWidths, 0},      {kPrefStampPaletteColumnWidths + 12, 0},
                          {kPrefStampPaletteColumnWidths + 16, 7}, {kPrefStampListByFrequency, 0}};
    for (const Word& w : reset) EXPECT_EQ(prefs::read<SInt32>(w.offset), w.value) << "offset " << w.offset;

    columns(3);
    main->autoSlide = 0;
    // Storing the whole state raises the update flag once, not once for each setting.
    const SInt32 changes = prefs::updateFlag();
    main->RemoveParam();
    // With three columns, the widths at +0 and +8 are those of the first and third. The place at
    // +12 belongs to a fourth column that doesn't exist and holds 0.
    const Word stored[] = {{kPrefStampPaletteAutoSlide, 0},
                           {kPrefStampPaletteColumns, 3},
                           {kPrefStampPaletteColumnWidths, 150},
                           {kPrefStampPaletteColumnWidths + 8, 150},
                           {kPrefStampPaletteColumnWidths + 12, 0}};
    for (const Word& w : stored) EXPECT_EQ(prefs::read<SInt32>(w.offset), w.value) << "offset " << w.offset;
    EXPECT_EQ(prefs::updateFlag(), changes + 1);
}

// The stamps number 100 * 5 * 5 * 5 = 12,500, and the one made beforehand brings the count to
// 12,501. Numbering goes on after the highest number in use, 7, so the first new stamp is 8.
TEST_F(PaletteCommands, TheTestStampsAreMadeAsNamed) {
    Rect bounds{0, 0, 100, 300};
    GWorldPtr world = nullptr;
    ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
    // gWorld is global, so the old world is kept and put back before the test's own is disposed
    // of. Otherwise later drawing would use a freed world.
    GWorldPtr savedWorld = gWorld;
    gWorld = world;
    stamp(7, "old");
    testing::internal::CaptureStdout();
    main->MakeManyManyStamp();
    const std::string out = testing::internal::GetCapturedStdout();
    gWorld = savedWorld;
    DisposeGWorld(world);

    std::string progress;
    // One line for every tenth round of the outer count, from 0 to 90.
    for (int i = 0; i < 100; i += 10) progress += std::to_string(i) + "/1000\n";
    EXPECT_EQ(out, progress);
    EXPECT_EQ(countObj(kSideStamp), 12'501);
    OBJ** first = getShapeObj2(8);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(nameText(first), "AA1:1:1:1");
    EXPECT_EQ((**first).picNum, 1);
    EXPECT_TRUE((**first).flags & kObjFlagStampPicLocked);
    EXPECT_EQ((**first).rect.top, 0);
    EXPECT_EQ((**first).rect.left, 0);
    EXPECT_GT((**first).rect.right, 0);
    // Each outer number takes 125 stamps, so AA2 begins at 8 + 125 = 133. The last stamp is 8 +
    // 12,500 - 1 = 12,507.
    EXPECT_EQ(nameText(getShapeObj2(8 + 5 * 5 * 5)), "AA2:1:1:1");
    EXPECT_EQ(nameText(getShapeObj2(12'507)), "AA100:5:5:5");
    EXPECT_EQ(gSide, kSideA) << "the side is restored";
}

} // namespace
} // namespace q7n::test
