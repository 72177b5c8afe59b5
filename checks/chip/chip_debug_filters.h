// The image filters of the chip editor's debug pane: the object's image shown the way the chip
// measurement sees it (edges, the bright DOAL reflection, single colour channels, the electrode
// colour mask). Each works in place on a 32-bit ARGB buffer (bytes alpha, red, green, blue) owned
// by the caller. No toolkit: the editor applies them and shows the result in its edit layer.
#pragma once

#include "checks/chip/chip_record.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/vimage_buffer.h"

namespace q7n::chip {

// The filters in the order of the pane's pop-up; the first shows nothing (the layers are reset).
inline constexpr int kChipDebugFilterCount = 10;
inline constexpr const char* kChipDebugFilterTitles[kChipDebugFilterCount] = {
    "----", "Edge", "DOAL+", "No.3", "PS", "No.5", "No.6", "R", "G", "B"};
enum : int {
    kChipDebugNone = 0,
    kChipDebugEdge = 1,
    kChipDebugDOAL = 2,
    kChipDebugEqualisedEdges = 3,
    kChipDebugPS = 4,
    kChipDebugElectrodeMask = 5,
    kChipDebugHiClassGrade = 6,
    kChipDebugRed = 7,
    kChipDebugGreen = 8,
    kChipDebugBlue = 9,
};

// The lighting world a selected index of the editor's lighting pop-up shows: its second item is the
// raw DOAL frame (world 9), every other item the world of its own number.
inline int chipDebugWorldKind(int lightingIndex) {
    return lightingIndex == 1 ? 9 : lightingIndex;
}

// Filter index (1 to 9) over the buffer; working is the editor's working record (the electrode
// mask reads its electrodes). False when there is nothing to show: the electrode mask without both
// electrodes, or an unusable buffer. Other indices leave the buffer as it is and answer true.
bool applyChipDebugFilter(int index, vImage_Buffer* buffer, const Chip& working);

// The single filters.
// Every colour channel at most 128, the contrast stretched, then every pixel whose red, green and
// blue all reach 128 white: the bright reflection of the DOAL light.
void chipDebugBrightReflection(vImage_Buffer* buffer);
// The image equalised, minus its own blurred, edge-filtered and stretched copy.
void chipDebugEqualisedMinusEdges(vImage_Buffer* buffer);
// Keeps one of red (1), green (2) or blue (3); the other two become 0.
void chipDebugKeepChannel(vImage_Buffer* buffer, int channel);
// The electrode colour mask: the image blurred, then around each electrode every pixel within a
// fifth of the electrode's mean brightness of its mean colour (each channel) painted opaque red.
// False, the buffer unchanged, when either electrode is empty.
bool chipDebugElectrodeMask(vImage_Buffer* buffer, const Rect& electrode1, const Rect& electrode3);

} // namespace q7n::chip
