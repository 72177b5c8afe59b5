// The object filter chain: the pre-filters an object selects (colour pick-up, colour emphasis,
// high contrast, letter extraction or automatic black and white, edge strength, gradation and the
// bump contrast) applied in one fixed order to an image area, and the gradation step chosen by an
// object's gradation code (low 4 bits the direction mode, the rest the level).
//
// The chain only decides which operator runs, in which order, on which area and with which
// arguments; the operators themselves live in the imaging, colour and matching layers below and
// are called directly.
#pragma once

#include "checks/color/gradation.h"
#include "checks/color/pick_up_color.h"
#include "checks/matching/color_emphasis.h"
#include "imaging/filters/binarise.h"
#include "imaging/filters/color_stats.h"
#include "imaging/filters/contrast.h"
#include "imaging/filters/edges.h"
#include "model/objects/obj_record.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::boardview {

// The gradation step lives with the colour checks, the lowest library that applies it.
using color::doGrade;

// What the live test asks of the application shell. Until it registers: picture 0 is current,
// the editor is not in its analysis mode and the preview shows nothing.
struct FilterTestHooks {
    static constexpr const char* kHookBag = "editor.filterTest";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The current picture is the preview strip's gSelPicNum (preview_strip.h); the editor's
    // analysis mode is asked of the inspection shell's port (inspection/shell_port.h).
    // Draws picture index of the object into the preview area, clipped to it.
    Slot<void(OBJ** obj, long index)> preViewPic{"preViewPic", [](OBJ**, long) {}};
};

inline FilterTestHooks& filterTestHooks() {
    return hooks::Hooks<FilterTestHooks>::get();
}

// Preference fields the chain reads.
enum : long {
    kPrefLetterBaseLevel = 44,      // 32-bit; 0: letter search off
    kPrefColorEmphasisParam = 1830, // 32-bit
};
// The configuration entry with the default bump size.
constexpr int kConfigBumpSize = 4;

// The object's chain over area of the port's pixels, in place.
void TestFilters2(CGrafPtr port, OBJ** obj, Rect area);
// The live test of the object's chain: on its current reference picture, shown in the preview
// (when it has that picture), and on the live frame, shown in the view (not in the editor's
// analysis mode). The object's pictures and settings are left as they were.
void TestFilters(WindowRef window, OBJ** obj);

} // namespace q7n::boardview

extern template class q7n::hooks::Hooks<q7n::boardview::FilterTestHooks>;
