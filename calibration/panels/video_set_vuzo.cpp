/*
 * Carries slider positions to the camera object and camera frames to a preview label while a local
 * event loop holds the caller. Opening resets the slider records, reads the current values and
 * ranges through gVideo and keeps those values as originals. During the run, slider moves go out
 * through SliderAction and a timer scales gVDWorld into the preview. Buttons and the close box end
 * the loop through endRun, and any code other than OK sends the originals back. The table kValues
 * joins slider index, item tag and camera accessors, so its order has to match the tags.
 */
#include "calibration/panels/video_set_vuzo.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <string>

#include "calibration/panels/closing_dialog.h"
#include "camera/camera_kind.h"
#include "camera/fhd_ctl_api.h"
#include "camera/live_capture.h"
#include "camera/live_view_step.h"
#include "camera/vd_video.h"
#include "imaging/pixels/live_view_worlds.h"
#include "machine/camera_kind_flag.h"
#include "machine/lighting_state.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/quickdraw.h"
#include "ui/panels/tm_utility.h"

namespace q7n::calibration {

namespace {

constexpr const char* kVideoTable = "VideoSetVuzo";
// The IIDC inquiry register of hue; the others are the camera's named ones.
constexpr long kHueInquiry = 0x510;
// A sharpness of 0 .. 7 on capture path 2 spans the 16-bit range.
constexpr double kSharpnessWiden = 9362.142857142857;

// Set on the first opening and kept afterwards; the destructor clears it, so a later opening
// builds a new window instead of using a dead pointer.
VideoSetVuzo* gVideoSetVuzo = nullptr;

QString videoText(const char* key) {
    return ui::TMUtility::localizedStringForKey(QString::fromUtf8(key), QString::fromLatin1(kVideoTable));
}

// The camera value of each slider: how it is read and written, its inquiry register (0 none).
struct VideoValue {
    const char* title;
    OSErr (VDVideo::*get)(UInt16*);
    OSErr (VDVideo::*set)(UInt16*);
    long inquiry;
};
// Entry i serves tag kVideoHue + i. Reordering the table would also break kBrightness, kSharpness,
// the contrast label and the defaults array in myAction, which all count on these positions.
constexpr VideoValue kValues[kVideoSliders] = {
    {"Hue:", &VDVideo::getVDHue, &VDVideo::setVDHue, kHueInquiry},
    {"Saturation:", &VDVideo::getVDSaturation, &VDVideo::setVDSaturation, kRegSaturationInquiry},
    {"Brightness:", &VDVideo::getVDBrightness, &VDVideo::setVDBrightness, kRegBrightnessInquiry},
    {"Contrast:", &VDVideo::getVDContrast, &VDVideo::setVDContrast, 0},
    {"Sharpness:", &VDVideo::getVDSharpness, &VDVideo::setVDSharpness, kRegSharpnessInquiry},
    {"Black:", &VDVideo::getVDBlack, &VDVideo::setVDBlack, 0},
    {"White:", &VDVideo::getVDWhite, &VDVideo::setVDWhite, 0},
};
constexpr int kBrightness = 2, kSharpness = 4;

std::size_t indexOf(int tag) {
    return std::size_t(tag - kVideoHue);
}

// The camera value of a slider position, inside the slider's range.
UInt16 cameraValue(const VideoSlider& s, double percent) {
    // Position 50 over 0 .. 65535 gives 32767.5, which nearbyint turns into the even 32768 under
    // the default rounding mode.
    const double v = s.isNormalized ? s.min + percent * (s.max - s.min) / 100.0 : percent;
    // The limits are also held to 0 .. 65535, because converting a double outside the 16-bit range
    // to UInt16 has no defined result.
    return UInt16(std::clamp(std::nearbyint(v), std::max(0.0, s.min), std::min(65535.0, s.max)));
}

} // namespace

cv::Mat videoPreviewImage(GWorldPtr world, int previewWidth, int previewHeight) {
    if (world == nullptr || previewWidth <= 0 || previewHeight <= 0) return {};
    PixMapHandle pm = GetGWorldPixMap(world);
    if (pm == nullptr || *pm == nullptr || (*pm)->pixelSize != 32) return {};
    const PixMap& m = **pm;
    const int fw = m.bounds.right - m.bounds.left, fh = m.bounds.bottom - m.bounds.top;
    if (fw <= 0 || fh <= 0) return {};
    int w = previewWidth, h = previewHeight;
    // A square preview takes the second branch and keeps its height.
    if (previewWidth > previewHeight)
        h = int(std::lround(double(fh) * previewWidth / fw));
    else
        w = int(std::lround(double(fw) * previewHeight / fh));
    // No pixels are copied here; the matrix only borrows the world's memory with its row stride.
    // The resized result has a buffer of its own and may outlive the world.
    const cv::Mat frame(fh, fw, CV_8UC4, m.baseAddr, std::size_t(m.rowBytes));
    cv::Mat scaled;
    // A very elongated frame can round one side to 0, and resize rejects an empty size, hence the
    // minimum of 1.
    cv::resize(frame, scaled, cv::Size(std::max(1, w), std::max(1, h)), 0, 0, cv::INTER_LINEAR);
    return scaled;
}

VideoSetVuzo::VideoSetVuzo() {
    // The dialog is the parent of every child made below, so it deletes them; window_ alone owns
    // the dialog. The raw preview_ and timer_ pointers are valid only as long as it lives.
    auto dialog = std::make_unique<ClosingDialog>();
    dialog->setObjectName(kVideoTable);
    dialog->setWindowTitle(videoText("Video Settings"));
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint);
    dialog->resize(560, 300);
    dialog->closed = [this] { endRun(kVideoCancel); };
    QWidget* w = dialog.get();
    for (int i = 0; i < kVideoSliders; ++i) {
        const int tag = kVideoHue + i;
        auto* label = new QLabel(videoText(kValues[i].title), w);
        label->setGeometry(10, 10 + i * 30, 90, 22);
        // Index 3 is contrast. Its label gets a tag because setUp switches its text between
        // contrast and gamma on each opening.
        if (tag == kVideoHue + 3) label->setProperty("tag", kVideoContrastLabel);
        auto* s = new QSlider(Qt::Horizontal, w);
        s->setProperty("tag", tag);
        s->setRange(0, 100);
        s->setGeometry(100, 10 + i * 30, 180, 22);
        QObject::connect(s, &QSlider::valueChanged, w, [this, tag](int v) {
            if (!loading_) SliderAction(tag, v);
        });
    }
    auto button = [&](int tag, const char* title, int x) {
        auto* b = new QPushButton(videoText(title), w);
        b->setProperty("tag", tag);
        b->setGeometry(x, 260, 80, 28);
        QObject::connect(b, &QPushButton::clicked, w, [this, tag] { myAction(tag); });
    };
    button(kVideoDefaults, "Defaults", 10);
    button(kVideoCancel, "Cancel", 380);
    button(kVideoOK, "OK", 470);
    preview_ = new QLabel(w);
    preview_->setProperty("tag", kVideoPreview);
    preview_->setGeometry(300, 10, 250, 200);
    timer_ = new QTimer(w);
    timer_->setInterval(100);
    QObject::connect(timer_, &QTimer::timeout, w, [this] { timerTick(); });
    window_ = std::move(dialog);
}

VideoSetVuzo::~VideoSetVuzo() {
    if (gVideoSetVuzo == this) gVideoSetVuzo = nullptr;
}

void VideoSetVuzo::showSlider(int tag, double value) {
    const VideoSlider& s = sliderValues_[indexOf(tag)];
    // Setting a slider emits valueChanged at once. Without this flag the handler would write the
    // rounded position back to the camera: a value of 100 on a 65535 range shows as position 0 and
    // would be sent as 0.
    loading_ = true;
    // An empty range shows 0, which avoids a division by zero.
    setValue(window_.get(), tag, s.max > s.min ? value * 100.0 / (s.max - s.min) : 0.0);
    loading_ = false;
}

void VideoSetVuzo::setUp() {
    QWidget* w = window_.get();
    if (gIsHITACHI || isPCIVideo == 4 || isPCIVideo == 8 || isPCIVideo == 16)
        setItemNSStr(w, kVideoContrastLabel, videoText("Gamma:"));
    else
        setItemNSStr(w, kVideoContrastLabel, videoText(kValues[3].title));
    // The window is reused, so ranges and enable flags from an earlier opening must go first. A
    // slider that fails below keeps the value 32768 and appears disabled at position 50.
    for (int i = 0; i < kVideoSliders; ++i)
        sliderValues_[std::size_t(i)] = VideoSlider{0, 65535, 32768, kVideoHue + i, 1, 1};
    bool any = false;
    for (int i = 0; i < kVideoSliders; ++i) {
        VideoSlider& s = sliderValues_[std::size_t(i)];
        if (gVideo == nullptr) {
            s.enable = 0;
            continue;
        }
        UInt16 v = 0;
        if ((gVideo->*kValues[i].get)(&v) != noErr) {
            s.enable = 0;
            continue;
        }
        // Stored before the range is queried, but RemoveValue skips disabled sliders, so an
        // original whose range query fails is not written back.
        originalValue_[std::size_t(i)] = v;
        if (isFWVideo == 0) {
            s.min = 0, s.max = 256;
        } else if (kValues[i].inquiry != 0) {
            long lo = 0, hi = 0;
            if (gVideo->getMinMaxValue(kValues[i].inquiry, &lo, &hi) != noErr) {
                s.enable = 0;
                continue;
            }
            s.min = double(lo), s.max = double(hi);
            // A reported maximum of 255, or any brightness maximum, is replaced by the full 16-bit
            // one: brightness 1023 becomes 65535.
            if (hi == 255 || i == kBrightness) s.max = 65535;
            // On path 2 a sharpness maximum of 7 becomes 65535 and one of 3 becomes 28086.
            if (isPCIVideo == 2 && i == kSharpness && hi <= 7)
                s.max = std::min(65535.0, std::nearbyint(double(hi) * kSharpnessWiden));
        }
        s.value = v;
        any = true;
    }
    for (int i = 0; i < kVideoSliders; ++i) {
        const int tag = kVideoHue + i;
        const VideoSlider& s = sliderValues_[std::size_t(i)];
        showSlider(tag, s.value);
        setEnableItem(w, tag, s.enable != 0);
    }
    // A single readable value is enough to enable OK; with no camera or no readable value, only
    // Cancel or the close box ends the run.
    setEnableItem(w, kVideoOK, any);
}

void VideoSetVuzo::SliderAction(int tag, double percent) {
    VideoSlider& s = sliderValues_[indexOf(tag)];
    if (!s.enable || gVideo == nullptr) return;
    UInt16 v = cameraValue(s, percent);
    s.value = v;
    (gVideo->*kValues[indexOf(tag)].set)(&v);
}

// Runs after the loop has ended and the preview timer has stopped, so the events handled between
// the writes bring no further preview ticks.
void VideoSetVuzo::RemoveValue() {
    if (gVideo == nullptr) return;
    for (int i = 0; i < kVideoSliders; ++i) {
        QCoreApplication::processEvents();
        VideoSlider& s = sliderValues_[std::size_t(i)];
        if (!s.enable) continue;
        UInt16 v = originalValue_[std::size_t(i)];
        (gVideo->*kValues[i].set)(&v);
        s.value = v;
        showSlider(kVideoHue + i, v);
    }
}

void VideoSetVuzo::myAction(int tag) {
    switch (tag) {
    case kVideoOK:
        if (isPCIVideo == 16 || isPCIVideo == 8) paramSave_HS_FHDCtl();
        endRun(kVideoOK);
        break;
    case kVideoCancel:
        endRun(kVideoCancel);
        break;
    case kVideoDefaults: {
        VDUserPara para{};
        // When there is no camera or the defaults cannot be read, nothing is written and the
        // sliders stay where they are.
        if (gVideo == nullptr || vDGetVideoDefaults(&para) != noErr) break;
        // The order must follow kValues, since the loop pairs both arrays by index.
        const UInt16 defaults[kVideoSliders] = {para.hue,      para.saturation, para.brightness,
                                                para.contrast, para.sharpness,  para.black,
                                                para.white};
        for (int i = 0; i < kVideoSliders; ++i) {
            VideoSlider& s = sliderValues_[std::size_t(i)];
            if (!s.enable) continue;
            UInt16 v = defaults[i];
            (gVideo->*kValues[i].set)(&v);
            s.value = v;
            showSlider(kVideoHue + i, v);
        }
        break;
    }
    default:
        break;
    }
}

void VideoSetVuzo::timerTick() {
    if (!window_->isVisible() || gVideo == nullptr) return;
    doSGIdle();
    const cv::Mat scaled = videoPreviewImage(gVDWorld, preview_->width(), preview_->height());
    if (scaled.empty()) return;
    // Bytes A, R, G, B become the host-order ARGB words of the toolkit's picture (B, G, R, A).
    cv::Mat shown(scaled.size(), CV_8UC4);
    // Pairs of source and target channel that reverse the four bytes: 255, 10, 20, 30 becomes 30,
    // 20, 10, 255.
    const int fromTo[] = {3, 0, 2, 1, 1, 2, 0, 3};
    cv::mixChannels(&scaled, 1, &shown, 1, fromTo, 4);
    const QImage image(shown.data, shown.cols, shown.rows, int(shown.step), QImage::Format_ARGB32);
    // The image only borrows the buffer of shown, which is freed on return, so the pixmap is made
    // from a deep copy.
    preview_->setPixmap(QPixmap::fromImage(image.copy()));
}

void VideoSetVuzo::endRun(int code) {
    // The pointer is null outside a run, so a late click or close is ignored.
    if (loop_ != nullptr) loop_->exit(code);
}

int VideoSetVuzo::open_VideoSetVuzo() {
    setUp();
    QWidget* w = window_.get();
    // Counted up for the whole run and down again after the window is hidden; the check before the
    // decrement keeps the counter from going below zero.
    ++full_block_timer_idle;
    w->show();
    w->raise();
    if (QWidget* focused = w->focusWidget()) focused->clearFocus();
    timer_->start();
    QEventLoop loop;
    loop_ = &loop;
    const int code = loop.exec();
    // Cleared before RemoveValue, which processes events: a click handled there must not reach the
    // finished loop.
    loop_ = nullptr;
    timer_->stop();
    if (code != kVideoOK) RemoveValue();
    w->hide();
    if (full_block_timer_idle > 0) --full_block_timer_idle;
    return 1;
}

VideoSetVuzo* sharedVideoSetVuzo() {
    return gVideoSetVuzo;
}

int Open_VideoSetVuzo() {
    if (gVideoSetVuzo == nullptr) {
        // Widgets cannot be created without a QApplication, so the call reports 0 instead.
        if (QApplication::instance() == nullptr) return 0;
        gVideoSetVuzo = new VideoSetVuzo();
    }
    return gVideoSetVuzo->open_VideoSetVuzo();
}

} // namespace q7n::calibration
