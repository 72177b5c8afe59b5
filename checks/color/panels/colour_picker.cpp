#include "checks/color/panels/colour_picker.h"

#include <QApplication>
#include <QColorDialog>
#include <QEventLoop>
#include <QLayout>
#include <QRgba64>
#include <QWidget>

#include <algorithm>

#include "platform/system/system_globals.h"
#include "ui/panels/modal_window.h"

namespace q7n::color {

namespace {

// The loop's exit codes of the question.
constexpr int kPickerOK = 1;
constexpr int kPickerCancel = 2;
// The run loop's due timers fire this often while the question runs.
constexpr int kPickerIdleMillis = 100;
// The focus rings go from the panel's views from this system release on.
constexpr SInt32 kFocusRingRelease = 101300;

// The colour's channels exactly: a 16-bit channel becomes the panel's colour and back unchanged.
QColor panelColor(RGBColor c) {
    return QColor::fromRgba64(c.red, c.green, c.blue, 0xFFFF);
}

RGBColor rgbOfPanel(const QColor& color) {
    const QRgba64 c = color.toRgb().rgba64();
    return RGBColor{c.red(), c.green(), c.blue()};
}

} // namespace

QSize windowWillResize(QSize proposed) {
    return QSize(std::clamp(proposed.width(), kColorPanelMinWidth, kColorPanelMaxWidth),
                 std::clamp(proposed.height(), kColorPanelMinHeight, kColorPanelMaxHeight));
}

ColorPickerVuzo* ColorPickerVuzo::getColorPickerVuzo() {
    // Kept for the whole run: the panel's last position outlives every question.
    static ColorPickerVuzo* picker = new ColorPickerVuzo();
    return picker;
}

QColorDialog* ColorPickerVuzo::panel() {
    // Widgets need the widget application (a core application alone cannot show them).
    if (panel_ != nullptr || qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return panel_;
    panel_ = new QColorDialog();
    // The toolkit's own dialog everywhere, so that its buttons, limits and place are ours to set.
    panel_->setOption(QColorDialog::DontUseNativeDialog, true);
    panel_->setWindowTitle(QStringLiteral("Colors"));
    // The dialog fixes its own size; the panel is resizable within its limits instead.
    if (QLayout* layout = panel_->layout()) layout->setSizeConstraint(QLayout::SetNoConstraint);
    panel_->setMinimumSize(kColorPanelMinWidth, kColorPanelMinHeight);
    panel_->setMaximumSize(kColorPanelMaxWidth, kColorPanelMaxHeight);
    panel_->resize(windowWillResize(panel_->sizeHint()));
    QObject::connect(panel_, &QDialog::accepted, panel_, [this] {
        if (running_) running_->exit(kPickerOK);
    });
    // Cancel and the close box both reject.
    QObject::connect(panel_, &QDialog::rejected, panel_, [this] {
        if (running_) running_->exit(kPickerCancel);
    });
    return panel_;
}

void ColorPickerVuzo::subarray(QWidget* root) {
    if (root == nullptr) return;
    root->setAttribute(Qt::WA_MacShowFocusRect, false);
    for (QWidget* w : root->findChildren<QWidget*>()) w->setAttribute(Qt::WA_MacShowFocusRect, false);
}

bool ColorPickerVuzo::GetColor(RGBColor inColor, RGBColor* outColor) {
    QWidget* key = QApplication::activeWindow();
    QColorDialog* p = panel();
    if (outColor) *outColor = inColor;
    // A question already running keeps its panel; this one answers as cancelled.
    if (p == nullptr || running_ != nullptr) return false;
    if (gOSVersion >= kFocusRingRelease) subarray(p);
    p->setCurrentColor(panelColor(inColor));
    if (lastPosition_ != QPoint(0, 0)) p->move(lastPosition_);
    const int result = ui::runModalWindow(*p, running_, kPickerIdleMillis);
    if (result == kPickerOK && outColor) *outColor = rgbOfPanel(p->currentColor());
    lastPosition_ = p->pos();
    p->hide();
    p->setWindowModality(Qt::NonModal);
    if (key != nullptr) key->activateWindow();
    return result == kPickerOK;
}

void rejectFocusRing_ColorPanel() {
    if (gOSVersion < kFocusRingRelease) return;
    QColorDialog* p = ColorPickerVuzo::getColorPickerVuzo()->panel();
    if (p == nullptr) return;
    if (p->width() < kColorPanelNarrowWidth) p->resize(kColorPanelMinWidth, p->height());
    ColorPickerVuzo::subarray(p);
}

} // namespace q7n::color
