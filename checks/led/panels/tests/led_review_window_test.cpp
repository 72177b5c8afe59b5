// The LED check window's stored-picture review and live lighting preview, offscreen under a fresh
// root: a generated board side of LED package objects taught with newObj whose stored pictures are
// encoded from generated packages with camera noise, the controls found by their tag, and
// recording doubles at the calibration's port.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QSlider>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "checks/led/led_check.h"
#include "checks/led/led_horizontal.h"
#include "checks/led/led_parts.h"
#include "checks/led/led_reference.h"
#include "checks/led/led_settings.h"
#include "checks/led/panels/bubble_check_window.h"
#include "checks/led/tests/led_scene.h"
#include "checks/matching/crack_detection.h"
#include "checks/matching/led_port.h"
#include "imaging/pixels/live_view_worlds.h"
#include "machine/lighting_state.h"
#include "machine/machine_events.h"
#include "machine/serial_driver.h"
#include "machine/tests/controller_line_fixture.h"
#include "model/objects/obj_lists.h"
#include "model/program_state.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/image_codecs.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"
#include "sim/machine_sim.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test::ledreviewwindow {
namespace {

using led::BubbleCheckVuzo;
using ledscene::ledObject;

constexpr int kPicW = 60, kPicH = 100;
constexpr Rect kPicBody{20, 15, 80, 45};

// A stored package picture: dark board with camera noise, the flat lit body, optionally a patch
// darker than the body.
std::vector<std::uint8_t> packagePng(unsigned seed, int patchWidth = 0) {
    codec::ArgbImage im(kPicW, kPicH);
    std::mt19937 noise(seed);
    std::normal_distribution<double> n(0.0, 3.0);
    auto put = [&](int x, int y, double r, double g, double b) {
        auto c = [](double v) { return std::uint8_t(std::clamp(std::lround(v), 0L, 255L)); };
        std::uint8_t* p = im.row(y) + 4 * x;
        p[0] = 255, p[1] = c(r), p[2] = c(g), p[3] = c(b);
    };
    for (int y = 0; y < kPicH; ++y)
        for (int x = 0; x < kPicW; ++x) put(x, y, 40 + n(noise), 45 + n(noise), 35 + n(noise));
    for (int y = kPicBody.top; y < kPicBody.bottom; ++y)
        for (int x = kPicBody.left; x < kPicBody.right; ++x) put(x, y, 235, 205, 90);
    for (int x = 25; x < 25 + patchWidth; ++x) put(x, 45, 135, 105, 0);
    return codec::encodePng(im).value();
}

class LedReviewWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        model::resetProgramState();
        led::resetLedSettings();
        led::resetLedParts();
        _bubbleCheckThreshold_count = 0;
        gPreH = NewHandleClear(long(kPrefersSize));
        w = BubbleCheckVuzo::sharedController();
        ASSERT_NE(w, nullptr);
        hooks::Hooks<machine::MachineEventHooks>::get().SetTempCalibrate = [this](long n) {
            gainSets.push_back(n);
        };
    }
    void TearDown() override {
        if (w) {
            w->timerStop();
            w->pathList.clear();
            w->detect_pathList.clear();
            w->targetOh = nullptr;
        }
        BubbleCheckVuzo::discardSharedController();
        gSelObj = nullptr;
        for (OBJ** o = getHeadObjSide(kSideA); o; o = obj::next(o)) bubbleImageRelease(o);
        model::resetProgramState();
        DisposeHandle(gPreH);
        gPreH = nullptr;
        led::resetLedParts();
        led::resetLedSettings();
    }

    static OBJ** storedObject(const std::vector<std::uint8_t>& bytes) {
        OBJ** o = ledObject(Rect{0, 0, 120, 60}, 10);
        Handle h = NewHandle(Size(bytes.size()));
        std::memcpy(*h, bytes.data(), bytes.size());
        setLedStoredPicture(o, h, 0, 0);
        return o;
    }
    // The side's pictures with the reference built into the window, as opening leaves them.
    void buildReference() {
        w->numOfImage = makeAverageVim(&w->averageVim, &w->edgeMaskVim, &w->pathList);
        ASSERT_GT(w->numOfImage, 0);
        w->ledAreaVim_Rect = makeLedAreaVim(&w->averageVim, &w->ledAreaVim, &w->ledBaseAreaVim);
        w->_detectLevel = 30;
        w->_exDotsLevel = 1;
        w->dustFindParam = DustFindParam{};
        w->dustFindParam.version = 1;
    }
    QSlider* slider() { return byTag<QSlider>(w->_window, 4); }
    QAbstractButton* onlyNG() { return byTag<QAbstractButton>(w->_window, 2); }
    bool viewEmpty() { return w->_imageView->pixmap().isNull(); }
    QImage shown() { return w->_imageView->pixmap().toImage().convertToFormat(QImage::Format_ARGB32); }
    // The stored picture of the object as the view shows it.
    static QImage storedImage(OBJ** o) {
        OwnedVimageBuffer b;
        EXPECT_EQ(led::decodeStoredPicture(o, &b.b), led::StoredPicture::decoded);
        QImage image(int(b.b.width), int(b.b.height), QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const auto* p = static_cast<const UInt8*>(b.b.data) + std::size_t(y) * b.b.rowBytes + 4 * x;
                image.setPixel(x, y, qRgba(p[1], p[2], p[3], p[0]));
            }
        return image;
    }
    void putSomethingInTheView() {
        QPixmap dot(4, 4);
        dot.fill(Qt::white);
        w->_imageView->setPixmap(dot);
        ASSERT_FALSE(viewEmpty());
    }

    TempRoot root;
    BubbleCheckVuzo* w = nullptr;
    std::vector<long> gainSets;
    hooks::Hooks<machine::CalibrationPort>::Scoped calibrationScope;
    hooks::Hooks<machine::MachineEventHooks>::Scoped eventScope;
};

// With no stored picture every slider move clears the view.
TEST_F(LedReviewWindow, AnEmptyListClearsTheView) {
    ASSERT_NE(slider(), nullptr);
    for (int value : {0, 1, 3}) {
        putSomethingInTheView();
        slider()->setValue(value);
        w->sliderAction();
        EXPECT_TRUE(viewEmpty()) << value;
    }
}

// The slider's position picks the entry of the list: each shows its own stored picture.
TEST_F(LedReviewWindow, TheSliderShowsItsEntry) {
    for (unsigned i = 0; i < 6; ++i) storedObject(packagePng(40 + i));
    buildReference();
    w->_viewItem = 0;
    ASSERT_NE(slider(), nullptr);
    slider()->setRange(0, 5);
    for (int at : {3, 0, 5}) {
        slider()->setValue(at);
        w->sliderAction();
        EXPECT_EQ(shown(), storedImage(w->pathList[std::size_t(at)])) << at;
    }
    // Moved to the object the window is opened for.
    w->targetOh = w->pathList[4];
    w->sliderActionWithObjHandle();
    EXPECT_EQ(slider()->value(), 4);
    EXPECT_EQ(shown(), storedImage(w->pathList[4]));
}

// View items 1 and 2 show the evaluated picture and the evaluation's white and black spot counts;
// any other view item empties the two count fields.
TEST_F(LedReviewWindow, EvaluatedViewsShowTheSpotCounts) {
    for (unsigned i = 0; i < 21; ++i) storedObject(packagePng(100 + i, i == 10 ? 4 : 0));
    buildReference();
    slider()->setRange(0, 20);
    slider()->setValue(10);
    struct Case {
        int viewItem;
        bool counted;
    };
    for (const Case c : {Case{1, true}, Case{2, true}, Case{3, false}}) {
        SCOPED_TRACE(c.viewItem);
        w->_viewItem = c.viewItem;
        w->_exDotMinCountStr2W->setText("x");
        w->_exDotMinCountStr2B->setText("x");
        w->sliderAction();
        if (c.counted) {
            EXPECT_EQ(w->_exDotMinCountStr2B->text(), QString::number(_exDotsMinRejectCountB));
            EXPECT_EQ(w->_exDotMinCountStr2W->text(), QString::number(_exDotsMinRejectCountW));
            EXPECT_NE(shown(), storedImage(w->pathList[10])) << "the evaluated picture";
        } else {
            EXPECT_TRUE(w->_exDotMinCountStr2W->text().isEmpty());
            EXPECT_TRUE(w->_exDotMinCountStr2B->text().isEmpty());
        }
    }
}

// Only-NG: with nothing NG the NG list stays empty, the slider covers no entry and the review
// shows the full list; a spot of four dark pixels narrows it to that picture, three do not.
TEST_F(LedReviewWindow, OnlyNGNarrowsTheSliderOrFallsBack) {
    struct Case {
        const char* name;
        int spotWidth;
        bool ng;
    };
    for (const Case& c : {Case{"three dark pixels", 3, false}, Case{"four dark pixels", 4, true}}) {
        SCOPED_TRACE(c.name);
        w->pathList.clear();
        w->detect_pathList.clear();
        w->targetOh = nullptr;
        for (OBJ** o = getHeadObjSide(kSideA); o; o = obj::next(o)) bubbleImageRelease(o);
        model::resetProgramState();
        std::vector<OBJ**> made;
        for (unsigned i = 0; i < 21; ++i)
            made.push_back(storedObject(packagePng(100 + i, i == 10 ? c.spotWidth : 0)));
        std::free(w->averageVim.data), std::free(w->edgeMaskVim.data), std::free(w->ledAreaVim.data),
            std::free(w->ledBaseAreaVim.data);
        w->averageVim = w->edgeMaskVim = w->ledAreaVim = w->ledBaseAreaVim = vImage_Buffer{};
        buildReference();
        w->_viewItem = 1;
        w->targetOh = made[12];
        ASSERT_NE(onlyNG(), nullptr);
        onlyNG()->setChecked(true);
        w->onlyNGAction();
        if (c.ng) {
            EXPECT_EQ(w->detect_pathList, std::vector<OBJ**>{made[10]});
            EXPECT_EQ(slider()->maximum(), 0);
            EXPECT_EQ(slider()->property("numberOfTickMarks").toInt(), 1);
            EXPECT_TRUE(((**made[10]).flags & kObjFlagNG) != 0);
        } else {
            EXPECT_TRUE(w->detect_pathList.empty());
            EXPECT_EQ(slider()->property("numberOfTickMarks").toInt(), 0)
                << "the NG list's slider covers nothing";
            // The review falls back to every picture: the target's entry is shown.
            EXPECT_EQ(slider()->value(), 0) << "the slider cannot reach the target's entry";
            for (OBJ** o : made) EXPECT_EQ((**o).flags & kObjFlagNG, 0u);
        }
        EXPECT_FALSE(viewEmpty());
        // The check box off: the slider covers every picture again.
        onlyNG()->setChecked(false);
        w->onlyNGAction();
        EXPECT_TRUE(w->detect_pathList.empty());
        EXPECT_EQ(slider()->maximum(), 20);
        EXPECT_EQ(slider()->value(), 12) << "moved to the target";
    }
}

// Shift shows the average picture instead of the stored one; Option with the four-corner-terminal
// variant frames the object's terminal rectangles in half-opaque green.
TEST_F(LedReviewWindow, ShiftShowsTheAverageOptionFramesTheTerminals) {
    for (unsigned i = 0; i < 4; ++i) storedObject(packagePng(60 + i));
    buildReference();
    w->_viewItem = 0;
    slider()->setRange(0, 3);
    slider()->setValue(2);
    OBJ** o = w->pathList[2];
    obj::set<Rect>(o, kObjLedTerminals, Rect{10, 10, 20, 30});
    const QImage stored = storedImage(o);

    input::inputState().keyPressed(56); // Shift
    w->sliderAction();
    EXPECT_NE(shown(), stored);
    const QRgb avg = shown().pixel(30, 50), own = stored.pixel(30, 50);
    EXPECT_NEAR(qRed(avg), qRed(own), 6) << "the average of flat bodies";
    input::inputState().allReleased();

    struct Case {
        int variant;
        bool option;
        bool framed;
    };
    for (const Case c : {Case{2, true, true}, Case{2, false, false}, Case{0, true, false}}) {
        SCOPED_TRACE(testing::Message() << "variant " << c.variant << " option " << c.option);
        gLEDItem = c.variant;
        if (c.option) input::inputState().keyPressed(58);
        w->sliderAction();
        input::inputState().allReleased();
        // The frame grown by 3: its top edge runs along row 7 from column 7.
        const QRgb edge = shown().pixel(12, 7), before = stored.pixel(12, 7);
        EXPECT_EQ(qGreen(edge) > qGreen(before) + 60, c.framed);
        EXPECT_EQ(shown().pixel(15, 15), stored.pixel(15, 15)) << "inside the frame nothing changes";
    }
    gLEDItem = 0;
}

// Without a selected LED package object every tick clears the view and answers NO.
TEST_F(LedReviewWindow, PreviewWithoutAnLedObjectClearsTheViewEachTick) {
    OBJ** other = newObj();
    (**other).kind = 1;
    (**other).rect = Rect{0, 0, 40, 40};
    for (OBJ** selected : {static_cast<OBJ**>(nullptr), other}) {
        gSelObj = selected;
        for (int tick = 0; tick < 3; ++tick) {
            putSomethingInTheView();
            EXPECT_FALSE(w->calibration());
            EXPECT_TRUE(viewEmpty());
        }
    }
}

// The window on a machine whose controller board is simulated on the controller line.
class LedReviewWindowOnBoard : public LedReviewWindow {
protected:
    void SetUp() override {
        LedReviewWindow::SetUp();
        resetControllerLineState();
        machine::resetSerialDriverForTest();
        board = std::make_unique<sim::MachineSimulator>(*sim::findBoardProfile("MMCB"));
        configureControllerPort("usbserial-FXLINEUP", board->slavePath());
        ASSERT_EQ(newModemPort(kModemBufferSize, 0), 0);
        gIsUSBSerial = 0; // a pseudo-terminal wants no extra CR after each command
    }
    void TearDown() override {
        CloseModemPort();
        machine::resetSerialDriverForTest();
        resetControllerLineState();
        board.reset();
        LedReviewWindow::TearDown();
    }
    // The lamp levels the board was sent since the last look.
    std::vector<std::string> lampCommands() {
        std::vector<std::string> out;
        for (const sim::ReceivedLine& l : board->received())
            if (l.text.find("PWM") != std::string::npos) out.push_back(l.text);
        board->clearRecord();
        return out;
    }
    std::unique_ptr<sim::MachineSimulator> board;
};

// The lamp slider stores its level 0..255 in the preference record, counts a change and sends it
// to the lamp; the crack slider sets the crack lighting level and shows it.
TEST_F(LedReviewWindowOnBoard, LightingSlidersStoreAndSendTheirLevels) {
    ASSERT_NE(w->_slider_PWM, nullptr);
    struct Case {
        double share;
        long level;
    };
    for (const Case c : {Case{1.0, 255}, Case{0.5, 128}, Case{0.0, 0}}) {
        const SInt32 changes = prefs::updateFlag();
        lampCommands();
        w->_slider_PWM->setValue(int(std::lround(c.share * w->_slider_PWM->maximum())));
        EXPECT_EQ(prefs::read<SInt32>(kPrefSideLampLevel), c.level);
        EXPECT_EQ(prefs::updateFlag(), changes + 1);
        EXPECT_EQ(lampCommands(), std::vector<std::string>{"PWM " + std::to_string(c.level) + ",,,7"});
    }
    ASSERT_NE(w->_slider2_PWM, nullptr);
    w->_slider2_PWM->setValue(77);
    EXPECT_EQ(w->_PWM2_Str->text(), "77");
}

// Entering the preview applies user gain set 1 and starts the timer; stopping it gives the
// standard set back only while the check's side-lamp mode is the lamp's state.
TEST_F(LedReviewWindowOnBoard, PreviewTimerAndGainSets) {
    ScopedValue<SInt32> lamp(gHasSideLamp, 0);
    prefs::write<SInt32>(kPrefSideLampLevel, 51);
    setBubbleCheckSideLamp(2);
    w->startPreview();
    EXPECT_EQ(gainSets, std::vector<long>{1});
    ASSERT_NE(w->timer, nullptr);
    EXPECT_EQ(w->_slider_PWM->value(), int(std::lround(51 / 255.0 * w->_slider_PWM->maximum())));
    EXPECT_TRUE(lampCommands().empty()) << "showing the stored level sends nothing to the lamp";
    EXPECT_EQ(gHasSideLamp, 0);
    w->timerStop();
    EXPECT_EQ(w->timer, nullptr);
    EXPECT_EQ(gainSets, std::vector<long>{1}) << "the lamp's state is not the check's mode";
    w->startPreview();
    gHasSideLamp = 2;
    w->timerStop();
    EXPECT_EQ(gainSets, (std::vector<long>{1, 1, 0}));
    EXPECT_EQ(gHasSideLamp, 0);
    // A tick with the window hidden stops the timer.
    w->startPreview();
    ASSERT_FALSE(w->isVisible());
    w->timerLoop();
    EXPECT_EQ(w->timer, nullptr);
    setBubbleCheckSideLamp(0);
}

// The live picture of one LED package on the board world, the package's lit area a flat grey.
class LedPreviewTick : public LedReviewWindow {
protected:
    void SetUp() override {
        LedReviewWindow::SetUp();
        savedWorld = gWorld;
        gWorld = board.world;
        input::inputState().allReleased();
    }
    void TearDown() override {
        input::inputState().allReleased();
        gWorld = savedWorld;
        LedReviewWindow::TearDown();
    }
    ledscene::LedWorld board{240, 200, 21};
    GWorldPtr savedWorld = nullptr;
    static bool hasColour(const QImage& image, QRgb colour) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) return true;
        return false;
    }
};

// Every pixel of the lit area at R = G = B = 128 reads 50 %, whatever the board round it shows;
// with Option held the field shows the stored side-lamp level instead.
TEST_F(LedPreviewTick, LightnessOfAGreyLedArea) {
    gBubbleCheckItem = 1;
    const Rect package{60, 80, 140, 130};
    for (int v = package.top; v < package.bottom; ++v)
        for (int h = package.left; h < package.right; ++h) board.put(h, v, 128, 128, 128);
    OBJ** o = ledObject(package, 12);
    gSelObj = o;
    prefs::write<SInt32>(kPrefSideLampLevel, 77);
    EXPECT_TRUE(w->calibration());
    EXPECT_EQ(w->_lightnessStr->text(), "50%");
    EXPECT_FALSE(viewEmpty());
    input::inputState().keyPressed(58); // Option
    EXPECT_TRUE(w->calibration());
    EXPECT_EQ(w->_lightnessStr->text(), "77");
}

// After a size limit changes the marks are drawn for 30 ticks, then no more.
TEST_F(LedPreviewTick, SizeMarksForThirtyTicks) {
    gBubbleCheckItem = 0;
    const Rect package{40, 90, 160, 150};
    board.package(package);
    OBJ** o = ledObject(package, 10);
    obj::set<SInt16>(o, kObjLedBubbleLimit, 40);
    obj::set<SInt16>(o, kObjLedCandidateSize, 20);
    prefs::write<SInt32>(kPrefResolution, 500); // 40 board units: 40 pixels at the zoomed resolution
    gSelObj = o;
    w->express_ = 30;
    const QRgb green = qRgb(0, 255, 0);
    for (int tick = 1; tick <= 32; ++tick) {
        ASSERT_TRUE(w->calibration());
        EXPECT_EQ(hasColour(shown(), green), tick <= 30) << "tick " << tick;
    }
    EXPECT_EQ(w->express_, 0);
}

// The preview's timer keeps ticking while a lighting slider is held down (dragged).
TEST_F(LedPreviewTick, TimerTicksWhileASliderIsDragged) {
    gBubbleCheckItem = 0;
    const Rect package{40, 90, 160, 150};
    board.package(package);
    gSelObj = ledObject(package, 10);
    w->_window->show();
    w->startPreview();
    ASSERT_NE(w->timer, nullptr);
    w->_slider_PWM->setSliderDown(true);
    w->express_ = 30;
    for (int step = 0; step < 200 && w->express_ > 27; ++step) QTest::qWait(10);
    EXPECT_LE(w->express_, 27) << "three ticks while the slider is held";
    w->_slider_PWM->setSliderDown(false);
    w->close();
    EXPECT_EQ(w->timer, nullptr) << "closing stops the preview";
}

// While the crack slider is held in the terminal check, every tick shows the crack frame's part of
// the package (the board round the package included) instead of the LED area alone; released, or
// in the bubble check, the LED area alone again.
TEST_F(LedPreviewTick, CrackSliderHeldShowsTheCrackPicture) {
    hooks::Hooks<matching::LedPort>::Scoped ledScope;
    matching::ledPort().gBubbleCheckItem = [] { return long(gBubbleCheckItem); };
    matching::ledPort().gLEDItem = [] { return long(gLEDItem); };
    ScopedValue<GWorldPtr> live(gVDWorld, board.world);
    set_Crack_DOAL_Enable(1);
    const Rect package{60, 80, 140, 130};
    board.package(package);
    OBJ** o = ledObject(package, 12);
    gSelObj = o;
    // The board's own colour in a corner of the picture: only the crack picture keeps it.
    auto boardCorner = [&] {
        const QRgb c = shown().pixel(1, 1);
        return qAlpha(c) == 255 && qRed(c) > 20 && qRed(c) < 60;
    };
    struct Case {
        int item;
        bool held;
        bool crack;
    };
    for (const Case c :
         {Case{1, false, false}, Case{1, true, true}, Case{1, true, true}, Case{0, true, false}}) {
        SCOPED_TRACE(testing::Message() << "item " << c.item << " held " << c.held);
        gBubbleCheckItem = c.item;
        w->_slider2_PWM->setSliderDown(c.held);
        ASSERT_TRUE(w->calibration());
        EXPECT_EQ(boardCorner(), c.crack);
    }
    w->_slider2_PWM->setSliderDown(false);
    set_Crack_DOAL_Enable(0);
    if (crack_wd) DisposeGWorld(crack_wd);
    crack_wd = nullptr;
}

} // namespace
} // namespace q7n::test::ledreviewwindow
