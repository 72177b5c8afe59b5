// Data that a control keeps by part and tag, as the toolbox's control data calls read and write
// it (a list box keeps its list under part 0, tag 'lhan').
//
// The controls themselves belong to the window toolkit higher up; this table only pairs a control
// with its data, so that the layers between can ask for it. The toolkit forgets a control's data
// when the control goes. Used on the main thread only.
#pragma once

#include <cstddef>

#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

using ControlPartCode = SInt16;

enum : OSErr {
    errDataNotSupported = -30581,
    errDataSizeMismatch = -30591,
};

// Keeps a copy of size bytes of data under the part and tag; paramErr for a null control, null
// data with a size, or a negative size.
OSErr SetControlData(ControlRef control, ControlPartCode part, ResType tag, Size size, const void* data);
// Copies the data kept under the part and tag into buffer and stores its size in actualSize (when
// given). paramErr for a null control; errDataNotSupported when nothing is kept there;
// errDataSizeMismatch, and nothing copied, when buffer holds fewer than the kept bytes.
OSErr GetControlData(ControlRef control, ControlPartCode part, ResType tag, Size bufferSize, void* buffer,
                     Size* actualSize);
// Drops everything kept for the control (it is being disposed of).
void forgetControlData(ControlRef control);
