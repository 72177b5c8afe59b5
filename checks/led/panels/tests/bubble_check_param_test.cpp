// The LED check window's terminal-limit tab offscreen, driven by its buttons' tags and by edits of
// its table, over a side of LED package objects as the check leaves them: what the close stores,
// the reset of the short table, the NG rows that hide and show the side's NG LED packages by kind,
// the results shown to one decimal, the tab's effect on tab 2 and the plist reader.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFileDialog>
#include <QSlider>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>

#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "checks/led/led_parts.h"
#include "checks/led/led_port.h"
#include "checks/led/led_settings.h"
#include "checks/led/led_terminal.h"
#include "checks/led/led_terminal_table.h"
#include "checks/led/panels/bubble_check_window.h"
#include "files/variation_menu.h"
#include "model/objects/tests/board_display_recorder.h"
#include "model/objects/tests/store_fixture.h"
#include "platform/system/folders.h"
#include "platform/system/property_list.h"
#include "platform/system/user_defaults.h"
#include "platform/toolbox/input_state.h"
#include "ui/panels/my_ditl.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test::ledparam {

using Limits = std::array<float, 16>;
using led::BubbleCheckVuzo;

// Mac key codes of the modifier keys the tab reads.
constexpr int kCommandKey = 55;
constexpr int kShiftKey = 56;
constexpr int kOptionKey = 58;

// The bit_cast compiles only while LedTerminal is trivially copyable and exactly as large as 16
// floats, so a field added to it breaks the build here instead of shifting indexes silently. As an
// array the limits compare in one EXPECT_EQ, which an aggregate without operator== could not do.
static Limits limitsOf(const LedTerminal& t) {
    return std::bit_cast<Limits>(t);
}

// Limit i becomes 70.5 + i, so the sixteen values differ from one another and a limit shown in the
// wrong row is noticed: row 0 must read 70.5 and row 6 must read 76.5.
static LedTerminal editedLimits() {
    Limits l;
    for (int i = 0; i < 16; ++i) l[std::size_t(i)] = 70.5f + float(i);
    return std::bit_cast<LedTerminal>(l);
}

class LedParamTab : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        ensureApplication();
        led::resetLedSettings();
        // The counter, the debug level and the check item are globals that outlive a test, so they
        // are set here as well as cleaned up in TearDown; tests below compare the counter with
        // absolute values.
        _LimitChangedCount = 0;
        gShow_bubble_Debug_parts = 0;
        gBubbleCheckItem = 1;
        input::inputState().reset();
        // The counter lets a test tell whether the board map was redrawn; tests take its value
        // before an action and compare afterwards, because opening the tab may already have moved
        // it.
        boardDisplay.onUpdateMap = [this] { ++mapUpdates; };
    }
    void TearDown() override {
        // The controller is shared by the whole process, so it goes first, while the settings and
        // the object store it works on are still there; the next test then builds a new one.
        BubbleCheckVuzo::discardSharedController();
        input::inputState().reset();
        led::resetLedSettings();
        _LimitChangedCount = 0;
        gShow_bubble_Debug_parts = 0;
        StoreTest::TearDown();
    }

    // The window with its third tab, shown.
    BubbleCheckVuzo* openTab() {
        // Opens the tab directly, without an LED package as target. A null controller is recorded
        // as a failure and returned, since ASSERT macros cannot be used in a function that returns
        // a value; callers stop with their own ASSERT_TRUE.
        BubbleCheckVuzo* w = BubbleCheckVuzo::sharedController();
        EXPECT_NE(w, nullptr);
        if (!w) return nullptr;
        w->addThirdPanel();
        w->_window->show();
        return w;
    }
    // Writes the limits as the raw bytes of the struct, the form the tab reads. It must run before
    // openTab, which is when the stored limits are expected to reach ledTerminal.
    static void storeLimits(const LedTerminal& t) {
        plist::Data data;
        data.bytes.resize(sizeof t);
        std::memcpy(data.bytes.data(), &t, sizeof t);
        UserDefaults::standard().set(led::kLedTerminalCheckParamKey, plist::Value(data));
    }
    // A missing value, a value that is not data and data of any length but 64 bytes (16 floats of
    // 4) all give nullopt, so EXPECT_FALSE on the result means that no usable limits are stored.
    static std::optional<Limits> storedLimits() {
        auto v = UserDefaults::standard().object(led::kLedTerminalCheckParamKey);
        if (!v || !v->data() || v->data()->bytes.size() != 64) return std::nullopt;
        Limits l;
        std::memcpy(l.data(), v->data()->bytes.data(), 64);
        return l;
    }
    static QStandardItemModel* model(BubbleCheckVuzo* w) { return w->_mThirdView_array; }
    static QString text(BubbleCheckVuzo* w, int row, int column) {
        auto* item = model(w)->item(row, column);
        return item ? item->text() : QString();
    }
    // The operator types the value into the limit cell of the row.
    static void editLimit(BubbleCheckVuzo* w, int row, const QString& value) {
        // The row is selected first because the button with tag 1 is pressed after some edits and
        // acts on the row being worked on. The model's setData then raises the same change signal
        // as an edit typed into the table, so the tab's own range check runs.
        w->_mThirdView_table->selectRow(row);
        model(w)->setData(model(w)->index(row, 1), value);
    }
    // The modifier keys are put into the shared input state, not into a Qt event, and stay down
    // until click() returns. The click runs its handler synchronously, so the handler sees them
    // held; they are released afterwards so that the next press starts without them.
    static void press(BubbleCheckVuzo* w, int tag, std::initializer_list<int> keys = {}) {
        for (int k : keys) input::inputState().keyPressed(k);
        auto* button = byTag<QAbstractButton>(w->_mThirdView.data(), tag);
        ASSERT_NE(button, nullptr) << tag;
        button->click();
        for (int k : keys) input::inputState().keyReleased(k);
    }
    // Answers the first row whose name matches, or -1. Callers require at least 16, which also
    // proves that the row lies after the sixteen limit rows.
    static int rowNamed(BubbleCheckVuzo* w, const QString& name) {
        for (int r = 0; r < model(w)->rowCount(); ++r)
            if (text(w, r, 0) == name) return r;
        return -1;
    }
    // Makes a package as a finished check would leave it: the flags carry the verdict and the
    // result bits the kinds of fault. The two are independent, so a package can have a fault bit
    // without being NG.
    static OBJ** led(UInt32 flags, UInt16 bits) {
        OBJ** o = newObj();
        (**o).kind = kKindLEDPackage;
        (**o).flags = flags;
        q7n::obj::set<UInt16>(o, led::kObjLedResultBits, bits);
        return o;
    }
    // Either flag counts as hidden, so the tests do not depend on which of the two the tab uses.
    static bool hidden(OBJ** o) { return ((**o).flags & (kObjFlagHidden | kObjFlagHiddenForMoment)) != 0; }

    // As fixture members these guards live from before SetUp until after TearDown, so hooks
    // changed while the window is open or being discarded are covered too.
    hooks::Hooks<led::LedPort>::Scoped restorePort_;
    hooks::Hooks<files::VariationShellHooks>::Scoped restoreMap_;
    int mapUpdates = 0;
    q7n::test::BoardDisplayRecorder boardDisplay;
};

TEST_F(LedParamTab, AnEditedLimitIsStoredOnceByTheCloseAndACloseWithoutEditStoresNothing) {
    storeLimits(editedLimits());
    BubbleCheckVuzo* w = openTab();
    ASSERT_TRUE(w);
    EXPECT_EQ(limitsOf(ledTerminal), limitsOf(editedLimits())) << "the tab loads the stored limits";
    ASSERT_EQ(model(w)->rowCount(), 12);
    EXPECT_EQ(text(w, 0, 1), "70.5");

    // Closed without an edit: the stored value is not written again.
    UserDefaults::standard().remove(led::kLedTerminalCheckParamKey);
    w->close();
    EXPECT_FALSE(storedLimits());

    w->_window->show();
    editLimit(w, 1, "20");
    EXPECT_EQ(ledTerminal.left, 20.0f) << "an edit reaches the working limits";
    EXPECT_EQ(text(w, 1, 1), "20.0");
    editLimit(w, 1, "200"); // outside 5 to 95: refused, the cell shows the limit again
    EXPECT_EQ(text(w, 1, 1), "20.0");
    EXPECT_EQ(ledTerminal.left, 20.0f);
    // Text that is no number is refused like a value out of range, and the cell goes back to its
    // limit, 70.5 + 6 = 76.5.
    editLimit(w, 6, "x");
    EXPECT_EQ(text(w, 6, 1), "76.5");
    w->close();
    // The stored value must be the loaded limits with index 1 alone replaced. The refused 200 and
    // the refused text must leave no trace in it.
    Limits want = limitsOf(editedLimits());
    want[1] = 20.0f;
    EXPECT_EQ(storedLimits(), want);

    // A second show and close without an edit must not write again, so the mark left by the
    // earlier edit has to be cleared once it is stored.
    UserDefaults::standard().remove(led::kLedTerminalCheckParamKey);
    w->_window->show();
    w->close();
    EXPECT_FALSE(storedLimits()) << "stored once";
}

TEST_F(LedParamTab, WithNothingStoredTheTabStoresTheDefaultsAndShowsThem) {
    // The working limits start away from the defaults; otherwise the test would pass even if
    // opening the tab left them untouched.
    ledTerminal = editedLimits();
    BubbleCheckVuzo* w = openTab();
    ASSERT_TRUE(w);
    // The defaults are stored on opening, before any close, and this does not count as a limit
    // change.
    EXPECT_EQ(storedLimits(), limitsOf(ledTerminal_standard));
    EXPECT_EQ(limitsOf(ledTerminal), limitsOf(ledTerminal_standard));
    EXPECT_EQ(text(w, 0, 1), "25.5");
    EXPECT_EQ(_LimitChangedCount, 0);
}

TEST_F(LedParamTab, ResetOfTheShortTableAlsoResetsTheTerminalSizes) {
    storeLimits(editedLimits());
    BubbleCheckVuzo* w = openTab();
    ASSERT_TRUE(w);
    ASSERT_EQ(model(w)->rowCount(), 12);
    press(w, 2);
    EXPECT_EQ(limitsOf(ledTerminal), limitsOf(ledTerminal_standard));
    // TB_H and R_W have no row in the twelve-row table, so their reset cannot be seen there and is
    // checked in the struct. The whole reset counts as one change.
    EXPECT_EQ(ledTerminal.TB_H, 30.0f);
    EXPECT_EQ(ledTerminal.R_W, 25.0f);
    EXPECT_EQ(text(w, 0, 1), "25.5");
    EXPECT_EQ(text(w, 11, 1), "13.0");
    EXPECT_EQ(_LimitChangedCount, 1);
}

TEST_F(LedParamTab, TheDustRowSwitchedOnShowsItsNGLedPackagesAgainAndTheCloseShowsTheRest) {
    OBJ** dust = led(kObjFlagNG, led::kLedDust);
    OBJ** dustCrack = led(kObjFlagNG, led::kLedDust | led::kLedCrack);
    OBJ** lack = led(kObjFlagNG, led::kLedLack);
    // This package has a fault bit but no NG flag, so the hiding of NG packages must pass it by.
    OBJ** good = led(0, led::kLedLack);
    BubbleCheckVuzo* w = openTab();
    ASSERT_TRUE(w);

    // Option adds the four size rows, 12 + 4 = 16. With Command and Shift held as well, the next
    // press adds nine NG rows, 16 + 9 = 25, and hides the NG packages.
    press(w, 101, {kOptionKey});
    ASSERT_EQ(model(w)->rowCount(), 16);
    EXPECT_EQ(text(w, 12, 0), "TB_H");
    press(w, 101, {kOptionKey, kCommandKey, kShiftKey});
    ASSERT_EQ(model(w)->rowCount(), 25);
    EXPECT_EQ(w->ng_show_hide_flag, 1);
    for (OBJ** o : {dust, dustCrack, lack}) EXPECT_TRUE(hidden(o));
    EXPECT_FALSE(hidden(good));

    const int dustRow = rowNamed(w, "_Dust");
    ASSERT_GE(dustRow, 16);
    // The count is per fault bit: dust and dustCrack both carry the dust bit, which gives 2. A
    // package with two bits is therefore counted in two rows. A row with a count is red, one with
    // zero is blue.
    EXPECT_EQ(text(w, dustRow, 2), "2");
    EXPECT_EQ(model(w)->item(dustRow, 0)->foreground().color(), QColor(Qt::red));
    EXPECT_EQ(model(w)->item(rowNamed(w, "_Bubble"), 0)->foreground().color(), QColor(Qt::blue));
    editLimit(w, dustRow, "1");
    press(w, 1);
    EXPECT_FALSE(hidden(dust));
    // One matching bit is enough to show a package again, even though the crack row is still off;
    // lack has no dust bit and stays hidden.
    EXPECT_FALSE(hidden(dustCrack));
    EXPECT_TRUE(hidden(lack));
    EXPECT_EQ(_LimitChangedCount, 0) << "the NG row decides: no limit taken";

    // The close takes the NG rows away and shows the other hidden packages.
    const int maps = mapUpdates;
    w->close();
    EXPECT_FALSE(hidden(lack));
    // The nine NG rows go, 25 - 9 = 16, while the four size rows added with Option remain.
    EXPECT_EQ(model(w)->rowCount(), 16);
    EXPECT_EQ(w->ng_show_hide_flag, 0);
    EXPECT_GT(mapUpdates, maps);
}

TEST_F(LedParamTab, AnNGRowWithACountOfZeroChangesNothing) {
    OBJ** dust = led(kObjFlagNG, led::kLedDust);
    BubbleCheckVuzo* w = openTab();
    ASSERT_TRUE(w);
    press(w, 101, {kOptionKey});
    press(w, 101, {kOptionKey, kCommandKey, kShiftKey});
    const int bubbleRow = rowNamed(w, "_Bubble");
    ASSERT_GE(bubbleRow, 16);
    EXPECT_EQ(text(w, bubbleRow, 2), "0");
    const int maps = mapUpdates;

    // Switching on a row that counts nothing must not redraw the map, take a limit or show another
    // kind's packages, and the NG rows must stay.
    editLimit(w, bubbleRow, "1");
    press(w, 1);
    EXPECT_EQ(mapUpdates, maps);
    EXPECT_EQ(_LimitChangedCount, 0);
    EXPECT_EQ(limitsOf(ledTerminal), limitsOf(ledTerminal_standard));
    EXPECT_TRUE(hidden(dust));
    EXPECT_EQ(model(w)->rowCount(), 25);
}

TEST_F(LedParamTab, ResultsShowOneDecimalInTheirColoursAndArraysOfTheCheckStayInBounds) {
    BubbleCheckVuzo* w = openTab();
    ASSERT_TRUE(w);
    press(w, 101, {kOptionKey});
    // The arrays have the length the check itself uses, so reading one entry per table row would
    // run past their end once the NG rows are shown.
    float values[led::kLedTerminalCopyCount] = {};
    SInt32 ngs[led::kLedTerminalCopyCount] = {};
    values[0] = 12.34f;
    values[1] = 12.36f;
    ngs[1] = 1;
    // The last argument picks the result column, counted from column 2: 0 fills column 2 and 1
    // fills column 3. The values show rounding, 12.34 to 12.3 and 12.36 to 12.4, and a non-zero NG
    // entry turns the text red.
    w->setTerminalResult(values, ngs, 0);
    EXPECT_EQ(text(w, 0, 2), "12.3");
    EXPECT_EQ(text(w, 1, 2), "12.4");
    EXPECT_EQ(model(w)->item(0, 2)->foreground().color(), QColor(Qt::blue));
    EXPECT_EQ(model(w)->item(1, 2)->foreground().color(), QColor(Qt::red));
    EXPECT_EQ(text(w, 12, 2), "");

    // With the NG rows shown the table is longer than the check's arrays.
    led(kObjFlagNG, led::kLedDust);
    press(w, 101, {kOptionKey, kCommandKey, kShiftKey});
    ASSERT_EQ(model(w)->rowCount(), 25);
    // The NG rows keep their package counts in the result column, so the count is remembered here
    // to prove that a new result does not overwrite it.
    const QString dustCount = text(w, rowNamed(w, "_Dust"), 2);
    values[2] = 7.77f;
    w->setTerminalResult(values, ngs, 1);
    EXPECT_EQ(text(w, 2, 3), "7.8");
    EXPECT_EQ(text(w, rowNamed(w, "_Dust"), 2), dustCount);
    w->setTerminalResult(nullptr, ngs, 0); // no values: nothing
    EXPECT_EQ(text(w, 0, 2), "12.3");
}

TEST_F(LedParamTab, TheTabTakesTab2sStepperControlsAndShowsTheCrackLightingUntilItGoes) {
    BubbleCheckVuzo* w = BubbleCheckVuzo::sharedController();
    ASSERT_TRUE(w);
    w->removeThirdPanel(); // whatever the set-up left, start from two tabs
    // Tab 2's controls are enabled first, so that finding them disabled afterwards is the work of
    // addThirdPanel.
    w->enableTab2Item(true);
    ASSERT_EQ(w->_tabView->count(), 2);
    EXPECT_TRUE(w->_sizeLimitUpDw->isEnabled());
    EXPECT_TRUE(w->_lightingForCrack->isHidden());

    w->addThirdPanel();
    ASSERT_EQ(w->_tabView->count(), 3);
    EXPECT_EQ(w->_tabView->tabText(2), "Param");
    EXPECT_EQ(w->_tabView->widget(2)->property("identifier").toString(), "3");
    EXPECT_FALSE(w->_sizeLimitUpDw->isEnabled());
    EXPECT_FALSE(w->_sizeLimitInnerUpDw->isEnabled());
    EXPECT_FALSE(w->_lightingForCrack->isHidden());
    EXPECT_FALSE(w->_slider2_PWM->isHidden());
    w->addThirdPanel();
    EXPECT_EQ(w->_tabView->count(), 3) << "added once";

    w->removeThirdPanel();
    EXPECT_EQ(w->_tabView->count(), 2);
    EXPECT_TRUE(w->_sizeLimitUpDw->isEnabled());
    EXPECT_TRUE(w->_lightingForCrack->isHidden());
}

TEST_F(LedParamTab, TheDebugButtonAndThePlistReaderFollowTheModifierKeys) {
    BubbleCheckVuzo* w = openTab();
    ASSERT_TRUE(w);
    press(w, 100);
    EXPECT_EQ(gShow_bubble_Debug_parts, 0);
    // Option with Shift sets the debug level to 2, and a press without keys puts it back to 0.
    press(w, 100, {kOptionKey, kShiftKey});
    EXPECT_EQ(gShow_bubble_Debug_parts, 2);
    press(w, 100);
    EXPECT_EQ(gShow_bubble_Debug_parts, 0);

    const auto file = folders::path(folders::Folder::Temporary) / "limits.plist";
    plist::Data data;
    // Two floats instead of sixteen: the reader must list as many values as the data holds and not
    // assume a full set of limits.
    const float limits[] = {25.5f, 13.0f};
    data.bytes.resize(sizeof limits);
    std::memcpy(data.bytes.data(), limits, sizeof limits);
    plist::Dict dict;
    dict[led::kLedTerminalCheckParamKey] = plist::Value(data);
    ASSERT_TRUE(plist::writeFile(file, plist::Value(dict)));

    QString title;
    bool native = true;
    // The file dialog is modal and blocks the press below until it is closed, so the code that
    // answers it is set up beforehand. It returns false until the dialog is visible, to be tried
    // again.
    whenReady(w->_window.data(), [&] {
        auto* panel = dynamic_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!panel || !panel->isVisible()) return false;
        title = panel->windowTitle();
        // The dialog must be Qt's own, because a native one could not be driven from the test.
        native = !panel->testOption(QFileDialog::DontUseNativeDialog);
        panel->setDirectory(QString::fromStdString(file.parent_path().string()));
        panel->selectFile(QString::fromStdString(file.string()));
        // QFileDialog::accept is protected, so it is called by name through the meta-object
        // system; the direct connection runs it before the callback returns.
        QMetaObject::invokeMethod(panel, "accept", Qt::DirectConnection);
        return true;
    });
    testing::internal::CaptureStdout();
    press(w, 101, {kOptionKey, kCommandKey});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(title, "plist reader");
    EXPECT_FALSE(native);
    // Each value prints with its index and six decimals, and the output ends after the second one.
    EXPECT_EQ(out, "\n0:\t25.500000\n1:\t13.000000\n*** end of plist ***\n\n");
    EXPECT_EQ(model(w)->rowCount(), 12) << "the reader leaves the rows";
}

} // namespace q7n::test::ledparam
