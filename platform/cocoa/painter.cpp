#include "platform/cocoa/painter.h"

namespace q7n::cocoa {
namespace {

std::shared_ptr<Painter> gCurrent;
PortPainters* gPortPainters = nullptr;
TextLayout* gTextLayout = nullptr;

} // namespace

Painter* currentPainter() {
    return gCurrent.get();
}
// A painter the caller owns is held without ownership (an aliasing pointer with no control block).
void setCurrentPainter(Painter* p) {
    gCurrent = std::shared_ptr<Painter>(std::shared_ptr<Painter>(), p);
}
void setCurrentPainter(std::shared_ptr<Painter> p) {
    gCurrent = std::move(p);
}
std::shared_ptr<Painter> currentPainterShared() {
    return gCurrent;
}

void setPortPainters(PortPainters* source) {
    gPortPainters = source;
}
PortPainters* portPainters() {
    return gPortPainters;
}

void setTextLayout(TextLayout* layout) {
    gTextLayout = layout;
}
TextLayout* textLayout() {
    return gTextLayout;
}

} // namespace q7n::cocoa
