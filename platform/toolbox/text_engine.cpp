// The text engine's objects over TextEdit records: the object table, undo and redo, and the
// engine's default font.
#include "platform/toolbox/text_engine.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "platform/toolbox/memory.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"

namespace {

// Wraps text records in objects that callers hold as plain pointers. One shared state keeps the
// default font, the last frame number and the table that owns the objects; calls look their
// pointer up there before they follow it. Calls that change text run through one helper, which
// saves the old text and selection first, and then redraw the whole frame. Undo and redo swap such
// saved copies back in. Setting or forgetting the default font affects only objects made later, as
// the font is copied into a record when it is made.
struct EngineState {
    bool started = false;
    TXNMacOSPreferredFontDescription font{0, Fixed(12) << 16, 0, 0};
    TXNFrameID lastFrame = 0;
    std::map<TXNObject, std::unique_ptr<OpaqueTXNObject>> objects;
};

// Built on the first call and shared by all later ones, so no start-up order is needed.
EngineState& engine() {
    static EngineState state;
    return state;
}

// Compares the pointer with the table's keys without following it, so null or a deleted object's
// pointer that is no longer a key gives null.
TXNObject liveObject(TXNObject o) {
    return o && engine().objects.count(o) ? o : nullptr;
}

// Copies the bytes out of the handle, so later edits to the record leave the snapshot as it was. A
// record with no text handle gives an empty string.
OpaqueTXNObject::Snapshot snapshotOf(const OpaqueTXNObject& o) {
    OpaqueTXNObject::Snapshot s;
    const TERec& te = **o.te;
    s.present = true;
    s.text.assign(te.hText && *te.hText ? *te.hText : "", std::size_t(te.teLength));
    s.selStart = te.selStart;
    s.selEnd = te.selEnd;
    return s;
}

// The text goes in before the selection, whose offsets count bytes of that text.
void restoreSnapshot(OpaqueTXNObject& o, const OpaqueTXNObject::Snapshot& s) {
    TESetText(s.text.data(), long(s.text.size()), o.te);
    TESetSelect(s.selStart, s.selEnd, o.te);
}

// Runs an edit with the text before it kept as the undo step; the redo step goes.
template <class F> void editing(OpaqueTXNObject& o, F f) {
    // The snapshot must come before f runs. It replaces the earlier undo step, so after typing a
    // and then b, one undo takes back only the b.
    o.undo = snapshotOf(o);
    o.redo = {};
    f();
}

void redrawObject(OpaqueTXNObject& o) {
    TXNDraw(&o, nullptr);
}

} // namespace

OSStatus TXNInitTextension(const TXNMacOSPreferredFontDescription* iDefaultFonts,
                           ItemCount iCountDefaultFonts, UInt32) {
    EngineState& e = engine();
    e.started = true;
    if (iDefaultFonts && iCountDefaultFonts > 0) e.font = iDefaultFonts[0];
    return noErr;
}

void TXNTerminateTextension() {
    // Objects already made stay in the table, and frame numbering goes on from where it was.
    EngineState& e = engine();
    e.started = false;
    e.font = TXNMacOSPreferredFontDescription{0, Fixed(12) << 16, 0, 0};
}

OSStatus TXNNewObject(const FSSpec*, WindowRef iWindow, const Rect* iFrame, TXNFrameOptions iFrameOptions,
                      TXNFrameType, TXNFileType, TXNPermanentTextEncodingType, TXNObject* oTXNObject,
                      TXNFrameID* oTXNFrameID, TXNObjectRefcon) {
    // Both results are cleared before the checks, so a caller finds null and 0 after a failure.
    if (oTXNObject) *oTXNObject = nullptr;
    if (oTXNFrameID) *oTXNFrameID = 0;
    if (!oTXNObject || !iFrame) return paramErr;
    EngineState& e = engine();
    auto object = std::make_unique<OpaqueTXNObject>();
    object->te = TEStyleNew(iFrame, iFrame);
    if (!object->te) return memFullErr;
    object->window = iWindow;
    object->options = iFrameOptions;
    // Incremented before use, so the first frame is 1 and 0 can mean no frame.
    object->frameID = ++e.lastFrame;
    TextStyle style{};
    style.tsFont = short(e.font.fontID);
    style.tsFace = e.font.fontStyle;
    // The size is 16.16 fixed point: 12 << 16 shifts back to 12, and 12.5 also gives 12. The clamp
    // turns a size of 0 into 1.
    style.tsSize = short(std::clamp<Fixed>(e.font.pointSize >> 16, 1, 255));
    style.tsColor = RGBColor{0, 0, 0};
    TESetStyle(doAll, &style, false, object->te);
    TEAutoView(true, object->te);
    TEActivate(object->te);
    // Taken before the move below empties the unique_ptr; the address is both the caller's
    // reference and the table's key.
    TXNObject o = object.get();
    *oTXNObject = o;
    if (oTXNFrameID) *oTXNFrameID = o->frameID;
    e.objects.emplace(o, std::move(object));
    return noErr;
}

void TXNDeleteObject(TXNObject iTXNObject) {
    TXNObject o = liveObject(iTXNObject);
    if (!o) return;
    // Erasing frees only the object, not the record behind its handle, so the record is disposed
    // of while the handle can still be read.
    TEDispose(o->te);
    engine().objects.erase(o);
}

OSStatus TXNSetData(TXNObject iTXNObject, UInt32 iDataType, const void* iDataPtr, ByteCount iDataSize,
                    TXNOffset iStartOffset, TXNOffset iEndOffset) {
    TXNObject o = liveObject(iTXNObject);
    if (!o || iDataType != kTXNTextData || (!iDataPtr && iDataSize > 0)) return paramErr;
    TERec& te = **o->te;
    if (iStartOffset != kTXNUseCurrentSelection) {
        // Offsets past the text are cut to its length, and an end before the start counts as the
        // start. With 10 bytes, 4 to kTXNEndOffset selects 4 to 10, while 6 to 2 selects nothing
        // and just inserts at 6.
        const long start = long(std::min<TXNOffset>(iStartOffset, TXNOffset(te.teLength)));
        const long end =
            long(std::min<TXNOffset>(std::max(iEndOffset, iStartOffset), TXNOffset(te.teLength)));
        TESetSelect(start, end, o->te);
    }
    // The range is already selected here, so undo brings back the old text with that range
    // selected.
    editing(*o, [&] {
        TEDelete(o->te);
        TEInsert(iDataPtr, long(iDataSize), o->te);
        TESetSelect(te.selEnd, te.selEnd, o->te);
    });
    redrawObject(*o);
    return noErr;
}

OSStatus TXNGetData(TXNObject iTXNObject, TXNOffset iStartOffset, TXNOffset iEndOffset, Handle* oDataHandle) {
    if (oDataHandle) *oDataHandle = nullptr;
    TXNObject o = liveObject(iTXNObject);
    if (!o || !oDataHandle) return paramErr;
    const TERec& te = **o->te;
    const TXNOffset length = TXNOffset(te.teLength);
    const TXNOffset start = std::min(iStartOffset, length);
    // The start is clipped first, which keeps the clamp's bounds in order. With 10 bytes, 8 to 3
    // becomes 8 to 8 and yields an empty handle.
    const TXNOffset end = std::clamp(iEndOffset, start, length);
    Handle h = NewHandle(Size(end - start));
    if (!h) return memFullErr;
    if (end > start) std::memcpy(*h, *te.hText + start, end - start);
    *oDataHandle = h;
    return noErr;
}

ByteCount TXNDataSize(TXNObject iTXNObject) {
    TXNObject o = liveObject(iTXNObject);
    return o ? ByteCount((*o->te)->teLength) : 0;
}

void TXNSelectAll(TXNObject iTXNObject) {
    if (TXNObject o = liveObject(iTXNObject)) TESetSelect(0, (*o->te)->teLength, o->te);
}

OSStatus TXNCut(TXNObject iTXNObject) {
    TXNObject o = liveObject(iTXNObject);
    if (!o) return paramErr;
    // An empty selection leaves before the snapshot, so a cut that changes nothing keeps the
    // present undo and redo steps.
    if ((*o->te)->selStart == (*o->te)->selEnd) return noErr;
    editing(*o, [&] { TECut(o->te); });
    redrawObject(*o);
    return noErr;
}

OSStatus TXNCopy(TXNObject iTXNObject) {
    TXNObject o = liveObject(iTXNObject);
    if (!o) return paramErr;
    TECopy(o->te);
    return noErr;
}

OSStatus TXNPaste(TXNObject iTXNObject) {
    TXNObject o = liveObject(iTXNObject);
    if (!o) return paramErr;
    // TEPaste reads the text scrap, so the desk scrap must be copied there first.
    TEFromScrap();
    editing(*o, [&] { TEPaste(o->te); });
    redrawObject(*o);
    return noErr;
}

OSStatus TXNClear(TXNObject iTXNObject) {
    TXNObject o = liveObject(iTXNObject);
    if (!o) return paramErr;
    if ((*o->te)->selStart == (*o->te)->selEnd) return noErr;
    editing(*o, [&] { TEDelete(o->te); });
    redrawObject(*o);
    return noErr;
}

void TXNUndo(TXNObject iTXNObject) {
    TXNObject o = liveObject(iTXNObject);
    if (!o || !o->undo.present) return;
    // The current state is saved before the restore overwrites it, and clearing undo afterwards
    // leaves redo as the only way on.
    o->redo = snapshotOf(*o);
    restoreSnapshot(*o, o->undo);
    o->undo = {};
    redrawObject(*o);
}

void TXNRedo(TXNObject iTXNObject) {
    TXNObject o = liveObject(iTXNObject);
    if (!o || !o->redo.present) return;
    o->undo = snapshotOf(*o);
    restoreSnapshot(*o, o->redo);
    o->redo = {};
    redrawObject(*o);
}

Boolean TXNCanUndo(TXNObject iTXNObject) {
    TXNObject o = liveObject(iTXNObject);
    return o && o->undo.present;
}

Boolean TXNCanRedo(TXNObject iTXNObject) {
    TXNObject o = liveObject(iTXNObject);
    return o && o->redo.present;
}

void TXNKeyDown(TXNObject iTXNObject, const EventRecord* iEvent) {
    TXNObject o = liveObject(iTXNObject);
    if (!o || !iEvent) return;
    char c = char(iEvent->message & 0xFF);
    if (c == 3) c = 13; // Enter types a Return
    // Codes 28 to 31 are the arrow keys. They only move the caret, so they bypass the snapshot and
    // leave undo and redo alone.
    const bool moves = c >= 28 && c <= 31;
    if (moves)
        TEKey(c, o->te);
    else
        editing(*o, [&] { TEKey(c, o->te); });
    redrawObject(*o);
}

void TXNClick(TXNObject iTXNObject, const EventRecord* iEvent) {
    TXNObject o = liveObject(iTXNObject);
    if (!o || !iEvent) return;
    TERec& te = **o->te;
    Point local = iEvent->where;
    {
        // The event's point is global, and GlobalToLocal converts for the current port, so the
        // record's port has to be current here.
        const q7n::qd::SavedPort saved(te.inPort);
        GlobalToLocal(&local);
    }
    TEClick(local, (iEvent->modifiers & shiftKey) != 0, o->te);
    redrawObject(*o);
}

void TXNIdle(TXNObject iTXNObject) {
    if (TXNObject o = liveObject(iTXNObject)) TEIdle(o->te);
}

void TXNDraw(TXNObject iTXNObject, GWorldPtr iDrawPort) {
    TXNObject o = liveObject(iTXNObject);
    if (!o) return;
    TERec& te = **o->te;
    {
        const q7n::qd::SavedPort saved;
        GrafPtr port = iDrawPort ? iDrawPort : te.inPort;
        if (port) SetPort(port);
        // EraseRect fills with the port's background colour, so the object's colour is set for the
        // erase and the port's own is put back.
        RGBColor back{};
        GetBackColor(&back);
        RGBBackColor(&o->background);
        EraseRect(&te.viewRect);
        RGBBackColor(&back);
    }
    // TEUpdate erases nothing itself, so it must follow the erase.
    TEUpdate(&te.viewRect, o->te);
}

void TXNSetFrameBounds(TXNObject iTXNObject, SInt32 iTop, SInt32 iLeft, SInt32 iBottom, SInt32 iRight,
                       TXNFrameID iTXNFrameID) {
    TXNObject o = liveObject(iTXNObject);
    if (!o || iTXNFrameID != o->frameID) return;
    // Rect holds shorts, so a bound of 40000 becomes 32767 instead of wrapping to a negative
    // value.
    auto clamp16 = [](SInt32 v) { return short(std::clamp<SInt32>(v, -32768, 32767)); };
    TERec& te = **o->te;
    // The vertical scroll survives the move: with the view's top at 10 and the destination's at
    // -30 this is -40, so a new top of 50 puts the destination at 10.
    const short scrolled = short(te.destRect.top - te.viewRect.top);
    te.viewRect = Rect{clamp16(iTop), clamp16(iLeft), clamp16(iBottom), clamp16(iRight)};
    te.destRect = te.viewRect;
    OffsetRect(&te.destRect, 0, scrolled);
    // Line starts depend on the destination's width, so they are worked out again before drawing.
    TECalText(o->te);
    redrawObject(*o);
}

void TXNSetBackgroundColor(TXNObject iTXNObject, const RGBColor* iColor) {
    TXNObject o = liveObject(iTXNObject);
    // Nothing is redrawn here; the colour shows at the next TXNDraw.
    if (o && iColor) o->background = *iColor;
}

OSStatus xTXNNewObject(const FSSpec* iFileSpec, WindowRef iWindow, const Rect* iFrame,
                       TXNFrameOptions iFrameOptions, TXNFrameType iFrameType, TXNFileType iFileType,
                       TXNPermanentTextEncodingType iPermanentEncoding, TXNObject* oTXNObject,
                       TXNFrameID* oTXNFrameID, TXNObjectRefcon iRefCon) {
    return TXNNewObject(iFileSpec, iWindow, iFrame, iFrameOptions, iFrameType, iFileType, iPermanentEncoding,
                        oTXNObject, oTXNFrameID, iRefCon);
}

void xTXNTerminateTextension() {
    TXNTerminateTextension();
}
