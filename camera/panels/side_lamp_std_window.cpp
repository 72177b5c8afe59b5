/*
 * Edits one stored level in a small window that saves each change at once, without an OK button.
 * Opening reads the preference into params_ and the field; a later edit runs from fieldChanged()
 * through params_ and observeValueForKeyPath() back to the preference. Each opening makes a new
 * panel and drops the previous one, while gSideLampStdOpen turns further openings away until the
 * window is closed.
 */
#include "camera/panels/side_lamp_std_window.h"

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QSpinBox>
#include <QWidget>

#include "model/settings/prefers.h"
#include "platform/log/debug_log.h"

namespace q7n::camera {

namespace {

constexpr const char* kSideLampStdLayout = "HS_FHDsideLampStd";
constexpr std::string_view kSideLampStdKeyPath = "arrangedObjects.FHDsideLampStd";

// The newest panel, kept for the run (at exit the toolkit may already be gone), and the flag that
// blocks a second opening.
HS_FHDsideLampStd* gSideLampStdShared = nullptr;
// Set by Open_HS_FHDsideLampStd_Win() and cleared by windowShouldClose(), or at once when the
// panel got no window.
bool gSideLampStdOpen = false;

// The panel's window: its close box asks the panel.
class SideLampStdFrame final : public QWidget {
public:
    std::function<bool()> shouldClose;

protected:
    void closeEvent(QCloseEvent* event) override {
        // Without a handler the close is simply accepted.
        if (shouldClose && !shouldClose())
            event->ignore();
        else
            event->accept();
    }
};

} // namespace

HS_FHDsideLampStd::HS_FHDsideLampStd() {
    // A panel made without an application has neither window nor field, which is why the other
    // methods test for them.
    if (QApplication::instance() == nullptr) {
        DebugPrintfWithTime("failed to load %s nib", kSideLampStdLayout);
        return;
    }
    auto frame = std::make_unique<SideLampStdFrame>();
    frame->setObjectName(kSideLampStdLayout);
    frame->setWindowTitle(QStringLiteral("Side Lamp Standard"));
    frame->resize(220, 60);
    frame->shouldClose = [this] { return windowShouldClose(); };

    auto* label = new QLabel(QStringLiteral("Standard level"), frame.get());
    label->setGeometry(10, 18, 100, 24);
    field_ = new QSpinBox(frame.get());
    field_->setObjectName(kSideLampStdKey);
    field_->setProperty("tag", kSideLampStdFieldTag);
    // The full int range keeps the field from clamping a stored level, which would show a number
    // other than the saved one.
    field_->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    field_->setGeometry(115, 18, 95, 24);
    QObject::connect(field_, &QSpinBox::valueChanged, frame.get(), [this](int v) { fieldChanged(v); });
    window_ = std::move(frame);
}

HS_FHDsideLampStd::~HS_FHDsideLampStd() = default;

HS_FHDsideLampStd* HS_FHDsideLampStd::getSharedController() {
    return gSideLampStdShared;
}

long HS_FHDsideLampStd::open_HS_FHDsideLampStd_Win() {
    if (!window_) return 0;
    // Changing the flags of a window hides it, so they are set before show().
    window_->setWindowFlags(window_->windowFlags() | Qt::Tool | Qt::WindowStaysOnTopHint);
    window_->show();
    window_->raise();
    window_->activateWindow();
    paramLoad();
    // Observing starts after the load, so only edits made from then on reach the preferences.
    prepareObserver();
    return 0;
}

long HS_FHDsideLampStd::show_HS_FHDsideLampStd_Win(void*) {
    if (!window_) return 0;
    window_->show();
    window_->raise();
    window_->activateWindow();
    // 1 means the window was shown and 0 that there is none; the opening method returns 0 in both
    // cases.
    return 1;
}

void HS_FHDsideLampStd::paramLoad() {
    SInt32 level = prefs::read<SInt32>(kPrefFHDsideLampStd);
    // A stored 0 counts as not set and the default is shown in its place; the default is not
    // written back here.
    if (level == 0) level = kSideLampStdDefault;
    params_.clear();
    params_.push_back(plist::Dict{{kSideLampStdKey, plist::Value(level)}});
    if (!field_) return;
    // Showing the loaded value is no change of it.
    loading_ = true;
    field_->setValue(level);
    loading_ = false;
}

void HS_FHDsideLampStd::prepareObserver() {
    observing_ = true;
}

void HS_FHDsideLampStd::observeValueForKeyPath(std::string_view keyPath) {
    if (keyPath != kSideLampStdKeyPath || params_.empty()) return;
    const plist::Value* value = params_.front().find(kSideLampStdKey);
    if (value == nullptr) return;
    const std::optional<double> number = value->number();
    if (!number) return;
    // The number comes back as a double, which holds every 32-bit integer exactly, so the cast
    // loses nothing for values from the field.
    prefs::write<SInt32>(kPrefFHDsideLampStd, SInt32(*number));
}

bool HS_FHDsideLampStd::windowShouldClose() {
    // The panel object survives the close and stays the shared one until the next opening replaces
    // it.
    if (window_) window_->hide();
    gSideLampStdOpen = false;
    return true;
}

void HS_FHDsideLampStd::applicationDidFinishLaunching() {
    if (!window_) return;
    if (QWidget* focused = window_->focusWidget()) focused->clearFocus();
}

void HS_FHDsideLampStd::fieldChanged(int value) {
    if (loading_) return;
    // The line below needs a first entry, so an edit made before any load gets an empty one to
    // write into.
    if (params_.empty()) params_.push_back(plist::Dict{});
    (*params_.front().dict())[kSideLampStdKey] = plist::Value(value);
    if (observing_) observeValueForKeyPath(kSideLampStdKeyPath);
}

long Open_HS_FHDsideLampStd_Win(void*) {
    if (gSideLampStdOpen) return 0;
    gSideLampStdOpen = true;
    // The new panel is made before the old one goes, so that the two are never the same object.
    auto made = std::make_unique<HS_FHDsideLampStd>();
    // The new panel becomes the shared one here, but the old one lives until this function
    // returns, after the new window has been opened.
    const std::unique_ptr<HS_FHDsideLampStd> replaced(std::exchange(gSideLampStdShared, made.release()));
    HS_FHDsideLampStd& panel = *gSideLampStdShared;
    const long result = panel.open_HS_FHDsideLampStd_Win();
    // A panel without a window can never be closed: it must not block the next opening.
    if (panel.mWindow() == nullptr) gSideLampStdOpen = false;
    return result;
}

bool isHS_FHDsideLampStdOpen() {
    return gSideLampStdOpen;
}

} // namespace q7n::camera
