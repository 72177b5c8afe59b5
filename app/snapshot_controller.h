// The controller of the picture-format choice in the save panel of a screen or board picture:
// the panel it serves (not owned), the chosen format's index (0 BMP, 1 JPEG, 2 TIFF, 3 GIF, 4 PNG),
// the accessory view with the format pop-up, and the conversion of an image world into the file
// data of a format. The screen-picture save gives it the panel, sets the index saved last time,
// applies it without a sender (the panel then requires that format's extension), installs the
// accessory, runs the panel and converts the world with the index chosen. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/toolbox/quickdraw_types.h"

class QFileDialog;
class QWidget;

namespace q7n::app {

class SnapShotController {
public:
    QFileDialog* savePanel() const { return savePanel_; }
    void setSavePanel(QFileDialog* panel) { savePanel_ = panel; }
    int typeIndex() const { return typeIndex_; }
    void setTypeIndex(int index) { typeIndex_ = index; }

    // With a sender's tag the index becomes it; then a set panel requires the index's extension.
    void typeSelectAction(std::optional<int> senderTag);
    // The label and the pop-up of the five formats, the item of typeIndex selected; a choice
    // calls typeSelectAction with the item's tag. Owned by parent.
    QWidget* accessoryView(QWidget* parent);
    // The world's pixels as file data of the format; nothing for an index outside 0 .. 4.
    static std::optional<std::vector<std::uint8_t>> convertGWorld2NSData(GWorldPtr world, int typeIndex);

private:
    QFileDialog* savePanel_ = nullptr;
    int typeIndex_ = 0;
};

} // namespace q7n::app
