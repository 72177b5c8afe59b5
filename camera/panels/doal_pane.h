// The DOAL pane "DOALpane": the face of the DOAL window (camera/doal_window.h) with its sliders,
// texts, steppers, check boxes, radio groups and buttons, and the DOAL menu (camera/doal_flags.h)
// in its pop-up button. One pane for the run, made on first use and shown again afterwards; while
// it shows, a 0.1 s timer runs and a progress indicator spins.
#pragma once

#include <functional>
#include <memory>

#include <QWidget>

#include "camera/doal_pane_face.h"
#include "ui/panels/my_ditl.h"

class QPushButton;
class QProgressBar;
class QTimer;

namespace q7n::camera {

// The pop-up button that carries the DOAL menu, and the tags of the pane's buttons.
inline constexpr SInt32 kDOALMenuPopUpTag = 1000;
inline constexpr int kDOALMenuItems = 11;
inline constexpr SInt32 kDOALUserSetButton = 41;
inline constexpr SInt32 kDOALSaveButton = 42;
inline constexpr SInt32 kDOALRestoreButton = 43;

// Where the pane's control actions go: the DOAL window's entry points (tests record them).
struct DOALPaneActions {
    std::function<void(const DOALControl&)> check;
    std::function<void(const DOALControl&)> button;
    std::function<void(const DOALControl&)> slider;
    std::function<void()> closed;
};
DOALPaneActions doalWindowActions();

class DOALpane final : public ui::MyDITL, public DOALPaneFace {
public:
    DOALpane();
    ~DOALpane() override;

    QWidget* window() const { return window_.get(); }
    // Sets the menu up and starts the timer and the indicator when not showing; then floats the
    // window to the front without a first responder.
    void open();
    // Hides a showing pane and tells the DOAL window; stops the timer and the indicator.
    void close();
    bool isVisible() const;

    // A DOAL menu item chosen: carried out, then its tick mark follows.
    void menuItemChosen(int tag);
    QPushButton* menuButton() const { return menuButton_; }
    QTimer* timer() const { return timer_; }
    bool isSpinning() const;
    DOALPaneActions actions = doalWindowActions();

    // DOALPaneFace
    SInt32 value(OSType kind, SInt32 number) const override;
    void setValue(OSType kind, SInt32 number, SInt32 value) override;
    bool isEnabled(OSType kind, SInt32 number) const override;
    void setEnabled(OSType kind, SInt32 number, bool enabled) override;
    void setVisible(OSType kind, SInt32 number, bool visible) override;
    std::string text(SInt32 number) const override;
    void setText(SInt32 number, const std::string& text) override;

private:
    QObject* control(OSType kind, SInt32 number) const;
    void setUpMenu();
    void build();

    std::unique_ptr<QWidget> window_;
    QPushButton* menuButton_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QTimer* timer_ = nullptr;
};

// The one pane; null before the first opening.
DOALpane* sharedDOALpane();
// Makes the pane on first use and opens it; its window (null without a window system).
QWidget* Open_DOALpane();
bool isOpen_DOALpane();

// Fills the DOAL window's pane slots and the DOAL item selection slot.
void registerDOALPanels();

} // namespace q7n::camera
