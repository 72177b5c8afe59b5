// File checks for saving and the save panel that answers with an FSSpec.
//
// They stand beside GetFullPath and the file dialogs of the window toolkit (UtilityHooks in
// control_utilities.h), which they use.
#pragma once

#include "platform/toolbox/file_manager.h"

// Whether the user may write the file at its full path; 1 when no full path can be made (a file
// not yet written).
Boolean isWritableFile(FSSpec spec);

// A save panel proposing the FSSpec's name (for an existing file the last component of its
// full path, cut to 50 characters; "NewQ7NData" when no full path can be made). On OK a file that
// does not exist yet is created holding the 32-bit integer 1 in the machine's byte order, with the
// given creator and type codes. 1 when a file was chosen and the FSSpec now names it.
Boolean newGetSaveFileName(FSSpec* spec, long creator, long type);
