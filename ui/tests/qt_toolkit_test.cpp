// The toolkit's side of the seams on offscreen Qt windows driven with QTest; waits run on a fake
// clock.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <string>

#include "platform/toolbox/events.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/window_toolkit.h"
#include "platform/ui/dialog_items.h"
#include "platform/ui/keyboard_mouse.h"
#include "tests/support/test_support.h"
#include "ui/qt/window_host_impl.h"
#include "ui/qt_toolkit.h"
#include "ui/window_host_impl.h"

namespace q7n::ui {
namespace {

void ensureApplication() {
    if (QApplication::instance() != nullptr) return;
    static int argc = 1;
    static char name[] = "q7n_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
}

bool keyInMap(int code) {
    KeyMap keys{};
    input::inputState().getKeys(keys);
    // In memory as the toolbox lays the map out: byte k / 8 holds key k at bit k mod 8.
    const auto* bytes = reinterpret_cast<const UInt8*>(keys);
    return (bytes[code / 8] >> (code % 8)) & 1u;
}

class QtToolkitTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        input::inputState().reset();
        registerQtToolkit();
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        // A plain child that takes the focus and leaves every key to its parent. (A text field
        // would load fonts, whose library keeps memory the leak check reports.)
        field = new QWidget(window.get());
        field->setFocusPolicy(Qt::StrongFocus);
        field->setMinimumSize(200, 60);
        layout->addWidget(field);
        window->setGeometry(200, 150, 300, 120);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        field->setFocus();
        drain();
    }
    void TearDown() override {
        window.reset();
        drain();
        unregisterQtToolkit();
        input::inputState().reset();
    }
    // Takes whatever events are still waiting.
    static void drain() {
        QCoreApplication::processEvents();
        EventRecord e{};
        while (GetNextEvent(everyEvent, &e)) {
        }
    }

    std::unique_ptr<QWidget> window;
    QWidget* field = nullptr;
};

TEST_F(QtToolkitTest, KeyPressInAWidgetHoldsTheKeyUntilItsRelease) {
    struct Case {
        const char* name;
        Qt::Key key;
        int code;
    };
    const Case cases[] = {
        {"a letter", Qt::Key_A, 0x00},  {"Escape", Qt::Key_Escape, 0x35}, {"F5", Qt::Key_F5, 0x60},
        {"Enter", Qt::Key_Enter, 0x4C}, {"Up", Qt::Key_Up, 0x7E},         {"Shift", Qt::Key_Shift, 0x38},
    };
    for (const Case& c : cases) {
        QTest::keyPress(field, c.key);
        EXPECT_TRUE(input::inputState().keyDown(c.code)) << c.name;
        EXPECT_TRUE(keyInMap(c.code)) << c.name;
        QTest::keyRelease(field, c.key);
        EXPECT_FALSE(input::inputState().keyDown(c.code)) << c.name;
        EXPECT_FALSE(keyInMap(c.code)) << c.name;
    }
}

TEST_F(QtToolkitTest, KeyTheFieldLeavesToItsParentCountsOnce) {
    // The field leaves F2 to the window; the key must make one event record.
    QTest::keyPress(field, Qt::Key_F2);
    EventRecord e{};
    ASSERT_TRUE(GetNextEvent(everyEvent, &e));
    EXPECT_EQ(e.what, keyDown);
    EXPECT_EQ(e.message, (UInt32(0x78) << 8) | 16u);
    EXPECT_FALSE(GetNextEvent(everyEvent, &e));
    QTest::keyRelease(field, Qt::Key_F2);
}

TEST_F(QtToolkitTest, KeypadDigitsHaveTheKeypadCodes) {
    // The review takes a keypad digit as an NG category by its key code; the main keyboard's
    // digits keep their own codes.
    struct Case {
        Qt::KeyboardModifiers modifiers;
        int key;
        UInt32 code;
    };
    for (const Case& c :
         {Case{Qt::KeypadModifier, Qt::Key_0, 0x52}, Case{Qt::KeypadModifier, Qt::Key_5, 0x57},
          Case{Qt::KeypadModifier, Qt::Key_8, 0x5B}, Case{Qt::KeypadModifier, Qt::Key_9, 0x5C},
          Case{Qt::NoModifier, Qt::Key_5, 0x17}}) {
        QTest::keyPress(field, Qt::Key(c.key), c.modifiers);
        EventRecord e{};
        ASSERT_TRUE(GetNextEvent(everyEvent, &e)) << c.key;
        EXPECT_EQ((e.message & keyCodeMask) >> 8, c.code) << c.key;
        EXPECT_TRUE(input::inputState().keyDown(int(c.code))) << c.key;
        QTest::keyRelease(field, Qt::Key(c.key), c.modifiers);
    }
}

TEST_F(QtToolkitTest, PumpDeliversAPostedKeyToThePollingLoop) {
    QCoreApplication::postEvent(field, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " "));
    EXPECT_FALSE(input::inputState().keyDown(0x31));
    input::inputState().poll();
    EXPECT_TRUE(input::inputState().keyDown(0x31));
    QCoreApplication::postEvent(field, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " "));
    input::inputState().poll();
    EXPECT_FALSE(input::inputState().keyDown(0x31));
}

TEST_F(QtToolkitTest, WaitGivesANullEventWhenNothingComesAfterItsSleep) {
    test::FakeClock clock;
    const std::uint64_t start = time::microseconds();
    EventRecord e{};
    e.what = keyDown;
    EXPECT_FALSE(WaitNextEvent(everyEvent, &e, 6, nullptr));
    EXPECT_EQ(e.what, nullEvent);
    EXPECT_GE(time::microseconds() - start, 100'000u);
    EXPECT_LT(time::microseconds() - start, 110'000u);
}

TEST_F(QtToolkitTest, WaitGivesTheRecordOfAPress) {
    test::FakeClock clock;
    QTest::sendKeyEvent(QTest::Press, field, Qt::Key_B, 'B', Qt::ShiftModifier);
    EventRecord e{};
    ASSERT_TRUE(WaitNextEvent(everyEvent, &e, 60, nullptr));
    EXPECT_EQ(e.what, keyDown);
    EXPECT_EQ(e.message & charCodeMask, UInt32('B'));
    EXPECT_EQ((e.message & keyCodeMask) >> 8, 0x0Bu);
    EXPECT_EQ(e.modifiers & shiftKey, shiftKey);
    QTest::sendKeyEvent(QTest::Release, field, Qt::Key_B, 'B', Qt::ShiftModifier);

    const QPoint local(20, 10);
    const QPoint global = field->mapToGlobal(local);
    QTest::mousePress(field, Qt::LeftButton, {}, local);
    ASSERT_TRUE(WaitNextEvent(everyEvent, &e, 60, nullptr));
    EXPECT_EQ(e.what, mouseDown);
    EXPECT_EQ(e.where.h, global.x());
    EXPECT_EQ(e.where.v, global.y());
    EXPECT_TRUE(input::inputState().button());
    QTest::mouseRelease(field, Qt::LeftButton, {}, local);
    // The mask leaves what it does not ask for waiting.
    EXPECT_FALSE(WaitNextEvent(keyDownMask, &e, 1, nullptr));
    ASSERT_TRUE(WaitNextEvent(mUpMask, &e, 1, nullptr));
    EXPECT_EQ(e.what, mouseUp);
    EXPECT_FALSE(input::inputState().button());
}

TEST_F(QtToolkitTest, TitlesReachTheWidgetThatShowsTheWindow) {
    WindowRef ref = ::q7n::ui::newWindow(Rect{100, 100, 200, 200});
    host::windowMade(ref);
    ASSERT_NE(host::widgetOf(ref), nullptr);
    const unsigned char title[] = "\x05Setup";
    setWindowTitleWithPascalString(ref, title);
    EXPECT_EQ(host::widgetOf(ref)->windowTitle(), QString("Setup"));
    Str255 back{};
    xGetWTitle(ref, back);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(back + 1), back[0]), "Setup");
    host::windowGone(ref);
    ::q7n::ui::disposeWindow(ref);
}

TEST_F(QtToolkitTest, ScreenPixelsAreBackedWhileTheToolkitIsRegistered) {
    GDHandle gd = GetMainDevice();
    ASSERT_TRUE(gd && *gd && (**gd).gdPMap);
    EXPECT_NE((**(**gd).gdPMap).baseAddr, nullptr);
    unregisterQtToolkit();
    EXPECT_EQ((**(**gd).gdPMap).baseAddr, nullptr);
    registerQtToolkit();
}

// A framework window's widget hands its keys to its object itself: the key is held, but no event
// record repeats it to a modal loop's dispatch.
TEST_F(QtToolkitTest, FrameworkWindowKeysAreHeldButNotQueued) {
    WindowRef ref = ::q7n::ui::newWindow(Rect{100, 100, 200, 200});
    host::windowMade(ref);
    QWidget* frame = host::widgetOf(ref);
    ASSERT_NE(frame, nullptr);
    QTest::keyPress(frame, Qt::Key_A);
    EXPECT_TRUE(input::inputState().keyDown(0x00));
    EventRecord e{};
    EXPECT_FALSE(GetNextEvent(everyEvent, &e));
    QTest::keyRelease(frame, Qt::Key_A);
    EXPECT_FALSE(input::inputState().keyDown(0x00));
    host::windowGone(ref);
    ::q7n::ui::disposeWindow(ref);
}

// The picture pop-up's column shows each cell's picture in its square and frames the current one.
TEST_F(QtToolkitTest, PictureColumnShowsTheCellsPictures) {
    const Rect frame{0, 0, 24, 24};
    GWorldPtr world = nullptr;
    ASSERT_EQ(NewGWorld(&world, 32, &frame, nullptr, nullptr, 0), noErr);
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    SetGWorld(world, nullptr);
    PicHandle red = OpenPicture(&frame);
    const RGBColor redColour{0xFFFF, 0, 0};
    RGBForeColor(&redColour);
    PaintRect(&frame);
    ClosePicture();
    SetGWorld(savedPort, savedDevice);
    DisposeGWorld(world);
    ASSERT_NE(red, nullptr);

    PicMenuWindow* column = hooks::Hooks<UiInputHooks>::get().openPicMenuWindow();
    ASSERT_NE(column, nullptr);
    const Rect global{300, 400, 356, 428}; // two cells of 24 × 24 with 2-pixel margins
    std::vector<PicMenuCell> cells(2);
    cells[0].picture = red;
    cells[0].square = Rect{2, 2, 26, 26};
    cells[1].picture = nullptr;
    cells[1].square = Rect{30, 2, 54, 26};
    column->show(global, cells, 1, false);
    QWidget* shown = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->geometry() == QRect(400, 300, 28, 56)) shown = w;
    ASSERT_NE(shown, nullptr);
    const QImage image = shown->grab().toImage();
    EXPECT_EQ(QColor(image.pixel(14, 14)), QColor(Qt::red));   // the picture
    EXPECT_EQ(QColor(image.pixel(14, 42)), QColor(Qt::white)); // a number without a picture
    EXPECT_EQ(QColor(image.pixel(3, 31)), QColor(Qt::black));  // the current cell's frame
    EXPECT_EQ(QColor(image.pixel(3, 3)), QColor(Qt::red));     // no frame on the other
    column->close();
    EXPECT_FALSE(shown->isVisible());
    KillPicture(red);
}

TEST_F(QtToolkitTest, APopUpMenusDashIsASeparatorLineThatKeepsItsNumber) {
    // What the open menu showed, and the last item chosen from it.
    QStringList shown;
    bool dashSeparator = false, checked = false;
    // The menu opens inside the call: a timer looks for it until it is up, then chooses.
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible()) return;
        look.stop();
        const QList<QAction*> actions = menu->actions();
        for (QAction* a : actions) shown << (a->isSeparator() ? QStringLiteral("|") : a->text());
        dashSeparator = actions.size() == 3 && actions[1]->isSeparator();
        checked = actions.size() == 3 && actions[0]->isChecked();
        if (actions.isEmpty()) {
            menu->close();
            return;
        }
        menu->setActiveAction(actions.back());
        QTest::keyClick(menu, Qt::Key_Return);
    });
    look.start(10);
    const short chosen =
        hooks::Hooks<UiInputHooks>::get().popUpTextMenu({"0.5", "-", "DOAL"}, Point{200, 200}, 1, true);
    EXPECT_EQ(shown.join(','), QStringLiteral("0.5,|,DOAL"));
    EXPECT_TRUE(dashSeparator);
    EXPECT_TRUE(checked);
    EXPECT_EQ(chosen, 3); // the item after the line keeps the number it has in the list
}

} // namespace
} // namespace q7n::ui
