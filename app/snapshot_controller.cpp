// The format choice of the snapshot save panel, over the toolkit's pop-up and encoders.
#include "app/snapshot_controller.h"

#include <QFileDialog>
#include <QWidget>

#include "platform/qd/snapshot_files.h"
#include "ui/qt/snapshot_panel_impl.h"
#include "ui/snapshot_panel.h"

namespace q7n::app {

void SnapShotController::typeSelectAction(std::optional<int> senderTag) {
    // Without a tag the index stands, so a caller can set a remembered format and apply it to the
    // panel.
    if (senderTag) typeIndex_ = *senderTag;
    if (savePanel_ != nullptr) ui::requireSnapshotExtension(savePanel_, typeIndex_);
}

QWidget* SnapShotController::accessoryView(QWidget* parent) {
    // The callback holds this controller's address, so the controller must live as long as the
    // chooser can report a choice.
    return ui::snapshotFormatChooser(parent, typeIndex_, [this](int tag) { typeSelectAction(tag); });
}

std::optional<std::vector<std::uint8_t>> SnapShotController::convertGWorld2NSData(GWorldPtr world,
                                                                                  int typeIndex) {
    // Checked before encoding, so -1 or kSnapshotFormatCount gives nothing and never reaches
    // encodeSnapshot.
    if (typeIndex < 0 || typeIndex >= qd::kSnapshotFormatCount) return std::nullopt;
    return ui::encodeSnapshot(world, typeIndex);
}

} // namespace q7n::app
