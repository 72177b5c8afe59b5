// The marking pen's lift-up stroke window (layout "SetMarkPenLiftUpStroke"): a modal panel over
// the headless gSetMarkPenLiftUpStroke (machine/pen_lift_up_stroke.h). Tag 3 the stroke in
// millimetres, 5 the block pop-up, 6 the boundary above which the panel ends for objects other
// than marking objects; OK and Cancel end the modal run with 1 and 2, the close box with 2.
#pragma once

#include <QDialog>

namespace q7n::machine {

class SetMarkPenLiftUpStroke;

class PenLiftUpWindow : public QDialog {
public:
    explicit PenLiftUpWindow(SetMarkPenLiftUpStroke& panel, QWidget* parent = nullptr);

    // The control with the tag (null for none).
    QWidget* control(int tag) const;
    void clickedTag(int tag);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    SetMarkPenLiftUpStroke& panel_;
};

// Fills the panel's window slot and the shell's Open_SetMarkPenLiftUpStroke.
void registerPenLiftUpWindow();

} // namespace q7n::machine
