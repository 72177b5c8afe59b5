// The information line of the main window: object counts per side, picture total, average score
// and the memory the program holds.
#pragma once

#include "model/objects/obj_record.h"

// The memory in use in KiB: NG pictures and objects of sides A, B and the stamps, their image
// caches and the programs kept in memory. With a window, the line (message 13 of list 133) is
// drawn into its message area, in blue when `groups` is set and the program holds packs. With
// `groups` set a grouped object counts as many objects as its group has on the stamp side.
long dispInfo(WindowPtr window, UInt8 groups);
