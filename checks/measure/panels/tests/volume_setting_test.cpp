// The brightness dialog and its slider, headless and driven through their controls on a fake
// clock: a held corner button repeats at the press, after half a second and then every tenth;
// dragged thumbs stay on their side of the standard; a new object opens on its measured level with
// the band 10 and -5, a taught one on its stored band; OK writes the check's bytes and the band,
// Cancel and the close box leave every byte as it was; the preview is live while the dialog runs.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

#include <array>
#include <random>

#include "checks/matching/color_emphasis.h"
#include "checks/measure/panels/upper_lower_slider.h"
#include "checks/measure/panels/volume_setting.h"
#include "checks/measure/volume_check.h"
#include "editor/boardview/obj_selection.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixels.h"
#include "model/objects/obj_lists.h"
#include "model/program_state.h"
#include "model/settings/prefers.h"
#include "platform/system/clock.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/tests/scripted_input.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"
#include "ui/panels/input_panels.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using measure::UpperLowerSlider;

QPoint centreOf(const Rect& r) {
    return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

class LimitSliderWidgetTest : public ::testing::Test {
protected:
    void SetUp() override { ensureApplication(); }
    // Whole ticks on the fake clock, however they add up.
    void advanceTicks(int n) {
        auto micros = [](std::int64_t t) { return (t * 1'000'000 + 59) / 60; };
        clock.advanceMicros(micros(ticks_ + n) - micros(ticks_));
        ticks_ += n;
    }
    // Lets the repeat timer look at the clock a few times.
    static void settle() { QTest::qWait(50); }

    FakeClock clock;
    std::int64_t ticks_ = 0;
};

TEST_F(LimitSliderWidgetTest, HeldButtonRepeatsAtPressHalfASecondThenEveryTenth) {
    UpperLowerSlider slider(nullptr, 50, 10, -5);
    slider.resize(240, 44);
    const measure::LimitSliderLayout l = slider.sliderLayout();
    QTest::mousePress(&slider, Qt::LeftButton, {}, centreOf(l.buttons[measure::kSliderUpperPlus]));
    EXPECT_EQ(slider.upper(), 11);
    EXPECT_EQ(slider.state(), 100);
    settle();
    advanceTicks(29);
    settle();
    EXPECT_EQ(slider.upper(), 11) << "no repeat before half a second";
    advanceTicks(1);
    settle();
    EXPECT_EQ(slider.upper(), 12);
    for (int step = 13; step <= 15; ++step) {
        advanceTicks(5);
        settle();
        EXPECT_EQ(slider.upper(), step - 1) << "not before a tenth";
        advanceTicks(1);
        settle();
        EXPECT_EQ(slider.upper(), step);
    }
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, centreOf(l.buttons[measure::kSliderUpperPlus]));
    EXPECT_EQ(slider.state(), 0);
    advanceTicks(60);
    settle();
    EXPECT_EQ(slider.upper(), 15) << "released, the button no longer repeats";

    // The lower buttons, held long, stop at the scale's end and at the standard.
    QTest::mousePress(&slider, Qt::LeftButton, {}, centreOf(l.buttons[measure::kSliderLowerMinus]));
    advanceTicks(30);
    for (int i = 0; i < 50; ++i) advanceTicks(6), QTest::qWait(20);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, centreOf(l.buttons[measure::kSliderLowerMinus]));
    EXPECT_EQ(slider.lower(), -50);
}

TEST_F(LimitSliderWidgetTest, DraggedThumbsStayOnTheirSideAndTheStandardPullsThemIn) {
    UpperLowerSlider slider(nullptr, 50, 10, -5);
    slider.resize(240, 44);
    const measure::LimitSliderLayout l = slider.sliderLayout();
    const QPoint upper = centreOf(measure::upperThumbRect(l, slider.values()));
    QTest::mousePress(&slider, Qt::LeftButton, {}, upper);
    EXPECT_EQ(slider.state(), 1);
    QTest::mouseMove(&slider, QPoint(l.dragArea.right + 30, upper.y()));
    EXPECT_EQ(slider.upper(), 50);
    QTest::mouseMove(&slider, QPoint(l.dragArea.left, upper.y()));
    EXPECT_EQ(slider.upper(), 0) << "the upper tolerance never becomes negative";
    QTest::mouseMove(&slider, QPoint(measure::sliderValueX(l, slider.values(), 20), upper.y()));
    QTest::mouseRelease(&slider, Qt::LeftButton, {},
                        QPoint(measure::sliderValueX(l, slider.values(), 20), upper.y()));
    EXPECT_EQ(slider.upper(), 20);

    const QPoint lower = centreOf(measure::lowerThumbRect(l, slider.values()));
    QTest::mousePress(&slider, Qt::LeftButton, {}, lower);
    QTest::mouseMove(&slider, QPoint(l.dragArea.right, lower.y()));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(l.dragArea.right, lower.y()));
    EXPECT_EQ(slider.lower(), 0) << "the lower tolerance never becomes positive";

    UpperLowerSlider high(nullptr, 95, 10, -5);
    EXPECT_EQ(high.upper(), 5);
    slider.SetStdValue(95);
    EXPECT_EQ(slider.upper(), 5);
    slider.SetStdValue(3);
    EXPECT_EQ(slider.lower(), 0);
}

class VolumeDialogTest : public ::testing::Test {
protected:
    static constexpr Rect kBoard{0, 0, 200, 260};

    void SetUp() override {
        ensureApplication();
        model::resetProgramState();
        gPreH = NewHandleClear(long(kPrefersSize));
        ASSERT_EQ(NewGWorld(&board_, 32, &kBoard, nullptr, nullptr, 0), noErr);
        gWorld = gVDWorld = board_;
        fillBoard(128); // 50 %
        obj = newObj();
        (**obj).rect = Rect{60, 80, 100, 150};
    }
    void TearDown() override {
        model::resetProgramState();
        gWorld = gVDWorld = nullptr;
        DisposeGWorld(board_);
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }
    // A grey board at the mean level, with camera noise.
    void fillBoard(int level) {
        std::mt19937 noise(17);
        std::uniform_int_distribution<int> n(-6, 6);
        PixMapHandle pm = GetGWorldPixMap(board_);
        for (int v = kBoard.top; v < kBoard.bottom; ++v)
            for (int h = kBoard.left; h < kBoard.right; h += 2) {
                // Noise in pairs of opposite sign keeps the mean where it is.
                const int d = n(noise);
                UInt8* a = pixelAddress(pm, h, v);
                UInt8* b = pixelAddress(pm, h + 1, v);
                a[0] = b[0] = 255;
                a[1] = a[2] = a[3] = UInt8(level + d);
                b[1] = b[2] = b[3] = UInt8(level - d);
            }
    }
    void band(UInt8 mode, UInt8 standard, SInt8 up, SInt8 low) {
        obj::set<UInt8>(obj, kObjVolumeBits, mode);
        obj::set<UInt8>(obj, kObjVolumeStandard, standard);
        obj::set<SInt8>(obj, kObjVolumeUpper, up);
        obj::set<SInt8>(obj, kObjVolumeLower, low);
    }
    std::array<UInt8, 6> bytes() const {
        return {obj::get<UInt8>(obj, kObjEmphasisBits), obj::get<UInt8>(obj, kObjEmphasisLevel),
                obj::get<UInt8>(obj, kObjVolumeBits),   obj::get<UInt8>(obj, kObjVolumeStandard),
                obj::get<UInt8>(obj, kObjVolumeUpper),  obj::get<UInt8>(obj, kObjVolumeLower)};
    }
    static void click(QWidget* w, int tag) {
        auto* b = byTag<QAbstractButton>(w, tag);
        ASSERT_NE(b, nullptr) << tag;
        b->click();
    }

    GWorldPtr board_ = nullptr;
    OBJ** obj = nullptr;
    FakeClock clock;
    ScopedValue<GWorldPtr> savedWorld_{gWorld, nullptr};
    ScopedValue<GWorldPtr> savedFrame_{gVDWorld, nullptr};
};

TEST_F(VolumeDialogTest, NewObjectOpensOnItsMeasuredLevelAndOKWritesTheBand) {
    measure::VolumeSetting dialog(nullptr, obj);
    EXPECT_EQ(dialog.standard(), 50);
    ASSERT_NE(dialog.slider(), nullptr);
    EXPECT_EQ(dialog.slider()->upper(), 10);
    EXPECT_EQ(dialog.slider()->lower(), -5);
    EXPECT_EQ(obj::get<UInt8>(obj, kObjVolumeStandard), 50);
    QWidget* w = dialog.window();
    EXPECT_TRUE(byTag<QAbstractButton>(w, measure::kVolumeCheckOff)->isChecked());
    EXPECT_TRUE(byTag<QAbstractButton>(w, measure::kVolumeNoEmphasis)->isChecked());

    click(w, measure::kVolumeCheckAtEnd);
    EXPECT_EQ(obj::get<UInt8>(obj, kObjVolumeBits), 0x2) << "the check's mode is set at once";
    click(w, measure::kVolumeCheckEarly);
    EXPECT_EQ(obj::get<UInt8>(obj, kObjVolumeBits), 0x1);
    click(w, measure::kVolumeEmphasisBit0 + 2);
    click(w, measure::kVolumeMode0 + 1);
    EXPECT_EQ(obj::get<UInt8>(obj, kObjEmphasisBits), 0x4);
    EXPECT_EQ(obj::get<UInt8>(obj, kObjEmphasisLevel), 1);
    EXPECT_FALSE(byTag<QAbstractButton>(w, measure::kVolumeNoEmphasis)->isChecked());

    // A brighter area measured now becomes the standard.
    fillBoard(153); // 60 %
    click(w, measure::kVolumeMeasure);
    EXPECT_EQ(dialog.standard(), 60);
    EXPECT_EQ(dialog.slider()->standard(), 60);
    click(w, measure::kVolumeOK);
    EXPECT_EQ(dialog.result(), 1);
    EXPECT_EQ(obj::get<UInt8>(obj, kObjVolumeBits), 0x1);
    EXPECT_EQ(obj::get<UInt8>(obj, kObjVolumeStandard), 60);
    EXPECT_EQ(obj::get<SInt8>(obj, kObjVolumeUpper), 10);
    EXPECT_EQ(obj::get<SInt8>(obj, kObjVolumeLower), -5);
}

TEST_F(VolumeDialogTest, TaughtObjectKeepsItsStoredBandAndCancelLeavesEveryByte) {
    band(0x2 | kObjVolumeHistogramStamp, 40, 8, -3);
    obj::set<UInt8>(obj, kObjEmphasisBits, 0x1);
    const auto before = bytes();
    for (bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox);
        measure::VolumeSetting dialog(nullptr, obj);
        EXPECT_EQ(dialog.standard(), 40) << "the stored standard counts, not the measured 50";
        EXPECT_EQ(dialog.slider()->upper(), 8);
        EXPECT_EQ(dialog.slider()->lower(), -3);
        QWidget* w = dialog.window();
        EXPECT_TRUE(byTag<QAbstractButton>(w, measure::kVolumeCheckAtEnd)->isChecked());
        whenReady(w, [&] {
            if (!w->isVisible()) return false;
            click(w, measure::kVolumeCheckOff);
            click(w, measure::kVolumeNoEmphasis);
            click(w, measure::kVolumeMeasure);
            if (closeBox)
                w->close();
            else
                click(w, measure::kVolumeCancel);
            return true;
        });
        EXPECT_EQ(dialog.Loop(), 2);
        EXPECT_EQ(bytes(), before);
    }
    // A click on the picture measures again and keeps the stored standard on the slider too, so
    // that OK writes it back unchanged.
    measure::VolumeSetting dialog(nullptr, obj);
    QWidget* w = dialog.window();
    QWidget* picture = byTag<QWidget>(w, measure::kVolumePicture);
    ASSERT_NE(picture, nullptr);
    QTest::mouseClick(picture, Qt::LeftButton);
    EXPECT_EQ(dialog.slider()->standard(), 40);
    UpperLowerSlider* slider = dialog.slider();
    slider->resize(240, 44);
    const QPoint plus = centreOf(slider->sliderLayout().buttons[measure::kSliderUpperPlus]);
    QTest::mousePress(slider, Qt::LeftButton, {}, plus);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, plus);
    click(w, measure::kVolumeOK);
    EXPECT_EQ(obj::get<UInt8>(obj, kObjVolumeBits), 0x2 | kObjVolumeHistogramStamp)
        << "the histogram mark is kept";
    EXPECT_EQ(obj::get<UInt8>(obj, kObjVolumeStandard), 40);
    EXPECT_EQ(obj::get<SInt8>(obj, kObjVolumeUpper), 9);
    EXPECT_EQ(obj::get<SInt8>(obj, kObjVolumeLower), -3);
}

TEST_F(VolumeDialogTest, WithoutAnObjectTheItemsDoNothingAndOKOnlyEnds) {
    measure::VolumeSetting dialog(nullptr, nullptr);
    QWidget* w = dialog.window();
    for (int tag : {int(measure::kVolumeEmphasisBit0) + 1, int(measure::kVolumeMode0) + 2,
                    int(measure::kVolumeCheckEarly), int(measure::kVolumeMeasure)})
        click(w, tag);
    QTest::mouseClick(byTag<QWidget>(w, measure::kVolumePicture), Qt::LeftButton);
    EXPECT_EQ(dialog.standard(), 0);
    click(w, measure::kVolumeOK);
    EXPECT_EQ(dialog.result(), 1);
}

TEST_F(VolumeDialogTest, OpenDialogPreviewsTheEmphasisAndControlClickSetsItsLevel) {
    obj::set<UInt8>(obj, kObjEmphasisBits, kEmphasisRed);
    prefs::write<SInt32>(kPrefColourEmphasisLevel, 100);
    bool previewed = false;
    whenReady(nullptr, [&] {
        auto* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible()) return false;
        previewed = measure::volumeSettingIsOpen() && measure::volumeSettingObject() == obj &&
                    measure::previewVolumeSetting(gWorld);
        // Control-click: the number box at the mouse takes 12, stored as the least level 30.
        whenReady(nullptr, [] {
            ui::InPutNumberVuzo* box = ui::InPutNumberVuzo::current();
            if (!box) return false;
            box->textField()->setText(QStringLiteral("12"));
            QTest::keyClick(box->textField(), Qt::Key_Return);
            return true;
        });
        QTest::mouseClick(byTag<QWidget>(w, measure::kVolumeEmphasisGroup), Qt::LeftButton,
                          Qt::ControlModifier);
        click(w, measure::kVolumeOK);
        return true;
    });
    EXPECT_EQ(measure::volumeSetting(nullptr, obj), 1);
    EXPECT_TRUE(previewed);
    EXPECT_FALSE(measure::volumeSettingIsOpen());
    EXPECT_FALSE(measure::previewVolumeSetting(gWorld));
    EXPECT_EQ(prefs::read<SInt32>(kPrefColourEmphasisLevel), 30);
}

// The live probe, on scripted input: the selected object's frame follows the mouse until the
// button goes down, turned while Shift is held, and is framed and labelled in the colour of its
// level against the band; the probe's cursor is shown while it runs.
TEST_F(VolumeDialogTest, ProbeFramesTheLevelUnderTheMouse) {
    fillBoard(159); // 62 %: above the band of 50, 10 and -5
    (**obj).rect = Rect{0, 0, 10, 30};
    boardview::selObj(obj);
    auto pixel = [this](int h, int v) {
        const UInt8* p = pixelAddress(GetGWorldPixMap(board_), h, v);
        return std::array<int, 3>{p[1], p[2], p[3]};
    };
    const std::array<int, 3> red{255, 0, 0}, white{255, 255, 255};
    for (bool turned : {false, true}) {
        SCOPED_TRACE(turned);
        fillBoard(159);
        ScriptedInput script;
        short cursor = -1;
        script.at(1, [](input::InputFeed& f) { f.mouseMoved(Point{120, 100}); });
        if (turned) script.at(1, [](input::InputFeed& f) { f.keyPressed(0x38); });
        // The press comes with the move: without a camera nothing refreshes the board between
        // two rounds, and a second round would measure the first round's frame with the area.
        script.at(1, [&cursor](input::InputFeed& f) {
            cursor = input::inputState().shownCursor();
            f.buttonPressed(Point{120, 100});
        });
        measure::VolumeTrackingForVolumeSetting(50, 10, -5);
        EXPECT_EQ(cursor, 184);
        EXPECT_EQ(input::inputState().shownCursor(), 0);
        // The frame: 30 x 10 centred on the mouse, 10 x 30 turned.
        const Rect frame = turned ? Rect{105, 95, 135, 105} : Rect{115, 85, 125, 115};
        EXPECT_EQ(pixel(frame.left, frame.top), red);
        EXPECT_EQ(pixel(frame.right - 1, frame.bottom - 1), red);
        // Inside, the area was turned grey at its level.
        EXPECT_EQ(pixel(frame.left + 3, frame.top + 3)[0], pixel(frame.left + 3, frame.top + 3)[1]);
        // The label's white box lies above the mouse.
        int whites = 0;
        for (int v = 60; v < 80; ++v)
            for (int h = 60; h < 140; ++h) whites += pixel(h, v) == white ? 1 : 0;
        EXPECT_GT(whites, 100);
    }
    boardview::selObj(nullptr);
}

} // namespace
} // namespace q7n::test
