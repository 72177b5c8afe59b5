// TextEdit: an editable text record of our own, with its wrappers.
//
// A record holds up to 32,767 bytes of text (UTF-8: editing, line breaks and the caret never split
// a character), one selection, a destination rectangle where the text is laid out and a view
// rectangle through which it is seen, both in the coordinates of the port that was current when
// the record was made. Lines end at a Return (13) or where the next word no longer fits the
// destination's width, measured with the toolbox text metrics in the record's style; a word wider
// than the line is broken between characters. The record keeps one style for its whole text: a
// style change reaches every character, and the line height follows it.
//
// Drawing goes through the toolbox text calls into the record's port, clipped to the view
// rectangle. Edits and selection changes do not redraw the text (only the scrolls do): the owner
// erases the view and calls TEUpdate, which draws the lines, the selection is shown inverted while the record
// is active and an empty selection as a blinking caret (TEIdle).
//
// The clipboard has two levels, as the toolbox had them: the record's own text scrap (shared by
// every record) and the desk scrap of the process. Cut and copy fill both; the pastes read the
// text scrap; TEFromScrap copies the desk scrap into the text scrap.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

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

// TESetStyle modes and TEFeatureFlag actions.
enum : short {
    doFont = 1,
    doFace = 2,
    doSize = 4,
    doColor = 8,
    doAll = 15,
    teBitClear = 0,
    teBitSet = 1,
    teBitTest = -1,
};

enum : OSErr { noScrapErr = -100 };

// The most text a record holds.
constexpr long kTEMaxLength = 32767;

struct TERec {
    Rect destRect{};
    Rect viewRect{};
    short lineHeight = 0;
    short fontAscent = 0;
    long selStart = 0;
    long selEnd = 0;
    long anchor = 0; // the fixed end of a selection extended by a shift-click
    short active = 0;
    short just = teFlushDefault;
    long teLength = 0;
    CharsHandle hText = nullptr; // teLength bytes (the handle may be larger)
    short nLines = 0;
    std::vector<long> lineStarts; // nLines + 1 entries, the last one teLength
    TextStyle style{};
    GrafPtr inPort = nullptr;
    bool autoView = false;
    std::uint64_t features = 0; // TEFeatureFlag bits 0 to 63
    bool caretShown = false;
    std::uint32_t caretTicks = 0; // when the caret last changed
};
using TEPtr = TERec*;
using TEHandle = TERec**;

// The toolbox calls.
TEHandle TENew(const Rect* destRect, const Rect* viewRect);
TEHandle TEStyleNew(const Rect* destRect, const Rect* viewRect);
void TEDispose(TEHandle hTE);
void TESetText(const void* text, long length, TEHandle hTE);
CharsHandle TEGetText(TEHandle hTE);
void TESetSelect(long selStart, long selEnd, TEHandle hTE);
void TEActivate(TEHandle hTE);
void TEDeactivate(TEHandle hTE);
void TEKey(CharParameter key, TEHandle hTE);
void TEInsert(const void* text, long length, TEHandle hTE);
void TEDelete(TEHandle hTE);
void TECut(TEHandle hTE);
void TECopy(TEHandle hTE);
void TEPaste(TEHandle hTE);
void TEStylePaste(TEHandle hTE);
void TEClick(Point pt, Boolean fExtend, TEHandle hTE);
void TEIdle(TEHandle hTE);
void TEUpdate(const Rect* rUpdate, TEHandle hTE);
void TETextBox(const void* text, long length, const Rect* box, short just);
void TECalText(TEHandle hTE);
void TEScroll(short dh, short dv, TEHandle hTE);
void TEPinScroll(short dh, short dv, TEHandle hTE);
void TEAutoView(Boolean fAuto, TEHandle hTE);
void TESelView(TEHandle hTE);
void TESetStyle(short mode, const TextStyle* newStyle, Boolean fRedraw, TEHandle hTE);
short TEFeatureFlag(short feature, short action, TEHandle hTE);
// The height of lines startLine to endLine (from 1, either order).
long TEGetHeight(long endLine, long startLine, TEHandle hTE);
// The offset of the character nearest the local point.
short TEGetOffset(Point pt, TEHandle hTE);
OSErr TEFromScrap();
OSErr TEToScrap();
long TEGetScrapLength();
void TESetScrapLength(long length);
Handle TEScrapHandle();

// The desk scrap of the process: the text the clipboard holds.
namespace q7n::scrap {
std::string text();
void setText(std::string_view text);
} // namespace q7n::scrap

// The wrappers.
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
