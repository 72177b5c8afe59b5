// The chip editor's image experiments on its own images: reset, electrode search, clustering,
// equalisation, colour painting and the lighting choice.
#include "checks/chip/panels/chip_parts.h"

namespace q7n::chip {

bool ChipParts::copyVimage(vImage_Buffer*) {
    return false;
}

bool ChipParts::copyEachVim(vImage_Buffer*, int) {
    return false;
}

void ChipParts::Reset() {}

void ChipParts::FindPole() {}

void ChipParts::Simple() {}

void ChipParts::Equalization() {}

void ChipParts::Paint() {}

void ChipParts::Lighting(QObject*) {}

} // namespace q7n::chip
