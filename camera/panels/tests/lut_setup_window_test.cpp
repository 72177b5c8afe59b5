// The tone-curve editor's window driven through its controls and its curve view, the missing
// window without the toolkit, and the list scroller's fitting to a page.
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "camera/lut_setup.h"
#include "camera/panels/lut_setup_window.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/system/folders.h"
#include "platform/system/preference_list.h"
#include "tests/support/test_support.h"
#include "ui/panels/scrollers.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using camera::lutRegisterInput;
using camera::lutRegisterMarker;
using camera::lutRegisterValue;
using camera::lutSetup;
using camera::LutSetupViewWidget;
using camera::LutSetupWindow;

// Closes the log before reading it, so that what was logged so far is in the file. A log that does
// not exist gives an empty string.
std::string lutWindowLog() {
    Debug_Close();
    std::ifstream in(folders::path(folders::Folder::Logs) / kLogFileName);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Keeps a copy of each table sent, so later edits in the editor do not change what was recorded.
// Both vectors grow together: tables[i] was sent with flags[i].
struct RecordingLutWindowDelegate final : camera::LutSetupDelegate {
    void gammaSetup_updateLookupTable(const plist::Dict& table, bool enabled, int, lutSetup*) override {
        tables.push_back(table);
        flags.push_back(enabled);
    }
    std::vector<plist::Dict> tables;
    std::vector<bool> flags;
};

// Sends a mouse event to the view at a widget position, the left button down for presses and drags.
void lutViewMouse(QWidget* view, QEvent::Type type, QPointF at) {
    // Qt wants the button that caused the event apart from the buttons held after it. A move is
    // caused by none while the left one is held; a release is caused by the left one and leaves
    // none held.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, view->mapToGlobal(at), button, buttons, Qt::NoModifier);
    // sendEvent delivers at once, so the view has handled the event when this returns and the
    // caller can check the model directly.
    QApplication::sendEvent(view, &event);
}

// The widget row that shows a value.
double lutRowOf(int value) {
    // Widget rows count down from the top while values grow upwards, so value 0 lies in the bottom
    // row and 200 lies 20 rows above 180. The half aims at the middle of the pixel row.
    return camera::kLutViewHeight - 1 - value + 0.5;
}

TEST(LutSetupWindowMissing, WithoutTheToolkitTheEditorWorksWithoutAWindow) {
    // The case exists only while no QApplication has been made. Once another test in the same
    // process has made one, there is nothing left to check here.
    if (QApplication::instance() != nullptr) GTEST_SKIP() << "the toolkit runs already";
    TempRoot root;
    Debug_Close();
    hooks::Hooks<camera::LutSetupWindowPort>::Scoped scope;
    camera::registerLutSetupWindow();
    lutSetup editor;
    EXPECT_EQ(editor.window(), nullptr);
    editor.showWindow();
    // Tag 31 is the button that opens a curve file. Without a window, neither showing nor this
    // action may fail, and the editor stays on its first channel.
    editor.buttonAction(31);
    EXPECT_EQ(editor.currentChannel(), "All");
    EXPECT_NE(lutWindowLog().find("failed to load lutSetup nib"), std::string::npos);
}

// The window is registered before the editor is made, because the editor gets its window through
// that registration and SetUp looks the window up straight afterwards. The tests use the window
// pointer only while the editor lives.
class LutSetupWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        Debug_Close();
        res::setFolder(root.path() / "resources");
        camera::registerLutSetupWindow();
        editor = std::make_unique<lutSetup>();
        window = LutSetupWindow::of(*editor);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        // The editor goes first, while the resource folder and the registered window hooks it was
        // made with are still in place.
        editor.reset();
        res::setFolder({});
    }

    TempRoot root;
    // Declared before the editor, so that even by member order the hooks outlive it: members are
    // destroyed in reverse.
    hooks::Hooks<camera::LutSetupWindowPort>::Scoped scope;
    std::unique_ptr<lutSetup> editor;
    LutSetupWindow* window = nullptr;
};

TEST_F(LutSetupWindowTest, ShowsTheControlsOfTheModel) {
    editor->showWindow();
    QWidget* w = window->window();
    EXPECT_EQ(w->objectName(), "lutSetup");
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->width(), 414);
    EXPECT_EQ(w->height(), 380);
    const std::vector<QString> titles = {"All", "R", "G", "B"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(window->channelCell(i)->text(), titles[std::size_t(i)]);
    EXPECT_TRUE(window->channelCell(0)->isChecked());
    auto* menu = qobject_cast<QComboBox*>(window->control(5));
    ASSERT_NE(menu, nullptr);
    // A QComboBox keeps its entries in a QStandardItemModel by default, and that is where a single
    // entry can be disabled. Here only the first one can be chosen.
    auto* items = qobject_cast<QStandardItemModel*>(menu->model());
    ASSERT_NE(items, nullptr);
    EXPECT_TRUE(items->item(0)->isEnabled());
    for (int i = 1; i < items->rowCount(); ++i) EXPECT_FALSE(items->item(i)->isEnabled()) << i;
    for (int tag : {1, 2, 3, 21, 31, 32, 41}) EXPECT_NE(window->control(tag), nullptr) << tag;

    // Each step widens the window and leaves its height alone: 414 grows by 241 to 655 with button
    // 41, then by 300 to 955 with panel 2.
    editor->buttonAction(41, true);
    EXPECT_EQ(w->width(), 655);
    editor->expandPanel(2);
    EXPECT_EQ(w->width(), 955);
    EXPECT_EQ(w->height(), 380);
    qobject_cast<QPushButton*>(window->control(2))->click();
    EXPECT_FALSE(w->isVisible());
}

TEST_F(LutSetupWindowTest, MousePressDragAndReleaseOnTheViewEditAndSendTheTable) {
    RecordingLutWindowDelegate delegate;
    editor->setDelegate(&delegate);
    editor->showWindow();
    // The manual set-up switch enables editing and sends the table at once.
    QTest::mouseClick(window->control(3), Qt::LeftButton, Qt::NoModifier, QPoint(8, 12));
    ASSERT_TRUE(editor->manualSetupState());
    ASSERT_EQ(delegate.flags.size(), 1u);
    EXPECT_TRUE(delegate.flags.back());

    LutSetupViewWidget* view = window->view();
    // A register's input is also its column in the view, so the mouse goes to the middle of
    // register 24's column and stays there for the whole drag.
    const double x = lutRegisterInput(24) + 0.5;
    lutViewMouse(view, QEvent::MouseButtonPress, {x, lutRowOf(200)});
    // The press alone both selects the marker in that column and moves it to the pressed height,
    // before any drag.
    EXPECT_EQ(view->model().selectedMarker(), 24);
    EXPECT_EQ(lutRegisterValue(view->model().registers()[24]), 200);
    lutViewMouse(view, QEvent::MouseMove, {x, lutRowOf(180)});
    EXPECT_EQ(lutRegisterValue(view->model().registers()[24]), 180);
    EXPECT_TRUE(view->model().dragNow());
    // While dragging the label shows on a dark box at (5, 230) from the bottom.
    const QImage dragging = view->picture();
    // The pixel lies 3 to the right of the box's corner and 2 above it, so it falls on the box
    // itself. The row is turned over because the image counts from the top.
    EXPECT_LT(qGray(dragging.pixel(8, camera::kLutViewHeight - 1 - 232)), 200);
    lutViewMouse(view, QEvent::MouseButtonRelease, {x, lutRowOf(180)});
    EXPECT_FALSE(view->model().dragNow());
    // Press, drag and release together add a single table to the one sent by the switch, so the
    // delegate is not called for every step of the drag.
    ASSERT_EQ(delegate.tables.size(), 2u);
    const auto table = camera::lutTableValue(*delegate.tables.back().at("All").array());
    ASSERT_EQ(table.size(), 256u);
    // The sent table has an entry for each of 256 inputs. At the marker's input it may be 178 to
    // 180 for a register of 180, which leaves room for rounding.
    EXPECT_NEAR(table[std::size_t(lutRegisterInput(24))], 179, 1);

    // The selected marker is drawn red; the Delete key drops it and the curve goes straight again.
    QTest::keyClick(view, Qt::Key_Up, Qt::ShiftModifier);
    // Up with Shift moves the selected marker by ten, from 180 to 190. It needs the selection left
    // by the mouse press.
    EXPECT_EQ(lutRegisterValue(view->model().registers()[24]), 190);
    const QImage selected = view->picture();
    // Looks one pixel to the right of the marker's column, in the row of value 190; this is the
    // whole-number form of lutRowOf.
    const QRgb marker = selected.pixel(lutRegisterInput(24) + 1, camera::kLutViewHeight - 1 - 190);
    EXPECT_GT(qRed(marker), 200);
    EXPECT_LT(qGreen(marker), 60);
    QTest::keyClick(view, Qt::Key_Backspace);
    // The register stays in the array but is no marker any more. With no marker left to bend the
    // curve, its value falls back to its own input, give or take one.
    EXPECT_FALSE(lutRegisterMarker(view->model().registers()[24]));
    EXPECT_NEAR(lutRegisterValue(view->model().registers()[24]), lutRegisterInput(24), 1);
}

TEST_F(LutSetupWindowTest, ChannelCellsSwitchTheCurveAndTheDisabledViewIsVeiled) {
    editor->showWindow();
    // Enables editing directly instead of clicking the switch. The single click on control 3
    // further down must therefore turn editing off, not on.
    editor->setEnable(true);
    LutSetupViewWidget* view = window->view();
    lutViewMouse(view, QEvent::MouseButtonPress, {lutRegisterInput(8) + 0.5, lutRowOf(100)});
    lutViewMouse(view, QEvent::MouseButtonRelease, {lutRegisterInput(8) + 0.5, lutRowOf(100)});
    QTest::mouseClick(window->channelCell(2), Qt::LeftButton);
    EXPECT_EQ(editor->currentChannel(), "G");
    EXPECT_TRUE(window->channelCell(2)->isChecked());
    EXPECT_FALSE(window->channelCell(0)->isChecked());
    // Each channel keeps its own registers: the curve for All still has 100 at register 8 under
    // its own key, while the view now shows G, whose register 8 has not been moved.
    EXPECT_EQ(lutRegisterValue((*editor->gammaDataDict().at("camera_0_All").array())[8]), 100);
    EXPECT_EQ(lutRegisterValue(view->model().registers()[8]), lutRegisterInput(8));

    // Disabled: the view is covered with grey and the mouse does nothing.
    QTest::mouseClick(window->control(3), Qt::LeftButton, Qt::NoModifier, QPoint(8, 12));
    EXPECT_FALSE(view->model().enable());
    const QImage veiled = view->picture();
    // The veil's grey is 0.4 of 255, that is 102, and 90 to 114 is accepted.
    EXPECT_NEAR(qGray(veiled.pixel(200, 20)), 0.4 * 255, 12);
    // The registers are copied, not referred to, so a change made by the mouse would show in the
    // comparison.
    const plist::Array before = view->model().registers();
    lutViewMouse(view, QEvent::MouseButtonPress, {30.5, lutRowOf(30)});
    lutViewMouse(view, QEvent::MouseButtonRelease, {30.5, lutRowOf(30)});
    EXPECT_EQ(view->model().registers(), before);

    // OK stores the curves in the preference list and closes the window.
    qobject_cast<QPushButton*>(window->control(1))->click();
    EXPECT_FALSE(window->window()->isVisible());
    myPreference preferences;
    auto stored = preferences.objectForKey("RADgammaSetups");
    ASSERT_TRUE(stored && stored->isDict());
    // The channel in force is stored with the curves: G, from the click on cell 2.
    EXPECT_EQ(stored->dict()->at("channel_0"), plist::Value("G"));
}

// Answers the next file panel with a name in a folder, as the user types it and presses the button.
void lutAnswerPanel(QObject* owner, const std::filesystem::path& folder, const std::string& name) {
    // Must be called before the button is clicked, because the click does not return until the
    // file panel has been answered. Returning false means the panel is not up yet and the check
    // has to run again; true ends it.
    whenReady(owner, [folder, name] {
        auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!panel || !panel->isVisible()) return false;
        panel->setDirectory(QString::fromStdString(folder.string()));
        if (auto* edit = panel->findChild<QLineEdit*>("fileNameEdit"))
            edit->setText(QString::fromStdString(name));
        // accept is a protected slot of QFileDialog, so it is called by name through the
        // meta-object. The direct connection runs it here and now.
        QMetaObject::invokeMethod(panel, "accept", Qt::DirectConnection);
        return true;
    });
}

TEST_F(LutSetupWindowTest, SaveAndOpenSheetsWriteAndReadTheCurveFile) {
    editor->showWindow();
    editor->setEnable(true);
    LutSetupViewWidget* view = window->view();
    lutViewMouse(view, QEvent::MouseButtonPress, {lutRegisterInput(44) + 0.5, lutRowOf(20)});
    lutViewMouse(view, QEvent::MouseButtonRelease, {lutRegisterInput(44) + 0.5, lutRowOf(20)});
    editor->updateLocationNo(-1);
    // A copy, since the editor's own dictionary is cleared below and then compared with this one.
    const plist::Dict saved = editor->gammaDataDict();

    QObject owner;
    lutAnswerPanel(&owner, root.path(), "curves.plist");
    qobject_cast<QPushButton*>(window->control(32))->click();
    auto written = plist::readFile(root.path() / "curves.plist");
    ASSERT_TRUE(written && written->isDict());
    EXPECT_EQ(*written->dict(), saved);

    // Emptied first, so that the curves found after opening can only have come from the file.
    editor->gammaDataDict().clear();
    lutAnswerPanel(&owner, root.path(), "curves.plist");
    qobject_cast<QPushButton*>(window->control(31))->click();
    EXPECT_EQ(editor->gammaDataDict(), saved);
}

TEST(LutScrollerViewSize, FitsTheKnobToThePage) {
    ensureApplication();
    ui::setMyVScrollerViewSize(nullptr, 100); // nothing happens
    struct Case {
        int max;
        int page;
        bool enabled;
        double proportion;
        int scrollPage;
        int value;
    };
    // The proportion is page over max and is not capped at 1: 100 over 50 gives 2.0, 100 over 400
    // gives 0.25. The scroller is enabled only when max is larger than the page, so an exact fit
    // disables it. When everything fits, the value goes to 0; with max 0 the value and the
    // proportion both stay, and the scroll page becomes 0.
    const Case cases[] = {
        {50, 100, false, 2.0, 100, 0},  // everything shows
        {50, 50, false, 1.0, 50, 0},    // exactly one page
        {400, 100, true, 0.25, 100, 7}, // a quarter shows; the value stays
        {0, 100, false, 0.6, 0, 7},     // nothing to scroll: the proportion is left alone
        {200, -20, true, 0.0, -20, 7},  // a negative page gives no knob
    };
    for (const Case& c : cases) {
        ui::MyVScroller scroller;
        scroller.setMax(c.max);
        // The starting values 0.6, 33 and 7 are set so that a field left alone can be told from
        // one that was written, as the case with max 0 needs.
        scroller.setKnobProportion(0.6);
        scroller.setScrollPage(33);
        scroller.setValue(7);
        ui::setMyVScrollerViewSize(&scroller, c.page);
        EXPECT_EQ(scroller.isEnabled(), c.enabled) << c.max << " " << c.page;
        EXPECT_DOUBLE_EQ(scroller.knobProportion(), c.proportion) << c.max << " " << c.page;
        EXPECT_EQ(scroller.scrollPage(), c.scrollPage) << c.max << " " << c.page;
        EXPECT_EQ(scroller.value(), c.value) << c.max << " " << c.page;
    }
}

} // namespace
} // namespace q7n::test
