// What the chip check asks of the layers above it: the chip editor's state and the image hand-over
// while the editor runs a test, and the name check of its new stamps. Until the editor registers,
// it is never shown.
#pragma once

#include "checks/chip/chip_record.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/vimage_buffer.h"

namespace q7n::chip {

struct ChipHooks {
    static constexpr const char* kHookBag = "checks.chip";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Whether the chip editor's modal loop runs.
    Slot<bool()> ShowWindowOfChipParts{"ShowWindowOfChipParts", [] { return false; }};
    // A test started by the chip editor runs.
    Slot<bool()> gFrom_chipPartsTest{"gFrom_chipPartsTest", [] { return false; }};
    // The editor's choice of measuring step (5: every step), and where it learns the step that found
    // the chip (-1 none).
    Slot<long()> indexOfFindPole{"indexOfFindPole", [] { return 5L; }};
    Slot<void(long step)> setResultFindPole{"setResultFindPole", [](long) {}};
    // The image and the measured record handed to the editor.
    Slot<void(const vImage_Buffer& image, int subView)> setImageToSubView{"setImageToSubView",
                                                                          [](const vImage_Buffer&, int) {}};
    Slot<bool()> is3DView{"is3DView", [] { return false; }};
    Slot<void(const vImage_Buffer& image)> copySampleImageFor3D{"copySampleImageFor3D",
                                                                [](const vImage_Buffer&) {}};
    Slot<void(const Chip& chip)> setChipParam{"setChipParam", [](const Chip&) {}};
};

ChipHooks& chipHooks();

} // namespace q7n::chip

extern template class q7n::hooks::Hooks<q7n::chip::ChipHooks>;
