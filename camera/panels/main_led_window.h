// The floating panel "VuzoMAIN_LED" of the main and side LED model (camera/main_led_panel.h): a
// level box holding the slider bound to the level and the value it shows, the buttons Set (tag 1,
// the level becomes the preference level) and Revert (tag 2), and for the side white LED the
// on/off box (tag 3). It is the model's face: made on the model's first opening, owned by it.
#pragma once

#include <QWidget>

#include "camera/main_led_panel.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QSlider;

namespace q7n::camera {

class MainLEDWindow final : public QWidget, public MainLEDFace {
public:
    explicit MainLEDWindow(VuzoMAIN_LED& owner);
    ~MainLEDWindow() override;

    // MainLEDFace
    void showModel() override;
    void orderFront() override;

    // The control with the tag (1 Set, 2 Revert, 3 the on/off box), or null.
    QWidget* control(int tag) const;
    QSlider* slider() const { return slider_; }
    QGroupBox* box() const { return box_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    VuzoMAIN_LED& owner_;
    QGroupBox* box_ = nullptr;
    QSlider* slider_ = nullptr;
    QLabel* value_ = nullptr;
    QCheckBox* onOff_ = nullptr;
    bool showing_ = false; // the controls are being set from the model: no echo to it
};

// Fills the slot through which the model asks for its panel.
void registerMainLEDWindow();

} // namespace q7n::camera
