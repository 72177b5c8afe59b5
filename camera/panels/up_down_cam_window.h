// The block information window ("UpDownCam"): the block menu's text about a block, the
// special-block check box (the block then carries its own Z height), the apply button, the
// block optimisation and the operator's own-optimisation mark.
//
// Controls by tag: 1 Close, 2 Optimize, 3 Apply (mOk), 4 the special-block check box
// (mCheckBox), 5 the own-optimisation mark (didOptimizeManually), 6 the text (mInfoText). Tags
// 1, 2 and 3 end the modal run with that reply; the close box ends it with 1. What a reply does
// to the objects is the camera layer's (applyUpDownCamReply, camera/up_down_button.h).
//
// One shared window for the run, made on first use; it floats above the main window while shown
// and keeps the idle step running through a 0.1 s timer. Main thread only.
#pragma once

#include <QWidget>

#include "platform/toolbox/quickdraw_types.h"

class QCheckBox;
class QCloseEvent;
class QEventLoop;
class QLabel;
class QPushButton;

namespace q7n::camera {

class UpDownCam : public QWidget {
public:
    // The shared window, made on first use; null (and "failed to load UpDownCam nib" logged)
    // without the window toolkit.
    static UpDownCam* getSharedController();

    // Runs the window over the block menu's text; the reply as the block menu takes it.
    short open_UpDownCam_Win(const char* text);
    // Brings the window to the front with its controls enabled for the machine and program; 0.
    short show_UpDownCam_Win();
    // A control's action by tag.
    void myAction(int tag);

    QLabel* mInfoText = nullptr;
    QCheckBox* mCheckBox = nullptr;
    QPushButton* mOk = nullptr;
    QCheckBox* didOptimizeManually = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    UpDownCam();
    QEventLoop* running_ = nullptr;
};

// Fills the slots through which the board view opens the window and the button asks for the
// plate rise distance.
void registerUpDownCamWindow();

} // namespace q7n::camera
