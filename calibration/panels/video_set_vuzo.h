// The video setting window ("VideoSetVuzo"): the camera's seven video values (hue, saturation,
// brightness, contrast, sharpness, black and white level) on sliders of 0 to 100 while a live
// preview runs. Each slider writes its value at once; Cancel and the close box put back the values
// found when the window opened, Defaults writes the digitiser's defaults and keeps the opening
// values for Cancel. A value outside the camera's range is clipped to it before it is written.
//
// One shared modal window, made on first use and kept; each opening reads the camera afresh. Main
// thread only.
#pragma once

#include <array>
#include <memory>

#include <opencv2/core.hpp>

#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"
#include "ui/panels/my_ditl.h"

class QDialog;
class QEventLoop;
class QLabel;
class QTimer;

namespace q7n::calibration {

enum : int {
    kVideoOK = 1,
    kVideoCancel = 2,
    kVideoHue = 3, // sliders 3 .. 9 in the order of the camera values
    kVideoWhite = 9,
    kVideoContrastLabel = 13,
    kVideoDefaults = 17,
    kVideoPreview = 19,
};
inline constexpr int kVideoSliders = 7;

// One slider's camera range and value; a normalised slider runs 0 .. 100 over min .. max.
struct VideoSlider {
    double min = 0, max = 65535, value = 32768;
    int item = 0;
    int enable = 1;
    int isNormalized = 1;
};

// The preview of a 32-bit frame world (bytes A, R, G, B) in a preview of w x h: as wide as the
// preview when it is wider than high, else as high, the other side in the frame's proportion
// (rounded); linear interpolation. Empty for another depth.
cv::Mat videoPreviewImage(GWorldPtr world, int previewWidth, int previewHeight);

class VideoSetVuzo : public ui::MyDITL {
public:
    VideoSetVuzo();
    ~VideoSetVuzo() override;

    // Runs the window modally; 1 once it closed.
    int open_VideoSetVuzo();

    void myAction(int tag);
    // Slider `tag` moved to `percent` (0 .. 100).
    void SliderAction(int tag, double percent);
    void timerTick();

    QDialog* window() const { return window_.get(); }
    const VideoSlider& slider(int tag) const { return sliderValues_[std::size_t(tag - kVideoHue)]; }
    UInt16 originalValue(int tag) const { return originalValue_[std::size_t(tag - kVideoHue)]; }

private:
    void setUp();
    void RemoveValue();
    void showSlider(int tag, double value);
    void endRun(int code);

    std::unique_ptr<QDialog> window_;
    QLabel* preview_ = nullptr;
    QTimer* timer_ = nullptr;
    QEventLoop* loop_ = nullptr;
    std::array<VideoSlider, kVideoSliders> sliderValues_{};
    std::array<UInt16, kVideoSliders> originalValue_{};
    bool loading_ = false;
};

VideoSetVuzo* sharedVideoSetVuzo();
// 1 after the window closed, 0 when it cannot be made.
int Open_VideoSetVuzo();

} // namespace q7n::calibration
