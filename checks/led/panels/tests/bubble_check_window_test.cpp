// The LED check window, headless and driven by tag, on a generated side of LED package objects
// taught with newObj whose stored pictures are generated packages with camera noise: the levels an
// object opens with, the dust record's first black level, the size limits that keep their order,
// applying to every LED package of both sides and the stamps, the check-item pop-up, keys and the
// scroll wheel, and opening while the window is shown.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "calibration/panels/temp_calib_vuzo.h"
#include "checks/led/led_check.h"
#include "checks/led/led_dust.h"
#include "checks/led/led_horizontal.h"
#include "checks/led/led_reference.h"
#include "checks/led/led_settings.h"
#include "checks/led/panels/bubble_check_window.h"
#include "checks/matching/crack_detection.h"
#include "editor/boardview/obj_selection.h"
#include "machine/calibration_port.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"
#include "platform/system/user_defaults.h"
#include "platform/toolbox/image_codecs.h"
#include "platform/toolbox/input_state.h"
#include "tests/support/test_support.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using led::BubbleCheckVuzo;
using obj::get;
using obj::set;

// Width and height in pixels of the generated picture. ledObject gives its rectangle the same
// extent, with top 100, bottom 200, left 100 and right 160, so the taught packages stand upright.
constexpr int kPicW = 60, kPicH = 100;

// A stored package picture: dark board with camera noise and the lit yellow body.
std::vector<std::uint8_t> packagePicture(unsigned seed) {
    codec::ArgbImage im(kPicW, kPicH);
    // The noise depends on the seed alone, so one seed gives the same picture again while
    // different seeds give packages that differ only in their noise.
    std::mt19937 noise(seed);
    std::normal_distribution<double> n(0.0, 3.0);
    for (long y = 0; y < im.height; ++y)
        for (long x = 0; x < im.width; ++x) {
            // Half-open bounds: the body covers columns 15 to 44 and rows 20 to 79, 30 by 60
            // pixels, with a board margin of 15 at the sides and 20 above and below.
            const bool body = x >= 15 && x < 45 && y >= 20 && y < 80;
            const double r = body ? 235 : 40, g = body ? 205 : 45, b = body ? 90 : 35;
            // Rounded and clamped before the cast, because a noisy value outside 0 to 255 would
            // wrap: 256 would turn into 0. Each call draws fresh noise, so the three channels vary
            // independently.
            auto c = [&](double v) { return std::uint8_t(std::clamp(std::lround(v + n(noise)), 0L, 255L)); };
            std::uint8_t* p = im.row(y) + 4 * x;
            // Bytes lie in memory as alpha, red, green, blue. The comma operators fix the order of
            // the three noise draws; as arguments of one call their order would be unspecified and
            // the picture could change with the compiler.
            p[0] = 255, p[1] = c(r), p[2] = c(g), p[3] = c(b);
        }
    return codec::encodePng(im).value();
}

// Fixture that drives the one shared controller through its real controls. Tests teach objects
// with ledObject or ledSide, open the window for one of them, act through control, key or wheel,
// and then compare fields, texts and the objects' stored values.
class LedWindowTest : public StoreTest {
protected:
    // The store comes up before anything touches an object, and the application before any widget
    // is built. Settings, threshold globals and held keys outlive a single test, so they are put
    // back here as well.
    void SetUp() override {
        StoreTest::SetUp();
        ensureApplication();
        led::resetLedSettings();
        _bubbleCheckThreshold = led::kBubbleCheckThresholdDefault;
        _bubbleCheckThreshold_count = 0;
        input::inputState().reset();
    }
    // Order matters: the controller holds object handles such as targetOh, so it goes first, then
    // the pictures hanging on the objects, and the store that owns the objects last.
    void TearDown() override {
        BubbleCheckVuzo::discardSharedController();
        // All three lists are walked because a test may teach objects on side B or among the
        // stamps through SideScope.
        for (long side : {kSideA, kSideB, kSideStamp})
            for (OBJ** o = getHeadObjSide(side); o; o = obj::next(o)) bubbleImageRelease(o);
        input::inputState().reset();
        led::resetLedSettings();
        StoreTest::TearDown();
    }

    // An LED package object of the current side, taught as the editor makes one, with a stored
    // picture and the given stored levels.
    static OBJ** ledObject(unsigned seed, SInt16 detect = 40, SInt16 dots = 10) {
        // The new object lands on whichever side is current, which is why callers wrap this in a
        // SideScope to reach side B or the stamps.
        OBJ** o = newObj();
        (**o).kind = kKindLEDPackage;
        (**o).rect = Rect{100, 100, short(100 + kPicH), short(100 + kPicW)};
        const auto bytes = packagePicture(seed);
        // The encoded bytes are copied into a handle that is then given to the object. It is not
        // disposed here; TearDown lets the pictures go through bubbleImageRelease.
        Handle h = NewHandle(Size(bytes.size()));
        std::memcpy(*h, bytes.data(), bytes.size());
        setLedStoredPicture(o, h, 0, 0);
        set<SInt16>(o, kObjLedDetectLevel, detect);
        set<SInt16>(o, kObjLedDotsLevel, dots);
        return o;
    }
    // A side of n LED packages; answers them in list order.
    static std::vector<OBJ**> ledSide(int n) {
        std::vector<OBJ**> out;
        // Seeds 11, 12, 13 and so on give every object of the side its own noise, so no two stored
        // pictures are identical.
        for (int i = 0; i < n; ++i) out.push_back(ledObject(unsigned(11 + i)));
        return out;
    }

    // Fetched anew on each call instead of being kept, because a test may discard the controller
    // midway; the next call then builds a fresh one from the globals as they stand.
    static BubbleCheckVuzo* window() { return BubbleCheckVuzo::sharedController(); }
    template <class T> static T* control(int tag) { return byTag<T>(window()->_window, tag); }
    // sendEvent delivers synchronously, so the effect can be checked as soon as this returns. The
    // event goes to the window itself, not to the slider.
    static void key(int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(window()->_window, &press);
    }
    // The movement is given as an angle delta with an empty pixel delta. One notch of an ordinary
    // wheel is 120, and the sign gives the direction.
    static void wheel(int deltaY) {
        QWheelEvent e(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, deltaY), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(window()->_window, &e);
    }
    // Presses Option and leaves it down; it stays held until the input state is reset.
    static void holdOption() { input::inputState().keyPressed(58); }

    // As a member it is in place before SetUp runs and is destroyed after TearDown has finished.
    TempRoot root;
};

TEST_F(LedWindowTest, StoredLevelsOpenWithinTheirRanges) {
    struct Case {
        SInt16 detect, dots;
        int openDetect, openDots;
    };
    // Detect levels open within 16 to 64: a stored 14 is replaced by 32, whereas 15 is merely
    // raised to 16, and 80 is cut to 64. Dots levels open within 1 to 9999, with 0 and negative
    // values replaced by 4.
    const Case cases[] = {
        {0, 0, 32, 4},         {14, -3, 32, 4},      {15, 12000, 16, 9999},
        {80, 10000, 64, 9999}, {64, 9999, 64, 9999}, {16, 1, 16, 1},
    };
    OBJ** o = ledObject(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stored " << c.detect << " / " << c.dots);
        set<SInt16>(o, kObjLedDetectLevel, c.detect);
        set<SInt16>(o, kObjLedDotsLevel, c.dots);
        ASSERT_EQ(Open_BubbleCheck_Win(o), 0);
        EXPECT_EQ(window()->_detectLevel, c.openDetect);
        EXPECT_EQ(control<QSpinBox>(5)->value(), c.openDetect);
        // The text counts the other way from the stepper, around 32: level 16 reads 16, level 32
        // reads 0 and level 64 reads -32.
        EXPECT_EQ(window()->_levelStr->text().toInt(), 32 - c.openDetect);
        EXPECT_EQ(window()->_exDotsLevel, c.openDots);
        EXPECT_EQ(control<QSpinBox>(6)->value(), c.openDots);
        EXPECT_EQ(window()->_exDotStr->text().toInt(), c.openDots);
        // Opening reads the object; only apply writes levels back.
        EXPECT_EQ(get<SInt16>(o, kObjLedDetectLevel), c.detect);
        // Closed so that the next case opens a hidden window. While shown, opening takes another
        // path and answers 1 for a package with a picture, which would fail the assertion above.
        window()->close();
    }
}

TEST_F(LedWindowTest, DustRecordNeverSetUpStartsFromTheDetectLevel) {
    struct Case {
        SInt16 detect;
        bool stored;
        int blackIn;
    };
    // Without a record the black level is a quarter of the (opened) detect level; a stored record
    // keeps its own, clamped to the stepper.
    const Case cases[] = {{32, false, 8}, {63, false, 15}, {0, false, 8}, {40, true, 5}};
    OBJ** o = ledObject(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "detect " << c.detect << (c.stored ? " stored" : ""));
        set<SInt16>(o, kObjLedDetectLevel, c.detect);
        // Zeroed, so version stays 0 unless the case fills it in; that is what marks a record as
        // never set up.
        DustFindParam p{};
        if (c.stored) {
            p.version = 1;
            p.black_In = 5;
            p.white_In = 7;
            p.exDotsMinW = 25;
        }
        // A result bit is planted in the object to show that the window's working copy starts
        // without it.
        p.NG_Bits = 0x4;
        led::setDustFindParam(o, p);
        Open_BubbleCheck_Win(o);
        EXPECT_EQ(window()->dustFindParam.version, 1);
        EXPECT_EQ(window()->dustFindParam.black_In, c.blackIn);
        EXPECT_EQ(control<QSpinBox>(10)->value(), c.blackIn);
        EXPECT_EQ(window()->_black_In_UpDwStr->text().toInt(), c.blackIn);
        EXPECT_EQ(window()->dustFindParam.NG_Bits, 0);
        if (c.stored) {
            EXPECT_EQ(control<QSpinBox>(11)->value(), 7);
            // Dot sizes are kept in hundredths of a millimetre: 25 reads 0.25.
            EXPECT_EQ(window()->_exDotMinStr_W->text(), "0.25");
        }
        window()->close();
    }
}

TEST_F(LedWindowTest, SizeLimitsKeepInnerNotAboveOuter) {
    ledSide(3);
    OBJ** o = ledObject(9);
    set<SInt16>(o, kObjLedBubbleLimit, 40);
    // Zero stands for an inner limit that was never set. The outer limit of 40 leaves room for the
    // 15 that replaces it.
    set<SInt16>(o, kObjLedCandidateSize, 0);
    Open_BubbleCheck_Win(o);
    // An inner limit never set becomes 15 in the object itself.
    EXPECT_EQ(get<SInt16>(o, kObjLedCandidateSize), 15);
    EXPECT_EQ(window()->_sizeLimitInnerStr->text(), "0.15 mm");
    EXPECT_EQ(window()->_sizeLimitStr->text(), "0.40 mm");
    boardview::selObj(o);

    struct Step {
        int tag, value;
        int outer, inner;
        const char* outerText;
        const char* innerText;
    };
    // Each step starts from the limits the previous one left, beginning at outer 40 and inner 15,
    // so the order matters. In either conflict the edited limit gives way and the other stays:
    // inner 30 against outer 25 becomes 25, and outer 10 against inner 25 becomes 25.
    const Step steps[] = {
        {8, 25, 25, 15, "0.25 mm", "0.15 mm"}, // 25 board units show 0.25 mm
        {9, 30, 25, 25, "0.25 mm", "0.25 mm"}, // inner above outer is set back
        {8, 10, 25, 25, "0.25 mm", "0.25 mm"}, // outer below inner is raised
        {9, 5, 25, 5, "0.25 mm", "0.05 mm"},   {8, 120, 120, 5, "1.20 mm", "0.05 mm"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "tag " << s.tag << " to " << s.value);
        // Cleared before each step so that the 30 found below comes from this very change,
        // including the steps whose value is set back.
        window()->express_ = 0;
        control<QSpinBox>(s.tag)->setValue(s.value);
        EXPECT_EQ(window()->_sizeLimitLevel, s.outer);
        EXPECT_EQ(window()->_sizeLimitInner, s.inner);
        EXPECT_EQ(control<QSpinBox>(8)->value(), s.outer);
        // Both steppers are checked, since a corrected value has to reach the control as well as
        // the field and the text.
        EXPECT_EQ(control<QSpinBox>(9)->value(), s.inner);
        EXPECT_EQ(window()->_sizeLimitStr->text(), s.outerText);
        EXPECT_EQ(window()->_sizeLimitInnerStr->text(), s.innerText);
        // The selected package takes the limit at once; the marks show for 30 preview ticks.
        EXPECT_EQ(get<SInt16>(o, s.tag == 8 ? kObjLedBubbleLimit : kObjLedCandidateSize),
                  s.tag == 8 ? s.outer : s.inner);
        EXPECT_EQ(window()->express_, 30);
    }
}

TEST_F(LedWindowTest, ApplyWritesEveryLedPackageOfBothSidesAndTheStampsKeepingTheirResults) {
    std::vector<OBJ**> leds = ledSide(4);
    OBJ** other = newObj();
    (**other).kind = 25;
    // An object of another kind with a level of its own, to show that apply goes by kind and does
    // not write to every object it meets.
    set<SInt16>(other, kObjLedDetectLevel, 77);
    {
        // The side is switched for this block only; the previous one is current again when the
        // scope ends.
        SideScope b(kSideB);
        leds.push_back(ledObject(21));
    }
    {
        SideScope stamps(kSideStamp);
        leds.push_back(ledObject(22));
    }
    for (std::size_t i = 0; i < leds.size(); ++i) {
        DustFindParam p{};
        p.version = 1;
        // A different bit for each of the six objects, 1, 2, 4, 8, 16 and 32. If apply copied one
        // whole record to all of them, the bits would come out equal and the check at the end
        // would fail.
        p.NG_Bits = SInt16(1 << i);
        led::setDustFindParam(leds[i], p);
    }
    Open_BubbleCheck_Win(leds[0]);
    // The values differ from each other throughout, so a field written from the wrong stepper
    // shows up.
    control<QSpinBox>(5)->setValue(20);
    control<QSpinBox>(6)->setValue(300);
    control<QSpinBox>(8)->setValue(90);
    control<QSpinBox>(9)->setValue(30);
    control<QSpinBox>(10)->setValue(6);
    control<QSpinBox>(11)->setValue(3);
    control<QSpinBox>(13)->setValue(40);
    control<QSpinBox>(14)->setValue(2);
    control<QSpinBox>(15)->setValue(50);
    control<QSpinBox>(16)->setValue(9);
    // Read after the edits and just before the click, so the difference is what apply itself
    // counts: one change for the whole run, not one per object. The sum is cast back to short to
    // wrap as the counter does.
    const short changes = upeddata;
    control<QPushButton>(1)->click();

    EXPECT_FALSE(window()->isVisible());
    EXPECT_EQ(upeddata, short(changes + 1));
    for (std::size_t i = 0; i < leds.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "object " << i);
        OBJ** o = leds[i];
        EXPECT_EQ(get<SInt16>(o, kObjLedDetectLevel), 20);
        EXPECT_EQ(get<SInt16>(o, kObjLedDotsLevel), 300);
        EXPECT_EQ(get<SInt16>(o, kObjLedSetUp), 1);
        EXPECT_EQ(get<SInt16>(o, kObjLedBubbleLimit), 90);
        EXPECT_EQ(get<SInt16>(o, kObjLedCandidateSize), 30);
        const DustFindParam p = led::dustFindParamOf(o);
        EXPECT_EQ(p.version, 1);
        EXPECT_EQ(p.black_In, 6);
        EXPECT_EQ(p.white_In, 3);
        EXPECT_EQ(p.exDotsMinW, 40);
        EXPECT_EQ(p.exDotsMinCountW, 2);
        EXPECT_EQ(p.exDotsMinB, 50);
        EXPECT_EQ(p.exDotsMinCountB, 9);
        // The dust levels are overwritten while the object's own result bits survive.
        EXPECT_EQ(p.NG_Bits, SInt16(1 << i));
    }
    EXPECT_EQ(get<SInt16>(other, kObjLedDetectLevel), 77);
    EXPECT_EQ(get<SInt16>(other, kObjLedSetUp), 0);
}

TEST_F(LedWindowTest, UpArrowStopsAtTheLastPictureAndAZeroScrollStepsBack) {
    std::vector<OBJ**> leds = ledSide(4);
    Open_BubbleCheck_Win(leds[0]);
    ASSERT_EQ(window()->numOfImage, 4);
    EXPECT_EQ(window()->sliderMaximum, 3);
    EXPECT_EQ(control<QSlider>(4)->maximum(), 3);

    struct Step {
        enum { Key, Wheel } kind;
        int value;
        int index;
    };
    // The steps run on from one another, starting at picture 0. Up climbs to 3 and stays there; a
    // wheel delta of 0 counts as a step back, from 3 to 2, and at 0 it has nowhere to go. The last
    // row shows that Left does not move the slider.
    const Step steps[] = {
        {Step::Key, Qt::Key_Up, 1},   {Step::Key, Qt::Key_Up, 2},   {Step::Key, Qt::Key_Up, 3},
        {Step::Key, Qt::Key_Up, 3},   {Step::Wheel, 0, 2},          {Step::Wheel, -120, 1},
        {Step::Wheel, 120, 2},        {Step::Key, Qt::Key_Down, 1}, {Step::Key, Qt::Key_Down, 0},
        {Step::Key, Qt::Key_Down, 0}, {Step::Wheel, 0, 0},          {Step::Key, Qt::Key_Left, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << (s.kind == Step::Key ? "key " : "wheel ") << s.value);
        if (s.kind == Step::Key)
            key(s.value);
        else
            wheel(s.value);
        EXPECT_EQ(control<QSlider>(4)->value(), s.index);
    }
    // Space swaps the stored picture and the evaluation.
    EXPECT_EQ(window()->_viewItem, 0);
    key(Qt::Key_Space);
    EXPECT_EQ(window()->_viewItem, 1);
    key(Qt::Key_Space);
    EXPECT_EQ(window()->_viewItem, 0);
}

TEST_F(LedWindowTest, KeysAndWheelLeaveThePictureAloneOnOtherTabs) {
    std::vector<OBJ**> leds = ledSide(3);
    Open_BubbleCheck_Win(leds[0]);
    // Any tab but the first will do for this: the same keys and wheel that move the slider and
    // swap the view in the test before must now have no effect.
    window()->_tabView->setCurrentIndex(1);
    key(Qt::Key_Up);
    wheel(120);
    key(Qt::Key_Space);
    EXPECT_EQ(control<QSlider>(4)->value(), 0);
    EXPECT_EQ(window()->_viewItem, 0);
}

TEST_F(LedWindowTest, OpeningWhileShownSelectsOnlyLedPackagesWithPictures) {
    std::vector<OBJ**> leds = ledSide(3);
    OBJ** other = newObj();
    (**other).kind = 25;
    // Right kind but no stored picture, so it is turned down while the window is shown, just like
    // an object of another kind or null.
    OBJ** bare = newObj();
    (**bare).kind = kKindLEDPackage;

    // The answer 0 is no failure: a hidden window that opens gives 0 too. Only a selection made
    // while the window is shown gives 1.
    EXPECT_EQ(Open_BubbleCheck_Win(leds[0]), 0);
    ASSERT_TRUE(window()->isVisible());
    const struct {
        OBJ** o;
        SInt32 answer;
    } cases[] = {{other, 0}, {nullptr, 0}, {bare, 0}, {leds[2], 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(Open_BubbleCheck_Win(c.o), c.answer);
        EXPECT_TRUE(window()->isVisible());
    }
    // After the three refused objects the accepted one is the target.
    EXPECT_EQ(window()->targetOh, leds[2]);
    // A hidden window opens for any object.
    window()->close();
    EXPECT_EQ(Open_BubbleCheck_Win(other), 0);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_EQ(window()->targetOh, other);
}

TEST_F(LedWindowTest, CheckItemsSetTheGlobalSettingsAndStoreThem) {
    ledSide(2);
    struct Case {
        int index;
        int item, ledItem, direction;
    };
    // Pop-up index i carries tag i + 1; the last one is the terminal package turned the other way.
    const Case cases[] = {{1, 1, 0, 0}, {2, 1, 0, 1}, {3, 1, 1, 1}, {4, 1, 2, 1}, {0, 0, 0, 1}};
    Open_BubbleCheck_Win(getHeadObjSide(kSideA));
    QComboBox* items = control<QComboBox>(12);
    ASSERT_EQ(items->count(), 5);
    EXPECT_EQ(items->itemText(1), "Item2R");
    EXPECT_EQ(items->itemText(4), "Item2L");
    EXPECT_EQ(items->itemData(4).toInt(), 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "index " << c.index);
        items->setCurrentIndex(c.index);
        // Setting the index from code does not emit activated, which Qt keeps for a choice by the
        // user, so it is emitted by hand to run the window's handler.
        emit items->activated(c.index);
        EXPECT_EQ(gBubbleCheckItem, c.item);
        EXPECT_EQ(gLEDItem, c.ledItem);
        EXPECT_EQ(gLED_Direction, c.direction);
        auto& d = UserDefaults::standard();
        EXPECT_EQ(d.integerForKey(led::kLedItemKey), c.ledItem);
        EXPECT_EQ(d.integerForKey(led::kLedDirectionKey), c.direction);
        // The four-corner package has no terminal table: two tabs, no centre-mask button.
        if (c.ledItem == 2) {
            EXPECT_EQ(window()->_tabView->count(), 2);
            // The button may not have been built yet or may be built and hidden; both count as not
            // offered.
            EXPECT_TRUE(!window()->maskLevelMenubutton || window()->maskLevelMenubutton->isHidden());
        }
    }
}

TEST_F(LedWindowTest, OneControllerKeepsTheTerminalPageAside) {
    // The controller exists once the application does; the same one answers every time.
    BubbleCheckVuzo* first = BubbleCheckVuzo::sharedController();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(BubbleCheckVuzo::sharedController(), first);
    EXPECT_EQ(window()->_tabView->count(), 2);
    EXPECT_EQ(window()->tabIndexOf("3"), -1);
    // The third view's buttons stay out of the window's own tags.
    EXPECT_EQ(byTag<QPushButton>(window()->_window, 1), window()->_applyButton);
}

TEST_F(LedWindowTest, ThePopUpStartsOnTheStoredCheckItem) {
    struct Case {
        int checkItem, ledItem, direction;
        int index;
    };
    // Direction matters for gLEDItem 0 only: 0 gives index 1 and 1 gives index 2. Items 1 and 3
    // share index 3, item 2 has index 4, and with the check item at 0 the pop-up stands on index 0
    // whatever the rest says.
    const Case cases[] = {{1, 0, 0, 1}, {1, 0, 1, 2}, {1, 1, 0, 3}, {1, 3, 1, 3}, {1, 2, 0, 4}, {0, 0, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.checkItem << " / " << c.ledItem << " / " << c.direction);
        // The old controller has to go before the globals change, because the starting index is
        // chosen while a new one is being built.
        BubbleCheckVuzo::discardSharedController();
        gBubbleCheckItem = c.checkItem;
        gLEDItem = c.ledItem;
        gLED_Direction = c.direction;
        ASSERT_NE(window(), nullptr);
        EXPECT_EQ(control<QComboBox>(12)->currentIndex(), c.index);
        // Starting up changes no setting.
        EXPECT_EQ(gLEDItem, c.ledItem);
        EXPECT_EQ(gLED_Direction, c.direction);
    }
}

TEST_F(LedWindowTest, PreviewTabRetitlesTheSizeTextsWhenTheLedTurns) {
    OBJ** upright = ledObject(31);
    // Its rectangle is replaced by one 40 high and 120 wide, which makes the package lie on its
    // side.
    OBJ** lying = ledObject(32);
    (**lying).rect = Rect{100, 100, 140, 220};
    Open_BubbleCheck_Win(upright);
    auto label = [](const char* name) { return window()->_window->findChild<QLabel*>(name)->text(); };
    struct Step {
        OBJ** selected;
        int checkItem;
        const char* small;
        const char* inside;
    };
    // Only a change of orientation retitles; the check with terminals never counts as lying.
    const Step steps[] = {
        {lying, 0, "Smallest bubble (lying)", "Largest inside (lying)"},
        {upright, 0, "Smallest bubble", "Largest inside"},
        {lying, 1, "Smallest bubble", "Largest inside"},
        {lying, 0, "Smallest bubble (lying)", "Largest inside (lying)"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.small << " / " << s.checkItem);
        gBubbleCheckItem = s.checkItem;
        boardview::selObj(s.selected);
        // The tab widget reports a change only when the index really changes, so each step leaves
        // the preview tab first and then enters it again.
        window()->_tabView->setCurrentIndex(0);
        window()->_tabView->setCurrentIndex(1);
        EXPECT_EQ(label("sizeLimitLabel"), s.small);
        EXPECT_EQ(label("sizeLimitInnerLabel"), s.inside);
    }
}

TEST_F(LedWindowTest, CentreMaskPullDownShowsForTheEdgeViewOfTheTerminalCheck) {
    ledSide(3);
    gBubbleCheckItem = 1;
    Open_BubbleCheck_Win(getHeadObjSide(kSideA));
    window()->addMaskAdjustMenu();
    QPushButton* button = window()->maskLevelMenubutton;
    ASSERT_NE(button, nullptr);
    struct Case {
        int row, ledItem, checkItem;
        bool shown;
    };
    // The button needs three things at once: row 2, the check item at 1, and a gLEDItem other than
    // 2. The first case meets them and each of the others breaks exactly one.
    const Case cases[] = {
        {2, 0, 1, true}, {1, 0, 1, false}, {2, 2, 1, false}, {2, 0, 0, false}, {0, 1, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "row " << c.row << " item " << c.ledItem << " check " << c.checkItem);
        gLEDItem = c.ledItem;
        gBubbleCheckItem = c.checkItem;
        // Some cases click row 2 while it is already ticked. A click is still signalled then, so
        // the window looks at the changed globals again.
        window()->_window->findChild<QRadioButton*>(QString("viewRow%1").arg(c.row))->click();
        EXPECT_EQ(window()->_viewItem, c.row);
        // isHidden tells the button's own state; isVisible would also depend on whether its
        // parents are on screen.
        EXPECT_EQ(!button->isHidden(), c.shown);
    }
    // A level from the submenu: its title's number, stored, and the only ticked item.
    QMenu* levels = nullptr;
    for (QAction* a : button->menu()->actions())
        if (a->property("tag").toInt() == 100) levels = a->menu();
    ASSERT_NE(levels, nullptr);
    ASSERT_EQ(levels->actions().size(), 7);
    // The second entry carries tag 102 and stands for -20; the loop below confirms that choosing
    // it unticks the other six.
    levels->actions()[1]->trigger();
    EXPECT_EQ(gLEDCenterMaskLevel, -20);
    EXPECT_EQ(UserDefaults::standard().integerForKey(led::kLedCenterMaskLevelKey), -20);
    for (QAction* a : levels->actions()) EXPECT_EQ(a->isChecked(), a->property("tag").toInt() == 102);
}

TEST_F(LedWindowTest, CrackLightingSwitchesTheSliderAndOptionTogglesTheMatchingPosition) {
    ledSide(2);
    Open_BubbleCheck_Win(getHeadObjSide(kSideA));
    set_Crack_DOAL_Enable(0);
    set_matchingCrackPos(0);
    auto* box = control<QAbstractButton>(17);
    struct Step {
        bool option;
        int enabled, position;
        QColor colour;
    };
    // The steps build on each other. The position flips only when the box goes on with Option
    // held: 0 to 1 in the third step, kept through the off step, back to 0 in the last. The text
    // is grey while off, and while on black for position 0 and blue for 1.
    const Step steps[] = {
        {false, 1, 0, Qt::black}, // on
        {false, 0, 0, Qt::gray},  // off
        {true, 1, 1, Qt::blue},   // on with Option: the matching position flips
        {true, 0, 1, Qt::gray},   // off with Option: nothing flips
        {true, 1, 0, Qt::black},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "to " << s.enabled << (s.option ? " with Option" : ""));
        // Option stays down once pressed, so it is let go before each step.
        input::inputState().reset();
        if (s.option) holdOption();
        box->click();
        EXPECT_EQ(get_Crack_DOAL_Enable(), s.enabled);
        EXPECT_EQ(window()->_slider2_PWM->isEnabled(), s.enabled != 0);
        EXPECT_EQ(get_matchingCrackPos(), s.position);
        EXPECT_EQ(window()->_PWM2_Str->palette().color(QPalette::WindowText), s.colour);
    }
    // The last step leaves the lighting on, so both values are put back for the tests that follow.
    set_Crack_DOAL_Enable(0);
    set_matchingCrackPos(0);
}

TEST_F(LedWindowTest, CameraSettingOpensTheTemplatesWindowForTheLedGainSetOverThisWindow) {
    ledSide(2);
    Open_BubbleCheck_Win(getHeadObjSide(kSideA));
    // Starting values that the checks below reject, so a callback that never ran cannot pass
    // unnoticed.
    QWidget* owner = nullptr;
    int row = -1;
    // Registered before the click because the window is handled while the click is still in
    // progress: owner and row are already expected to be filled when it returns. Answering false
    // means not ready yet.
    whenReady(qApp, [&] {
        calibration::TempCalibVuzo* panel = calibration::sharedTempCalibVuzo();
        if (panel == nullptr || !panel->window()->isVisible()) return false;
        // Read before cancelling, since the panel has no parent any more once it is closed, as the
        // last check shows.
        owner = panel->window()->parentWidget();
        row = panel->selectedRow();
        panel->controlAction(calibration::kTempCalibCancel);
        return true;
    });
    control<QAbstractButton>(7)->click();
    EXPECT_EQ(owner, window()->_window.data());
    EXPECT_EQ(row, 1);
    EXPECT_EQ(calibration::sharedTempCalibVuzo()->window()->parentWidget(), nullptr);
}

} // namespace
} // namespace q7n::test
