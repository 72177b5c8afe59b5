// The image information window, offscreen, over a generated live frame: the level text it shows
// for a uniform frame, its refresh from the live-view step every 15 ticks, the lightness-only view,
// the Option-key unlock of the mode controls, and the reference list kept across closing and
// reopening the panel.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QSlider>

#include <string>
#include <vector>

#include "editor/params/panels/image_info_win.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixels.h"
#include "model/objects/obj_lists.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::params {
namespace {

constexpr Rect kInfoFrame{0, 0, 240, 320};
constexpr int kInfoOptionKey = 0x3A;

class ImageInfoWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(NewGWorld(&frame_, 32, &kInfoFrame, nullptr, nullptr, 0), noErr);
        gVDWorld = frame_;
        paint(255, 255, 255);
    }
    void TearDown() override {
        input::inputState().reset();
        ImageInfo::release();
        gVDWorld = nullptr;
        DisposeGWorld(frame_);
    }
    void paint(UInt8 r, UInt8 g, UInt8 b) {
        PixMapHandle pm = GetGWorldPixMap(frame_);
        for (int v = kInfoFrame.top; v < kInfoFrame.bottom; ++v)
            for (int h = kInfoFrame.left; h < kInfoFrame.right; ++h) {
                UInt8* p = pixelAddress(pm, h, v);
                p[0] = 255, p[1] = r, p[2] = g, p[3] = b;
            }
    }
    static std::string shown() {
        const auto* text = ImageInfo::shared()->window()->findChild<QLabel*>(QStringLiteral("levels"));
        return text ? text->text().toStdString() : std::string();
    }
    // Moves the clock on by whole ticks, counted from the test's start so that no rounding adds up.
    void advanceTicks(int n) {
        const std::int64_t before = ticks_ * 1'000'000 / 60;
        ticks_ += n;
        clock_.advanceMicros(ticks_ * 1'000'000 / 60 - before);
    }

    const bool application_ = (test::ensureApplication(), true);
    test::TempRoot root_;
    test::FakeClock clock_;
    test::ScopedValue<GWorldPtr> frameWorld_{gVDWorld, nullptr};
    test::ScopedValue<OBJ**> selection_{gSelObj, nullptr};
    GWorldPtr frame_ = nullptr;
    std::int64_t ticks_ = 0;
};

TEST_F(ImageInfoWindow, AUniformWhiteFrameReadsFullLevelsInTheText) {
    ASSERT_EQ(Open_ImageInfo_Win(nullptr), 0);
    ASSERT_NE(ImageInfo::shared()->window(), nullptr);
    EXPECT_TRUE(ImageInfo::shared()->window()->isVisible());
    // 31 of 31 in every channel: 99.9 %, the line ends of the text shown as line breaks.
    EXPECT_EQ(shown(), "Red\t\t\t99.9%\nGreen\t\t99.9%\nBlue\t\t\t99.9%\nLightness\t\t99.9%\n"
                       "Saturation\t\t0%\nHue\t\t\t-50\nNoise\t\t0.0%");
}

TEST_F(ImageInfoWindow, TheLiveViewStepRefreshesTheTextEveryFifteenTicks) {
    EXPECT_FALSE(IsImageInfo_Win()) << "not made yet";
    const int lightnessOnly = 1;
    Open_ImageInfo_Win(&lightnessOnly);
    ASSERT_TRUE(IsImageInfo_Win());
    EXPECT_EQ(shown(), "Lightness\t\t99.9%\n");
    paint(0, 0, 0);
    advanceTicks(14);
    EXPECT_TRUE(IsImageInfo_Win());
    EXPECT_EQ(shown(), "Lightness\t\t99.9%\n") << "14 ticks after the last refresh";
    advanceTicks(1);
    EXPECT_TRUE(IsImageInfo_Win());
    EXPECT_EQ(shown(), "Lightness\t\t0.0%\n");

    ImageInfo::shared()->window()->close();
    EXPECT_FALSE(ImageInfo::shared()->window()->isVisible());
    EXPECT_FALSE(IsImageInfo_Win()) << "hidden: no refresh";
}

TEST_F(ImageInfoWindow, TheViewModeSizesTheWindow) {
    const int lightnessOnly = 1;
    const struct {
        const int* viewMode;
        QSize size;
        bool listShown;
    } cases[] = {{&lightnessOnly, QSize(kLightnessViewWidth, kLightnessViewHeight), false},
                 {nullptr, QSize(320, 300), true},
                 {&lightnessOnly, QSize(kLightnessViewWidth, kLightnessViewHeight), false}};
    for (const auto& c : cases) {
        EXPECT_EQ(Open_ImageInfo_Win(c.viewMode), 0);
        QWidget* w = ImageInfo::shared()->window();
        EXPECT_EQ(w->size(), c.size) << (c.viewMode ? "lightness only" : "full");
        EXPECT_EQ(w->findChild<QListWidget*>()->isVisibleTo(w), c.listShown);
    }
}

TEST_F(ImageInfoWindow, OnlyTheOptionKeyUnlocksTheModeAndAmount) {
    Open_ImageInfo_Win(nullptr);
    ImageInfo& panel = *ImageInfo::shared();
    QWidget* w = panel.window();
    auto radios = w->findChildren<QRadioButton*>();
    ASSERT_EQ(radios.size(), 3);
    auto* slider = w->findChild<QSlider*>(QStringLiteral("amount"));
    EXPECT_EQ(panel.amp(), 1);
    for (auto* r : radios) EXPECT_FALSE(r->isEnabled());
    EXPECT_FALSE(slider->isEnabled());

    panel.myAction(5);
    EXPECT_FALSE(slider->isEnabled()) << "without the Option key";
    input::inputState().keyPressed(kInfoOptionKey);
    panel.myAction(5);
    for (auto* r : radios) EXPECT_TRUE(r->isEnabled());
    EXPECT_TRUE(slider->isEnabled());

    radios[2]->click();
    EXPECT_EQ(panel.mode(), 2);
    slider->setValue(90);
    EXPECT_EQ(panel.amp(), 90);
}

TEST_F(ImageInfoWindow, TheListIsWrittenOnClosingAndReadBackInOrder) {
    static std::vector<std::string> chosen;
    const std::string lamp = (root_.path() / "lamp.pict").string(),
                      pads = (root_.path() / "pads.tiff").string(),
                      after = (root_.path() / "after service.jpg").string();
    Open_ImageInfo_Win(nullptr);
    ImageInfo* panel = ImageInfo::shared();
    EXPECT_TRUE(panel->list().empty()) << "no list file yet";
    panel->chooseFiles = [](QWidget*) { return chosen; };
    chosen = {lamp, pads};
    panel->myAction(2);
    chosen = {pads, after}; // the same file again keeps one entry
    panel->myAction(2);
    chosen = {}; // the open panel cancelled
    panel->myAction(2);
    const std::vector<std::string> expected{lamp, pads, after};
    EXPECT_EQ(panel->list(), expected);
    EXPECT_EQ(panel->window()->findChild<QListWidget*>()->count(), 3);

    panel->window()->close();
    EXPECT_EQ(loadImageInfoList(imageInfoListPath()), expected) << "written by the close box";

    // A new panel (as after a restart) reads the list back in the same order.
    ImageInfo::release();
    Open_ImageInfo_Win(nullptr);
    EXPECT_EQ(ImageInfo::shared()->list(), expected);
    auto* view = ImageInfo::shared()->window()->findChild<QListWidget*>();
    ASSERT_EQ(view->count(), 3);
    EXPECT_EQ(view->item(2)->text().toStdString(), after);
}

} // namespace
} // namespace q7n::params
