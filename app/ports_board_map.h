// The whole-board map's answers to the layers below: the map sets opened from the menu, the
// program loader and the Finder (with the machine's parameters), the real-position records and
// cell images the stage moves and program loads reach, and the virtual camera's frames.
#pragma once

namespace q7n::app {

void registerMapSetPorts();
void registerCellRecordPorts();
void registerVirtualCameraPort();

} // namespace q7n::app
