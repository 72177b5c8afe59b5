// The RGB LED window ("VuzoRGB_LED"): a slider and an on/off box per channel, the camera gain, the
// stored levels, the buttons Restore (tag 1), Save (2) and Auto (3), and three needle meters of the
// picture's mean colour. Controls are found by tag: sliders 11, 12, 13 (red, green, blue) and 14
// (gain), check boxes 21, 22, 23, stored-level labels 41, 42, 43, the meter view 30.
//
// The window holds no lighting logic: every control goes to the model (rgb_led_model.h), and after a
// button the window shows the model's levels again.
#pragma once

#include <QImage>
#include <QLineF>
#include <QWidget>

#include <array>
#include <functional>

#include "camera/rgb_led_model.h"

class QCheckBox;
class QLabel;
class QSlider;

namespace q7n::panels {

// The needle of meter `index` (0 red, 1 green, 2 blue) in a meter strip `height` pixels high, in
// widget coordinates (y down): 22 pixels from the pivot (27, 9), (78, 9) or (128, 9) counted from
// the strip's bottom, at (fraction - 0.5) x pi from the vertical, so 0.5 points straight up.
QLineF rgbMeterNeedle(int index, double fraction, int height = 31);

class RgbMeterView : public QWidget {
public:
    explicit RgbMeterView(QWidget* parent = nullptr);
    void setFace(const QImage& face);
    void setFractions(double red, double green, double blue);
    const std::array<double, 3>& fractions() const { return fractions_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage face_;
    std::array<double, 3> fractions_{0.5, 0.5, 0.5};
};

class VuzoRGBLEDWindow : public QWidget {
public:
    explicit VuzoRGBLEDWindow(RgbLedModel& model, QWidget* parent = nullptr);
    // Shows the model's levels, stored levels, on/off states and gain.
    void showModel();
    RgbMeterView* meter() const { return meter_; }
    // Called when the window closes (it hides; the levels stay as set).
    std::function<void()> onClosed;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    RgbLedModel& model_;
    std::array<QSlider*, 3> sliders_{};
    std::array<QCheckBox*, 3> boxes_{};
    std::array<QLabel*, 3> stored_{};
    QSlider* gain_ = nullptr;
    RgbMeterView* meter_ = nullptr;
    bool showing_ = false; // the controls are being set from the model: no echo to it
};

// Builds the meter strip's face from 32-bit rows in A, R, G, B byte order.
QImage meterFaceFromARGB(const unsigned char* rows, int width, int height, long rowBytes);

} // namespace q7n::panels
