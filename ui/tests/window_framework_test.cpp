// The window framework's classes over real offscreen widgets: keys and clicks reach the dialog's
// item handling, a true answer deletes the dialog, floating windows leave and come back, the
// main menu follows the number of open dialogs, and a missing dialog resource ends the program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <QWidget>
#include <fstream>
#include <vector>

#include "machine/machine_hooks.h"
#include "platform/resources/resources.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/dialog_items.h"
#include "tests/support/test_support.h"
#include "ui/qt/window_host_impl.h"
#include "ui/tests/fixed_display.h"
#include "ui/window.h"

namespace {

using namespace q7n;

// Widgets need a QApplication, and a process can have only one, so an existing one is kept.
// QApplication holds on to argc and argv for its whole life, which is why they are static and not
// locals.
void ensureApplication() {
    if (QApplication::instance() != nullptr) return;
    static int argc = 1;
    static char name[] = "q7n_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
}

// A resource folder with dialog 128: OK (1, default), Cancel (2), a static text (3), an
// inactive button (4) and an edit field (5).
class Resources {
public:
    Resources() {
        const auto dir = root_.path() / "resources";
        std::filesystem::create_directories(dir / "DLOG");
        std::filesystem::create_directories(dir / "DITL");
        std::ofstream(dir / "DLOG" / "128.json")
            << R"({"bounds": [100, 100, 300, 400], "title": "Test", "default": 1, "cancel": 2})";
        std::ofstream(dir / "DITL" / "128.json") << R"([
            {"kind": 4, "rect": [160, 220, 180, 280], "text": "OK"},
            {"kind": 4, "rect": [160, 130, 180, 190], "text": "Cancel"},
            {"kind": 8, "rect": [10, 10, 30, 200], "text": "Label"},
            {"kind": 4, "rect": [40, 10, 60, 80], "text": "Off", "inactive": true},
            {"kind": 16, "rect": [80, 10, 100, 200], "text": ""}
        ])";
        // Damaged resources: not JSON, a wrong member type, an item without a whole rectangle, a
        // coordinate beyond 16 bits.
        std::ofstream(dir / "DLOG" / "129.json") << "{ damaged";
        std::ofstream(dir / "DLOG" / "130.json") << R"({"bounds": [0, 0, 100, 100], "default": "one"})";
        std::ofstream(dir / "DLOG" / "131.json") << R"({"bounds": [0, 0, 100, 100]})";
        std::ofstream(dir / "DITL" / "131.json") << R"([{"kind": 4, "rect": [0, 0, 20]}])";
        std::ofstream(dir / "DLOG" / "132.json") << R"({"bounds": [0, 0, 100, 70000]})";
        // The folder is set once all its files are written, and the flush drops resources loaded
        // earlier, so a dialog 128 from another folder can't be served from memory.
        res::setFolder(dir);
        res::flush();
    }
    // The folder is unset here because root_ is destroyed only after this body has run; no lookup
    // is left pointing into a directory whose owner is gone.
    ~Resources() {
        res::setFolder({});
        res::flush();
    }

private:
    test::TempRoot root_;
};

// The hits and the gone flag belong to the test and are held by reference, so a test can still
// read them after the dialog has deleted itself. Both must be declared before the dialog and
// outlive it.
struct Recorder : ui::CDialog {
    Recorder(std::vector<short>& hits, bool close, bool& gone)
        : ui::CDialog(128), hits_(hits), close_(close), gone_(gone) {}
    ~Recorder() override { gone_ = true; }
    // A true answer makes the framework delete the dialog, so one made with close set must come
    // from new and must not be touched after a hit. An item of 0 or less never closes it.
    Boolean HandleItemHit(short item) override {
        hits_.push_back(item);
        return close_ && item > 0;
    }
    std::vector<short>& hits_;
    bool close_;
    bool& gone_;
};

class WindowFramework : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        // The hook captures the fixture and must not be called after the fixture is gone. It only
        // records the wish, true to disable and false to enable.
        hooks::Hooks<machine::ShellHooks>::get().disableMenu = [this](bool disable) {
            menuCalls.push_back(disable);
        };
    }
    hooks::Hooks<machine::ShellHooks>::Scoped shellScope_;
    hooks::Hooks<ui::WindowFrameworkHooks>::Scoped frameworkScope_;
    Resources resources_;
    std::vector<bool> menuCalls;
};

TEST_F(WindowFramework, ReturnEnterAndEscapeGiveTheDefaultAndCancelItemsWithoutFocus) {
    const struct {
        Qt::Key key;
        short item;
    } cases[] = {{Qt::Key_Return, 1}, {Qt::Key_Enter, 1}, {Qt::Key_Escape, 2}};
    for (const auto& c : cases) {
        std::vector<short> hits;
        bool gone = false;
        auto* dialog = new Recorder(hits, false, gone);
        // Dialog 128 has an edit field, and the keys are meant to go to the default and cancel
        // items with no focus set. The check makes sure that this is the case being tried.
        ASSERT_EQ(dialog->window()->focus, nullptr);
        QWidget* widget = ui::host::widgetOf(dialog->window());
        ASSERT_NE(widget, nullptr);
        QTest::keyClick(widget, c.key);
        ASSERT_FALSE(hits.empty()) << c.key;
        EXPECT_EQ(hits.front(), c.item) << c.key;
        EXPECT_FALSE(gone) << c.key;
        delete dialog;
    }
}

TEST_F(WindowFramework, ATrueAnswerDeletesTheDialogAndItsWidget) {
    std::vector<short> hits;
    bool gone = false;
    auto* dialog = new Recorder(hits, true, gone);
    // A QPointer turns null when its widget is destroyed, so it can be asked after the dialog is
    // gone, when a plain pointer would dangle.
    QPointer<QWidget> widget = ui::host::widgetOf(dialog->window());
    ASSERT_FALSE(widget.isNull());
    // A click on OK (item 1) at its centre, in the widget's own coordinates.
    QTest::mouseClick(widget.data(), Qt::LeftButton, {}, QPoint(250, 170));
    EXPECT_TRUE(gone);
    EXPECT_EQ(hits, std::vector<short>{1});
    // The widget is deleted through a deferred event, and no event loop runs here to deliver it,
    // so it is sent by hand before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(widget.isNull());
}

TEST_F(WindowFramework, AFalseAnswerKeepsTheDialog) {
    std::vector<short> hits;
    bool gone = false;
    auto* dialog = new Recorder(hits, false, gone);
    // A Point holds the vertical part first. The centre of OK is 170 down and 250 across in the
    // dialog, whose content starts at 100, 100, which makes 270 and 350 on the screen.
    EventRecord click{mouseDown, 0, 0, Point{270, 350}, 0}; // OK, in global coordinates
    dialog->HandleMouseDown(click);
    EXPECT_FALSE(gone);
    EXPECT_EQ(hits, std::vector<short>{1});
    delete dialog;
    EXPECT_TRUE(gone);
}

// The dialogs are closed in the order they were opened, so the outer one goes first. The menu must
// follow the count, from 2 to 1 with no call and from 1 to 0 with one, and not the end of any
// particular dialog.
TEST_F(WindowFramework, TheMenuStaysDisabledUntilTheLastOfTwoNestedDialogsCloses) {
    std::vector<short> hits;
    bool goneA = false, goneB = false;
    auto* outer = new Recorder(hits, false, goneA);
    auto* inner = new Recorder(hits, false, goneB);
    EXPECT_EQ(ui::liveDialogCount(), 2);
    EXPECT_EQ(menuCalls, std::vector<bool>{true});
    delete outer;
    EXPECT_EQ(menuCalls, std::vector<bool>{true}) << "re-enabled while a dialog is still open";
    delete inner;
    EXPECT_EQ(menuCalls, (std::vector<bool>{true, false}));
    EXPECT_EQ(ui::liveDialogCount(), 0);
}

TEST_F(WindowFramework, AMissingOrDamagedDialogResourceIsReportedAndEndsTheProgram) {
    // This style starts the test program afresh for each death test rather than carrying on from a
    // fork, which matters because Qt may already have threads running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (short number : {short(200), short(129), short(130), short(131), short(132)}) {
        EXPECT_EXIT({ ui::CDialog dialog(number); }, ::testing::ExitedWithCode(1), "") << number;
    }
}

TEST_F(WindowFramework, EachClassMarksItsWindowWithItsKindAndItself) {
    std::vector<short> hits;
    bool gone = false;
    // This dialog lives on the stack, so it is made never to answer true; a true answer would have
    // the framework delete it.
    Recorder dialog(hits, false, gone);
    ui::CFWindow floating(999);
    ui::CFDialog floatingDialog(128);
    ui::CFDialog missing(4242);
    const struct {
        ui::CWindow* object;
        short kind;
    } cases[] = {
        {&dialog, ui::kCDialogKind}, {&floating, ui::kCFWindowKind}, {&floatingDialog, ui::kCFDialogKind}};
    for (const auto& c : cases) {
        ASSERT_NE(c.object->window(), nullptr) << c.kind;
        EXPECT_EQ(GetWindowKind(c.object->window()), c.kind);
        EXPECT_EQ(ui::windowObject(c.object->window()), c.object) << c.kind;
        EXPECT_NE(c.object->port(), nullptr) << c.kind;
    }
    EXPECT_EQ(missing.window(), nullptr);
    EXPECT_EQ(static_cast<DialogPtr>(missing), nullptr);
    // A missing floating dialog is left to its owner: the program goes on to here.
}

TEST_F(WindowFramework, AFloatingWindowSuspendedAt100By50ComesBackThere) {
    ui::CFWindow floating(999); // no such window resource: the fallback window
    WindowRef w = floating.window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->content.left, 60);
    EXPECT_EQ(w->content.top, 80);
    EXPECT_EQ(w->content.right, 540);
    EXPECT_EQ(w->content.bottom, 380);
    EXPECT_EQ(ui::windowObject(w), &floating);
    EXPECT_EQ(GetWindowKind(w), ui::kCFWindowKind);

    EventRecord event{};
    // A window that was never suspended has no place to go back to, so Resume must leave it at 60.
    floating.Resume(event); // never suspended: stays
    EXPECT_EQ(w->content.left, 60);
    MoveWindow(w, 100, 50, false);
    // Suspending remembers 100, 50 and parks the window at -1000, -1000 rather than hiding it.
    // Resume puts it back, and the widget's own position is checked too, since it has to follow
    // the window record.
    floating.Suspend(event);
    EXPECT_EQ(w->content.left, -1000);
    EXPECT_EQ(w->content.top, -1000);
    EXPECT_TRUE(floating.isInactive());
    floating.Resume(event);
    EXPECT_EQ(w->content.left, 100);
    EXPECT_EQ(w->content.top, 50);
    EXPECT_FALSE(floating.isInactive());
    QWidget* widget = ui::host::widgetOf(w);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->geometry().topLeft(), QPoint(100, 50));
}

TEST_F(WindowFramework, TheWidgetShowsWhatTheWindowDrewIntoItsPort) {
    struct Painter : ui::CFWindow {
        Painter() : ui::CFWindow(999) {}
        void Draw() override {
            SetPort(port());
            const RGBColor red{0xFFFF, 0, 0};
            RGBForeColor(&red);
            const Rect r{10, 20, 30, 60};
            PaintRect(&r);
        }
    };
    // Draw makes the window's port the current one. The earlier port is put back before the window
    // goes, so that no later drawing aims at a port that no longer exists.
    GrafPtr saved = nullptr;
    GetPort(&saved);
    Painter window;
    EventRecord update{};
    window.Update(update);
    SetPort(saved);
    QWidget* widget = ui::host::widgetOf(window.window());
    ASSERT_NE(widget, nullptr);
    const QImage shown = widget->grab().toImage();
    // A Rect lists top, left, bottom, right, so the red covers columns 20 to 59 and rows 10 to 29,
    // while pixelColor takes the column first. Column 30, row 15 is inside; 5, 5 is outside.
    EXPECT_EQ(shown.pixelColor(30, 15), QColor(255, 0, 0));
    EXPECT_NE(shown.pixelColor(5, 5), QColor(255, 0, 0));
}

TEST_F(WindowFramework, ResizingKeepsTheMinimumAndTheScreen) {
    ui::CFWindow floating(999);
    test::FixedDisplay screen(1024, 768);
    const struct {
        SInt32 grown;
        short width, height;
    } cases[] = {{(20 << 16) | 30, 80, 80}, {(5000 << 16) | 4000, 1024, 768}, {(200 << 16) | 300, 300, 200}};
    // The grown size packs the height in the upper 16 bits and the width in the lower. A height of
    // 20 and width of 30 rise to 80 by 80, 5000 and 4000 are held to the 1024 by 768 screen, and
    // 200 and 300 pass unchanged.
    for (const auto& c : cases) {
        ui::windowFrameworkHooks().growWindow = [&](WindowRef, Point, Rect) { return c.grown; };
        EventRecord event{};
        floating.HandleResize(event);
        EXPECT_EQ(floating.window()->content.right - floating.window()->content.left, c.width);
        EXPECT_EQ(floating.window()->content.bottom - floating.window()->content.top, c.height);
    }
}

TEST_F(WindowFramework, ASelfDeletingIdleStopsTheWalk) {
    struct Walker : ui::CFWindow {
        Walker(std::vector<int>& log, int id, bool deletes)
            : ui::CFWindow(999), log_(log), id_(id), deletes_(deletes) {}
        void Idle() override {
            log_.push_back(id_);
            if (deletes_) {
                // The flag must be set before the delete, because it is how the walk learns that
                // the window it just called is gone. After the delete no member may be used, and
                // such an object must come from new.
                ui::gClassDeleted = 1;
                delete this;
            }
        }
        std::vector<int>& log_;
        int id_;
        bool deletes_;
    };
    std::vector<int> log;
    auto* back = new Walker(log, 1, false);
    // The newer window lies in front and the walk goes from front to back, so the first pass logs
    // 2 and stops. The second pass reaches window 1, which shows that the flag does not hold back
    // later walks.
    new Walker(log, 2, true); // in front; deletes itself
    ui::idleWindows();
    EXPECT_EQ(log, std::vector<int>{2});
    ui::idleWindows();
    EXPECT_EQ(log, (std::vector<int>{2, 1}));
    delete back;
}

} // namespace
