// The filter editor's buttons, pop-ups and sliders, the slider modes (normal, letter, fillet), the
// gamma switch and the object's re-check.
#include "editor/params/panels/edit_filter.h"

#include <QPoint>

namespace q7n::params {

void EditFilter::myAction(int /*tag*/, QObject* /*sender*/) {}
void EditFilter::sliderAction(QSlider* /*slider*/) {}
void EditFilter::sliderDeCheck(QSlider* /*slider*/) {}
void EditFilter::checkObj() {}
void EditFilter::recheck() {}
void EditFilter::cocofindLimitEditDidEnd(int /*returnCode*/) {}
void EditFilter::removeResult2PackInObj(OBJ** /*obj*/) {}
void EditFilter::bumpSelect() {}
void EditFilter::popMenuAction(int tag) {
    returnTag = tag;
}
void EditFilter::seekSelect() {}
void EditFilter::gridSelect(int /*tag*/) {}
void EditFilter::gridTypeAdjust() {}
void EditFilter::set_fwGainIndexIcon() {}

int EditFilter::cameraButtonMode() const {
    return 0;
}

void EditFilter::setCameraButtonMode(int /*m*/) {}
void EditFilter::setCameraCursor(bool /*option*/, QPoint /*point*/) {}
void EditFilter::rollRectUpdate() {}
void EditFilter::showUPSlider() {}
void EditFilter::setDuringChecking(int /*c*/) {}
void EditFilter::toNormal() {}
void EditFilter::toLetter(int /*m*/) {}
void EditFilter::toFillet(int /*m*/) {}
void EditFilter::setH_gammaEnable(OBJ** /*obj*/) {}

} // namespace q7n::params
