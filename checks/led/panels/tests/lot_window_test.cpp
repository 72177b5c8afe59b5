// The lot control window offscreen on a fresh folder root, its buttons pressed by tag and its
// fields typed into, with the program change, the lot start report and the run recorded: the lot
// start sheet's OK and cancel, the data file names and their window, the lot setting sheets, the
// lot-end title, the program by product number and the window slots the lot control calls.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include <cstring>
#include <string>
#include <vector>

#include "checks/led/lot_control.h"
#include "checks/led/lot_hooks.h"
#include "checks/led/panels/lot_window.h"
#include "files/program_file.h"
#include "machine/run_flag.h"
#include "model/objects/tests/store_fixture.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/system/system_info.h"
#include "platform/toolbox/file_manager.h"
#include "tests/support/scoped_value.h"
#include "ui/panels/tests/panels_test_support.h"
#include "ui/panels/tm_utility.h"

namespace q7n::test {
namespace {

using led::TRXLWController;
using led::TRXLWWindowController;

// Searches all descendants of root, at any depth but not root itself, for the first T whose
// dynamic "key" property matches. Most callers dereference the result at once, so a key that is
// missing or sits on another widget class crashes the test instead of failing it; type() checks
// first.
template <class T> T* byKey(QWidget* root, const char* key) {
    for (T* w : root->findChildren<T*>())
        if (w->property("key").toString() == QLatin1String(key)) return w;
    return nullptr;
}

// Builds the string array form in which trxlw_fileArray is stored. An empty list gives an empty
// array, which differs from an array holding just "-----".
plist::Value names(std::initializer_list<const char*> list) {
    plist::Array a;
    for (const char* n : list) a.emplace_back(n);
    return plist::Value(a);
}

// The window controller and the lot controller are shared objects, so whatever one test leaves in
// them would reach the next. TearDown therefore discards both, and the scoped members put the
// hooks and gNowRun back afterwards.
class LotWindowTest : public StoreTest {
protected:
    // Order matters here: Qt needs the application object before any widget is made, and the
    // preferences handle is allocated before setActive writes preferences. registerLotWindow runs
    // before the two hooks are replaced, so the recording versions are the ones left in place.
    void SetUp() override {
        StoreTest::SetUp();
        ensureApplication();
        gPreH = NewHandleClear(kPrefersSize);
        setActive(false);
        // The lot start test reads both buffers as C strings, so they start as zeros and no text
        // from an earlier test can satisfy it.
        std::memset(myConfig, 0, sizeof myConfig);
        std::memset(gLoginUserName, 0, sizeof gLoginUserName);
        led::registerLotWindow();
        auto& up = led::lotControlHooks();
        // Counts the reports and answers 0, the no-error result, so the window sees a lot start
        // that succeeded.
        up.TRXLW_LotStart = [this] {
            ++lotStarts;
            return OSErr(0);
        };
        // Reads openAnswer at the time of the call, so a test can change the answer between two
        // presses.
        up.OpenFromBarcodeInput = [this](const char* code) {
            codes.emplace_back(code);
            return openAnswer;
        };
    }
    // Both controllers go while the preferences handle still exists. The pointer is then cleared
    // so that no disposed handle stays reachable through gPreH.
    void TearDown() override {
        TRXLWWindowController::discard();
        TRXLWController::discard();
        DisposeHandle(gPreH);
        gPreH = nullptr;
        StoreTest::TearDown();
    }
    // Rewrites the whole option word: the lot control bit is set either way and plate adds the DP
    // plate bit. The DP plate sheet also needs customisation 3; with 2 the plate bit alone still
    // gives the ordinary sheet.
    static void setActive(bool plate, UInt8 customisation = 3) {
        prefs::write<UInt8>(led::kPrefCustomisation, customisation);
        prefs::write<UInt32>(led::kPrefCustomerOptions,
                             led::kCustomerLotControl | (plate ? led::kCustomerDPPlate : 0u));
    }
    static TRXLWWindowController& win() { return TRXLWWindowController::shared(); }
    // Returns the live preference object, so setValue on it changes what the window works with. A
    // test that wants a snapshot has to copy it into a value.
    static led::TRXLWPreference& state() { return TRXLWController::defaultObject().statePref(); }
    static led::TRXLWPreference& setting() { return TRXLWController::defaultObject().settingPref(); }
    std::filesystem::path folder() const { return *pathOfVelkora_AOI() / "TRXLW"; }
    // The ASSERT returns from this helper and not from the calling test, so after a missing tag
    // the test goes on with the button unpressed.
    static void press(QWidget* root, int tag) {
        QAbstractButton* b = byTag<QAbstractButton>(root, tag);
        ASSERT_NE(b, nullptr) << "tag " << tag;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Selecting all first makes the typed text replace the old content. Key clicks go through the
    // same edit path as a user's typing, which setText would bypass, and no Return follows, so the
    // window has to pick up the text by itself.
    static void type(QWidget* root, const char* key, const QString& text) {
        QLineEdit* e = byKey<QLineEdit>(root, key);
        ASSERT_NE(e, nullptr) << key;
        e->selectAll();
        QTest::keyClicks(e, text);
    }
    // Runs the file window from the setting sheet; act is done inside its modal run.
    void runFileWindow(std::function<void(QDialog*)> act) {
        QDialog* files = win().fileWindow();
        // Queued before the button is pressed, because the press does not return until the file
        // window's modal run has ended. For the same reason act must finish by pressing OK or
        // cancel, or the test hangs.
        whenReady(files, [files, act] {
            if (!files->isVisible()) return false;
            act(files);
            return true;
        });
        QDialog* sheet = win().settingWindow();
        press(sheet, 3);
    }

    TempRoot root;
    FakeClock clock;
    RecordingPresenter presenter;
    hooks::Hooks<led::LotControlHooks>::Scoped lotHooks;
    int lotStarts = 0;
    ScopedValue<SInt32> running{gNowRun, 0};
    // The answer given to the product number lookup. Of the values tested, 1 and 3 turn the
    // product number flag on, and 1 also takes over the program name.
    short openAnswer = 1;
    // Holds copies of the codes, so they can be compared after the caller's character buffer is
    // gone.
    std::vector<std::string> codes;
};

// The current program is Next.q7n while the state names Old.q7n, so a sheet that took the current
// name into the state and did not give it back on cancel would show up in the comparison.
TEST_F(LotWindowTest, CancelledLotStartRestoresEveryStateValueThenMarksTheLotEnded) {
    ScopedValue<FSSpec> program{gFs, FSSpec{}};
    std::filesystem::create_directories(root.path() / "programs");
    // fnfErr is the wanted answer: the file does not exist, but its folder does, and that is
    // enough for the spec to be filled in.
    ASSERT_EQ(fm::makeSpec(root.path() / "programs" / "Next.q7n", &gFs), fnfErr);
    setting().setValue("trxlw_fileArray", names({"-----", "a.csv"}));
    auto& s = state();
    s.setValue("stateLotStart", plist::Value(true));
    s.setValue("stateLotEnd", plist::Value(false));
    s.setValue("trxlw_lotNo", plist::Value("L1"));
    s.setValue("trxlw_fileName", plist::Value("a.csv"));
    s.setValue("trxlw_programName", plist::Value("Old.q7n"));
    s.setValue("numberOfPCB", plist::Value(7));
    s.setValue("totalDustAtLOT", plist::Value(3));
    // A copy, not a reference; with a reference the later comparison would set the state against
    // itself.
    led::TRXLWPreference before = s;

    press(win().window(), 1);
    QDialog* sheet = win().lotStartWindow();
    ASSERT_TRUE(sheet->isVisible());
    type(sheet, "trxlw_lotNo", "L2");
    byKey<QSpinBox>(sheet, "trxlw_lotEndNumberOfPCB")->setValue(99);
    press(sheet, 2);

    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(lotStarts, 0);
    // The two lot flags are the exception to the restore. The lot was open before the sheet
    // appeared, yet cancel leaves it ended, so the expected copy is changed from start true, end
    // false to the reverse.
    before.setValue("stateLotEnd", plist::Value(true));
    before.setValue("stateLotStart", plist::Value(false));
    for (const char* key : {"trxlw_lotNo", "trxlw_fileName", "trxlw_programName", "numberOfPCB",
                            "totalDustAtLOT", "trxlw_lotEndNumberOfPCB", "stateLotEnd", "stateLotStart"}) {
        // Checked before the next line, which dereferences the value found for the key.
        ASSERT_TRUE(s.has(key)) << key;
        EXPECT_EQ(*s.value(key), *before.value(key)) << key;
    }
    // The typed value did not wait for a later OK either.
    press(win().window(), 1);
    // The same dialog object serves both openings. OK now commits whatever the lot number field
    // holds, so L1 shows that the cancelled L2 was not left in it.
    press(sheet, 1);
    EXPECT_EQ(s.string("trxlw_lotNo").value_or(""), "L1");
}

// The counters begin at 12 and 4, so a zero read back later has to come from the OK and not from a
// fresh state.
TEST_F(LotWindowTest, LotStartOKZeroesTheCountersWritesTheStateAndReportsOnce) {
    auto& s = state();
    s.setValue("numberOfPCB", plist::Value(12));
    for (const char* k : {"totalReginLeakAtLOT", "totalBubbleAtLOT", "totalDustAtLOT", "totalLegNGAtLOT"})
        s.setValue(k, plist::Value(4));

    press(win().window(), 1);
    QDialog* sheet = win().lotStartWindow();
    type(sheet, "trxlw_lotNo", "LOT-9");
    type(sheet, "trxlw_operatorNo", "op7");
    press(sheet, 1);

    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(lotStarts, 1);
    // The lot number is also kept as a C string inside the configuration block, at offset
    // kConfigLotText.
    EXPECT_STREQ(reinterpret_cast<const char*>(myConfig) + kConfigLotText, "LOT-9");
    EXPECT_STREQ(gLoginUserName, "op7");
    // Reads the file back instead of asking the state object, which proves that OK saved the
    // values and did not just change them in memory.
    auto file = plist::readFile(folder() / "State.plist");
    ASSERT_TRUE(file && file->isDict());
    EXPECT_EQ(file->find("trxlw_lotNo")->string() ? *file->find("trxlw_lotNo")->string() : "", "LOT-9");
    // Four of these nine counters (no LED, crack, resin adhesion, lack) were not set above, so OK
    // has to write them even when the test never gave them a value.
    for (const char* k :
         {"numberOfPCB", "totalReginLeakAtLOT", "totalBubbleAtLOT", "totalNoLEDAtLOT", "totalCrackAtLOT",
          "totalReginAdhesionLOT", "totalLackAtLOT", "totalLegNGAtLOT", "totalDustAtLOT"}) {
        ASSERT_NE(file->find(k), nullptr) << k;
        EXPECT_EQ(file->find(k)->number(), 0.0) << k;
    }
    // The flags are read as numbers, true as 1.0 and false as 0.0.
    EXPECT_EQ(file->find("stateLotStart")->number(), 1.0);
    EXPECT_EQ(file->find("stateLotEnd")->number(), 0.0);
    EXPECT_TRUE(TRXLW_canInspectionStart());
}

// With "b.csv" set and a list of "-----" and "a.csv", opening the sheet rewrites the state to
// "-----". With an empty list even "a.csv" is replaced.
TEST_F(LotWindowTest, DataFileNameNotInTheListBecomesDashesWhenTheSheetOpens) {
    struct Case {
        const char* name;
        plist::Value array;
        const char* opensWith;
    };
    const std::vector<Case> cases = {
        {"a.csv", names({"-----", "a.csv"}), "a.csv"},
        {"b.csv", names({"-----", "a.csv"}), "-----"},
        {"a.csv", names({}), "-----"},
    };
    for (const Case& c : cases) {
        setting().setValue("trxlw_fileArray", c.array);
        state().setValue("trxlw_fileName", plist::Value(c.name));
        win().lotStart();
        EXPECT_EQ(state().string("trxlw_fileName").value_or(""), c.opensWith) << c.name;
        // With an empty array the combo box has no entry to show, so its text is empty although
        // the state says "-----".
        EXPECT_EQ(byKey<QComboBox>(win().lotStartWindow(), "trxlw_fileName")->currentText().toStdString(),
                  c.array.array()->empty() ? "" : c.opensWith);
        // Cancel comes after the checks because it puts the earlier file name back into the state.
        press(win().lotStartWindow(), 2);
    }
}

// The search starts at the name without a number and takes the lowest gap, whatever the order of
// the rows: with untitled2.csv, untitled.csv and lot.csv present the answer is untitled1.csv, not
// untitled3.csv.
TEST_F(LotWindowTest, NewNameIsTheFirstFreeUntitled) {
    struct Case {
        std::vector<const char*> rows;
        const char* added;
    };
    const std::vector<Case> cases = {
        {{"untitled.csv", "untitled1.csv"}, "untitled2.csv"},
        {{"untitled1.csv"}, "untitled.csv"},
        {{}, "untitled.csv"},
        {{"untitled2.csv", "untitled.csv", "lot.csv"}, "untitled1.csv"},
        {{"untitled1.csv", "untitled.csv"}, "untitled2.csv"},
    };
    for (const Case& c : cases) {
        std::vector<led::FileRow> rows;
        for (const char* r : c.rows) rows.push_back({r, r});
        EXPECT_EQ(led::newFileName(rows), c.added) << c.rows.size();
    }
}

TEST_F(LotWindowTest, FileWindowAddsRemovesAndKeepsTheListOnCancel) {
    setting().setValue("trxlw_fileArray", names({"-----", "untitled1.csv", "keep.csv"}));
    win().lotSetting();
    ASSERT_TRUE(win().settingWindow()->isVisible());

    // Cancel after adding and removing: the list stays as it was.
    runFileWindow([](QDialog* files) {
        press(files, 3);
        press(files, 3);
        auto* table = files->findChild<QTableWidget*>();
        table->selectRow(0);
        press(files, 4);
        press(files, 2);
    });
    EXPECT_EQ(*setting().value("trxlw_fileArray"), names({"-----", "untitled1.csv", "keep.csv"}));
    // The rows must not survive the window, or the next opening would start from the cancelled
    // edits.
    EXPECT_EQ(win().fileTable()->rowCount(), 0) << "the controller is emptied";

    // OK: the rows in their order behind "-----"; a name being typed counts.
    runFileWindow([](QDialog* files) {
        auto* table = files->findChild<QTableWidget*>();
        press(files, 3);
        // The leading "-----" is not shown as a row. The table starts with untitled1.csv and
        // keep.csv, so the added name is row 2.
        EXPECT_EQ(table->item(2, 0)->text(), "untitled.csv");
        // Removes keep.csv, which leaves untitled1.csv in row 0 and untitled.csv in row 1.
        table->selectRow(1);
        press(files, 4);
        table->setCurrentCell(0, 0);
        // Opens the in-place editor. The events are processed next so that it holds the focus,
        // which is how the test finds it.
        table->editItem(table->item(0, 0));
        QApplication::processEvents();
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        // An ASSERT would leave the lambda here without pressing OK, and the modal run would never
        // end. The check therefore carries on to the press even when it fails.
        EXPECT_NE(editor, nullptr);
        if (editor) editor->setText("renamed.csv");
        // The editor is still open at this point, so OK has to commit its text before it collects
        // the rows.
        press(files, 1);
    });
    EXPECT_EQ(*setting().value("trxlw_fileArray"), names({"-----", "renamed.csv", "untitled.csv"}));

    // The sheet's cancel takes back the file window's change as well.
    press(win().settingWindow(), 2);
    // The setting sheet has been open since lotSetting(), so its cancel goes back to the list from
    // before both file window runs.
    EXPECT_EQ(*setting().value("trxlw_fileArray"), names({"-----", "untitled1.csv", "keep.csv"}));
}

// Both counts start at 40 and 25 is entered. OK with a lot open changes the default alone, so the
// running lot keeps its 40; OK with no lot open changes both; cancel changes neither.
TEST_F(LotWindowTest, DefaultBoardCountReachesTheStateOnlyWithNoLotOpen) {
    struct Case {
        bool lotOpen;
        int button; // 1 OK, 2 Cancel
        std::int64_t lotCount;
        std::int64_t defaultCount;
    };
    const std::vector<Case> cases = {{true, 1, 40, 25}, {false, 1, 25, 25}, {false, 2, 40, 40}};
    for (const Case& c : cases) {
        // Clears the file of the previous case, so finding it later proves that this case wrote
        // it. Removing a file that does not exist is not an error.
        std::filesystem::remove(folder() / "Setting.plist");
        state().setValue("stateLotStart", plist::Value(c.lotOpen));
        state().setValue("trxlw_lotEndNumberOfPCB", plist::Value(40));
        setting().setValue("defaultLotEndNumberOfPCB", plist::Value(40));
        press(win().window(), 3);
        QDialog* sheet = win().settingWindow();
        ASSERT_TRUE(sheet->isVisible());
        byKey<QSpinBox>(sheet, "defaultLotEndNumberOfPCB")->setValue(25);
        press(sheet, c.button);
        EXPECT_FALSE(sheet->isVisible());
        EXPECT_EQ(state().integer("trxlw_lotEndNumberOfPCB"), c.lotCount) << c.lotOpen << c.button;
        EXPECT_EQ(setting().integer("defaultLotEndNumberOfPCB"), c.defaultCount) << c.lotOpen << c.button;
        auto saved = plist::readFile(folder() / "Setting.plist");
        EXPECT_EQ(saved.has_value(), c.button == 1) << "only OK writes the settings";
        if (saved) {
            EXPECT_EQ(saved->find("defaultLotEndNumberOfPCB")->number(), 25.0);
        }
        // This is the one combination in which the lot's own count changes, so the state file must
        // carry the 25 as well.
        if (!c.lotOpen && c.button == 1) {
            auto st = plist::readFile(folder() / "State.plist");
            ASSERT_TRUE(st);
            EXPECT_EQ(st->find("trxlw_lotEndNumberOfPCB")->number(), 25.0);
        }
    }
}

// A run blocks both kinds of sheet. Otherwise the DP plate sheet needs the plate option together
// with customisation 3, and the last case, plate with 2, falls back to the ordinary sheet.
TEST_F(LotWindowTest, LotSettingOpensTheSheetOfTheLineOrNothingDuringARun) {
    struct Case {
        bool running;
        bool plate;
        UInt8 customisation;
        int sheet; // 0 none, 1 ordinary, 2 DP plate
    };
    const std::vector<Case> cases = {
        {true, false, 3, 0}, {true, true, 3, 0},  {false, false, 3, 1},
        {false, true, 3, 2}, {false, true, 2, 1},
    };
    for (const Case& c : cases) {
        setActive(c.plate, c.customisation);
        // Written directly; the fixture's scoped value puts the original back after the test.
        gNowRun = c.running ? 1 : 0;
        win().myAction(3);
        EXPECT_EQ(win().settingWindow()->isVisible(), c.sheet == 1) << c.running << c.plate;
        EXPECT_EQ(win().settingDPPlateWindow()->isVisible(), c.sheet == 2) << c.running << c.plate;
        // Closes the sheet so that it is not still visible when the next case checks for it.
        if (c.sheet != 0) press(c.sheet == 1 ? win().settingWindow() : win().settingDPPlateWindow(), 2);
    }
}

// The number is the lot end count minus the boards counted: 40 - 35 gives (5), and 40 - 42 gives
// (-2) because it is not held at zero. It appears when automatic lot end is on and a lot is open;
// if either is missing, the plain title stays.
TEST_F(LotWindowTest, LotEndTitleShowsTheBoardsLeftWithAutomaticLotEnd) {
    struct Case {
        bool autoEnd;
        bool open;
        int lotEnd;
        int counted;
        const char* suffix;
    };
    const std::vector<Case> cases = {
        {true, true, 40, 35, "(5)"}, {true, true, 40, 42, "(-2)"}, {true, true, 40, 40, "(0)"},
        {false, true, 40, 35, ""},   {true, false, 40, 35, ""},
    };
    // Fetched through the localisation lookup, so the comparison does not depend on the language
    // in use.
    const QString lotEnd = ui::TMUtility::localizedStringForKey("lotEnd", QString());
    for (const Case& c : cases) {
        state().setValue("trxlw_autoLotEnd", plist::Value(c.autoEnd));
        state().setValue("stateLotStart", plist::Value(c.open));
        state().setValue("trxlw_lotEndNumberOfPCB", plist::Value(c.lotEnd));
        state().setValue("numberOfPCB", plist::Value(c.counted));
        // Goes through the hook that registerLotWindow installed, so the registration is tested
        // along with the title.
        led::lotControlHooks().updateLotEndTitle();
        QPushButton* b = win().lotEndButton();
        EXPECT_EQ(b->text(), lotEnd + c.suffix) << c.counted;
        EXPECT_TRUE(b->font().bold());
        EXPECT_EQ(b->font().pointSize(), 20);
    }
}

// The limit counts bytes: 127 are accepted and 128 refused, also when they are only 64 characters.
// A refused number, or a value that is not a string, is removed from the state; an empty string is
// left there and nothing is asked.
TEST_F(LotWindowTest, ProductNumberSelectsTheProgramUnlessTooLong) {
    struct Case {
        plist::Value productNo;
        bool asked;
        bool cleared;
    };
    const std::string e128 = [] {
        std::string s;
        for (int i = 0; i < 64; ++i) s += "\xC3\xA9"; // 64 characters, 128 bytes
        return s;
    }();
    const std::vector<Case> cases = {
        {plist::Value(std::string(127, 'P')), true, false},
        {plist::Value(std::string(128, 'P')), false, true},
        {plist::Value(e128), false, true},
        {plist::Value(""), false, false},
        {plist::Value(5), false, true},
    };
    for (const Case& c : cases) {
        codes.clear();
        state().setValue("trxlw_productNo", c.productNo);
        // Removed before the press, so its presence afterwards shows whether the lookup was
        // reached.
        state().remove("trxlw_enableProductNo");
        press(win().window(), 10);
        EXPECT_EQ(codes.size(), c.asked ? 1u : 0u);
        EXPECT_EQ(state().has("trxlw_productNo"), !c.cleared);
        if (c.asked) {
            EXPECT_EQ(codes.front(), *c.productNo.string());
        }
        EXPECT_EQ(state().has("trxlw_enableProductNo"), c.asked);
    }
    // A number typed into the panel is used before any OK.
    codes.clear();
    // The last case left no product number in the state, so AB12 can only have come from the
    // field.
    type(win().window(), "trxlw_productNo", "AB12");
    press(win().window(), 10);
    EXPECT_EQ(codes, std::vector<std::string>{"AB12"});
}

// Result 1 sets the flag and takes the name from gFs; result 3 sets the flag but keeps Before.q7n;
// 2 and 0 clear the flag and keep the name.
TEST_F(LotWindowTest, ProgramChangeResultSetsTheProductNumberFlag) {
    ScopedValue<FSSpec> program{gFs, FSSpec{}};
    std::filesystem::create_directories(root.path() / "programs");
    ASSERT_EQ(fm::makeSpec(root.path() / "programs" / "Opened.q7n", &gFs), fnfErr);
    struct Case {
        short result;
        bool enabled;
        const char* programName;
    };
    const std::vector<Case> cases = {
        {1, true, "Opened.q7n"}, {3, true, "Before.q7n"}, {2, false, "Before.q7n"}, {0, false, "Before.q7n"}};
    for (const Case& c : cases) {
        openAnswer = c.result;
        state().setValue("trxlw_programName", plist::Value("Before.q7n"));
        state().setValue("trxlw_productNo", plist::Value("CODE1"));
        win().myAction(10);
        EXPECT_EQ(state().boolean("trxlw_enableProductNo"), c.enabled) << c.result;
        // A failed lookup stores the flag as false and does not remove it, unlike a refused
        // product number, where no flag is written.
        EXPECT_TRUE(state().has("trxlw_enableProductNo"));
        EXPECT_EQ(state().string("trxlw_programName").value_or(""), c.programName) << c.result;
    }
}

TEST_F(LotWindowTest, LotControlSlotsShowHideAndRunTheLotEndWindow) {
    auto& up = led::lotControlHooks();
    EXPECT_FALSE(up.windowVisible());
    TRXLW_openLotControlWindow();
    // The panel's own buttons carry the bold 20-point titles; the sheets' buttons keep theirs.
    for (QPushButton* b : win().window()->findChildren<QPushButton*>()) {
        // findChildren also returns the buttons of dialogs parented to the panel. Each dialog is a
        // window of its own, so window() tells the two groups apart.
        const bool panelButton = b->window() == win().window();
        EXPECT_EQ(b->font().bold() && b->font().pointSize() == 20, panelButton)
            << b->objectName().toStdString();
    }
    EXPECT_TRUE(up.windowVisible());
    EXPECT_TRUE(win().window()->isVisible());
    TRXLW_closeLotControlWindow(0);
    EXPECT_FALSE(up.windowVisible());

    struct Case {
        int tag;
        short answer;
    };
    for (const Case& c : {Case{1, 1}, Case{2, 0}}) {
        QDialog* end = win().lotEndWindow();
        // Has to be queued before runLotEndWindow, which blocks until a button closes the dialog.
        // OK then answers 1 and cancel 0.
        whenReady(end, [end, tag = c.tag] {
            if (!end->isVisible()) return false;
            press(end, tag);
            return true;
        });
        EXPECT_EQ(up.runLotEndWindow(), c.answer) << c.tag;
        EXPECT_FALSE(end->isVisible());
    }

    // Tags the panel does not know open nothing.
    for (int tag : {0, 4, 9, 11}) {
        // These values lie next to the tags used elsewhere here (1 lot start, 3 setting, 10
        // product number), so a range test in place of exact matches would be noticed.
        win().myAction(tag);
        EXPECT_FALSE(win().lotStartWindow()->isVisible()) << tag;
        EXPECT_FALSE(win().settingWindow()->isVisible()) << tag;
    }
}

} // namespace
} // namespace q7n::test
