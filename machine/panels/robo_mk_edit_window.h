// The robot marker editor's window "RoboMKEdit": a floating panel over the headless editor
// (machine/robo_mk_edit.h) that holds no logic of its own.
//
// Controls by tag: 1 NEXT, 2 Cancel, 3 and 4 the offsets (stage units) added to the next true
// corner, 5 the progress (marker 1 to 4), 6 the instruction. The close box closes the editor as
// Cancel does. A 0.1 s timer runs the editor's timer pass while the window is shown.
#pragma once

#include <QWidget>

class QTimer;

namespace q7n::machine {

class RoboMKEdit;

class RoboMKEditWindow : public QWidget {
public:
    RoboMKEditWindow();
    ~RoboMKEditWindow() override;

    // The control with the tag (null for none).
    QWidget* control(int tag) const;
    QTimer* timer() const { return timer_; }

    // What the editor tells the window.
    bool showPanel();
    void hidePanel();
    void setProgress(short value);
    void enableNext(bool enabled);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void clickedTag(int tag);
    void offsetsEdited(int tag);

    QTimer* timer_;
};

// The window, made on first use (null without the window toolkit: "failed to load RoboMKEdit
// nib" logged).
RoboMKEditWindow* roboMKEditWindow();

// Fills the editor's window slots.
void registerRoboMKEditWindow();

} // namespace q7n::machine
