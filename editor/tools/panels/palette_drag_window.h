// The overlay that shows a drag from the stamp palette: a frameless, transparent window over the
// whole main screen, above the other windows, that lets the mouse through. Each step clears it and
// draws the dragged row (over the palette) or the stamp's outline (over the main window) and the
// highlighted target folder's cell.
#pragma once

#include <QWidget>

#include "editor/tools/edit/palette_drag_hooks.h"

namespace q7n::edit {

class PaletteDragWindow : public QWidget {
public:
    PaletteDragWindow();
    void show(const PaletteDragPicture& picture);
    const PaletteDragPicture& picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PaletteDragPicture picture_;
};

// Fills the drag overlay's slots of the palette's drag port (once at start-up).
void registerPaletteDragWindow();
// The overlay of the running drag; null between drags.
PaletteDragWindow* paletteDragWindow();

} // namespace q7n::edit
