// The main window's extension buttons beside the preview area, and the commands the setting
// panels send through them: re-check the selected objects or the current object with its current
// picture, add a picture, the trash box, the next and previous picture, and the redraw of the
// current picture. Main thread only.
//
// A re-check judges objects as the inspection run does, but only the objects chosen in the editor,
// each with the lighting it asks for: the selected objects pass once per lighting index (0 to 8),
// and a frame taken for one index is never judged under another. The controller's lamps follow
// the objects' needs (the DOAL full-field light for objects with a lighting world); the result is
// shown in the main window's message line.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::boardview {

// Command numbers of extenButton: buttons 1 to 6 and the commands without a button.
enum ExtenCommand : SInt16 {
    kExtenRecheckSelected = 1,
    kExtenRecheckCurrent = 2,
    kExtenAddPicture = 3,
    kExtenTrash = 4,
    kExtenNextPicture = 5,
    kExtenPreviousPicture = 6,
    kExtenRedrawPicture = 100,
    kExtenRecheckCurrentNoWait = 1002,
};

// Carries out a command for the object: the command number, 0 when its button is disabled or
// after a cut, 4 after the redraw (100) or when stepping finds no pictures, 5 when stepping
// forward reaches the last picture. The current port's clip is kept.
SInt16 extenButton(WindowRef window, OBJ** obj, SInt16 command);

// The stereo-matching re-check of the selected objects. Until the stereo matching is fitted
// nothing is registered and nothing is re-checked.
struct RecheckServices {
    static constexpr const char* kHookBag = "editor.boardview.recheck";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    Slot<void()> StereoMatchingAsync_ClearRecheckObj{"StereoMatchingAsync_ClearRecheckObj", [] {}};
    Slot<void(OBJ** pack)> StereoMatchingAsync_AddSymbolObject{"StereoMatchingAsync_AddSymbolObject",
                                                               [](OBJ**) {}};
    Slot<void(OBJ** obj)> StereoMatchingAsync_AddObject{"StereoMatchingAsync_AddObject", [](OBJ**) {}};
    Slot<void(WindowRef window, GWorldPtr world, SInt16 analysis)> StereoMatchingAsync_RecheckObj{
        "StereoMatchingAsync_RecheckObj", [](WindowRef, GWorldPtr, SInt16) {}};
};

inline RecheckServices& recheckServices() {
    return hooks::Hooks<RecheckServices>::get();
}

} // namespace q7n::boardview

extern template class q7n::hooks::Hooks<q7n::boardview::RecheckServices>;
