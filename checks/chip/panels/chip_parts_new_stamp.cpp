// The chip editor's golden stamp (a new stamp made from the edited object) and its body-colour
// collection.
#include "checks/chip/panels/chip_parts.h"

#include <QMouseEvent>

namespace q7n::chip {

MyBox::MyBox(QWidget* parent) : QFrame(parent) {}

bool MyBox::eventFilter(QObject* watched, QEvent* event) {
    return QFrame::eventFilter(watched, event);
}

void MyBox::mousePressEvent(QMouseEvent* event) {
    QFrame::mousePressEvent(event);
}

void MyBox::mouseDoubleClickEvent(QMouseEvent* event) {
    QFrame::mouseDoubleClickEvent(event);
}

void ChipParts::inputNameDidEnd(QWidget*, int, void*) {}

void ChipParts::setBodyColorList(OBJ**) {}

void ChipParts::addBodyColorList(UInt8, UInt8, UInt8) {}

QImage ChipParts::makeRGB_image_forBodyColor(float, float, float) const {
    return {};
}

void ChipParts::clearBodyColorList(OBJ**) {}

void ChipParts::doubleClick() {}

} // namespace q7n::chip
