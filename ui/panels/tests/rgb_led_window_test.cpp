// The RGB LED window headless: its controls found by tag reach the model, the model's state shows
// without echoing back, and the meters' needles stand where the fractions put them.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QSlider>

#include <cmath>
#include <string>
#include <vector>

#include "ui/panels/rgb_led_window.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using panels::RgbChannel;
using panels::RgbLedState;

struct RecordingModel : panels::RgbLedModel {
    RgbLedState s;
    std::vector<std::string> calls;
    RgbLedState state() const override { return s; }
    void setLevel(RgbChannel c, int level) override {
        calls.push_back("level " + std::to_string(c) + " " + std::to_string(level));
        s.level[std::size_t(c)] = level;
    }
    void setEnabled(RgbChannel c, bool on) override {
        calls.push_back("enabled " + std::to_string(c) + " " + std::to_string(on));
    }
    void setGain(int gain) override { calls.push_back("gain " + std::to_string(gain)); }
    void buttonAction(int tag) override {
        calls.push_back("button " + std::to_string(tag));
        if (tag == 1) s.level = s.stored;
    }
};

template <class T> T* byTag(QWidget& window, int tag) {
    for (T* w : window.findChildren<T*>())
        if (w->property("tag").toInt() == tag) return w;
    return nullptr;
}

TEST(RgbLedWindow, ControlsReachTheModelByTag) {
    ensureApplication();
    RecordingModel model;
    model.s.level = {10, 20, 30};
    model.s.stored = {100, 110, 120};
    model.s.enabled = {true, false, true};
    model.s.gain = 400;
    panels::VuzoRGBLEDWindow window(model);
    EXPECT_TRUE(model.calls.empty()) << "showing the model sends nothing back";
    ASSERT_NE(byTag<QSlider>(window, 12), nullptr);
    EXPECT_EQ(byTag<QSlider>(window, 12)->value(), 20);
    EXPECT_FALSE(byTag<QCheckBox>(window, 22)->isChecked());
    EXPECT_EQ(byTag<QSlider>(window, 14)->value(), 400);

    byTag<QSlider>(window, 13)->setValue(31);
    byTag<QCheckBox>(window, 21)->setChecked(false);
    byTag<QSlider>(window, 14)->setValue(500);
    byTag<QPushButton>(window, 1)->click();
    EXPECT_EQ(model.calls, (std::vector<std::string>{"level 2 31", "enabled 0 0", "gain 500", "button 1"}));
    // After a button the window shows the model's levels again (here the restored ones).
    EXPECT_EQ(byTag<QSlider>(window, 11)->value(), 100);
    EXPECT_EQ(model.calls.size(), 4u);
}

// Needles 22 pixels long from (27, 9), (78, 9), (128, 9) above the strip's bottom; half scale points
// straight up, the ends of the scale lie flat.
TEST(RgbLedWindow, NeedleGeometry) {
    struct Case {
        int index;
        double fraction;
        double x2, y2;
    } cases[] = {
        {0, 0.5, 27, 0}, {1, 0.5, 78, 0}, {2, 0.5, 128, 0}, {0, 1.0, 49, 22}, {1, 0.0, 56, 22},
    };
    for (const Case& c : cases) {
        const QLineF n = panels::rgbMeterNeedle(c.index, c.fraction, 31);
        EXPECT_NEAR(n.p1().y(), 22, 1e-9);
        EXPECT_NEAR(n.length(), 22, 1e-9);
        EXPECT_NEAR(n.p2().x(), c.x2, 1e-9) << c.index << " " << c.fraction;
        EXPECT_NEAR(n.p2().y(), c.y2, 1e-9) << c.index << " " << c.fraction;
    }
}

} // namespace
} // namespace q7n::test
