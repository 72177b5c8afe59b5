#include "camera/doal_window.h"

Q7N_HOOK_BAG(q7n::camera::DOALPaneHooks)

namespace q7n::camera {

TDOALWin* isOpendDOALWin() {
    return nullptr;
}
void newDOALWin(unsigned char) {}
void closeDOALWin() {}
void checkAction(const DOALControl&) {}
void buttonAction(const DOALControl&) {}
void sliderAction(const DOALControl&) {}
void SliderFeedbackProc(const DOALControl&, short) {}
void DOAL_windowClosed() {}
void OperationDOAL(GWorldPtr) {}

} // namespace q7n::camera
