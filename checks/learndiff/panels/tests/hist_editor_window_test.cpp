// The histogram editor window driven through its controls: no window before start-up, the one-time
// interface patch, the modal dialog mode's answers and write-back, the key-window state the idle
// step asks for, and the closings.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "checks/learndiff/hist_editor.h"
#include "checks/learndiff/hist_editor_frames.h"
#include "checks/learndiff/hist_object.h"
#include "checks/learndiff/panels/hist_editor_window.h"
#include "checks/learndiff/panels/hist_frame_tables.h"
#include "imaging/formats/bitmap_worlds.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_record.h"
#include "model/program_state.h"
#include "model/stamps/tests/pack_fixture.h"
#include "platform/system/user_defaults.h"
#include "platform/toolbox/input_state.h"
#include "ui/panels/tests/panels_test_support.h"

namespace {

using namespace q7n;
using namespace q7n::learndiff;
using test::byTag;

// Runs the real editor window in the test process and checks what it leaves in the object records,
// the frame list and the editor state. SetUp starts the editor and keeps its window; a test then
// opens it with Open_VuzoHistDe, puts frames into HistObject::shared(), works the controls found
// by tag and reads the results back. The frame list, histEditor(), gParam, gStamp and gNaturalWd
// are process-wide, so TearDown shuts the editor down first and then resets them for the next
// test. A test that shuts the editor down itself has to fetch the window again with
// histEditorWindow().
class HistEditorWindowTest : public test::PackTest {
protected:
    void SetUp() override {
        PackTest::SetUp();
        test::ensureApplication();
        // Answers an alert with the code of its first button and keeps the message, so no alert
        // waits for an operator. The Option key test relies on that first button being the OK
        // answer.
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            alerts.push_back(panel.message);
            return panel.buttons.front().code;
        };
        ASSERT_TRUE(StartUp_VuzoHistDe());
        window = histEditorWindow();
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        ShutDown_VuzoHistDe();
        // Only the contrast test makes this world. Clearing the pointer after disposal keeps a
        // later TearDown from disposing it twice.
        if (gNaturalWd) DisposeGWorld(gNaturalWd);
        gNaturalWd = nullptr;
        gParam = gStamp = nullptr;
        gHISTdeNeedDialogType = 0;
        histEditor() = HistEditor{};
        HistObject::shared()->frames().clear();
        PackTest::TearDown();
    }

    // Builds a rectangle stamp and an object of the same 40 by 60 size, tied to it by stampNo. The
    // object starts as kKindRECT, so a write-back shows as a change to kKindHISTs.
    OBJ** objectOfStamp() {
        OBJ** stamp = makeStamp("HS", {0, 0, 40, 60}, kKindRECT);
        SideScope side(kSideA);
        OBJ** o = newObj();
        (**o).kind = kKindRECT;
        (**o).rect = {100, 100, 140, 160};
        (**o).stampNo = (**stamp).stampNo;
        return o;
    }

    // As members, the hook scopes are built before SetUp installs the alert answer and destroyed
    // after TearDown, so the shut-down still runs inside them.
    hooks::Hooks<ui::AlertHooks>::Scoped alertScope;
    hooks::Hooks<HistEditorHooks>::Scoped editorScope;
    HistEditorWindow* window = nullptr;
    std::vector<std::string> alerts;
};

// Open_VuzoHistDe answers 0 here as it does for an ordinary non-modal opening, so the return value
// alone does not tell a refusal; Is_VuzoHistDe_OpenWin has to be asked as well.
TEST_F(HistEditorWindowTest, NothingOpensBeforeStartUp) {
    ShutDown_VuzoHistDe();
    EXPECT_EQ(histEditorWindow(), nullptr);
    EXPECT_EQ(Open_VuzoHistDe(nullptr), 0);
    EXPECT_FALSE(Is_VuzoHistDe_OpenWin());
    EXPECT_FALSE(Is_VuzoHistDe_KeyWindow());
    EXPECT_FALSE(hide_VuzoHistDe_window());
    VuzoHistDe_CloseDrawer();
}

TEST_F(HistEditorWindowTest, TheFirstOpeningPatchesTheInterfaceOnce) {
    EXPECT_EQ(window->objectName(), QString(kHistWindowAutosave));
    // Four entries after start-up and six after the first opening: the patch belongs to the
    // opening, not to StartUp_VuzoHistDe.
    ASSERT_EQ(window->seekIn()->count(), 4);
    EXPECT_EQ(Open_VuzoHistDe(nullptr), 0);
    EXPECT_TRUE(Is_VuzoHistDe_OpenWin());
    ASSERT_EQ(window->seekIn()->count(), 6);
    EXPECT_EQ(window->seekIn()->itemText(4), "4");
    EXPECT_EQ(window->seekIn()->itemText(5), "5");
    auto* button = byTag<QAbstractButton>(window, kHistTagInsetButton);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->size(), QSize(27, 27));
    EXPECT_TRUE(button->text().isEmpty());
    auto* slider = byTag<QSlider>(window, kHistTagInsetSlider);
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->minimum(), 0);
    EXPECT_EQ(slider->maximum(), 90);
    EXPECT_FALSE(slider->parentWidget()->isVisible()) << "the inset box starts hidden";
    EXPECT_FALSE(window->extraButton()->isEnabled()) << "no object: no extra settings";

    // The inset box opens only on a frame that can take an inset, at the frame's inset.
    button->click();
    EXPECT_FALSE(slider->parentWidget()->isVisible()) << "no frame selected";
    // The header is the first array of the frame and its last value, 30, is the inset that the
    // slider must show once the box opens.
    plist::Dict frame;
    frame[std::string(hist::kFrameArray)] =
        plist::Array{plist::Value(plist::Array{0.0, 0.0, 60.0, 40.0, hist::kToolRect, 1.0, 0, 30}),
                     plist::Value(plist::Array{5.0, 5.0, 20.0, 10.0})};
    frame[std::string(hist::kParamArray)] = plist::Array{};
    HistObject::shared()->frames() = plist::Array{plist::Value(frame)};
    // Replacing the list selects nothing by itself; the inset button looks at the selected frame,
    // so frame 0 has to be picked first.
    window->frames().selFrameArray(0);
    button->click();
    EXPECT_TRUE(slider->parentWidget()->isVisible());
    EXPECT_EQ(slider->value(), 30);

    EXPECT_TRUE(hide_VuzoHistDe_window());
    EXPECT_FALSE(hide_VuzoHistDe_window()) << "hidden already";
    Open_VuzoHistDe(nullptr);
    EXPECT_EQ(window->patchCount(), 1);
    EXPECT_EQ(window->seekIn()->count(), 6);
    // Counts the buttons by tag over the whole window, because a second patch would add another
    // inset button that a plain byTag lookup would not reveal.
    const auto buttons = window->findChildren<QAbstractButton*>();
    EXPECT_EQ(
        std::count_if(buttons.begin(), buttons.end(),
                      [](QAbstractButton* b) { return b->property("tag").toInt() == kHistTagInsetButton; }),
        1);
}

TEST_F(HistEditorWindowTest, TheDialogModeAnswersOneOnOkAndTwoOnCancelAndWritesBackOnlyOnOk) {
    struct Case {
        int tag;
        int code;
        SInt16 kind;
    };
    for (const Case c : {Case{kHistTagCancel, 2, kKindRECT}, Case{kHistTagOK, 1, kKindHISTs}}) {
        SCOPED_TRACE(c.tag);
        OBJ** o = objectOfStamp();
        // Set again on each pass, since an opening uses the dialog mode up.
        setHistdeNeedDialogType(1);
        bool sawModal = false;
        // Has to be queued before the opening, which does not return until the dialog closes.
        // While the window is not yet visible the step returns false, to be asked again.
        test::whenReady(window, [&] {
            if (!window->isVisible()) return false;
            sawModal = QApplication::activeModalWidget() == window;
            // With the list emptied, the OK pass also shows that the object becomes kKindHISTs
            // without a single frame.
            HistObject::shared()->frames() = plist::Array{};
            byTag<QAbstractButton>(window, c.tag)->click();
            return true;
        });
        EXPECT_EQ(Open_VuzoHistDe(o), c.code);
        EXPECT_TRUE(sawModal);
        EXPECT_EQ((**o).kind, c.kind);
        EXPECT_FALSE(Is_VuzoHistDe_OpenWin());
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(gHISTdeNeedDialogType, 0) << "the dialog mode lives for one opening";
    }
}

TEST_F(HistEditorWindowTest, TheOpenEditorIsTheKeyWindowUntilItCloses) {
    OBJ** o = objectOfStamp();
    EXPECT_EQ(Open_VuzoHistDe(o), 0);
    window->activateWindow();
    // Activation arrives through the event loop, so the loop gives it up to 20 rounds. If it never
    // comes, the next check fails instead of the test hanging.
    for (int i = 0; i < 20 && !window->isActiveWindow(); ++i) QApplication::processEvents();
    EXPECT_TRUE(Is_VuzoHistDe_KeyWindow());
    // Opened first so that the close call has something to close; otherwise the check below would
    // pass without it.
    window->setDrawerOpen(2, true);
    VuzoHistDe_CloseDrawer();
    EXPECT_FALSE(window->drawerOpen(2));
    // OK writes back and closes.
    byTag<QAbstractButton>(window, kHistTagOK)->click();
    EXPECT_FALSE(Is_VuzoHistDe_OpenWin());
    EXPECT_FALSE(Is_VuzoHistDe_KeyWindow());
    EXPECT_EQ((**o).kind, kKindHISTs);
    EXPECT_TRUE(alerts.empty());
}

// The option controls hand their value to the frame operations: with Option held and the question
// answered OK every histogram object takes it at once; without Option only the edited object takes
// it, when OK writes it back.
TEST_F(HistEditorWindowTest, OptionControlsSetEveryHistogramObjectOnlyWithTheOptionKey) {
    constexpr int kOptionKeyCode = 58;
    using Field = SInt32 (*)(OBJ**);
    // The three fields have different widths, two SInt8 and one UInt16. Widening them to SInt32
    // lets one comparison serve all the cases.
    const Field seek = [](OBJ** o) { return SInt32(obj::get<SInt8>(o, kObjSeek)); };
    const Field steps = [](OBJ** o) { return SInt32(obj::get<SInt8>(o, kObjHistLocalSteps)); };
    const Field filter = [](OBJ** o) { return SInt32(obj::get<UInt16>(o, kObjHistPreFilter)); };
    // Tags and fields do not pair by their names: kHistTagSeekIn lands in kObjHistLocalSteps,
    // while kHistTagFindPix lands in kObjSeek.
    const struct {
        int tag;
        bool option;
        Field field;
        int value;
        const char* question; // null: none asked
    } cases[] = {
        {kHistTagSeekIn, true, steps, 3, "Set it up in all.( look for area)"},
        {kHistTagSeekIn, false, steps, 3, nullptr},
        {kHistTagFindPix, true, seek, 5, "Set it up in all.( find area)"},
        {kHistTagFindPix, false, seek, 5, nullptr},
        {kHistTagPreFilter, true, filter, 1, "Set it up in all.( use filter )"},
        {kHistTagPreFilter, false, filter, 1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "tag " << c.tag << (c.option ? " with Option" : ""));
        model::resetProgramState();
        // Without a camera picture the opening keeps the switches it had; each case starts fresh.
        histEditor() = HistEditor{};
        OBJ** edited = objectOfStamp();
        std::vector<OBJ**> others;
        // One histogram object on each side, so that the Option answer is seen to reach both lists
        // and not just the side of the edited object.
        for (SInt16 side : {kSideA, kSideB}) {
            SideScope scope(side);
            OBJ** o = newObj();
            (**o).kind = kKindHISTs;
            others.push_back(o);
        }
        OBJ** rect = newObj();
        (**rect).kind = kKindRECT;
        alerts.clear();

        ASSERT_EQ(Open_VuzoHistDe(edited), 0);
        // The key goes into the toolbox input state, not into a Qt modifier, because that is where
        // the controls look for Option.
        if (c.option) input::inputState().keyPressed(kOptionKeyCode);
        if (c.tag == kHistTagPreFilter) {
            window->preFilter()->click();
        } else {
            QComboBox* box = byTag<QComboBox>(window, c.tag);
            ASSERT_NE(box, nullptr);
            // Qt emits activated only for a choice made by the user, not for setCurrentIndex. The
            // index is therefore set first and the signal sent by hand, so that its receiver finds
            // the new value in place.
            box->setCurrentIndex(c.value);
            Q_EMIT box->activated(c.value);
        }
        // Released before OK is clicked, so the write-back runs without Option and the key cannot
        // stay down into the next case.
        input::inputState().keyReleased(kOptionKeyCode);
        EXPECT_EQ(alerts, c.question ? std::vector<std::string>{c.question} : std::vector<std::string>{});
        // Checked before OK and again after it. For kHistTagSeekIn with Option both objects
        // already read 3 here; without Option they read 0 here and must still read 0 once the
        // edited object has been written.
        for (OBJ** o : others) EXPECT_EQ(c.field(o), c.option ? c.value : 0);
        EXPECT_EQ(c.field(rect), 0) << "other kinds keep their own";

        byTag<QAbstractButton>(window, kHistTagOK)->click();
        EXPECT_EQ((**edited).kind, kKindHISTs);
        EXPECT_EQ(c.field(edited), c.value) << "the edited object takes the control's value on OK";
        for (OBJ** o : others) EXPECT_EQ(c.field(o), c.option ? c.value : 0);
    }
}

// The mask-file buttons run the real save and open panels, answered here as an operator would:
// the list saved in either form opens again equal, a cancelled save keeps the list that a
// cancelled open puts back, and no panel opens without frames.
TEST_F(HistEditorWindowTest, MaskFilePanelsSaveAndOpenTheFrameListAndCancelsKeepIt) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(testing::TempDir()) / "hist_mask_panels";
    // Clears what an interrupted earlier run may have left, so the exists check below can only see
    // a file saved by this run.
    fs::remove_all(folder);
    fs::create_directories(folder);
    struct Seen {
        QString title, proposed;
    };
    // Answers the next file panel: the chosen name in the folder, or Cancel when name is empty.
    auto answer = [&](Seen& seen, const std::string& name) {
        // The name is captured by value because answer() has returned by the time the panel comes
        // up. The folder and the seen record belong to the test body and outlive the panel, so
        // references to them will do.
        test::whenReady(window, [&seen, &folder, name] {
            auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!panel) return false;
            // fileNameEdit is the object name inside Qt's own file dialog. Where it is not found
            // the proposed name stays empty and the comparison with kMaskSampleName fails.
            auto* edit = panel->findChild<QLineEdit*>("fileNameEdit");
            seen = {panel->windowTitle(), edit ? edit->text() : QString()};
            if (name.empty()) {
                panel->reject();
                return true;
            }
            panel->selectFile(QString::fromStdString((folder / name).string()));
            // QFileDialog keeps accept protected, so it is invoked by name; the direct connection
            // runs it before this step returns.
            QMetaObject::invokeMethod(panel, "accept", Qt::DirectConnection);
            return true;
        });
    };
    auto frame = [](double at) {
        plist::Dict f;
        f[std::string(hist::kFrameArray)] =
            plist::Array{plist::Value(plist::Array{at, at, 60.0, 40.0, hist::kToolRect, 1.0, 0, 0}),
                         plist::Value(plist::Array{5.0, 5.0, 20.0, 10.0})};
        f[std::string(hist::kParamArray)] = plist::Array{};
        return plist::Value(f);
    };
    // The drawing view marks its picked frame in the header's flags (bit 0): the list without it.
    auto unpicked = [](plist::Array list) {
        for (plist::Value& f : list) {
            // Follows the path to the header, the first entry of kFrameArray, and clears bit 0
            // alone: flags of 3 become 2, flags of 2 stay 2. A header too short to hold flags is
            // left as it is.
            plist::Value* fa = f.dict() ? &f.dict()->at(std::string(hist::kFrameArray)) : nullptr;
            plist::Array* header = fa && fa->array() ? (*fa->array())[0].array() : nullptr;
            if (header && header->size() > hist::kHeadFlags)
                (*header)[hist::kHeadFlags] =
                    plist::Value(long((*header)[hist::kHeadFlags].number().value_or(0)) & ~1L);
        }
        return list;
    };
    ASSERT_EQ(Open_VuzoHistDe(nullptr), 0);
    // A reference to the shared working list, so the assignments below change the very list that
    // the window saves and loads.
    plist::Array& frames = HistObject::shared()->frames();

    frames.clear();
    // No answer is queued for this call, so a panel opening here would wait with nobody to close
    // it.
    EXPECT_FALSE(window->saveMaskFile()) << "nothing to save, no panel";

    const plist::Array kept{frame(0), frame(10)};
    for (const char* name : {"mask_Sample.msk", "frames.MSB"}) {
        SCOPED_TRACE(name);
        frames = kept;
        Seen seen;
        answer(seen, name);
        EXPECT_TRUE(window->saveMaskFile());
        EXPECT_EQ(seen.title.toStdString(), hist::kMaskSaveTitle);
        EXPECT_EQ(seen.proposed.toStdString(), hist::kMaskSampleName);
        ASSERT_TRUE(fs::exists(folder / name));
        // A different list of one frame goes in before the open, so that only a real load can
        // bring back the two saved frames.
        frames = plist::Array{frame(30)};
        answer(seen, name);
        EXPECT_TRUE(window->loadMaskFile());
        EXPECT_EQ(unpicked(frames), kept);
    }

    Seen seen;
    answer(seen, "");
    EXPECT_FALSE(window->saveMaskFile());
    EXPECT_EQ(unpicked(frames), kept) << "a cancelled save leaves the list";
    // The list now holds three frames, at 0, 10 and 50. Finding two after the cancelled open shows
    // that the list was put back and not merely left alone.
    frames.push_back(frame(50));
    answer(seen, "");
    EXPECT_FALSE(window->loadMaskFile());
    EXPECT_EQ(unpicked(frames), kept) << "a cancelled open puts back the list of the cancelled save";
    fs::remove_all(folder);
}

// A rectangle frame with one grey set of the given window.
plist::Value toolFrame(double at, long number, double lower, double upper, long inset = 0) {
    plist::Dict f;
    // Here the position goes into the rectangle and the header starts at 0, 0, unlike the frame
    // helper of the mask-file test. The inset fills the header's last place.
    f[std::string(hist::kFrameArray)] =
        plist::Array{plist::Value(plist::Array{0.0, 0.0, 60.0, 40.0, hist::kToolRect, 1.0, 0, inset}),
                     plist::Value(plist::Array{at, at, 20.0, 10.0})};
    plist::Dict set;
    set[std::string(hist::kLower)] = lower;
    set[std::string(hist::kUpper)] = upper;
    set[std::string(hist::kOkPercent)] = 50.0;
    set[std::string(hist::kItemRGB)] = "GRAY";
    set[std::string(hist::kMatchNG)] = 0;
    f[std::string(hist::kParamArray)] = plist::Array{plist::Value(set)};
    f[std::string(hist::kFrameNumber)] = number;
    f[std::string(hist::kOrNumber)] = 0;
    return plist::Value(f);
}

TEST_F(HistEditorWindowTest, TheToolButtonsGiveTheDrawingViewItsToolKind) {
    std::vector<int> told;
    window->toolKindChanged = [&told](int kind) { told.push_back(kind); };
    EXPECT_EQ(window->getToolSelectItem(), 1) << "a rectangle to begin with";
    EXPECT_EQ(window->penSize(), 8);
    auto* matrix = byTag<QWidget>(window, kHistTagToolMatrix);
    ASSERT_NE(matrix, nullptr);
    const auto buttons = matrix->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 7);
    // Tool kinds count from 1 and buttons from 0, so the button at index 2 gives kind 3 and the
    // last of the seven, at index 6, gives kind 7.
    buttons[2]->click();
    EXPECT_EQ(window->getToolSelectItem(), 3);
    EXPECT_EQ(window->toolKind(), 3);
    window->toolSelectAction(7);
    EXPECT_TRUE(buttons[6]->isChecked());
    EXPECT_EQ(window->getToolSelectItem(), 7);
    window->toolSelectAction(8); // no such tool
    EXPECT_EQ(window->toolKind(), 7);
    // A click and a toolSelectAction call each report once; the refused kind 8 reports nothing and
    // leaves kind 7 chosen.
    EXPECT_EQ(told, (std::vector<int>{3, 7}));
}

TEST_F(HistEditorWindowTest, TheFrameTablesSelectAndEditTheWorkingList) {
    ASSERT_EQ(Open_VuzoHistDe(nullptr), 0);
    plist::Array& frames = HistObject::shared()->frames();
    frames = plist::Array{toolFrame(0, 1, 0.2, 0.4), toolFrame(10, 2, 0.5, 0.7)};
    // The list was filled behind the window's back, so the tables have to be told to read it again
    // before their rows are checked.
    window->refreshFrames();
    QTableWidget* table = window->frameTables()->frameTable();
    QTableWidget* sets = window->frameTables()->setTable();
    ASSERT_EQ(table->rowCount(), 2);
    // Moving the current row selects the frame in the working list, and the set table then follows
    // to that frame's one set, whose lower bound 0.5 shows as 0.5000.
    table->setCurrentCell(1, 0);
    EXPECT_EQ(HistObject::shared()->selectedIndex(), 1);
    ASSERT_EQ(sets->rowCount(), 1);
    EXPECT_EQ(sets->item(0, HistFrameTables::kColLower)->text(), "0.5000");

    const int before = histEditor().controls.edited;
    table->item(1, HistFrameTables::kColNumber)->setText("7");
    EXPECT_EQ(hist::intOf(frames[1], hist::kFrameNumber), 7);
    sets->item(0, HistFrameTables::kColLower)->setText("0.55");
    EXPECT_NEAR(window->frames().getLower(), 0.55, 1e-6);
    sets->item(0, HistFrameTables::kColUpper)->setText("wide");
    EXPECT_NEAR(window->frames().getUpper(), 0.7, 1e-6) << "a text that is no number changes nothing";
    EXPECT_EQ(sets->item(0, HistFrameTables::kColUpper)->text(), "0.7000");
    // The new number 7 and the lower bound 0.55 count as edits; the refused text, and the 0.7000
    // put back into its cell, do not.
    EXPECT_EQ(histEditor().controls.edited, before + 2);

    // A dragged row carries its text and comes back only onto its own table; the order stays.
    std::unique_ptr<QMimeData> dragged(table->model()->mimeData({table->model()->index(0, 0)}));
    ASSERT_NE(dragged, nullptr);
    EXPECT_EQ(dragged->text().toStdString(), kFrameDragText);
    EXPECT_TRUE(HistFrameTable::acceptsDrop(table, table));
    EXPECT_FALSE(HistFrameTable::acceptsDrop(sets, table));
    // Qt gives a null source for a drag that comes from another application, so this stands for a
    // row dropped from outside.
    EXPECT_FALSE(HistFrameTable::acceptsDrop(nullptr, table));
}

TEST_F(HistEditorWindowTest, TheInsetBoxFadesAwayWhenThePointerLeavesIt) {
    ASSERT_EQ(Open_VuzoHistDe(nullptr), 0);
    HistObject::shared()->frames() = plist::Array{toolFrame(0, 1, 0.2, 0.4, 40)};
    window->frames().selFrameArray(0);
    QPushButton* button = window->getInsetButton();
    QFrame* box = window->getInsetBox();
    ASSERT_NE(button, nullptr);
    ASSERT_NE(box, nullptr);
    button->click();
    EXPECT_TRUE(window->insetBoxShown());
    EXPECT_TRUE(window->autoHideRunning());
    EXPECT_NE(box->styleSheet().indexOf("blue"), -1) << "an inset above 9 shows blue";

    auto pointAt = [](QPoint global) {
        // Point takes the vertical value first, hence y before x. The position is global, and
        // autoHide reads it from the input state instead of the real cursor.
        input::inputState().mouseMoved(Point{short(global.y()), short(global.x())});
    };
    pointAt(box->mapToGlobal(box->rect().center()));
    // Called directly so that the test need not wait for the timer behind it.
    window->autoHide();
    EXPECT_TRUE(window->insetBoxShown()) << "the pointer is inside: keep waiting";
    EXPECT_TRUE(window->autoHideRunning());
    pointAt(box->mapToGlobal(box->rect().bottomRight() + QPoint(30, 30)));
    window->autoHide();
    // The box counts as closed as soon as the fade starts, while its widget stays visible until
    // the fade is over; the wait below covers that gap.
    EXPECT_FALSE(window->insetBoxShown());
    EXPECT_FALSE(window->autoHideRunning());
    EXPECT_TRUE(QTest::qWaitFor([box] { return !box->isVisible(); }, 5000)) << "hidden when the fade ends";

    // The slider below 10 means no inset and a white box.
    button->click();
    auto* slider = byTag<QSlider>(window, kHistTagInsetSlider);
    slider->setValue(5);
    EXPECT_NE(box->styleSheet().indexOf("white"), -1);
    button->click();
    EXPECT_FALSE(window->insetBoxShown()) << "the button closes an open box";
}

TEST_F(HistEditorWindowTest, TheContrastBoxTakesTheFilteredPictureOnlyForTheSelectedObject) {
    OBJ** o = objectOfStamp();
    // With no selected object the opening leaves the extra button disabled, which is the first
    // half of this test.
    gSelObj = nullptr;
    ASSERT_EQ(Open_VuzoHistDe(o), 0);
    const Rect area{0, 0, 20, 30};
    ASSERT_EQ(NewGWorld(&gNaturalWd, 32, &area, nullptr, nullptr, 0), noErr);
    histEditor().pictures.setUpPictsImage({GWorldToNSImage(gNaturalWd)});
    const NSImagePtr first = histEditor().pictures.entries().at(0).pict;
    auto* contrast = byTag<QCheckBox>(window, kHistTagContrast);
    ASSERT_NE(contrast, nullptr);
    ASSERT_FALSE(window->extraButton()->isEnabled()) << "not the selected object";
    const int before = histEditor().controls.edited;
    contrast->click();
    EXPECT_EQ(histEditor().pictures.entries().at(0).pict, first);
    EXPECT_EQ(histEditor().controls.edited, before + 1);
    // Between the two clicks only this button's enabled state changes and gSelObj stays null, so
    // the contrast box goes by the button when it decides whether to rebuild the picture. The
    // second click also turns the switch off again.
    window->extraButton()->setEnabled(true);
    contrast->click();
    EXPECT_NE(histEditor().pictures.entries().at(0).pict, first) << "picture 0 again with the switches";
    EXPECT_FALSE(histEditor().controls.contrast);
}

TEST_F(HistEditorWindowTest, TheWindowFrameIsKeptUnderItsAutosaveName) {
    ASSERT_EQ(Open_VuzoHistDe(nullptr), 0);
    // The size stays above the minimum hint, so the layout has no reason to enlarge the window and
    // the geometry can be compared exactly.
    const QRect frame(30, 40, window->minimumSizeHint().width() + 50,
                      window->minimumSizeHint().height() + 60);
    window->setGeometry(frame);
    EXPECT_TRUE(hide_VuzoHistDe_window());
    // Hiding is what stores the frame: the entry is already there before the shut-down.
    auto kept = UserDefaults::standard().object("NSWindow Frame RGB_HIST_WIN_SAVE");
    ASSERT_TRUE(kept && kept->string());
    ShutDown_VuzoHistDe();
    ASSERT_TRUE(StartUp_VuzoHistDe());
    // Start-up makes the window anew, so it is fetched again here; the fixture's pointer is from
    // before the shut-down.
    EXPECT_EQ(histEditorWindow()->geometry(), frame);
}

} // namespace
