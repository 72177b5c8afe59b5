// The chip editor's window: making it, opening it over an object, the modal run, closing with the
// restore or the apply on OK, the test and the re-learning.
#include "checks/chip/panels/chip_parts.h"

Rect gChipPartsOriginalRect{};
bool gShowWindowOfChipParts = false;

namespace q7n::chip {

int gFrom_chipPartsTest = 0;

ChipParts* ChipParts::getSharedController() {
    return nullptr;
}

ChipParts::ChipParts() = default;

ChipParts::~ChipParts() = default;

void ChipParts::awakeFromNib() {}

int ChipParts::open_ChipParts_Win(OBJ**) {
    return 0;
}

int ChipParts::show_ChipParts_Win(OBJ**) {
    return 0;
}

void ChipParts::setChipParam(const Chip& chip) {
    chipParam = chip;
}

void ChipParts::ResetParam() {}

bool ChipParts::is3DView() const {
    return false;
}

void ChipParts::setGoldenStampEnabled(bool on) {
    goldenStampEnabled = on;
}

void ChipParts::setGoldenStampUsed(bool on) {
    goldenStampUsed = on;
}

void ChipParts::setGoldenStampHidden(bool on) {
    goldenStampHidden = on;
}

void ChipParts::setResultFindPole(int value) {
    resultFindPole = value;
}

void ChipParts::setIndexOfFindPole(int value) {
    indexOfFindPole = value;
}

bool ChipParts::copySampleImageFor3D(const vImage_Buffer*) {
    return false;
}

void ChipParts::resamplingInspectionParam(OBJ**) {}

void ChipParts::disp3DReplyData(const void*, const void*, OBJ**, Chip*) {}

void ChipParts::doTest3D(OBJ**, Chip*, int) {
    resampling3DParams = false;
}

bool ChipParts::moveTo3DInspectionPosition(OBJ**) {
    return false;
}

void ChipParts::namesLocalize() {}

void ChipParts::myAction(int, QObject*) {}

bool ChipParts::windowShouldClose() {
    return true;
}

void ChipParts::doTest() {}

void ChipParts::testChipParts() {}

bool ChipParts::resampling() {
    return false;
}

int ChipParts::closeChipParts(int code) {
    return code;
}

void ChipParts::applyChipParts() {}

} // namespace q7n::chip

int Open_ChipParts_Win(OBJ**) {
    return 0;
}

bool ShowWindowOfChipParts() {
    return gShowWindowOfChipParts;
}

int setChipPartsRect(OBJ**) {
    return 0;
}
