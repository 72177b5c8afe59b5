// The plain entry points through which the application shell and the board view reach the model
// variations of the loaded program: the variation menu built and acted on, the editor opened, the
// current variation's name for titles and the line network, and the rules a new variation's name
// must keep. The editor and the name sheet are Qt windows (files/panels/); the program files stay
// free of Qt and reach them through VariationShellHooks.
//
// The menu is a list of items numbered from 1:
//   1       "Open Model Variation Editor", whenever the menu is built;
//   2       "Set Model Variation" ("Reset ..." when the selected object is left out), command key
//           Y, enabled only with a selected object and a current variation;
//   3       a separator ("-");
//   4 ...   one item per variation of the program, in listing order; the current one checked.
// Items 2 on exist only when the program has a variation. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/file_manager.h"

namespace q7n::files {

// The longest name, in bytes of the current text encoding, that a variation file ("program
// name" + "_" + "variation name") may take, so that the line network can carry it.
inline constexpr std::size_t kVariationNameLimit = 48;
// The program part counted for a program that has no file yet.
inline constexpr std::size_t kUntitledProgramNameBytes = 31;
// The string table of the variation texts (resources/strings/ModelVariation.json).
inline constexpr const char* kVariationStringTable = "ModelVariation";

// The localised text of a variation text, or the key itself.
std::string variationText(std::string_view key);

// One item of the variation menu; "-" is a separator.
struct VariationMenuItem {
    std::string text; // UTF-8, taken literally (no menu meta-characters)
    bool enabled = true;
    bool checked = false;
    bool commandKeyY = false;
};

// Whether every visible object of the current side is placed: no visible object (flag bit 0
// clear) carries the placement-point flag (bit 8) or has an empty rectangle.
bool possibleAutoDeal();

// What the variation commands ask of the layers above the program files. Until an owner
// registers: no editor window (opening it does nothing), the placement test of the model, the
// main window's normal mode, no open command (a variation item opens nothing), no board position
// (the origin), and no machine, selection, highlight, view or cursor to look after.
struct VariationShellHooks {
    static constexpr const char* kHookBag = "files.variationShell";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;
    // Runs the variation editor modally; returns when it is closed.
    Slot<void()> openEditor{"openEditor", [] {}};
    // Opens the file through the shell's open command in the main window.
    Slot<void(const FSSpec& file)> openFile{"openFile", [](const FSSpec&) {}};
    // The editor's needs: the object's real board position, the selection, the highlighted object
    // (null: none) and the live view refreshed; the board map is redrawn through the board display
    // (model/objects/board_display.h). The main window's mode is asked of
    // PackHooks (model/stamps/pack_hooks.h), the stage move of ImageDebugHooks
    // (imaging/numeric/image_debug.h), clearing the side's results of InspectionFileHooks
    // (files/file_hooks.h), the cursor left alone while the editor is open of UiInputHooks
    // (platform/ui/keyboard_mouse.h).
    Slot<LongPoint(OBJ** obj)> realPosition{"realPosition", [](OBJ**) { return LongPoint{}; }};
    Slot<void(OBJ** obj)> selObj{"selObj", [](OBJ**) {}};
    Slot<void(OBJ** obj)> setPackInObj{"setPackInObj", [](OBJ**) {}};
    Slot<void()> refreshLiveView{"refreshLiveView", [] {}};
};

// Fills menu as above; false (menu empty) when no program file is loaded, programs are kept in
// memory, an object of the current side is not placed, the main window is in mode 3 or the
// program's path cannot be formed.
bool UpdateModelVariationMenu(std::vector<VariationMenuItem>& menu);
// Carries out item (1-based) of a menu built as above: 1 opens the editor, 2 toggles the flag of
// the selected objects, later items open that variation of the program.
void ModelVatiationAction(const std::vector<VariationMenuItem>& menu, short item);
void OpenModelVariationEditor();

// The current variation's name into buffer (size bytes with the terminating zero), in the
// current text encoding: kind 0 the file name without ".mvf", 1 the file name, 2 the name for
// the line network. Empty for any other kind, without a current variation, or when the name does
// not fit. A null buffer or size 0 leaves the buffer untouched.
char* getVariationName(char* buffer, std::size_t size, std::uint32_t kind);

// Whether a new variation may take name (UTF-8): not empty, no folder separator, not among taken,
// and the program's name (programNameBytes bytes) + "_" + name at most kVariationNameLimit bytes
// in the current text encoding (a name that does not convert counts no bytes).
bool variationNameAcceptable(std::string_view name, std::size_t programNameBytes,
                             const std::vector<std::string>& taken);
// The program part for the loaded program: its file name's bytes, kUntitledProgramNameBytes
// without a file.
std::size_t currentProgramNameBytes();
// The names of the loaded program's variations (the listing's order).
std::vector<std::string> currentVariationNames();

} // namespace q7n::files

extern template class q7n::hooks::Hooks<q7n::files::VariationShellHooks>;
