#include "checks/chip/chip_drawing.h"

namespace {
long gPaintView = 0;
}

long paintView() {
    return gPaintView;
}

void setPaintView(long mode) {
    gPaintView = mode;
}
