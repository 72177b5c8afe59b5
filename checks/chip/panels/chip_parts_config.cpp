// The chip configuration panel, and the editor's run and apply of it.
#include "checks/chip/panels/chip_parts_config.h"

#include <QTimer>

#include "checks/chip/panels/chip_parts.h"

namespace q7n::chip {

ChipPartsConfig::ChipPartsConfig() = default;

ChipPartsConfig::~ChipPartsConfig() = default;

void ChipPartsConfig::awakeFromNib() {}

int ChipPartsConfig::openWindow(OBJ**) {
    return 0;
}

int ChipPartsConfig::filletDetectLevel() const {
    return 0;
}

void ChipPartsConfig::setFilletDetectLevel(int) {}

int ChipPartsConfig::changeParamLRSameTime() const {
    return configController.change_LR_same;
}

int ChipPartsConfig::captureDelayCount() const {
    return configController.capture_dwell_time;
}

int ChipPartsConfig::poleDetectOption() const {
    return configController.pole_detect_option;
}

void ChipPartsConfig::myAction(QObject*) {}

void ChipPartsConfig::myAction(int) {}

void ChipPartsConfig::sliderMouseUp() {}

void ChipPartsConfig::fireDisplay(QTimer*) {}

void ChipPartsConfig::previewFilletAreas() {}

void ChipPartsConfig::retestWithPanelLevel() {}

void ChipParts::openConfigWindow() {}

} // namespace q7n::chip
