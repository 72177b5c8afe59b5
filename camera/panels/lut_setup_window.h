// The tone-curve editor's window ("lutSetup"): the location menu (tag 5; only its first item can
// be chosen), the manual set-up switch (tag 3), the channel matrix ("gammaChannel", cells titled
// "All", "R", "G", "B", each choosing as tag 5 does), the curve view ("lutSetupView"), and the
// buttons OK (1), Cancel (2), Reload (21), Open (31), Save (32; with Option into the
// application-support folder) and the size toggle (41, with Option). 414, 655 or 955 wide, 380
// high, floating. The window shows the model of camera/lut_setup.h and holds no state of its own.
// Main thread only.
#pragma once

#include <QPointer>
#include <QWidget>

#include <array>
#include <filesystem>
#include <optional>

#include "camera/lut_setup.h"

class QCheckBox;
class QComboBox;
class QPushButton;

namespace q7n::camera {

// The curve view: the model's picture, the mouse and the keys.
class LutSetupViewWidget : public QWidget {
public:
    LutSetupViewWidget(lutSetupView& model, QWidget* parent);
    lutSetupView& model() const { return model_; }
    // A widget position in the model's coordinates (y upwards; a pixel's row gives its value).
    static LutPoint modelPoint(QPointF position, int height);
    // The model's picture as the widget shows it.
    QImage picture() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    lutSetupView& model_;
};

class LutSetupWindow final : public LutSetupWindowFace {
public:
    explicit LutSetupWindow(lutSetup& editor);
    ~LutSetupWindow() override;
    LutSetupWindow(const LutSetupWindow&) = delete;
    LutSetupWindow& operator=(const LutSetupWindow&) = delete;

    // The window of an editor, or null when it has none.
    static LutSetupWindow* of(lutSetup& editor);

    void showWindow() override;
    void orderOut() override;
    void expandPanel(int size) override;
    void controlsChanged() override;
    std::optional<std::filesystem::path> runOpenSheet() override;
    std::optional<std::filesystem::path> runSaveSheet() override;

    QWidget* window() const { return window_; }
    QWidget* control(int tag) const;
    QPushButton* channelCell(int cell) const { return cells_[std::size_t(cell)]; }
    LutSetupViewWidget* view() const { return view_; }

private:
    void build();
    void action(int tag);

    lutSetup& editor_;
    QPointer<QWidget> window_;
    LutSetupViewWidget* view_ = nullptr;
    QComboBox* menu_ = nullptr;
    QCheckBox* manual_ = nullptr;
    std::array<QPushButton*, 4> cells_{};
};

// Lets the curve editors make their windows; the camera panels' registration calls it.
void registerLutSetupWindow();

} // namespace q7n::camera
