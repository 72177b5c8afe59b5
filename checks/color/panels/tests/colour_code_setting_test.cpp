// The colour-code settings panel, headless, on a generated board picture: a patch of hue 120 with
// a grey stripe and a red stripe under a selected object. Its histograms, OK and Cancel (Cancel
// gives back a lighting tried), the level views' drags posting their limits (a press outside the
// range posts nothing), the preview painting the colour window blue in layer 2 (grey passing any
// hue window, Shift leaving the median out), Option's trial search framing where the marked
// pixels lie, or nothing when nothing is marked, and the pipette changing nothing.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QMouseEvent>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "camera/doal_worlds.h"
#include "camera/z_axis_panel.h"
#include "checks/color/colour_code_hist.h"
#include "checks/color/panels/colour_code_setting.h"
#include "checks/color/panels/hist_level_view.h"
#include "checks/color/panels/tests/colour_panels_test_support.h"
#include "imaging/pixels/live_view_worlds.h"
#include "machine/lighting_state.h"
#include "model/objects/obj_lists.h"
#include "model/program_state.h"
#include "model/settings/prefers.h"
#include "platform/cocoa/notification_center.h"
#include "platform/cocoa/small_controls.h"
#include "platform/qd/cg_context.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/tests/scripted_input.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using color::ColorCodeSetting;
using color::HistLevelView;

constexpr Rect kCodeBounds{0, 0, 240, 320};
constexpr Rect kCodeObject{40, 60, 100, 180};
// The patch lies 5 right and 3 down of the object (within its search margins of 8 and 6).
constexpr Rect kCodePatch{43, 65, 103, 185};
constexpr int kOptionKey = 58, kShiftKey = 56;

struct Bgr {
    UInt8 r, g, b;
};
// Hue 120.1 (bin 120), saturation 0.40, lightness 0.20; a mid grey; a dark grey ground.
constexpr Bgr kHue120{141, 16, 0};
constexpr Bgr kGreyPixel{128, 128, 128};
constexpr Bgr kGroundPixel{20, 20, 20};

class ColourCodeSettingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        model::resetProgramState();
        gPreH = NewHandleClear(long(kPrefersSize));
        ASSERT_EQ(NewGWorld(&picture_, 32, &kCodeBounds, nullptr, nullptr, 0), noErr);
        paint(kCodeBounds, kGroundPixel);
        paint(kCodePatch, kHue120);
        // A grey stripe right below the patch, inside the object's grown area.
        paint(Rect{103, 65, 106, 185}, kGreyPixel);
        savedWorld_ = gVDWorld;
        gVDWorld = picture_;
        ::tvRect = kCodeBounds;
        layer_ = cg::createImage(kCodeBounds.right, kCodeBounds.bottom, std::size_t(kCodeBounds.right) * 4);
        ASSERT_NE(layer_, nullptr);
        auto& views = hooks::Hooks<qd::MainWindowHooks>::get();
        qd::gMainWindowViews = {{2, reinterpret_cast<MainMyView*>(&viewTag_)}};
        views.viewImage = [this](MainMyView*) { return layer_; };
        token_ = cocoa::NotificationCenter::defaultCenter().addObserver(
            HistgramViewAreaChangeNotification,
            [this](const plist::Value& info) { posted_.push_back(info); });
        object_ = newObj();
        (**object_).rect = kCodeObject;
        (**object_).flags |= kObjFlagZoomed | kObjFlagSelected;
        (**object_).searchMargins = UInt16(6 << 8 | 8);
        (**object_).worldNo = 1;
    }
    void TearDown() override {
        cocoa::NotificationCenter::defaultCenter().removeObserver(token_);
        ColorCodeSetting::release();
        input::inputState().reset();
        CGImageRelease(layer_);
        gVDWorld = savedWorld_;
        DisposeGWorld(picture_);
        model::resetProgramState();
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }

    void paint(Rect r, Bgr c) {
        PixMapHandle pm = GetGWorldPixMap(picture_);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                auto* p = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + std::size_t(y) * GetPixRowBytes(pm) +
                          std::size_t(x) * 4;
                p[0] = 0xFF, p[1] = c.r, p[2] = c.g, p[3] = c.b;
            }
    }
    // Layer pixel (h, v) as A, R, G, B.
    std::array<UInt8, 4> layerAt(int h, int v) const {
        std::vector<std::uint8_t> row(std::size_t(kCodeBounds.right) * 4);
        cg::readPremultipliedRow(layer_, std::size_t(v), row.data());
        return {row[std::size_t(4 * h)], row[std::size_t(4 * h + 1)], row[std::size_t(4 * h + 2)],
                row[std::size_t(4 * h + 3)]};
    }
    bool blueAt(int h, int v) const { return layerAt(h, v) == std::array<UInt8, 4>{255, 0, 0, 255}; }
    int orangePixels() const {
        int n = 0;
        for (int v = 0; v < kCodeBounds.bottom; ++v)
            for (int h = 0; h < kCodeBounds.right; ++h) {
                const auto p = layerAt(h, v);
                n += p[0] == 255 && p[1] == 255 && p[2] > 100 && p[2] < 160 && p[3] == 0;
            }
        return n;
    }
    void clearLayer() {
        std::memset(cg::imagePixels(layer_), 0, std::size_t(kCodeBounds.right * kCodeBounds.bottom) * 4);
    }

    // Runs the panel on the object; act runs inside its modal run and must end it.
    int runPanel(std::function<void(ColorCodeSetting&)> act) {
        return actInModalRun<ColorCodeSetting>([](const ColorCodeSetting& p) { return p.isWindowVisible(); },
                                               std::move(act),
                                               [this] { return openColorCodeEditor(object_); });
    }

    static void mouse(HistLevelView* v, QEvent::Type type, double x) {
        const QPointF at(x, v->height() / 2.0);
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, at, v->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(v, &e);
    }
    // Presses at x, drags through the points and releases at the last.
    static void drag(HistLevelView* v, double x, const std::vector<double>& through) {
        mouse(v, QEvent::MouseButtonPress, x);
        for (double t : through) mouse(v, QEvent::MouseMove, t);
        mouse(v, QEvent::MouseButtonRelease, through.empty() ? x : through.back());
    }
    // The centre of bin b of the view.
    static double binX(const HistLevelView* v, int bin) {
        return v->viewRect().left() + (bin + 0.5) * v->rules().binWidth();
    }
    // Sets the three windows (hue degrees, saturation and lightness in hundredths).
    static void setWindows(ColorCodeSetting& p, int h0, int h1, int s0, int s1, int l0, int l1) {
        p.histView(color::kColourCodeHueView)->setLevels(h0, h1);
        p.histView(color::kColourCodeSaturationView)->setLevels(s0, s1);
        p.histView(color::kColourCodeLightnessView)->setLevels(l0, l1);
    }
    // Drags the hue view's upper end by nothing: the preview runs for the windows as they are.
    static void touchHueView(ColorCodeSetting& p) {
        HistLevelView* v = p.histView(color::kColourCodeHueView);
        const double x = binX(v, v->histMax());
        drag(v, x, {x});
    }

    static inline int viewTag_ = 0;
    GWorldPtr picture_ = nullptr, savedWorld_ = nullptr;
    CGImageRef layer_ = nullptr;
    OBJ** object_ = nullptr;
    cocoa::NotificationCenter::Token token_ = 0;
    std::vector<plist::Value> posted_;
    q7n::test::ScopedValue<Rect> controls_{::tvRect, ::tvRect};
    hooks::Hooks<qd::MainWindowHooks>::Scoped main_;
    q7n::test::ScopedValue<std::vector<qd::MainWindowView>> mainViews_{qd::gMainWindowViews,
                                                                       qd::gMainWindowViews};
    hooks::Hooks<camera::ZAxisPanelHooks>::Scoped zAxis_;
    ScopedValue<SInt32> doal_{gHasDOAL, 0};
};

std::int64_t numberOf(const plist::Value& v, const char* key) {
    const plist::Value* n = v.find(key);
    return n && n->number() ? std::int64_t(*n->number()) : -1;
}

// The histograms of the object's rectangle: the hue view holds bins 0..360 with the patch at 120
// and the grey stripe at 0; saturation and lightness hold 0..100. OK answers 1, Cancel and the
// close box 2; a lighting chosen and then cancelled is given back, one chosen with OK stays.
TEST_F(ColourCodeSettingTest, HistogramsAndTheWaysOut) {
    int checked = 0;
    const int ok = runPanel([&](ColorCodeSetting& p) {
        const HistLevelView* hue = p.histView(color::kColourCodeHueView);
        ASSERT_NE(hue->rules().histgram(0), nullptr);
        EXPECT_EQ(hue->rangeMax(), 360u);
        EXPECT_EQ(p.histView(color::kColourCodeSaturationView)->rangeMax(), 100u);
        EXPECT_EQ(p.histView(color::kColourCodeLightnessView)->rangeMax(), 100u);
        const auto& counts = *hue->rules().histgram(0);
        std::uint32_t total = 0;
        for (std::uint32_t c : counts) total += c;
        EXPECT_EQ(total, 60u * 120);
        EXPECT_GT(counts[120], 3000u) << "the patch";
        EXPECT_GT(counts[0], 0u) << "the grey stripe and the ground";
        checked = 1;
        byTag<QComboBox>(p.window(), color::kColourCodeLighting)->setCurrentIndex(4);
        EXPECT_EQ((**object_).worldNo, 4);
        pressTag(p, color::kColourCodeOK);
    });
    EXPECT_EQ(checked, 1);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ((**object_).worldNo, 4) << "OK keeps the lighting chosen";
    (**object_).worldNo = 1;
    const int cancelled = runPanel([&](ColorCodeSetting& p) {
        byTag<QComboBox>(p.window(), color::kColourCodeLighting)->setCurrentIndex(3);
        pressTag(p, color::kColourCodeCancel);
    });
    EXPECT_EQ(cancelled, 2);
    EXPECT_EQ((**object_).worldNo, 1) << "Cancel gives the lighting back";
    const int closed = runPanel([&](ColorCodeSetting& p) {
        byTag<QComboBox>(p.window(), color::kColourCodeLighting)->setCurrentIndex(2);
        p.window()->close();
    });
    EXPECT_EQ(closed, 2);
    EXPECT_EQ((**object_).worldNo, 1);
}

// Edge drags post their new limits with the view's tag and the status of each step; moving the
// whole range posts both ends; a press outside the range posts nothing and moves nothing.
TEST_F(ColourCodeSettingTest, DragsPostTheNewLimits) {
    runPanel([&](ColorCodeSetting& p) {
        HistLevelView* sat = p.histView(color::kColourCodeSaturationView);
        sat->setLevels(20, 40);
        posted_.clear();
        drag(sat, binX(sat, 40), {binX(sat, 45), binX(sat, 55)});
        ASSERT_EQ(posted_.size(), 4u);
        const std::int64_t statuses[] = {0, 1, 1, 2};
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(numberOf(posted_[i], "status"), statuses[i]);
            EXPECT_EQ(numberOf(posted_[i], "tag"), 1);
            EXPECT_EQ(numberOf(posted_[i], "color"), 0);
            EXPECT_EQ(numberOf(posted_[i], "min"), 20);
        }
        EXPECT_EQ(numberOf(posted_[1], "max"), 45);
        EXPECT_EQ(numberOf(posted_[3], "max"), 55);

        posted_.clear();
        drag(sat, binX(sat, 20), {binX(sat, 5)});
        ASSERT_EQ(posted_.size(), 3u);
        EXPECT_EQ(numberOf(posted_.back(), "min"), 5);
        EXPECT_EQ(numberOf(posted_.back(), "max"), 55);

        posted_.clear();
        drag(sat, binX(sat, 30), {binX(sat, 40)});
        ASSERT_EQ(posted_.size(), 3u);
        EXPECT_EQ(numberOf(posted_.back(), "min"), 15);
        EXPECT_EQ(numberOf(posted_.back(), "max"), 65);

        posted_.clear();
        drag(sat, binX(sat, 90), {binX(sat, 95), binX(sat, 2)});
        EXPECT_TRUE(posted_.empty()) << "a press outside the range";
        EXPECT_EQ(sat->histMin(), 15);
        EXPECT_EQ(sat->histMax(), 65);
        pressTag(p, color::kColourCodeCancel);
    });
}

// The preview paints the pixels inside all three windows blue over layer 2: the patch under a hue
// window round 120, the grey stripe under any hue window while saturation 0 is in the window,
// nothing outside the grown object. With Shift held one odd pixel in the patch stays unpainted;
// the median takes it in otherwise.
TEST_F(ColourCodeSettingTest, ThePreviewPaintsTheWindowBlue) {
    paint(Rect{60, 100, 61, 101}, kGroundPixel); // one odd pixel inside the patch
    runPanel([&](ColorCodeSetting& p) {
        setWindows(p, 110, 130, 10, 100, 0, 100);
        touchHueView(p);
        EXPECT_TRUE(blueAt(120, 50)) << "inside the patch";
        EXPECT_TRUE(blueAt(100, 60)) << "the odd pixel under the median";
        EXPECT_FALSE(blueAt(120, 104)) << "the grey stripe: saturation 0 is outside the window";
        EXPECT_FALSE(blueAt(55, 50)) << "the ground in the grown area";
        EXPECT_FALSE(blueAt(30, 50)) << "outside the grown object";

        clearLayer();
        setWindows(p, 200, 210, 0, 100, 40, 60);
        touchHueView(p);
        EXPECT_TRUE(blueAt(120, 104)) << "grey passes the hue window";
        EXPECT_FALSE(blueAt(120, 50)) << "the patch misses the hue window";

        clearLayer();
        setWindows(p, 110, 130, 10, 100, 0, 100);
        input::inputState().keyPressed(kShiftKey);
        touchHueView(p);
        input::inputState().keyReleased(kShiftKey);
        EXPECT_TRUE(blueAt(120, 50));
        EXPECT_FALSE(blueAt(100, 60)) << "without the median the odd pixel shows";
        pressTag(p, color::kColourCodeCancel);
    });
}

// With Option held the trial search runs on the marked pixels: it finds the patch 5 right and 3
// down of the object, frames the object's rectangle there in orange and waits for the button's
// release; with nothing marked it finds nothing and frames nothing.
TEST_F(ColourCodeSettingTest, OptionTriesTheSearchOnTheMarkedPixels) {
    ScriptedInput input;
    runPanel([&](ColorCodeSetting& p) {
        input::inputState().keyPressed(kOptionKey);
        setWindows(p, 110, 130, 95, 100, 0, 100); // marks nothing
        testing::internal::CaptureStdout();
        touchHueView(p);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("IntegralImageSearch (x,y)=(-32768,-32768) t="), std::string::npos) << out;
        EXPECT_EQ(orangePixels(), 0);

        // The button held from the start is released at tick 30; the frames are looked at before.
        int framed = -1;
        input::inputState().buttonPressed(Point{0, 0});
        input.at(20, [&](input::InputFeed&) { framed = orangePixels(); });
        input.at(30, [](input::InputFeed& f) { f.buttonReleased(Point{0, 0}); });
        clearLayer();
        setWindows(p, 110, 130, 10, 100, 0, 100);
        testing::internal::CaptureStdout();
        touchHueView(p);
        out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("IntegralImageSearch (x,y)=(5,3) t="), std::string::npos) << out;
        EXPECT_GT(framed, 100) << "the frame is shown while the button is held";
        EXPECT_GE(input.elapsed(), 30u) << "the panel waited for the release";
        EXPECT_FALSE(input::inputState().button());
        input::inputState().keyReleased(kOptionKey);
        pressTag(p, color::kColourCodeCancel);
    });
}

// The pipette takes one click on the live view and changes nothing: the object keeps every byte,
// the level windows stay, and the panel runs on to its OK.
TEST_F(ColourCodeSettingTest, ThePipetteChangesNothing) {
    camera::zAxisPanelHooks().PtInMainWin = [](Point) { return true; };
    input::inputState().mouseMoved(Point{0, 0});
    Point origin{};
    GetMouse(&origin);
    const Point click{short(60 - origin.v), short(100 - origin.h)}; // inside the patch
    int polls = 0;
    input::inputState().setPump([&polls, click] {
        auto& in = input::inputState();
        if (++polls == 2) in.buttonPressed(click);
        if (polls == 4) in.buttonReleased(click);
    });
    const std::vector<UInt8> before(reinterpret_cast<UInt8*>(*object_),
                                    reinterpret_cast<UInt8*>(*object_) + kObjBaseSize);
    const int result = runPanel([&](ColorCodeSetting& p) {
        setWindows(p, 110, 130, 10, 100, 0, 100);
        pressTag(p, color::kColourCodePipette);
        EXPECT_GE(polls, 2) << "the pipette waited for its click";
        EXPECT_EQ(p.histView(color::kColourCodeHueView)->histMin(), 110);
        EXPECT_EQ(p.histView(color::kColourCodeSaturationView)->histMax(), 100);
        pressTag(p, color::kColourCodeOK);
    });
    input::inputState().setPump(nullptr);
    EXPECT_EQ(result, 1);
    const std::vector<UInt8> after(reinterpret_cast<UInt8*>(*object_),
                                   reinterpret_cast<UInt8*>(*object_) + kObjBaseSize);
    EXPECT_EQ(before, after);
}

} // namespace
} // namespace q7n::test
