// The chip editor's debug pane: shown and hidden with Command and Control on Cancel; its filters
// show the object's image the way the chip measurement sees it, in the edit layer.
#include <QComboBox>
#include <QWidget>

#include <algorithm>

#include "checks/chip/chip_debug_filters.h"
#include "checks/chip/chip_image.h"
#include "checks/chip/chip_pixels.h"
#include "checks/chip/panels/chip_parts.h"
#include "imaging/formats/argb_images.h"
#include "platform/ui/keyboard_mouse.h"
#include "ui/panels/my_ditl.h"
#include "ui/qt_images.h"

namespace q7n::chip {

bool ChipParts::enterDebugMode() {
    if (!(ui::CGKey(kKeyMaskCommand) && ui::CGKey(kKeyMaskControl))) return false;
    if (mWindow) {
        const bool shown = (debugMode & 1) != 0;
        const int d = mDebugView ? mDebugView->height() : 0;
        QRect frame = mWindow->geometry();
        const QSize minimum = mWindow->minimumSize();
        // The window grows or shrinks by the pane's height about its middle: half at the top and
        // half at the bottom.
        const int grow = shown ? -d : d;
        const int height = frame.height();
        frame.setTop(frame.top() - grow / 2);
        frame.setHeight(height + grow);
        if (mDebugView) mDebugView->setVisible(!shown);
        mWindow->setMinimumSize(minimum.width(), minimum.height() + grow);
        mWindow->setGeometry(frame);
        mWindow->update();
    }
    debugMode = char(debugMode ^ 1);
    return true;
}

void ChipParts::debugImage() {
    const int index = mDebugButton ? mDebugButton->currentIndex() : kChipDebugNone;
    if (index <= kChipDebugNone) {
        Reset();
        return;
    }
    if (!myOh) return;
    const int lighting = mLightingButton ? std::max(0, mLightingButton->currentIndex()) : 0;
    OwnedBuffer image;
    if (!GetTargetVimage(myOh, short(chipDebugWorldKind(lighting)), image.out()) || !image.valid()) return;
    if (!applyChipDebugFilter(index, image.get(), chipParam)) return;
    if (subviews[2]) subviews[2]->setImage(ui::qImageOfNSImage(vImage2NSImage(image.get())));
}

} // namespace q7n::chip
