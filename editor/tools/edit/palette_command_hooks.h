// What the stamp palette's commands ask of the layers above them: the application's tools and
// stamp-file commands, the folder rename dialog, and the items of the palette window. Until an
// owner registers, the rename dialog is cancelled, stamp files cannot be opened, nothing is
// deleted or shown (neither one stamp nor the stamp list panel), and the window items (there is no window)
// ignore what they are told.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::edit {

// The rename dialog's answer that accepts the new name; every other answer cancels.
constexpr short kRenameAccepted = 2;

struct StampPaletteCommandHooks {
    static constexpr const char* kHookBag = "editor.stampPaletteCommands";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Stamp library tools: the folder rename dialog, showing name (256 bytes, replaced by the
    // new name when accepted) and refusing names longer than maxLength.
    Slot<short(char* name, short maxLength)> openStampFRename{"openStampFRename",
                                                              [](char*, short) { return short(0); }};
    // Application: the stamp tool becomes the current tool; the selected tool's name.
    Slot<bool()> changeToStampTool{"changeToStampTool", [] { return false; }};
    Slot<const char*()> selectToolName{"selectToolName", [] { return ""; }};
    // Application: stamp files and the stamp commands of the stamp menu.
    Slot<bool()> canOpenStampFile{"canOpenStampFile", [] { return false; }};
    Slot<long()> openStampFileNow{"openStampFileNow", [] { return 0L; }};
    Slot<void(short unusedOnly, short ask)> doDelStamp{"doDelStamp", [](short, short) {}};
    Slot<bool(OBJ** stamp)> showOneStamp{"showOneStamp", [](OBJ**) { return false; }};
    // Application: the stamp list panel in the palette's place, opened at the palette window's
    // frame (global): the palette is hidden (whether it was visible is kept for its return), the
    // marker edit closed and the main window's buttons redrawn. Without it nothing opens.
    Slot<void(Rect frame)> openStampListPanel{"openStampListPanel", [](Rect) {}};
    // Palette window: the tool-name text (item 12). Its buttons and information view are asked of
    // the window's own bag (palette_window_hooks.h).
    Slot<void(const char* text)> setToolNameText{"setToolNameText", [](const char*) {}};
};

inline StampPaletteCommandHooks& paletteCommands() {
    return q7n::hooks::Hooks<StampPaletteCommandHooks>::get();
}

} // namespace q7n::edit

extern template class q7n::hooks::Hooks<q7n::edit::StampPaletteCommandHooks>;
