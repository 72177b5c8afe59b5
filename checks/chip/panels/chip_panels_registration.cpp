// The chip editor's entries in the chip check's and the board view's bags.
#include "checks/chip/panels/chip_panels_registration.h"

#include "checks/chip/chip_hooks.h"
#include "checks/chip/panels/chip_parts.h"
#include "checks/chip/panels/chip_parts_ports.h"
#include "editor/boardview/draw_hooks.h"

Q7N_HOOK_BAG(q7n::chip::ChipPartsPorts)

namespace q7n::chip {

ChipPartsPorts& chipPartsPorts() {
    return hooks::Hooks<ChipPartsPorts>::get();
}

namespace {

// The editor while its modal loop runs; the check never makes one.
ChipParts* shownEditor() {
    return gShowWindowOfChipParts ? ChipParts::getSharedController() : nullptr;
}

} // namespace

void registerChipPanels() {
    // The chip check and the parameter making ask the editor's state and hand it their image and
    // measured record while it shows.
    auto& check = chipHooks();
    check.ShowWindowOfChipParts = [] { return ::ShowWindowOfChipParts(); };
    check.gFrom_chipPartsTest = [] { return gFrom_chipPartsTest != 0; };
    check.indexOfFindPole = [] {
        ChipParts* editor = shownEditor();
        return editor ? long(editor->indexOfFindPole) : 5L;
    };
    check.setResultFindPole = [](long step) {
        if (ChipParts* editor = shownEditor()) editor->setResultFindPole(int(step));
    };
    check.setImageToSubView = [](const vImage_Buffer& image, int subView) {
        if (ChipParts* editor = shownEditor()) editor->setImageToSubView(&image, subView);
    };
    check.is3DView = [] {
        ChipParts* editor = shownEditor();
        return editor && editor->is3DView();
    };
    check.copySampleImageFor3D = [](const vImage_Buffer& image) {
        if (ChipParts* editor = shownEditor()) editor->copySampleImageFor3D(&image);
    };
    check.setChipParam = [](const Chip& chip) {
        if (ChipParts* editor = shownEditor()) editor->setChipParam(chip);
    };
    // The board view draws a chip under edit at its rectangle of the opening.
    boardview::drawKinds().setChipPartsRect = [](OBJ** obj) { ::setChipPartsRect(obj); };
}

} // namespace q7n::chip
