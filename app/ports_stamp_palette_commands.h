// What the stamp palette's commands ask of the application: the stamp tool and its name, and the
// stamp menu's file, delete and show commands.
#pragma once

namespace q7n::app {

void registerStampPaletteCommandPorts();

} // namespace q7n::app
