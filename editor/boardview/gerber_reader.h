// The Gerber part-image reader: part images and pads of a "GBT1" file made into objects.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::boardview {

// Reads the file held in data: the number of records, 0 when data is null or is no Gerber file
// (data then stays with the caller), -1 after a refusal, a cancelled edit or a failed allocation;
// in every case but the first, data is disposed.
int ReadMyGarberFile(Handle data, Boolean flag);

} // namespace q7n::boardview
