// The multilingual text engine's calls. Its text objects belong to the window toolkit (ui/); here
// making an object answers unimpErr and hands out none.
#pragma once

#include "platform/toolbox/file_manager.h"
#include "platform/toolbox/quickdraw_types.h"

struct OpaqueTXNObject;
using TXNObject = OpaqueTXNObject*;
using TXNFrameID = UInt32;
using TXNFrameOptions = UInt32;
using TXNFrameType = UInt32;
using TXNFileType = OSType;
using TXNPermanentTextEncodingType = UInt32;
using TXNObjectRefcon = void*;

OSStatus xTXNNewObject(const FSSpec* iFileSpec, WindowRef iWindow, const Rect* iFrame,
                       TXNFrameOptions iFrameOptions, TXNFrameType iFrameType, TXNFileType iFileType,
                       TXNPermanentTextEncodingType iPermanentEncoding, TXNObject* oTXNObject,
                       TXNFrameID* oTXNFrameID, TXNObjectRefcon iRefCon);
void xTXNTerminateTextension();
