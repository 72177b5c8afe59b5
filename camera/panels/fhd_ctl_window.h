// The capture board pipeline's floating panel "HS_FHDctl": sliders, switches and fields bound to
// the keys of the pipeline's parameter dictionary, the gamma, gain and hue/saturation/lightness
// curve views, and the buttons the model acts on by tag. It is the model's face (camera/fhd_ctl.h):
// made when the model is made, owned by it, and reached by the rest of the system through the
// model's C API (Open_HS_FHDctl_Win).
#pragma once

#include "camera/fhd_ctl.h"
#include "camera/panels/gamma_disp_view.h"

#include <QWidget>

#include <vector>

class QAbstractSlider;
class QCheckBox;
class QSpinBox;

namespace q7n::camera {

class FHDctlWindow final : public QWidget, public FHDctlFace {
public:
    explicit FHDctlWindow(HS_FHDctl& owner);
    ~FHDctlWindow() override;

    // FHDctlFace
    void setTables(const UInt8* gamma, const UInt8* gain, const UInt8* hsl) override;
    void redrawGammaView() override;
    void redrawGainView() override;
    void redrawHSLView() override;
    void showParameters() override;
    void orderFront() override;
    void orderOut() override;
    void setPanelSize(int width, int height) override;
    void setFirmwareSwitch(bool on) override;
    bool firmwareSwitch() const override;

    // A button of the panel with the modifier keys held (Alt is Option, Control is Command).
    void buttonAction(int tag, Qt::KeyboardModifiers modifiers);
    // The control with the tag, or null.
    QWidget* control(int tag) const;
    HS_gammaDispView* gammaView() const { return gammaView_; }
    HS_gammaDispView* gainView() const { return gainView_; }
    HS_gammaDispView* HSLView() const { return HSLView_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct Binding {
        const char* key;
        QWidget* control;
        double scale; // slider steps per unit of a float key; 0 for an int key
    };
    void bindSlider(const char* key, const char* title, int row, int column, double min, double max);
    void bindSwitch(const char* key, const char* title, int row, int column);
    void bindField(const char* key, const char* title, int row, int column, int min, int max);
    void addButton(int tag, const char* title, int row, int column);
    QRect cell(int row, int column) const;

    HS_FHDctl& owner_;
    HS_gammaDispView* gammaView_ = nullptr;
    HS_gammaDispView* gainView_ = nullptr;
    HS_gammaDispView* HSLView_ = nullptr;
    QCheckBox* radientFirmWareModeSw_ = nullptr;
    std::vector<Binding> bindings_;
    int nextTag_ = 100;
};

// Fills the slot through which the model asks for its panel.
void registerFHDctlWindow();

} // namespace q7n::camera
