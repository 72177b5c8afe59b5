// The multilingual text engine: a text object of our own over a TextEdit record
// (platform/toolbox/text_edit.h), with its own undo, the clipboard commands and a frame.
//
// An object draws into the port that is current when it is made (its window's port, which its
// maker makes current first); its frame is the TextEdit record's view and destination. One undo
// step is kept: the text and selection before the last change; undoing it makes the change
// itself the one redo step. Starting the engine sets the default font of the objects made
// afterwards; terminating it forgets that font.
#pragma once

#include <string>

#include "platform/toolbox/events.h"
#include "platform/toolbox/file_manager.h"
#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/text_edit.h"

using ItemCount = UInt32;
using ByteCount = UInt32;
using TXNFrameID = UInt32;
using TXNFrameOptions = UInt32;
using TXNFrameType = UInt32;
using TXNFileType = OSType;
using TXNPermanentTextEncodingType = UInt32;
using TXNObjectRefcon = void*;
using TXNOffset = UInt32;

struct TXNMacOSPreferredFontDescription {
    UInt32 fontID;
    Fixed pointSize;
    UInt32 encoding;
    Style fontStyle;
};

enum : UInt32 {
    kTXNTextData = FOUR_CHAR_CODE("TEXT"),
    kTXNTextEditStyleFrameType = 1,
    kTXNSystemDefaultEncoding = 0,
    kTXNMacOSEncoding = 1,
    kTXNDrawGrowIconMask = 1u << 20,
    kTXNWantHScrollBarMask = 1u << 2,
    kTXNWantVScrollBarMask = 1u << 3,
};
constexpr TXNOffset kTXNUseCurrentSelection = 0xFFFFFFFFu;
constexpr TXNOffset kTXNStartOffset = 0;
constexpr TXNOffset kTXNEndOffset = 0x7FFFFFFFu;
enum : OSStatus { kTXNInvalidFrameIDErr = -22011, kTXNIllegalToCrossDataBoundariesErr = -22012 };

struct OpaqueTXNObject {
    TEHandle te = nullptr;
    TXNFrameID frameID = 0;
    WindowRef window = nullptr;
    TXNFrameOptions options = 0;
    RGBColor background{0xFFFF, 0xFFFF, 0xFFFF};
    // One step of undo and of redo: the whole text and the selection before the change.
    struct Snapshot {
        bool present = false;
        std::string text;
        long selStart = 0;
        long selEnd = 0;
    } undo, redo;
};
using TXNObject = OpaqueTXNObject*;

// The toolbox calls.
OSStatus TXNInitTextension(const TXNMacOSPreferredFontDescription* iDefaultFonts,
                           ItemCount iCountDefaultFonts, UInt32 iUsageFlags);
void TXNTerminateTextension();
OSStatus TXNNewObject(const FSSpec* iFileSpec, WindowRef iWindow, const Rect* iFrame,
                      TXNFrameOptions iFrameOptions, TXNFrameType iFrameType, TXNFileType iFileType,
                      TXNPermanentTextEncodingType iPermanentEncoding, TXNObject* oTXNObject,
                      TXNFrameID* oTXNFrameID, TXNObjectRefcon iRefCon);
void TXNDeleteObject(TXNObject iTXNObject);
// Replaces the bytes from start to end (kTXNUseCurrentSelection: the selection) with the data.
OSStatus TXNSetData(TXNObject iTXNObject, UInt32 iDataType, const void* iDataPtr, ByteCount iDataSize,
                    TXNOffset iStartOffset, TXNOffset iEndOffset);
// The text from start to end (clipped to the text), as a new handle the caller disposes of.
OSStatus TXNGetData(TXNObject iTXNObject, TXNOffset iStartOffset, TXNOffset iEndOffset, Handle* oDataHandle);
ByteCount TXNDataSize(TXNObject iTXNObject);
void TXNSelectAll(TXNObject iTXNObject);
OSStatus TXNCut(TXNObject iTXNObject);
OSStatus TXNCopy(TXNObject iTXNObject);
OSStatus TXNPaste(TXNObject iTXNObject);
OSStatus TXNClear(TXNObject iTXNObject);
void TXNUndo(TXNObject iTXNObject);
void TXNRedo(TXNObject iTXNObject);
Boolean TXNCanUndo(TXNObject iTXNObject);
Boolean TXNCanRedo(TXNObject iTXNObject);
void TXNKeyDown(TXNObject iTXNObject, const EventRecord* iEvent);
void TXNClick(TXNObject iTXNObject, const EventRecord* iEvent);
void TXNIdle(TXNObject iTXNObject);
void TXNDraw(TXNObject iTXNObject, GWorldPtr iDrawPort);
void TXNSetFrameBounds(TXNObject iTXNObject, SInt32 iTop, SInt32 iLeft, SInt32 iBottom, SInt32 iRight,
                       TXNFrameID iTXNFrameID);
void TXNSetBackgroundColor(TXNObject iTXNObject, const RGBColor* iColor);

// The wrappers.
OSStatus xTXNNewObject(const FSSpec* iFileSpec, WindowRef iWindow, const Rect* iFrame,
                       TXNFrameOptions iFrameOptions, TXNFrameType iFrameType, TXNFileType iFileType,
                       TXNPermanentTextEncodingType iPermanentEncoding, TXNObject* oTXNObject,
                       TXNFrameID* oTXNFrameID, TXNObjectRefcon iRefCon);
void xTXNTerminateTextension();
