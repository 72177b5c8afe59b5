/*
 * Runs a modal window of sliders that write straight to the current digitiser, and undoes their
 * work unless the operator confirms. SGSettingDialog first records the value of each control it
 * can read, then builds one slider per table row and blocks in the modal run. Buttons and close
 * box end that run through vsdEnd, whose code decides between keeping the values and writing the
 * recorded ones back. Two file-level pointers, to the window and to its loop, connect the handlers
 * and lookup functions with the running dialog; they also limit it to one run at a time.
 */
#include "camera/panels/video_settings_dialog.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QWidget>

#include "camera/live_hooks.h"
#include "platform/log/debug_log.h"
#include "ui/panels/modal_window.h"

namespace q7n::camera {

namespace {

constexpr int kVsdIdleMillis = 100;
constexpr int kVsdRowHeight = 30;

struct VsdControl {
    PictureControl control;
    const char* title;
};
// The order here is the order of the rows from top to bottom and the index into the recorded
// values. Slider tags come from the enum value instead, so moving a row does not change its tag.
constexpr std::array<VsdControl, 7> kVsdControls{{
    {PictureControl::hue, "Hue"},
    {PictureControl::saturation, "Saturation"},
    {PictureControl::brightness, "Brightness"},
    {PictureControl::contrast, "Contrast"},
    {PictureControl::sharpness, "Sharpness"},
    {PictureControl::blackLevel, "Black level"},
    {PictureControl::whiteLevel, "White level"},
}};

// The running dialog's window and its loop.
QWidget* gVsdWindow = nullptr;
// Non-null means that a run is open, which SGSettingDialog uses to refuse a second one.
QEventLoop* gVsdRunning = nullptr;

// The dialog's window: its close box cancels.
class VsdFrame final : public QWidget {
public:
    std::function<void()> closing;

protected:
    // The event is ignored so that the window is hidden by SGSettingDialog after the run, not by
    // the close box itself.
    void closeEvent(QCloseEvent* event) override {
        if (closing) closing();
        event->ignore();
    }
};

void vsdEnd(int code) {
    if (gVsdRunning) gVsdRunning->exit(code);
}

} // namespace

QWidget* videoSettingsWindow() {
    return gVsdWindow;
}

// A slider's tag is 10 plus the control's number, so number 3 is found under 13. The pointer is
// good only while the dialog runs, as the slider is destroyed with the window.
QSlider* videoSettingsSlider(PictureControl control) {
    if (!gVsdWindow) return nullptr;
    const int tag = kVideoSettingsFirstSlider + int(control);
    for (QSlider* s : gVsdWindow->findChildren<QSlider*>())
        if (s->property("tag").toInt() == tag) return s;
    return nullptr;
}

OSErr SGSettingDialog() {
    if (!hasDigitiser()) {
        DebugPrintfWithTime("SGSettingDialog: no video digitiser");
        return kDigitiserAbsent;
    }
    if (QApplication::instance() == nullptr || gVsdRunning != nullptr) {
        DebugPrintfWithTime("failed to load SGSettingDialog nib");
        return kDigitiserAbsent;
    }

    // The values as the dialog found them; empty for the controls the digitiser lacks.
    std::array<std::optional<UInt16>, kVsdControls.size()> before;
    // An entry is filled only when the read returns 0. An entry left empty later gives a disabled
    // slider and is skipped when the values are put back.
    for (std::size_t i = 0; i < kVsdControls.size(); ++i) {
        UInt16 value = 0;
        if (currentDigitiser().getPictureControl(kVsdControls[i].control, &value) == 0) before[i] = value;
    }

    auto window = std::make_unique<VsdFrame>();
    window->setObjectName("SGSettingDialog");
    window->setWindowTitle(QStringLiteral("Video Settings"));
    const int rows = int(kVsdControls.size());
    // Seven rows of 30 with the margins and the button row give 20 + 210 + 50 = 280 in height.
    window->resize(340, 20 + rows * kVsdRowHeight + 50);
    window->closing = [] { vsdEnd(kVideoSettingsCancelled); };
    for (std::size_t i = 0; i < kVsdControls.size(); ++i) {
        const int y = 10 + int(i) * kVsdRowHeight;
        auto* label = new QLabel(QString::fromUtf8(kVsdControls[i].title), window.get());
        label->setGeometry(10, y, 90, 24);
        auto* slider = new QSlider(Qt::Horizontal, window.get());
        slider->setProperty("tag", kVideoSettingsFirstSlider + int(kVsdControls[i].control));
        // The full range of UInt16, so the cast in the handler below loses nothing.
        slider->setRange(0, 65535);
        slider->setSingleStep(256);
        slider->setPageStep(4096);
        slider->setGeometry(105, y, 225, 24);
        // Set before the handler is connected, so that loading the starting value does not write
        // to the digitiser.
        slider->setValue(before[i].value_or(0));
        slider->setEnabled(before[i].has_value());
        const PictureControl control = kVsdControls[i].control;
        // The digitiser is looked up at each move and not kept. A refused value is only logged,
        // and the slider stays where the operator put it.
        QObject::connect(slider, &QSlider::valueChanged, window.get(), [control](int v) {
            const OSErr err = currentDigitiser().setPictureControl(control, UInt16(v));
            if (err != 0)
                DebugPrintfWithTime("SGSettingDialog: control %d refused (%d)", int(control), int(err));
        });
    }
    const int buttonsY = 20 + rows * kVsdRowHeight;
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), window.get());
    cancel->setProperty("tag", kVideoSettingsCancel);
    cancel->setGeometry(150, buttonsY, 85, 28);
    QObject::connect(cancel, &QPushButton::clicked, window.get(), [] { vsdEnd(kVideoSettingsCancelled); });
    auto* ok = new QPushButton(QStringLiteral("OK"), window.get());
    ok->setProperty("tag", kVideoSettingsOK);
    ok->setGeometry(245, buttonsY, 85, 28);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, window.get(), [] { vsdEnd(0); });

    // Published only once all sliders exist, and cleared again before the window is destroyed on
    // return, so the lookup functions cannot hand out a dead window.
    gVsdWindow = window.get();
    const int code = ui::runModalWindow(*window, gVsdRunning, kVsdIdleMillis);
    window->hide();
    gVsdWindow = nullptr;

    // Every code other than 0 counts as a cancel. All recorded controls are written back,
    // including those the operator did not move.
    if (code != 0) {
        for (std::size_t i = 0; i < kVsdControls.size(); ++i)
            if (before[i]) currentDigitiser().setPictureControl(kVsdControls[i].control, *before[i]);
        return kVideoSettingsCancelled;
    }
    return 0;
}

void registerVideoSettingsDialog() {
    hooks::Hooks<LiveViewHooks>::get().videoSettingsDialog = [] { return SGSettingDialog(); };
}

} // namespace q7n::camera
