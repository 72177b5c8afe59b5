// The calculation sheet offscreen over a program with three stamps made by the new-stamp
// command, driven through the window's events on scripted input and a fake clock: one sheet at
// a time, editing through the real input box and the program's undo, the Option-drag fill over
// stamps, and the new-stamp marks of the variant sheet.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/objects/edit_hooks.h"
#include "model/objects/undo.h"
#include "model/stamps/stamp_life.h"
#include "model/stamps/tests/stamp_fixture.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/tests/scripted_input.h"
#include "platform/toolbox/window_toolkit.h"
#include "platform/ui/dialog_items.h"
#include "platform/ui/keyboard_mouse.h"
#include "ui/calc_sheet.h"
#include "ui/panels/input_panels.h"
#include "ui/panels/tests/panels_test_support.h"

namespace {

using namespace q7n;

constexpr int kSheetOptionKey = 58;
// The first table row's middle below the 36-pixel header strip and the 16-pixel column headers.
constexpr short kSheetRow0 = 36 + 16 + 8;

// Each test gets three stamps, R1, R2 and C1, at 50 percent, and a click() that plays a whole
// press, drag and release through HandleClick(). A stamp's index in the vector is also its row in
// the sheet, so stamps[1] belongs to row 1.
class CalcSheet : public test::StampTest {
protected:
    void SetUp() override {
        StampTest::SetUp();
        test::ensureApplication();
        // The sheet's place, size and edit switch live in globals that outlast a closed sheet, so
        // values left by an earlier test are cleared.
        gCalcSheetWindowPos = Point{0, 0};
        gCalcSheetWindowSize = Point{0, 0};
        gCanBeEdit = 0;
        ui::tableWindowPort().InPutBox = [](WindowRef w, const Rect* r, const char* initial) {
            return ui::InPutBox(w, r, initial);
        };
        ui::registerCalcSheet();
        // Stands in for the stamp-information services, which live above the toolkit: the
        // "percent" key of a named stamp (+44, held to 0..100).
        auto& info = ui::stampInfoPort();
        info.changeStampValue = [this](const char* name, const char* key, const char* value) -> OBJ** {
            // The call is logged before the stamp is looked up, so sent also holds keys that
            // change nothing, such as angle. A percent of "150" is stored as 100, and text without
            // a number as 0, which is what atoi gives.
            sent.push_back(std::string(name) + " " + key + " " + value);
            OBJ** s = findStamp(name);
            if (s && std::string(key) == "percent")
                (**s).kindWord44 = SInt16(std::clamp(std::atoi(value), 0, 100));
            return s;
        };
        info.changeObjStampValue = [](OBJ**, const char* key, const char*) -> Boolean {
            return std::string(key) == "percent";
        };
        info.changeStampValue_Danger = [](OBJ**, const char*, const char*) -> Boolean { return false; };
        // Three parts, each made a stamp by the operator's new-stamp command.
        for (const char* name : {"R1", "R2", "C1"}) {
            OBJ** part = placed(kSideA, 0);
            (**part).rect = Rect{10, 10, 30, 50};
            OBJ** s = addShapeObj(part, name);
            ASSERT_NE(s, nullptr);
            (**s).kindWord44 = 50;
            stamps.push_back(s);
        }
    }

    void TearDown() override {
        // The sheet is closed while the stamps still exist, before the base fixture is taken down.
        CloseCalcSheetWindow();
        StampTest::TearDown();
    }

    OBJ** findStamp(const std::string& name) {
        for (OBJ** s = getHeadObjSide(kSideStamp); s; s = obj::next(s))
            if (nameText(s) == name) return s;
        return nullptr;
    }

    // The sheet as the stamp-information writer fills it: names, and each stamp's percent as an
    // editable cell. Rows follow the stamps.
    template <class Sheet> void fill(Sheet& sheet) {
        // Row -1 holds the column titles. An edit is sent under the title's text, so "percent" has
        // to match the key that changeStampValue compares.
        sheet.SetData(0, -1, const_cast<char*>("name"));
        sheet.SetData(1, -1, const_cast<char*>("percent"));
        short row = 0;
        for (OBJ** s : stamps) {
            std::string name = nameText(s);
            std::string value = std::to_string((**s).kindWord44);
            sheet.SetData(0, row, name.data());
            sheet.SetData(1, row, value.data(), kXYCellEditable | kXYCellNumeric);
            ++row;
        }
        sheet.Update();
    }

    static Point global(CXYListWin& t, Point local) {
        const q7n::qd::SavedPort saved;
        SetPort(t.port());
        Point origin{0, 0};
        // GlobalToLocal() turns the global origin into its local position, which is minus the
        // port's offset; subtracting it adds the offset back. With the port at top 120, left 150,
        // origin is (-120, -150) and local (60, 60) becomes (180, 210), vertical first.
        GlobalToLocal(&origin);
        return Point{short(local.v - origin.v), short(local.h - origin.h)};
    }

    // A press at the local point, the moves at their ticks and the release, as the window's
    // click event. The window may be gone afterwards.
    void click(CXYListWin& t, Point local, const std::vector<std::pair<std::uint32_t, Point>>& moves = {}) {
        const Point at = global(t, local);
        std::vector<std::pair<std::uint32_t, Point>> globalMoves;
        for (const auto& [tick, p] : moves) globalMoves.emplace_back(tick, global(t, p));
        auto& input = input::inputState();
        // The button is already down when HandleClick() starts; the moves and the release are
        // scripted for later ticks, to be met while a handler tracks the mouse.
        input.mouseMoved(at);
        input.buttonPressed(at);
        const std::uint32_t now = script.elapsed();
        std::uint32_t last = 0;
        for (const auto& move : globalMoves) {
            const Point g = move.second;
            script.at(now + move.first, [g](input::InputFeed& f) { f.mouseMoved(g); });
            last = move.first;
        }
        // The release comes two ticks after the last move, or after the press when there are no
        // moves: moves at 2 and 4 give a release at 6. It happens wherever the mouse is by then,
        // so a drag ends at its last point.
        script.at(now + last + 2, [](input::InputFeed& f) { f.buttonReleased(input::inputState().mouse()); });
        EventRecord event{};
        event.what = mouseDown;
        event.where = at;
        t.HandleClick(event);
        // A handler that does not track the mouse returns with the button still down, so the
        // script runs on until the release arrives. The limit of 100 rounds keeps a failing test
        // from hanging.
        for (int i = 0; i < 100 && input.button(); ++i) {
            script.tick();
            input.poll();
        }
        // Button events left in the queue could otherwise be taken for part of the next click.
        input.flushButtonEvents();
    }

    static Point middle(const Rect& r) {
        return Point{short((r.top + r.bottom) / 2), short((r.left + r.right) / 2)};
    }

    // Needs an open sheet of this class, since a null cast cannot be dereferenced. The sheet is
    // looked up at each call, so the result stays right after a close and reopen.
    CXYListWin2& sheet() { return *dynamic_cast<CXYListWin2*>(IsOpenCalcSheetWindow()); }
    std::string cell(short column, short row) {
        char text[256];
        GetCalcSheetData(column, row, text, sizeof text);
        return text;
    }

    std::vector<OBJ**> stamps;
    std::vector<std::string> sent;
    test::ScriptedInput script;
    // These exist from before SetUp() until after TearDown(), so they enclose the hook changes
    // made there and in the tests.
    hooks::Hooks<ui::TableWindowPort>::Scoped keepPort;
    hooks::Hooks<ui::StampInfoPort>::Scoped keepInfo;
    hooks::Hooks<model::ObjectEditHooks>::Scoped keepEdit;
    hooks::Hooks<WindowToolkitHooks>::Scoped keepToolkit;
    hooks::Hooks<ui::UiInputHooks>::Scoped keepInput;
};

TEST_F(CalcSheet, OneSheetAtATimeAndItsPlaceAndEditSwitchComeBack) {
    EXPECT_EQ(IsOpenCalcSheetWindow(), nullptr);
    EXPECT_EQ(GetCalcSheetData(0, -1, nullptr, 0), 0) << "no sheet: nothing to read";
    OpenCalcSheetWindow();
    CXYListWin* first = IsOpenCalcSheetWindow();
    ASSERT_NE(first, nullptr);
    const std::size_t windows = ui::windowOrder().size();
    OpenCalcSheetWindow();
    EXPECT_EQ(IsOpenCalcSheetWindow(), first) << "a second open does nothing";
    EXPECT_EQ(ui::windowOrder().size(), windows);

    fill(sheet());
    EXPECT_EQ(sheet().viewRect.top, 36) << "the table starts below the header strip";
    ASSERT_NE(sheet().button, nullptr);
    ASSERT_NE(sheet().checkBox, nullptr);
    EXPECT_EQ(sheet().button->text, "Save Stamp Info");
    EXPECT_EQ(sheet().checkBox->text, "Edit");
    // With the saved size cleared the sheet opens 480 wide: the button ends at 465, and the check
    // box ends 15 left of the button.
    EXPECT_EQ(sheet().button->bounds.right, 480 - 15);
    EXPECT_EQ(sheet().checkBox->bounds.right, sheet().button->bounds.left - 15);
    // The writer finds the titles: non-zero for every column, 0 past the last.
    char title[256];
    EXPECT_NE(GetCalcSheetData(0, -1, title, sizeof title), 0);
    EXPECT_NE(GetCalcSheetData(1, -1, title, sizeof title), 0);
    EXPECT_EQ(GetCalcSheetData(2, -1, title, sizeof title), 0);
    EXPECT_EQ(GetCalcSheetXYSize().rows, 3);

    // Editing off: a click on an editable cell opens no box.
    ui::tableWindowPort().InPutBox = [](WindowRef, const Rect*, const char*) -> char* {
        ADD_FAILURE() << "a box opened";
        return nullptr;
    };
    click(sheet(), Point{kSheetRow0, 60});
    // The check box switches editing on through a click.
    click(sheet(), middle(sheet().checkBox->bounds));
    EXPECT_EQ(sheet().canBeEdit, 1);
    EXPECT_EQ(sheet().checkBox->value, 1);
    // The button writes the sheet; with Option it reads a file.
    std::vector<std::string> files;
    ui::stampInfoPort().WriteStampInfo = [&](WindowRef) -> short { return files.push_back("write"), 0; };
    ui::stampInfoPort().ReadStampInfo = [&](WindowRef) -> short { return files.push_back("read"), 0; };
    click(sheet(), middle(sheet().button->bounds));
    input::inputState().keyPressed(kSheetOptionKey);
    click(sheet(), middle(sheet().button->bounds));
    input::inputState().keyReleased(kSheetOptionKey);
    EXPECT_EQ(files, (std::vector<std::string>{"write", "read"}));

    // The button's help tag follows a moved window and a wider one.
    WindowRef fw = first->GetMyWindow();
    const Rect frame = fw->structure;
    const Rect help = sheet().button->help.hotRect;
    EXPECT_EQ(sheet().button->help.text,
              "Saves the sheet to a stamp information file; with Option held, reads one.");
    MoveWindow(fw, 150, 120, false);
    // If the window had not moved, the horizontal check below would compare 0 with 0 and prove
    // nothing.
    ASSERT_NE(fw->structure.left, frame.left);
    first->HandleOffsetHelp();
    EXPECT_EQ(sheet().button->help.hotRect.left - help.left, fw->structure.left - frame.left);
    EXPECT_EQ(sheet().button->help.hotRect.top - help.top, fw->structure.top - frame.top);
    // The tag keeps its distance to the button's right edge, so the distance measured before the
    // resize is the one expected after it.
    const short helpToButton = short(sheet().button->help.hotRect.right - sheet().button->bounds.right);
    first->Resize(600, 240);
    first->Update();
    EXPECT_EQ(sheet().button->bounds.right, 600 - 15);
    EXPECT_EQ(sheet().checkBox->bounds.right, sheet().button->bounds.left - 15);
    EXPECT_EQ(sheet().button->help.hotRect.right - sheet().button->bounds.right, helpToButton);
    CloseCalcSheetWindow();
    EXPECT_EQ(IsOpenCalcSheetWindow(), nullptr);
    OpenCalcSheetWindow();
    // The first window is closed, so the new one is fetched. Its place is the one MoveWindow()
    // gave above, and the check box comes up set without a click.
    WindowRef w = IsOpenCalcSheetWindow()->GetMyWindow();
    EXPECT_EQ(w->content.left, 150);
    EXPECT_EQ(w->content.top, 120);
    EXPECT_EQ(sheet().canBeEdit, 1);
    EXPECT_EQ(sheet().checkBox->value, 1);
}

TEST_F(CalcSheet, AnEditUndoneTwiceShowsTheNewValueInRedAndTheStampKeepsIt) {
    OpenCalcSheetWindow();
    fill(sheet());
    SetCanBeEdit(1);
    bool opened = false;
    // Registered before the click because the input box holds the click until it is answered. The
    // function returns false until a visible box exists, then replaces 50 with 75 and confirms
    // with Return.
    test::whenReady(qApp, [&opened] {
        ui::InPutNumberVuzo* box = ui::InPutNumberVuzo::current();
        if (!box || !box->window()->isVisible()) return false;
        opened = true;
        QLineEdit* field = box->textField();
        EXPECT_EQ(field->text(), "50");
        field->setText("75");
        QTest::keyClick(field, Qt::Key_Return);
        return true;
    });
    click(sheet(), Point{short(kSheetRow0 + 16), 60}); // R2's percent
    ASSERT_TRUE(opened);
    EXPECT_EQ(cell(1, 1), "75");
    EXPECT_EQ((**stamps[1]).kindWord44, 75) << "the edit reaches the stamp at once";
    EXPECT_EQ(undoJob, kUndoCalcSheet);

    ASSERT_EQ(doUnDo(), 1);
    EXPECT_EQ(cell(1, 1), "50");
    EXPECT_EQ((**stamps[1]).kindWord44, 50);
    // The second call reverses the first, so it acts as a redo.
    ASSERT_EQ(doUnDo(), 1);
    EXPECT_EQ(cell(1, 1), "75");
    EXPECT_EQ(sheet().GetCell(1, 1)->select, kXYMarked) << "shown red";
    EXPECT_EQ((**stamps[1]).kindWord44, 75);
    EXPECT_EQ((**stamps[0]).kindWord44, 50);
    EXPECT_EQ((**stamps[2]).kindWord44, 50);

    // Another edit of the program forgets the sheet's undo.
    clearUndo(nullptr);
    EXPECT_EQ(sheet().GetCell(1, 1)->undoText, nullptr);
}

TEST_F(CalcSheet, OptionDragOverThreeStampsChangesThemAndOneUndoRestores) {
    OpenCalcSheetWindow();
    fill(sheet());
    // Cells and stamps are given the same start values by hand: 20, 50 and 30. As they differ, the
    // undo check can tell a restored row from one that got its neighbour's value.
    SetCalcSheetData(1, 0, const_cast<char*>("20"), kXYCellEditable | kXYCellNumeric);
    (**stamps[0]).kindWord44 = 20;
    (**stamps[2]).kindWord44 = 30;
    SetCalcSheetData(1, 2, const_cast<char*>("30"), kXYCellEditable | kXYCellNumeric);
    sheet().Update();
    SetCanBeEdit(1);
    // Rows are 16 high and row 0 begins at 52, so the press at 60 is in row 0, the move to 70 in
    // row 1 and the one to 94 in row 2. Option stays down until the drag is over.
    input::inputState().keyPressed(kSheetOptionKey);
    // From R1's percent down over R2 and C1.
    click(sheet(), Point{kSheetRow0, 60},
          {{2, Point{short(kSheetRow0 + 10), 62}}, {4, Point{short(kSheetRow0 + 34), 62}}});
    input::inputState().keyReleased(kSheetOptionKey);
    EXPECT_EQ(cell(1, 1), "20");
    EXPECT_EQ(cell(1, 2), "20");
    for (OBJ** s : stamps) EXPECT_EQ((**s).kindWord44, 20) << nameText(s);
    // R1 is the source and is not written; the other two are each sent once, in row order.
    EXPECT_EQ(sent, (std::vector<std::string>{"R2 percent 20", "C1 percent 20"}));

    ASSERT_EQ(doUnDo(), 1);
    EXPECT_EQ(cell(1, 0), "20");
    EXPECT_EQ(cell(1, 1), "50");
    EXPECT_EQ(cell(1, 2), "30");
    EXPECT_EQ((**stamps[0]).kindWord44, 20);
    EXPECT_EQ((**stamps[1]).kindWord44, 50);
    EXPECT_EQ((**stamps[2]).kindWord44, 30);
}

TEST_F(CalcSheet, NewStampMarksComeAndGoThroughTheCheckBox) {
    // Built directly instead of through OpenCalcSheetWindow(), and not deleted here: the button
    // click at the end closes it, so variant must not be used after that click.
    auto* variant = new CXYListWin3();
    fill(*variant);
    // A cell to be replaced, and a parameter no new stamp takes.
    variant->SetData(2, -1, const_cast<char*>("angle"));
    // Colour8 marks R1's angle as the value to be replaced; R2's angle goes in plain, for
    // contrast.
    variant->SetData(2, 0, const_cast<char*>("3"), kXYCellColour8);
    variant->SetData(2, 1, const_cast<char*>("4"));
    variant->Update();
    EXPECT_EQ(variant->button->text, "Replace");
    EXPECT_EQ(variant->checkBox->text, "New Stamp");
    EXPECT_EQ(variant->checkBox->bounds.right, variant->button->bounds.left - 15);
    // A cell's attribute before the check box is set and while it is set. The name and the percent
    // gain Colour16, the marked angle gains grey and keeps Colour8, and the plain angle stays at
    // 0.
    struct Mark {
        short column, row;
        SInt32 before, enabled;
    };
    const Mark marks[] = {
        {0, 0, 0, kXYCellColour16},
        {1, 1, kXYCellEditable | kXYCellNumeric, kXYCellEditable | kXYCellNumeric | kXYCellColour16},
        {2, 0, kXYCellColour8, kXYCellColour8 | kXYCellGrey},
        {2, 1, 0, 0},
    };
    for (const Mark& m : marks) ASSERT_EQ(variant->GetCell(m.column, m.row)->attribute, m.before);
    click(*variant, middle(variant->checkBox->bounds));
    EXPECT_EQ(variant->canBeEdit, 1);
    EXPECT_EQ(variant->button->text, "Make Stamps");
    for (const Mark& m : marks)
        EXPECT_EQ(variant->GetCell(m.column, m.row)->attribute, m.enabled) << m.column << "," << m.row;
    click(*variant, middle(variant->checkBox->bounds));
    EXPECT_EQ(variant->canBeEdit, 0);
    for (const Mark& m : marks)
        EXPECT_EQ(variant->GetCell(m.column, m.row)->attribute, m.before) << m.column << "," << m.row;

    // The button replaces the marked values on their stamps and closes the sheet.
    const short changes = upeddata;
    // The check box is off again, so the button replaces. The Colour8 cell is sent, R2's plain 4
    // is not, and the change counter rises by one.
    click(*variant, middle(variant->button->bounds));
    EXPECT_EQ(sent, (std::vector<std::string>{"R1 angle 3"}));
    EXPECT_EQ(upeddata, changes + 1);
}

} // namespace
