// Calls from stamp creation, renaming and deletion up to subsystems above the model: the stamp
// parameter editors' and editing tools' dialogs, the recognition subsystem, the board view, the
// main window and the window toolkit's text documents. (The stamp palette and cursor are the
// model's own: model/stamps/stamp_cursor.h.)
//
// Each slot is filled by its owner at start-up. Until then a dialog answers cancel, the preview
// has nothing to redraw, no name is recommended, no symbol is set automatically, no pack is laid
// out again, and the text document logs its debt.
#pragma once

#include <string_view>

#include "model/objects/obj_record.h"
#include "platform/system/hooks.h"

namespace q7n::model {

// The change dialog's answer record.
struct ChangeShapeAnswer {
    short choice = 1;               // 2 carry into the stamp, 3 make a new stamp, 1 cancel
    unsigned char takeOutline = 0;  // the users take the stamp's outline
    unsigned char animate = 0;      // busy-cursor animation only; handed on to the packs
    unsigned char dropPictures = 0; // the users drop their own pictures
    unsigned char turnStamp = 0;    // the stamp is turned to the edited object
    unsigned char groupEdit = 0;    // the group edit runs instead
};

struct StampLifeHooks {
    static constexpr const char* kHookBag = "model.stampLife";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Stamp parameter editors: the delete dialog (1 cancel, 2 the stamp only, 3 with its
    // objects; with allObjects the answer 2 is not offered); the change dialog (1 when it ended
    // with a choice, filling the answer).
    Slot<short(OBJ** stamp, std::string_view name, bool allObjects)> openDelShapeVuzo{
        "openDelShapeVuzo", [](OBJ**, std::string_view, bool) { return short(1); }};
    Slot<short(OBJ** obj, OBJ** stamp, ChangeShapeAnswer* answer)> openChangeShape{
        "openChangeShape", [](OBJ**, OBJ**, ChangeShapeAnswer*) { return short(0); }};
    // Editing tools: the stamp name dialog on a 256-byte name (1 make, 3 rename, 2 cancel).
    Slot<short(char* name, bool proposed, bool fromPack)> inputName2{
        "inputName2", [](char*, bool, bool) { return short(2); }};
    // Stamp parameter editors: gives the object a symbol from its stamp name when the preference
    // asks for it; whether it did.
    Slot<bool(OBJ** obj)> setSymbolNameAutomatically{"setSymbolNameAutomatically",
                                                     [](OBJ**) { return false; }};
    // Recognition: a recommended stamp name for the object in name (256 bytes); whether one was.
    Slot<bool(OBJ** obj, char* name)> ocrRecommendStampName{"ocrRecommendStampName",
                                                            [](OBJ**, char*) { return false; }};
    // A pack is laid out again without a drawing port by the model's own DrawSymbolObj
    // (model/stamps/pack_drawing.h).
    // Board view: the pixel length of 100 length units at full zoom. The selected object is the
    // model's gSelObj (model/objects/obj_lists.h).
    Slot<long()> pixelLength100{"pixelLength100", [] { return 0L; }};
    // Window toolkit: a new text document of that name and text in the text editor (without an
    // editor nothing is shown).
    Slot<void(std::string_view name, std::string_view text)> launchTextEdit{
        "launchTextEdit", [](std::string_view, std::string_view) {}};
    // Main window: the picture preview redrawn.
    Slot<void()> redrawPreview{"redrawPreview", [] {}};
};

} // namespace q7n::model

extern template class q7n::hooks::Hooks<q7n::model::StampLifeHooks>;
