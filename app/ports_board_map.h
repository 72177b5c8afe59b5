// The whole-board map's answers to the layers below: the map sets opened from the menu, the
// program loader and the Finder (with the machine's parameters), the real-position records and
// cell images the stage moves and program loads reach, the virtual camera's frames, the global
// view's record, scan and high-resolution files, and the program's folders.
#pragma once

namespace q7n::app {

void registerMapSetPorts();
void registerCellRecordPorts();
void registerVirtualCameraPort();
void registerGlobalViewPorts();
void registerHdImagePorts();
void registerProgramFolderPorts();
// The live view's screen tools: the grab offset, kind counts and show/hide, the object menus,
// the screen map, the scale dialogs and the image information panel.
void registerScreenToolPorts();

// Forgets the loaded cell-image set: its folder, its record, the stage-position table and the
// cached cell.
void clearCellRecords();

} // namespace q7n::app
