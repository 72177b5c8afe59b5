// The picture button of the main window's toolbar and tool palettes.
//
// A press toggles it at once and the action follows on release; a press on a point where the
// picture is (nearly) transparent is ignored, so round buttons react only inside their circle.
// A button with a pop-up menu fires its action on a short click and shows the menu when held
// (0.3 s, or at once with NotMenuDelay). doNotTurnOff keeps an on button on; NotToggle makes it
// momentary. Tags 105 to 108 draw the red and grey tints; tag 111 (the A/B side button) adds its
// A/B pictures. MyDITL treats it like a button (className "MyToggleButton").
//
// Target and action: the action is a function called with the target and the sending button;
// a button "has" them when both are set. A release over another toggle button sends this
// button's action to that button's target.
//
// Main thread only; the point, size and time fields are plain values on that thread.
#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QSizeF>

#include <functional>

#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"

class QMenu;
class QPainter;
class QTimer;

namespace q7n::ui {

// What the toggle buttons ask of the layers above the toolkit.
struct ToggleButtonHooks {
    static constexpr const char* kHookBag = "ui.toggleButton";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Draws the A/B cycle picture into the side button's bounds (nothing unless the A/B
    // alternating inspection is on).
    Slot<void(QPainter& painter, const QRectF& bounds)> DrawABABsequenceX_vuzo{
        "DrawABABsequenceX_vuzo", [](QPainter&, const QRectF&) {}};
};

inline ToggleButtonHooks& toggleButtonHooks() {
    return hooks::Hooks<ToggleButtonHooks>::get();
}

class MyToggleButton : public QAbstractButton {
public:
    using Action = std::function<void(QObject* target, QObject* sender)>;

    explicit MyToggleButton(QWidget* parent = nullptr);
    ~MyToggleButton() override;

    // The picture (shown off) and the alternate picture (shown on; the picture when null).
    void setImage(const QImage& image);
    const QImage& image() const { return image_; }
    void setAlternateImage(const QImage& image);
    const QImage& alternateImage() const { return alternateImage_; }

    void setTarget(QObject* target) { target_ = target; }
    QObject* target() const { return target_; }
    void setAction(Action action) { action_ = std::move(action); }
    const Action& action() const { return action_; }
    // Sends the action to the target with this button as the argument, when both are set.
    void sendAction();

    SInt32 doNotTurnOff() const { return doNotTurnOff_; }
    void setDoNotTurnOff(SInt32 v) { doNotTurnOff_ = v; }
    SInt32 NotToggle() const { return notToggle_; }
    void setNotToggle(SInt32 v) { notToggle_ = v; }
    SInt32 NotMenuDelay() const { return notMenuDelay_; }
    void setNotMenuDelay(SInt32 v) { notMenuDelay_ = v; }
    // Not owned; the owner keeps it alive (a deleted menu reads as none).
    QMenu* popMenu() const;
    void setPopMenu(QMenu* menu);
    // Screen location of the last press, in Qt's global coordinates (y downward), so that the
    // pointer can be put back there with QCursor::setPos.
    QPointF mouseLocation() const { return mouseLocation_; }
    void setMouseLocation(QPointF p) { mouseLocation_ = p; }
    QSizeF relativePosition() const { return relativePosition_; }
    void setRelativePosition(QSizeF s) { relativePosition_ = s; }
    SInt32 ovalMask() const { return ovalMask_; }
    void setOvalMask(SInt32 v) { ovalMask_ = v; }
    bool redMask() const { return redMask_; }
    void setRedMask(bool v);
    // Absolute time (seconds); not 0: a release over another toggle button sends nothing.
    double timer() const { return timer_; }
    void setTimer(double t) { timer_ = t; }

    // The state the press is heading for, and the press flags (for tests and the command row).
    SInt32 state0() const { return state0_; }
    bool inBounds() const { return inBounds_ != 0; }
    bool draging() const { return draging_ != 0; }

    // True when the picture is transparent (alpha below 0.6) at the point, in button
    // coordinates; false without a picture.
    bool isAlpha(QPointF point) const;

    // The pop-up wait before the menu shows (seconds).
    static constexpr double kMenuDelay = 0.3;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    QSize sizeHint() const override;

private:
    bool opaqueInside(QPointF p) const;
    void setShownState(bool on);
    void showMenuThenFire();
    void endPopUpPress(bool showMenu);
    void drawTints(QPainter& painter, bool grey);
    void drawSidePictures(QPainter& painter);

    QImage image_;
    QImage alternateImage_;
    QPointer<QObject> target_;
    Action action_;

    SInt32 state0_ = 0;
    SInt32 inBounds_ = 0;
    SInt32 isEnabled_ = 0;
    SInt32 doNotTurnOff_ = 0;
    SInt32 notToggle_ = 0;
    SInt32 notMenuDelay_ = 0;
    QPointer<QMenu> popMenu_;
    QPointF mouseLocation_;
    QSizeF relativePosition_;
    SInt32 ovalMask_ = 0;
    UInt8 draging_ = 0;
    UInt8 redMask_ = 0;
    double timer_ = 0;

    // The pop-up hold: running from a press on a button with a menu until release or time-out.
    QTimer* menuDelay_ = nullptr;
};

} // namespace q7n::ui

extern template class q7n::hooks::Hooks<q7n::ui::ToggleButtonHooks>;
