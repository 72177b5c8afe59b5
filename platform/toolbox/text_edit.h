// TextEdit wrappers. Text editing belongs to the window toolkit (ui/); here every call is a debt
// that logs once and answers failure (null handles, 0, unimpErr) or does nothing.
#pragma once

#include "platform/base/mac_types.h"

struct TERec;
using TEPtr = TERec*;
using TEHandle = TERec**;
using CharsHandle = char**;
using CharParameter = SInt16;

struct TextStyle {
    short tsFont;
    Style tsFace;
    short tsSize;
    RGBColor tsColor;
};

enum : short {
    teFlushDefault = 0,
    teCenter = 1,
    teFlushRight = -1,
    teFlushLeft = -2,
};

void xTEActivate(TEHandle hTE);
void xTEAutoView(Boolean fAuto, TEHandle hTE);
void xTECalText(TEHandle hTE);
void xTEClick(Point pt, Boolean fExtend, TEHandle h);
void xTECut(TEHandle hTE);
void xTECopy(TEHandle hTE);
void xTEDeactivate(TEHandle hTE);
void xTEDispose(TEHandle hTE);
short xTEFeatureFlag(short feature, short action, TEHandle hTE);
OSErr xTEFromScrap();
long xTEGetHeight(long endLine, long startLine, TEHandle hTE);
long xTEGetScrapLength();
CharsHandle xTEGetText(TEHandle hTE);
void xTEIdle(TEHandle hTE);
void xTEInsert(const void* text, long length, TEHandle hTE);
void xTEKey(CharParameter key, TEHandle hTE);
TEHandle xTENew(const Rect* destRect, const Rect* viewRect);
void xTEPinScroll(short dh, short dv, TEHandle hTE);
Handle xTEScrapHandle();
void xTESetScrapLength(long length);
void xTESetSelect(long selStart, long selEnd, TEHandle hTE);
void xTESetStyle(short mode, const TextStyle* newStyle, Boolean fRedraw, TEHandle hTE);
void xTESetText(const void* text, long length, TEHandle hTE);
TEHandle xTEStyleNew(const Rect* destRect, const Rect* viewRect);
void xTEStylePaste(TEHandle hTE);
void xTETextBox(const void* text, long length, const Rect* box, short just);
void xTEUpdate(const Rect* rUpdate, TEHandle hTE);
