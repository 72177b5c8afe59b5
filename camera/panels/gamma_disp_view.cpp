#include "camera/panels/gamma_disp_view.h"

namespace q7n::camera {

HS_gammaDispView::HS_gammaDispView(QWidget* parent) : QWidget(parent) {}

void HS_gammaDispView::setLUTkernel(const UInt8* table) {
    table_ = table;
    update();
}

void HS_gammaDispView::paintEvent(QPaintEvent*) {}

} // namespace q7n::camera
