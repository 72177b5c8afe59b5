// The video setting window offscreen, driven from inside its own modal run: sliders moved,
// Defaults, OK, Cancel and the close box, with what reaches the camera object each time; and the
// live preview's scaling of a full camera frame.
#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QSlider>

#include <opencv2/imgproc.hpp>

#include <array>
#include <functional>
#include <map>
#include <vector>

#include "calibration/panels/video_set_vuzo.h"
#include "camera/camera_kind.h"
#include "camera/tests/camera_fixture.h"
#include "camera/vd_video.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using calibration::VideoSetVuzo;

// The camera object as the window meets it: seven values, their inquiry ranges, and every write
// recorded in order.
class RecordingVideo final : public VDVideo {
public:
    // The index order is that of the window's slider table, so entry i belongs to slider tag i +
    // 3; entry 4, for instance, is sharpness on tag 7.
    std::array<UInt16, 7> values{100, 200, 300, 400, 5, 600, 700};
    std::map<long, std::pair<long, long>> ranges;
    std::vector<std::pair<int, UInt16>> writes;

    OSErr getMinMaxValue(long inquiry, long* min, long* max) override {
        auto it = ranges.find(inquiry);
        // An inquiry with no entry fails, which the window answers by disabling that slider
        // instead of falling back to a default range.
        if (it == ranges.end()) return -1;
        *min = it->second.first, *max = it->second.second;
        return 0;
    }
// Each getter succeeds, so no slider is disabled by a failed read. Each setter stores the value
// before logging it with its index, so a test can check both the final state and the sequence of
// writes.
#define Q7N_VALUE(name, i)                                                                                   \
    OSErr getVD##name(UInt16* v) override {                                                                  \
        *v = values[i];                                                                                      \
        return 0;                                                                                            \
    }                                                                                                        \
    OSErr setVD##name(UInt16* v) override {                                                                  \
        values[i] = *v;                                                                                      \
        writes.push_back({i, *v});                                                                           \
        return 0;                                                                                            \
    }
    Q7N_VALUE(Hue, 0)
    Q7N_VALUE(Saturation, 1)
    Q7N_VALUE(Brightness, 2)
    Q7N_VALUE(Contrast, 3)
    Q7N_VALUE(Sharpness, 4)
    Q7N_VALUE(Black, 5)
    Q7N_VALUE(White, 6)
#undef Q7N_VALUE
};

class VideoSetWindow : public CameraTest {
protected:
    void SetUp() override {
        ensureApplication();
        CameraTest::SetUp();
        gVideo = &camera;
        fwKind.set(1);
        pci.set(2);
        // Every inquiry register used by the slider table has an entry here, so all seven sliders
        // come up enabled. Contrast, black and white have no inquiry register and keep the
        // window's own 0 to 65535 range.
        camera.ranges = {{0x510, {0, 255}},
                         {kRegSaturationInquiry, {0, 255}},
                         {kRegBrightnessInquiry, {0, 1023}},
                         {kRegSharpnessInquiry, {0, 7}}};
        using camera::PictureControl;
        fake->controls = {{PictureControl::hue, 1},        {PictureControl::saturation, 2},
                          {PictureControl::brightness, 3}, {PictureControl::contrast, 4},
                          {PictureControl::sharpness, 5},  {PictureControl::blackLevel, 6},
                          {PictureControl::whiteLevel, 7}};
    }
    // Open_VideoSetVuzo blocks in its own event loop until the window closes, so the user's steps
    // have to be queued before the call. The callback reports false until the shared window exists
    // and is visible. The steps must end the run themselves, otherwise the call never returns.
    int run(std::function<void(VideoSetVuzo&, QDialog&)> user) {
        whenReady(qApp, [user = std::move(user)] {
            VideoSetVuzo* panel = calibration::sharedVideoSetVuzo();
            if (panel == nullptr || !panel->window()->isVisible()) return false;
            user(*panel, *panel->window());
            return true;
        });
        return calibration::Open_VideoSetVuzo();
    }
    static void press(QDialog& w, int tag) { byTag<QPushButton>(&w, tag)->click(); }
    static QSlider* slider(QDialog& w, int tag) { return byTag<QSlider>(&w, tag); }

    RecordingVideo camera;
};

TEST_F(VideoSetWindow, TheSharpnessOfPathTwoSpansTheWholeRange) {
    const std::array<UInt16, 7> before = camera.values;
    EXPECT_EQ(run([](VideoSetVuzo& panel, QDialog& w) {
                  const auto& sharp = panel.slider(7);
                  EXPECT_EQ(sharp.max, 65535);
                  EXPECT_EQ(panel.slider(5).max, 65535); // any brightness maximum
                  EXPECT_EQ(panel.slider(3).max, 65535); // a maximum of 255
                  // The sharpness maximum of 7 is widened to 65535, so position 50 gives 32767.5,
                  // and rounding a tie to the even number makes that 32768.
                  slider(w, 7)->setValue(50);
                  press(w, calibration::kVideoOK);
              }),
              1);
    // One write proves that filling the sliders on opening sends nothing to the camera and that OK
    // does not put the old values back.
    ASSERT_EQ(camera.writes.size(), 1u);
    EXPECT_EQ(camera.writes[0], (std::pair<int, UInt16>{4, 32768}));
    EXPECT_NE(camera.values, before);
}

TEST_F(VideoSetWindow, CancelAndTheCloseBoxPutTheOpeningValuesBack) {
    struct Case {
        const char* name;
        std::function<void(QDialog&)> finish;
    };
    const Case cases[] = {
        {"Cancel", [](QDialog& w) { press(w, calibration::kVideoCancel); }},
        {"the close box", [](QDialog& w) { w.close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::array<UInt16, 7> before = camera.values;
        run([&](VideoSetVuzo&, QDialog& w) {
            press(w, calibration::kVideoDefaults);
            // Saturation reports a maximum of 255, widened to 65535, so position 80 writes 52428,
            // far from the opening 200.
            slider(w, 4)->setValue(80);
            c.finish(w);
        });
        // Defaults and the slider reached the camera, then the opening values came back.
        EXPECT_EQ(camera.values, before);
        // Restoring alone accounts for seven writes, one per enabled slider, so a count above
        // seven shows that something reached the camera before the restore.
        EXPECT_GT(camera.writes.size(), 7u);
        // The recorder lives through both cases, so its log is emptied to let the second case
        // count its own writes.
        camera.writes.clear();
    }
}

TEST_F(VideoSetWindow, WithoutACameraNothingIsWritten) {
    gVideo = nullptr;
    run([](VideoSetVuzo& panel, QDialog& w) {
        for (int tag = 3; tag <= 9; ++tag) EXPECT_FALSE(slider(w, tag)->isEnabled()) << tag;
        EXPECT_FALSE(byTag<QPushButton>(&w, calibration::kVideoOK)->isEnabled());
        (void)panel;
        // Cancel has to work without a camera: OK is disabled here, and a click on a disabled
        // button would leave the modal loop running.
        press(w, calibration::kVideoCancel);
    });
    EXPECT_TRUE(camera.writes.empty());
}

TEST(VideoPreview, EqualsTheLinearResizeOfTheFrame) {
    // The rectangle lists top, left, bottom, right, so the frame is 2448 wide and 2048 high.
    const Rect bounds{0, 0, 2048, 2448};
    GWorldPtr world = nullptr;
    ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
    PixMapHandle pm = GetGWorldPixMap(world);
    // The matrix wraps the world's own pixel memory, so the random fill goes straight into the
    // frame that the preview reads. It must not be used once the world is disposed.
    cv::Mat frame(2048, 2448, CV_8UC4, (*pm)->baseAddr, std::size_t((*pm)->rowBytes));
    cv::randu(frame, cv::Scalar::all(0), cv::Scalar::all(256));
    struct Case {
        int w, h, wantW, wantH;
    };
    // A wide preview keeps its width: 2048 * 250 / 2448 = 209.2, rounded to 209. A tall one keeps
    // its height: 2448 * 250 / 2048 = 298.8, rounded to 299, which is wider than the preview
    // itself.
    const Case cases[] = {{250, 200, 250, 209}, {200, 250, 299, 250}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        const cv::Mat shown = calibration::videoPreviewImage(world, c.w, c.h);
        ASSERT_EQ(shown.cols, c.wantW);
        ASSERT_EQ(shown.rows, c.wantH);
        cv::Mat want;
        cv::resize(frame, want, cv::Size(c.wantW, c.wantH), 0, 0, cv::INTER_LINEAR);
        // A largest difference of 0 means that not one byte deviates from the direct resize.
        EXPECT_EQ(cv::norm(shown, want, cv::NORM_INF), 0.0);
    }
    DisposeGWorld(world);
}

} // namespace
} // namespace q7n::test
