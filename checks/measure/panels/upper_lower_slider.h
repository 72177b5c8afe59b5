// The two-handle limit slider of the brightness dialog: a track over the 0..100 scale with the
// standard as its zero, an upper thumb above and a lower thumb below it, and four small corner
// buttons that step the tolerances (held, they repeat after half a second, then every tenth).
//
// The values, places and timing are the pure functions of checks/measure/limit_slider_geometry.h;
// this widget feeds them its press, move and release events and its repeat timer, and draws what
// they place. Its item rectangle is the widget's own rectangle.
#pragma once

#include <QTimer>
#include <QWidget>

#include <functional>

#include "checks/measure/limit_slider_geometry.h"

namespace q7n::measure {

class UpperLowerSlider : public QWidget {
public:
    // The tolerances are pulled onto the scale around the standard.
    UpperLowerSlider(QWidget* parent, short standard, short upper, short lower);

    void SetStdValue(short standard);
    // The drawing state: -1 inactive, 0 plain, 1 and 2 a thumb pressed, 100 .. 103 a corner
    // button pressed (top-right, bottom-right, top-left, bottom-left).
    void DrawBar(short state);
    short state() const { return state_; }

    short standard() const { return values_.standard; }
    short upper() const { return values_.upper; }
    short lower() const { return values_.lower; }
    const LimitSliderValues& values() const { return values_; }
    LimitSliderLayout sliderLayout() const;

    // Runs after every change of a tolerance.
    std::function<void()> onChanged;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void repeatStep();
    void changed();

    LimitSliderValues values_;
    short state_ = 0;
    SliderTarget held_ = SliderTarget::none;
    SliderRepeat repeat_;
    QTimer repeatTimer_;
};

} // namespace q7n::measure
