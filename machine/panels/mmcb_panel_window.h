// The controller board settings panel's window (layout "MMCB"): check boxes, number fields and
// buttons by tag over the headless panel (machine/mmcb_panel.h). It holds no logic: clicks and
// typed numbers go to the panel, whose changes the window shows; a button's non-zero result ends
// the modal run with it, the close box with 2. A 0.1 s timer steps the panel while it is shown.
#pragma once

#include <QDialog>

class QTimer;

namespace q7n::machine {

class MMCB;

class MMCBPanelWindow : public QDialog {
public:
    explicit MMCBPanelWindow(MMCB& panel, QWidget* parent = nullptr);
    ~MMCBPanelWindow() override;

    // The control with the tag (null for none).
    QWidget* control(int tag) const;
    // Shows the panel's state.
    void refresh();
    QTimer* timer() const { return timer_; }
    // A click on a control as the window takes it (the keys held are read here).
    void clickedTag(int tag);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    MMCB& panel_;
    QTimer* timer_;
    QWidget* lower_;
    bool refreshing_ = false;
};

// Fills the panel's window slot: Open_MMCB then shows this window modally.
void registerMMCBPanel();

} // namespace q7n::machine
