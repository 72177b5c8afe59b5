/*
 * Shows and edits the state of an RGB LED model in a tool window, under a strip of three needle
 * meters. A user's change to a slider or check box goes straight to the model, while showModel
 * carries the model's state back into the controls. The flag showing_ separates the two
 * directions, so that filling the controls does not write to the model. The meter strip keeps its
 * own face and fractions, and setting either schedules a repaint.
 */
#include "ui/panels/rgb_led_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>

#include <cmath>
#include <numbers>

namespace q7n::panels {

namespace {

constexpr int kPivotX[3] = {27, 78, 128};
constexpr int kPivotFromBottom = 9;
constexpr double kNeedleLength = 22;
constexpr int kStripWidth = 153;
constexpr int kStripHeight = 31;

} // namespace

// Maps 0 to 1 onto a half turn: 0 points left, 0.5 straight up, 1 right. With height 31 the first
// pivot is (27, 22), so 0.5 ends at (27, 0) and 0 at (5, 22). The fraction is not clamped, so a
// value outside the range swings below the horizontal.
QLineF rgbMeterNeedle(int index, double fraction, int height) {
    const QPointF pivot(kPivotX[index], height - kPivotFromBottom);
    const double angle = (fraction - 0.5) * std::numbers::pi;
    return QLineF(pivot, pivot + QPointF(kNeedleLength * std::sin(angle), -kNeedleLength * std::cos(angle)));
}

QImage meterFaceFromARGB(const unsigned char* rows, int width, int height, long rowBytes) {
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        const unsigned char* p = rows + std::ptrdiff_t(y) * rowBytes;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Byte 0 of each pixel is passed over and the alpha set to 255, so the face is opaque
        // whatever the source holds. Rows are found by rowBytes, which may exceed width * 4.
        for (int x = 0; x < width; ++x, p += 4) out[x] = qRgba(p[1], p[2], p[3], 255);
    }
    return image;
}

RgbMeterView::RgbMeterView(QWidget* parent) : QWidget(parent) {
    setFixedSize(kStripWidth, kStripHeight);
    setProperty("tag", 30);
}

void RgbMeterView::setFace(const QImage& face) {
    face_ = face;
    update();
}

void RgbMeterView::setFractions(double red, double green, double blue) {
    fractions_ = {red, green, blue};
    update();
}

void RgbMeterView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!face_.isNull())
        painter.drawImage(0, 0, face_);
    else
        painter.fillRect(rect(), Qt::darkGray);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 1.5));
    for (int i = 0; i < 3; ++i) painter.drawLine(rgbMeterNeedle(i, fractions_[std::size_t(i)], height()));
}

VuzoRGBLEDWindow::VuzoRGBLEDWindow(RgbLedModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setWindowTitle("RGB LED");
    setObjectName("VuzoRGB_LED");
    setWindowFlag(Qt::Tool);
    auto* grid = new QGridLayout(this);
    meter_ = new RgbMeterView(this);
    grid->addWidget(meter_, 0, 0, 1, 4);
    const char* names[3] = {"Red", "Green", "Blue"};
    for (int c = 0; c < 3; ++c) {
        auto* box = new QCheckBox(names[c], this);
        // Tags are a base plus the channel: green (c = 1) has box 22, slider 12 and label 42.
        box->setProperty("tag", 21 + c);
        auto* slider = new QSlider(Qt::Horizontal, this);
        slider->setRange(0, 255);
        slider->setProperty("tag", 11 + c);
        auto* stored = new QLabel(this);
        stored->setProperty("tag", 41 + c);
        grid->addWidget(box, c + 1, 0);
        grid->addWidget(slider, c + 1, 1, 1, 2);
        grid->addWidget(stored, c + 1, 3);
        boxes_[std::size_t(c)] = box;
        sliders_[std::size_t(c)] = slider;
        stored_[std::size_t(c)] = stored;
        // The channel is captured by value because the handler runs long after the loop variable
        // is gone.
        connect(slider, &QSlider::valueChanged, this, [this, c](int v) {
            if (!showing_) model_.setLevel(RgbChannel(c), v);
        });
        connect(box, &QCheckBox::toggled, this, [this, c](bool on) {
            if (!showing_) model_.setEnabled(RgbChannel(c), on);
        });
    }
    grid->addWidget(new QLabel("Gain", this), 4, 0);
    gain_ = new QSlider(Qt::Horizontal, this);
    gain_->setRange(0, 4095);
    gain_->setProperty("tag", 14);
    grid->addWidget(gain_, 4, 1, 1, 3);
    connect(gain_, &QSlider::valueChanged, this, [this](int v) {
        if (!showing_) model_.setGain(v);
    });
    const char* buttons[3] = {"Restore", "Save", "Auto"};
    for (int t = 1; t <= 3; ++t) {
        auto* button = new QPushButton(buttons[t - 1], this);
        button->setProperty("tag", t);
        grid->addWidget(button, 5, t - 1);
        connect(button, &QPushButton::clicked, this, [this, t] {
            model_.buttonAction(t);
            // The action may have changed the model, so the controls are read from it again.
            showModel();
        });
    }
    showModel();
}

void VuzoRGBLEDWindow::showModel() {
    const RgbLedState s = model_.state();
    // setValue and setChecked emit their signals before returning, so the flag must cover all of
    // these calls; otherwise showing the state would send it back to the model control by control.
    showing_ = true;
    for (std::size_t c = 0; c < 3; ++c) {
        sliders_[c]->setValue(s.level[c]);
        boxes_[c]->setChecked(s.enabled[c]);
        stored_[c]->setText(QString::number(s.stored[c]));
    }
    gain_->setValue(s.gain);
    showing_ = false;
}

void VuzoRGBLEDWindow::closeEvent(QCloseEvent* event) {
    hide();
    // Ignoring the event makes Qt treat the close as refused, so the window is only hidden and can
    // be shown again with its controls intact.
    event->ignore();
    if (onClosed) onClosed();
}

} // namespace q7n::panels
