// The toolbar's toggle button: which presses count (the picture's alpha), what a press, a drag
// and a release do to its state and its action, the pop-up hold, releases over another button,
// and the tints of the special buttons.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

#include "files/program_file.h"
#include "tests/support/scoped_value.h"
#include "ui/panels/button_tints.h"
#include "ui/panels/my_ditl.h"
#include "ui/panels/tests/panels_test_support.h"
#include "ui/panels/toggle_button.h"
#include "ui/shell_port.h"

namespace q7n::ui {
namespace {

constexpr int kSize = 40;

// A 20 × 20 picture (shown at 40 × 40) of four columns of alpha 0, 150, 155 and 255: below and
// above the 0.6 click threshold (153).
QImage columnsPicture() {
    QImage image(20, 20, QImage::Format_ARGB32);
    const int alphas[] = {0, 150, 155, 255};
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) image.setPixel(x, y, qRgba(200, 200, 200, alphas[x / 5]));
    return image;
}

// A round picture: opaque inside a circle, transparent in the corners.
QImage roundPicture() {
    QImage image(kSize, kSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 90, 200));
    p.drawEllipse(QRectF(1, 1, kSize - 2, kSize - 2));
    return image;
}

struct Sent {
    QObject* target;
    QObject* sender;
};

// A window with toggle buttons side by side, each with a target that records what it is sent.
class ToggleFixture : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureApplication();
        makeWindow();
    }
    // A shown window: a button of a window that is not visible ignores presses.
    void makeWindow() {
        buttons.clear();
        window = std::make_unique<QWidget>();
        window->resize(4 * kSize, 2 * kSize);
        window->show();
    }

    MyToggleButton* addButton(int tag, QImage picture = roundPicture()) {
        auto* b = new MyToggleButton(window.get());
        b->setProperty("tag", tag);
        b->setImage(picture);
        b->setGeometry(int(buttons.size()) * (kSize + 10), 0, kSize, kSize);
        b->show();
        auto target = std::make_unique<QObject>();
        b->setTarget(target.get());
        b->setAction([this](QObject* t, QObject* s) { sent.push_back({t, s}); });
        targets.push_back(std::move(target));
        buttons.push_back(b);
        return b;
    }
    QObject* targetOf(std::size_t i) { return targets[i].get(); }

    std::unique_ptr<QWidget> window;
    std::vector<std::unique_ptr<QObject>> targets;
    std::vector<MyToggleButton*> buttons;
    std::vector<Sent> sent;
};

TEST_F(ToggleFixture, PressCountsOnlyWhereThePictureIsOpaqueEnough) {
    struct Case {
        int x;
        bool counts;
    };
    // Columns of 10 button points each after the doubling: alpha 0, 150, 155, 255.
    const Case cases[] = {{5, false}, {15, false}, {25, true}, {35, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        sent.clear();
        auto* b = new MyToggleButton(window.get());
        b->setImage(columnsPicture());
        b->setGeometry(0, 0, kSize, kSize);
        QObject target;
        b->setTarget(&target);
        b->setAction([this](QObject* t, QObject* s) { sent.push_back({t, s}); });
        b->show();
        EXPECT_EQ(b->isAlpha(QPointF(c.x, 20)), !c.counts);
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(c.x, 20));
        EXPECT_EQ(b->isChecked(), c.counts);
        EXPECT_EQ(sent.size(), c.counts ? 1u : 0u);
        delete b;
    }
}

TEST_F(ToggleFixture, RoundButtonIgnoresItsCornerAndTogglesInTheMiddle) {
    MyToggleButton* b = addButton(101);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_FALSE(b->isChecked());
    EXPECT_TRUE(sent.empty());

    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(b->isChecked());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].target, targetOf(0));
    EXPECT_EQ(sent[0].sender, b);

    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_FALSE(b->isChecked());
    EXPECT_EQ(sent.size(), 2u);
}

TEST_F(ToggleFixture, DisabledOrHiddenButtonIgnoresPresses) {
    MyToggleButton* disabled = addButton(101);
    MyToggleButton* hidden = addButton(102);
    disabled->setEnabled(false);
    hidden->hide();
    for (MyToggleButton* b : {disabled, hidden}) {
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(20, 20));
        EXPECT_FALSE(b->isChecked());
    }
    EXPECT_TRUE(sent.empty());
}

TEST_F(ToggleFixture, DoNotTurnOffKeepsAnOnButtonOnAndStopStillFires) {
    struct Case {
        int tag;
        bool startOn;
        bool doNotTurnOff;
        bool endOn;
        std::size_t fired;
    };
    const Case cases[] = {
        {101, true, true, true, 0},   // stays on, silent
        {107, true, true, true, 1},   // Stop stays on but fires
        {101, false, true, true, 1},  // turning on is allowed
        {101, true, false, false, 1}, // a plain button turns off
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        sent.clear();
        MyToggleButton* b = addButton(c.tag);
        b->setChecked(c.startOn);
        b->setDoNotTurnOff(c.doNotTurnOff);
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(20, 20));
        EXPECT_EQ(b->isChecked(), c.endOn);
        EXPECT_EQ(sent.size(), c.fired);
    }
}

TEST_F(ToggleFixture, MyDitlReadsAndWritesItLikeAButton) {
    MyToggleButton* b = addButton(103);
    b->setText(QStringLiteral("Move"));
    MyDITL ditl;
    ditl.setState(window.get(), 103, 1);
    EXPECT_TRUE(b->isChecked());
    EXPECT_EQ(ditl.getState(window.get(), 103), 1);
    EXPECT_EQ(ditl.getTitle(window.get(), 103), QStringLiteral("Move"));
}

TEST_F(ToggleFixture, DragShowsTheOldStateOutsideAndTheReleaseThereSendsNothing) {
    MyToggleButton* b = addButton(101);
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(b->isChecked()); // the new state at once
    EXPECT_TRUE(sent.empty());   // the action waits for the release

    struct Step {
        QPoint at;
        bool shownOn;
        bool inBounds;
    };
    const Step steps[] = {
        {{kSize + 30, 20}, false, false}, // outside: the old state
        {{2, 2}, false, false},           // a transparent corner counts as outside
        {{20, 20}, true, true},           // back in: the new state
        {{-10, 20}, false, false},        // out again
    };
    for (const Step& s : steps) {
        QTest::mouseMove(b, s.at);
        EXPECT_EQ(b->isChecked(), s.shownOn) << s.at.x() << "," << s.at.y();
        EXPECT_EQ(b->inBounds(), s.inBounds);
    }
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(-10, 20));
    EXPECT_FALSE(b->isChecked());
    EXPECT_TRUE(sent.empty());
}

TEST_F(ToggleFixture, DragBackInThenReleaseSendsOnce) {
    MyToggleButton* b = addButton(101);
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseMove(b, QPoint(kSize + 30, 20));
    QTest::mouseMove(b, QPoint(22, 18));
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(22, 18));
    EXPECT_TRUE(b->isChecked());
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_FALSE(b->draging());
    EXPECT_FALSE(b->inBounds());
}

TEST_F(ToggleFixture, ReleaseOverAnotherToggleButtonHandsItThisAction) {
    struct Case {
        double timer;
        bool overOther;
        std::size_t sentToOther;
        bool firstEndsOn;
    };
    const Case cases[] = {
        {0, true, 1, true},   // the other's target gets this button's action
        {5.0, true, 0, true}, // a pending timer swallows it (and is reset)
        {0, false, 0, false}, // over nothing: this button goes off
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timer);
        makeWindow();
        targets.clear();
        sent.clear();
        MyToggleButton* first = addButton(101);
        MyToggleButton* other = addButton(102);
        first->setTimer(c.timer);
        bool otherActionRan = false;
        other->setAction([&](QObject*, QObject*) { otherActionRan = true; });

        QTest::mousePress(first, Qt::LeftButton, {}, QPoint(20, 20));
        const QPoint release =
            c.overOther ? first->mapFrom(window.get(), other->geometry().center()) : QPoint(20, kSize + 20);
        QTest::mouseRelease(first, Qt::LeftButton, {}, release);
        ASSERT_EQ(sent.size(), c.sentToOther);
        if (c.sentToOther) {
            EXPECT_EQ(sent[0].target, targetOf(1));
            EXPECT_EQ(sent[0].sender, first);
        }
        EXPECT_FALSE(otherActionRan);
        EXPECT_EQ(first->isChecked(), c.firstEndsOn);
        EXPECT_FALSE(other->isChecked());
        EXPECT_EQ(first->timer(), c.overOther ? 0.0 : c.timer);
    }
}

TEST_F(ToggleFixture, SideButtonOnADoubleSidedMachineOnlyFires) {
    test::ScopedValue<SInt32> doubleSide{gIsDoubleSideModel, 1};
    MyToggleButton* b = addButton(111);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_FALSE(b->isChecked());
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(ToggleFixture, EjectButtonBringsItsMenuUpToDateBeforeThePress) {
    hooks::Hooks<ShellPort>::Scoped scoped;
    int adjusted = 0;
    shellPort().adjustEjectMenu = [&] { ++adjusted; };
    MyToggleButton* eject = addButton(104);
    MyToggleButton* other = addButton(101);
    QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(adjusted, 0);
    QTest::mouseClick(eject, Qt::LeftButton, {}, QPoint(2, 2)); // even a press that is ignored
    EXPECT_EQ(adjusted, 1);
}

// A button with a pop-up menu: momentary, as the eject button is set up.
class PopUpFixture : public ToggleFixture {
protected:
    void SetUp() override {
        ToggleFixture::SetUp();
        menu = std::make_unique<QMenu>();
        menu->addAction(QStringLiteral("Home"));
        QObject::connect(menu.get(), &QMenu::aboutToShow, [this] { ++menuShown; });
        button = addButton(104);
        button->setPopMenu(menu.get());
        button->setNotToggle(1);
        button->setDoNotTurnOff(1);
    }
    // Closes the menu once it shows, recording whether the action had fired by then.
    void closeMenuWhenShown() {
        test::whenReady(window.get(), [this] {
            if (!menu->isVisible()) return false;
            sentWhenMenuShown = sent.size();
            menu->close();
            return true;
        });
    }

    std::unique_ptr<QMenu> menu;
    MyToggleButton* button = nullptr;
    int menuShown = 0;
    std::size_t sentWhenMenuShown = 99;
};

TEST_F(PopUpFixture, ShortClickFiresWithoutTheMenu) {
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(button->isChecked()); // shown pressed while held
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_FALSE(button->isChecked());
    // The hold has ended: nothing shows later either.
    QTest::qWait(int(MyToggleButton::kMenuDelay * 1000) + 200);
    EXPECT_EQ(menuShown, 0);
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(PopUpFixture, HoldShowsTheMenuThenFires) {
    closeMenuWhenShown();
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(sent.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sent.empty(); }, 10000));
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(menuShown, 1);
    EXPECT_EQ(sentWhenMenuShown, 0u); // the action follows the menu
    EXPECT_FALSE(button->isChecked());
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(PopUpFixture, NoMenuDelayShowsTheMenuAtOnce) {
    button->setNotMenuDelay(1);
    closeMenuWhenShown();
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(menuShown, 1);
    EXPECT_EQ(sent.size(), 1u);
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(sent.size(), 1u);
}

TEST(ButtonTints, PixelsAtTheAlphaThresholds) {
    struct Case {
        std::uint32_t in, red, grey;
    };
    const Case cases[] = {
        {0x80FF8040u, 0x80FF6030u, 0x80B38066u}, // alpha 128 > 0.5: both tints
        {0x7FFF8040u, 0u, 0x7FB38066u},          // alpha 127: grey only
        {0x1AFFFFFFu, 0u, 0x1AB3B3B3u},          // alpha 26 > 0.1: grey
        {0x19FFFFFFu, 0u, 0u},                   // alpha 25: neither
        {0xFF000000u, 0xFF000000u, 0xFF4D4D4Du}, // black greys to 0.3
        {0xFFFFFFFFu, 0xFFFFBFBFu, 0xFFB3B3B3u}, // white greys to 0.7; 255 × 0.75 = 191.25
        {0xFF020602u, 0xFF020502u, 0xFF4D4F4Du}, // 1.5 → 2, 4.5 → 5; 77.3 → 77
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.in);
        EXPECT_EQ(redTintPixel(c.in), c.red);
        EXPECT_EQ(greyTintPixel(c.in), c.grey);
    }
}

TEST(ButtonTints, PassReadsThePictureAtTheProportionalPoint) {
    // A 2 × 2 picture over a 4 × 3 button: columns double, rows map 0, 0, 1.
    const std::vector<std::uint32_t> picture = {0xFFFFFFFFu, 0x00000000u, 0xFF000000u, 0x40FFFFFFu};
    std::vector<std::uint32_t> out(4 * 3, 0xDEADBEEFu);
    buttonTintPass({picture, 2, 2, 2}, {out, 4, 3, 4}, true, false);
    const std::vector<std::uint32_t> red = {0xFFFFBFBFu, 0xFFFFBFBFu, 0, 0, //
                                            0xFFFFBFBFu, 0xFFFFBFBFu, 0, 0, //
                                            0xFF000000u, 0xFF000000u, 0, 0};
    EXPECT_EQ(out, red);

    // Both tints: opaque points take the grey one; a point too thin for red takes grey alone.
    buttonTintPass({picture, 2, 2, 2}, {out, 4, 3, 4}, true, true);
    EXPECT_EQ(out[0], 0xFFB3B3B3u);
    EXPECT_EQ(out[1 * 4 + 1], 0xFFB3B3B3u);
    EXPECT_EQ(out[2 * 4 + 0], 0xFF4D4D4Du);
    EXPECT_EQ(out[2 * 4 + 3], greyTintPixel(0x40FFFFFFu));
    EXPECT_EQ(out[3], 0u);
}

TEST(ButtonTints, SemiTransparentPointTakesGreyOverRed) {
    // alpha 0.6: the grey square painted over the red one.
    const std::vector<std::uint32_t> picture = {0x99FF0000u};
    std::vector<std::uint32_t> out(1);
    buttonTintPass({picture, 1, 1, 1}, {out, 1, 1, 1}, true, true);
    const std::uint32_t a = out[0] >> 24;
    EXPECT_EQ(a, 214u); // 0.6 + 0.6 × 0.4 = 0.84
    // red: (0.6 × 179 + 0.24 × 255) / 0.84 → 200.7; green and blue (0.6 × 77) / 0.84 → 55.
    EXPECT_EQ((out[0] >> 16) & 0xFFu, 201u);
    EXPECT_EQ((out[0] >> 8) & 0xFFu, 55u);
}

TEST(ButtonTints, ShortOrEmptyBuffersAreLeftAlone) {
    const std::vector<std::uint32_t> picture(3, 0xFFFFFFFFu);
    std::vector<std::uint32_t> out(4, 1u);
    buttonTintPass({picture, 2, 2, 2}, {out, 2, 2, 2}, true, true); // picture one short
    buttonTintPass({picture, 1, 1, 1}, {out, 3, 2, 3}, true, true); // target too small
    buttonTintPass({picture, 0, 0, 0}, {out, 2, 2, 2}, true, true);
    EXPECT_EQ(out, std::vector<std::uint32_t>(4, 1u));
}

TEST_F(ToggleFixture, SpecialButtonsDrawTheirTints) {
    QImage white(kSize, kSize, QImage::Format_ARGB32);
    white.fill(Qt::white);
    struct Case {
        int tag;
        bool red;
        bool enabled;
        QRgb middle;
    };
    const Case cases[] = {
        {105, true, true, qRgb(255, 191, 191)},   // red tint
        {106, false, false, qRgb(179, 179, 179)}, // disabled: grey, drawn undimmed underneath
        {108, true, false, qRgb(179, 179, 179)},  // both: the grey one on top
        {101, true, true, qRgb(255, 255, 255)},   // not a special button: no tint
        {107, false, true, qRgb(255, 255, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        MyToggleButton b;
        b.setProperty("tag", c.tag);
        b.setImage(white);
        b.resize(kSize, kSize);
        b.setRedMask(c.red);
        b.setEnabled(c.enabled);
        QImage shot(kSize, kSize, QImage::Format_ARGB32);
        shot.fill(Qt::black);
        b.render(&shot);
        EXPECT_EQ(shot.pixel(20, 20), c.middle);
        EXPECT_EQ(b.isEnabled(), c.enabled);
    }
}

TEST_F(ToggleFixture, SideButtonDrawsTheCyclePictureThroughItsHook) {
    hooks::Hooks<ToggleButtonHooks>::Scoped scoped;
    QRectF drawnIn;
    toggleButtonHooks().DrawABABsequenceX_vuzo = [&](QPainter&, const QRectF& r) { drawnIn = r; };
    MyToggleButton b;
    b.setProperty("tag", 111);
    b.resize(kSize, kSize);
    QImage shot(kSize, kSize, QImage::Format_ARGB32);
    b.render(&shot);
    EXPECT_EQ(drawnIn, QRectF(0, 0, kSize, kSize));
}

} // namespace
} // namespace q7n::ui
