// Dragging an entry of the stamp palette: onto a folder of any column it moves the stamp or the
// whole folder into that folder, onto a column left of its own it moves it up to the folder that
// column shows, onto an object on the board it replaces that object's stamp by the dragged one.
//
// A move is a change of stamp names (the folder path is part of the name), after which the packs'
// references to their children's names are brought up to date. The drag is a state machine fed
// by the window's press, move, tick and release events; one drag runs at a time (main thread).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "editor/boardview/obj_geometry.h"
#include "editor/boardview/obj_hit_test.h"
#include "editor/boardview/stamp_paste.h"
#include "editor/tools/edit/palette_drag_hooks.h"
#include "editor/tools/edit/stamp_palette_list.h"
#include "files/stamp_identity.h"
#include "model/objects/obj_lists.h"
#include "model/settings/user_levels.h"
#include "model/stamps/pack_edits.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_store.h"
#include "platform/log/debug_log.h"
#include "platform/log/message_strings.h"
#include "platform/system/alert_hook.h"
#include "platform/system/clock.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "platform/ui/alerts.h"
#include "platform/ui/keyboard_mouse.h"
#include "platform/ui/sounds.h"

Q7N_HOOK_BAG(q7n::edit::StampPaletteDragHooks)

using namespace q7n::edit;

namespace {

constexpr short kDragStartPixels = 3;     // a move of more than this starts the drag
constexpr std::uint32_t kStillTicks = 60; // held still longer than this before moving: no drag
constexpr short kZonePalette = 0;
constexpr short kZoneMain = 1;
constexpr short kZoneElsewhere = 2;
constexpr short kMessages = 128;
constexpr short kNameTakenMessage = 73;
constexpr short kQuestions = 133;
constexpr short kReplaceQuestion = 14;
constexpr long kPlainUserLevel = 1; // no board replacement at this level
constexpr SInt16 kKindZFocusStamp = 199;
// Marks of an open pack's temporary objects and of a pack under edit (+204 bits 7, 8 and 10).
constexpr UInt16 kPackEditMarks = 0x80 | 0x100 | kObjFlags204PackEdit;
// Cursors of the drag: the replace mark in its two phases, and the stamp outline by quarter turn.
constexpr short kReplaceCursor = 180;
constexpr short kReplaceCursorOther = 181;
constexpr std::uint32_t kReplaceBlinkTicks = 11;
constexpr short kOutlineCursor = 300; // + the quarter turn
constexpr short kTurnSound = 130;
constexpr const char* kPackedNameCaution = "It is not possible to change the name of the stamp , which have "
                                           "been included in the pack when you are using a stamp database .";

struct Drag {
    CSpList* column = nullptr;
    CSpListNode* node = nullptr;
    OBJ** stamp = nullptr;
    short M = 0; // the source column
    RgnHandle outline = nullptr;
    Rect outlineBox{};
    short turn = 0;
    short zone = kZoneElsewhere;
    CSpListNode* target = nullptr;
    short L = 0; // the target's column
    OBJ** replace = nullptr;
    Point press{};
    Rect cell{};
    std::uint32_t pressTick = 0;
    bool moved = false;
    bool over = false; // held still too long: ends without effect at the release
    bool windowOpen = false;
    short savedAngle = 0;
    std::uint32_t blinkTick = 0; // when the replace mark last changed phase
};

std::unique_ptr<Drag> gDrag;

bool inRect(Point p, const Rect& r) {
    return p.h >= r.left && p.h < r.right && p.v >= r.top && p.v < r.bottom;
}

// The drag's cursors are noted as the palette's, so that the main window's idle step leaves them
// alone until the drag hands the cursor back. Back to the arrow when another cursor is set:
void arrowCursor() {
    if (getCursorType() != 0) usePaletteCursor(0);
}

// While a replace target exists the mark alternates between its two phases, every 11 ticks or
// more.
void blinkReplaceCursor(Drag& d) {
    const short now = getCursorType();
    if (now != kReplaceCursor && now != kReplaceCursorOther) return;
    const std::uint32_t tick = q7n::time::ticks();
    if (tick - d.blinkTick < kReplaceBlinkTicks) return;
    d.blinkTick = tick;
    usePaletteCursor(now == kReplaceCursor ? kReplaceCursorOther : kReplaceCursor);
}

// The name up to and including its k-th separator (empty for k = 0; the whole name when it has
// fewer).
std::string upToSeparator(const std::string& name, long k, char sep) {
    std::size_t at = 0;
    for (long i = 0; i < k; ++i) {
        const std::size_t found = name.find(sep, at);
        if (found == std::string::npos) return name;
        at = found + 1;
    }
    return name.substr(0, at);
}

// A new name a stamp cannot take: one in use, or one longer than a name can be.
bool nameTaken(const std::string& name) {
    return name.size() > kStampNameMax || findStampName(name.c_str()) != nullptr;
}

void renameStamp(OBJ** s, const std::string& name) {
    Handle h = NewHandleClear(long(name.size()) + 1);
    if (!h) return;
    std::memcpy(*h, name.c_str(), name.size() + 1);
    disposeDataHandle(s);
    (**s).dataHandle = q7n::HandleToId(h);
}

Str255 gPascal{};
ConstStr255Param pascalOf(const std::string& text) {
    const std::size_t n = std::min<std::size_t>(text.size(), 255);
    gPascal[0] = UInt8(n);
    std::memcpy(gPascal + 1, text.data(), n);
    return gPascal;
}

// The caution about renaming a stamp that packs name while a stamp database is in use: true for
// "Force action" (the log line written), false for "No action".
bool forceRenameOfPacked(const char* logFormat, const std::string& name) {
    Str255 text, no, force;
    GetPStringsByKey(kPackedNameCaution, text);
    GetPStringsByKey("No action", no);
    GetPStringsByKey("Force action", force);
    const Str255 empty{};
    if (doCaution22(text, empty, no, force) == 1) return false;
    DebugPrintfWithTime(logFormat, name.c_str());
    return true;
}

// The list box offsets: local = global + offset.
Point listBoxOffset() {
    Point p{};
    return paletteDrag().GlobalToLocal_ListBoxView(&p);
}

Rect shifted(Rect r, short dh, short dv) {
    OffsetRect(&r, dh, dv);
    return r;
}

// The qualifying folder under the mouse in any column, and its column.
void findTarget(Drag& d, Point where) {
    d.target = nullptr;
    if (!gMainCList) return;
    Point p = where;
    paletteDrag().GlobalToLocal_ListBoxView(&p);
    for (short i = 0; i < kPaletteColumnSlots; ++i) {
        CSpList* column = gMainCList->columns[i];
        if (!column) break;
        column->ReCalcVR();
        for (long k = 0; CSpListNode* n = column->entryAt(k); ++k) {
            const bool plainFolder = (n->folderKind & kEntryFolder) && !(n->folderKind & 0x2);
            if (!plainFolder || (n->state & kEntryFocused) || n == d.node) continue;
            const LongRect& c = n->cellRect;
            const Rect& area = column->listRect;
            if (c.left < area.left || c.top < area.top || c.right > area.right || c.bottom > area.bottom)
                continue;
            if (p.h >= c.left && p.h < c.right && p.v >= c.top && p.v < c.bottom) {
                d.target = n;
                d.L = i;
                return;
            }
        }
    }
}

// The object under the mouse on the board that the drop would replace, and the cursor it asks for:
// the replace mark over a stamped object's body, the turned outline over any other object that may
// be replaced, unchanged over one that may not, the arrow over none.
void findReplaceTarget(Drag& d, Point where) {
    d.replace = nullptr;
    Point p = where;
    paletteDrag().GlobalToLocal_MainContent(&p);
    short part = q7n::boardview::kPartNone;
    OBJ** o = q7n::boardview::findObj(p, &part);
    if (!o) {
        arrowCursor();
        return;
    }
    if ((**o).flags204 & kPackEditMarks) return;
    if ((**o).stampNo != 0 && d.stamp && part == q7n::boardview::kPartBand) {
        d.replace = o;
        const short now = getCursorType();
        if (now == kReplaceCursor || now == kReplaceCursorOther) {
            blinkReplaceCursor(d);
        } else {
            usePaletteCursor(kReplaceCursor);
            d.blinkTick = q7n::time::ticks();
        }
        return;
    }
    usePaletteCursor(short(kOutlineCursor + d.turn));
}

void draw(const Drag& d, Point where) {
    PaletteDragPicture picture;
    picture.zone = d.zone;
    picture.quarterTurn = d.turn;
    const Point offset = listBoxOffset();
    const short dh = short(where.h - d.press.h), dv = short(where.v - d.press.v);
    if (d.zone == kZonePalette)
        picture.rowOutline = shifted(d.cell, short(dh - offset.h), short(dv - offset.v));
    if (d.zone == kZoneMain && d.outline) {
        const short w = short(d.outlineBox.right - d.outlineBox.left),
                    h = short(d.outlineBox.bottom - d.outlineBox.top);
        const short sw = (d.turn & 1) ? h : w, sh = (d.turn & 1) ? w : h;
        picture.stampOutline = Rect{short(where.v - sh / 2), short(where.h - sw / 2),
                                    short(where.v - sh / 2 + sh), short(where.h - sw / 2 + sw)};
    }
    if (d.target) {
        const LongRect& c = d.target->cellRect;
        picture.targetCell = shifted(Rect{short(c.top), short(c.left), short(c.bottom), short(c.right)},
                                     short(-offset.h), short(-offset.v));
    }
    paletteDrag().drawDragWindow(picture);
}

// One step at the mouse's position: the zone, the targets, the picture.
void step(Drag& d, Point where) {
    if (d.over) return;
    if (!d.moved) {
        if (q7n::time::ticks() - d.pressTick > kStillTicks) {
            d.over = true;
            return;
        }
        if (std::abs(where.h - d.press.h) <= kDragStartPixels &&
            std::abs(where.v - d.press.v) <= kDragStartPixels)
            return;
        d.moved = true;
        paletteDrag().openDragWindow();
        d.windowOpen = true;
    }
    if (inRect(where, paletteDrag().paletteWindowFrame()))
        d.zone = kZonePalette;
    else
        d.zone = inRect(where, paletteDrag().mainWindowFrame()) ? kZoneMain : kZoneElsewhere;
    if (d.zone != kZonePalette && getUserLevel() != kPlainUserLevel) {
        d.target = nullptr;
        findReplaceTarget(d, where);
    } else {
        d.replace = nullptr;
        arrowCursor();
        if (d.zone == kZonePalette)
            findTarget(d, where);
        else
            d.target = nullptr;
    }
    draw(d, where);
}

void endDrag(Drag& d) {
    // The cursor goes back to the idle step.
    if (d.moved) arrowCursor();
    if (d.outline) DisposeRgn(d.outline);
    d.outline = nullptr;
    if (d.windowOpen) paletteDrag().closeDragWindow();
    d.windowOpen = false;
}

void dropOnFolder(const Drag& d, CSpList* list, bool& error, bool& changed) {
    const char sep = stampFolderSeparator();
    const std::string full = stampName(d.stamp);
    if (full.empty()) return;
    const std::string T = upToSeparator(stampName(d.target->stamp), d.L + 1, sep);
    if (!(d.node->folderKind & kEntryFolder)) {
        std::string last = full;
        const std::size_t cut = last.rfind(sep);
        if (cut != std::string::npos) last = last.substr(cut + 1);
        const std::string renamed = T + last;
        if (nameTaken(renamed)) {
            error = true;
            return;
        }
        renameStamp(d.stamp, renamed);
        clearUuid(d.stamp);
        SetTimeStamp(d.stamp, 0);
        changed = true;
        return;
    }
    const std::string S = upToSeparator(full, d.M + 1, sep);
    const std::string D = T + d.node->name;
    SideScope side(kSideStamp);
    q7n::boardview::ClearObjRefcon();
    for (OBJ** s = getHeadObj(); s; s = q7n::obj::next(s)) {
        const std::string n = stampName(s);
        if (n.empty() || (**s).refCon != 0 || n.compare(0, S.size(), S) != 0) continue;
        std::string renamed = D + sep + n.substr(S.size());
        if (nameTaken(renamed) || list->IsFolderName(renamed.data())) {
            error = true;
            continue;
        }
        renameStamp(s, renamed);
        (**s).refCon = 1; // moved: not counted as a stamp already in the new folder
        changed = true;
    }
    q7n::boardview::ClearObjRefcon();
}

// False when the operator declined the move of a stamp that packs name.
bool dropOnColumn(const Drag& d, Point where, bool& error, bool& changed) {
    if (!gMainCList) return true;
    Point p = where;
    paletteDrag().GlobalToLocal_ListBoxView(&p);
    short n = -1;
    for (short i = 0; i < d.M && n < 0; ++i)
        if (CSpList* column = gMainCList->columns[i]; column && inRect(p, column->listRect)) n = i;
    if (n < 0) return true;
    const char sep = stampFolderSeparator();
    const std::string full = stampName(d.stamp);
    if (full.empty()) return true;
    if (d.node->folderKind & kEntryFolder) {
        const std::string F = upToSeparator(full, d.M + 1, sep);
        if (isChildPackOfFolder(F.c_str()) > 0 &&
            !forceRenameOfPacked("CSpList::DandD::ForceAction:Folder:%s", F))
            return false;
        const std::string P = upToSeparator(full, d.M, sep);
        const std::string Q = upToSeparator(full, n, sep);
        SideScope side(kSideStamp);
        for (OBJ** s = getHeadObj(); s; s = q7n::obj::next(s)) {
            const std::string name = stampName(s);
            if (name.compare(0, F.size(), F) != 0) continue;
            std::string rest = name.substr(P.size());
            if (!rest.empty() && rest.front() == sep) rest.erase(0, 1);
            const std::string renamed = Q + rest;
            if (nameTaken(renamed)) {
                error = true;
                continue;
            }
            renameStamp(s, renamed);
            clearUuid(s);
            SetTimeStamp(s, 0);
            changed = true;
        }
        return true;
    }
    if (!uuidOf(d.stamp).empty() && isChildOfPack(d.stamp) > 0 &&
        !forceRenameOfPacked("CSpList::DandD::ForceAction:%s", full))
        return false;
    const std::string path = upToSeparator(full, d.M, sep);
    const std::string renamed = upToSeparator(path, n, sep) + full.substr(path.size());
    if (nameTaken(renamed)) {
        error = true;
        return true;
    }
    renameStamp(d.stamp, renamed);
    changed = true;
    return true;
}

// Text with its first two "%s" replaced by a and b.
std::string formatTwo(std::string format, const std::string& a, const std::string& b) {
    for (const std::string* arg : {&a, &b}) {
        const std::size_t at = format.find("%s");
        if (at == std::string::npos) break;
        format.replace(at, 2, *arg);
    }
    return format;
}

void dropOnObject(const Drag& d) {
    OBJ** O = d.replace;
    if ((**O).kind == kKindPACK)
        for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o))
            if ((**o).flags204 & kObjFlags204PackEdit) return;
    OBJ** S0 = getShapeObj2((**O).stampNo);
    if (!S0) return;
    try {
        q7n::boardview::CanReplaceStamp(S0, d.stamp);
    } catch (const q7n::boardview::StampReplaceRefused& refused) {
        doStopAlert2(refused.pascal());
        return;
    }
    if (q7n::obj::get<UInt8>(O, kObjZFocusFlag) != 0 && (**d.stamp).kind == kKindZFocusStamp) {
        Str255 text;
        GetPStringsByKey("Cannot replace ZFocusStamp already exists.", text);
        doStopAlert2(text);
        return;
    }
    const std::string question =
        formatTwo(getCStrings(kQuestions, kReplaceQuestion), stampName(S0), d.node->name);
    const Str255 empty{};
    if (doCaution2(pascalOf(question), empty) == 1) q7n::boardview::doReplaceStamp(O, d.stamp);
}

} // namespace

Boolean CSpList::DandD(Point where, CSpListNode* node) {
    if (gDrag || !node) return false;
    auto d = std::make_unique<Drag>();
    d->savedAngle = stampAngle;
    OBJ** s = node->stamp;
    if (node->folderKind == kEntryStamp && s && (**s).groupNo != 0) return false;
    d->column = this;
    d->node = node;
    d->stamp = s;
    d->M = columnIndex();
    if (s && (node->folderKind == kEntryStamp || node->folderKind == kEntryGroupFolder)) {
        stampAngle = 0;
        if (RgnHandle frame = q7n::boardview::MakeStampFrame(s)) {
            d->outline = NewRgn();
            CopyRgn(frame, d->outline);
            DisposeRgn(frame);
            d->outlineBox = (**d->outline).rgnBBox;
        }
    }
    d->press = where;
    d->pressTick = q7n::time::ticks();
    ReCalcVR();
    const LongRect& c = node->cellRect;
    d->cell = Rect{short(c.top), short(c.left), short(c.bottom), short(c.right)};
    gDrag = std::move(d);
    return true;
}

void CSpList::DragMoved(Point where) {
    if (gDrag) step(*gDrag, where);
}

void CSpList::DragIdle() {
    if (!gDrag || gDrag->over) return;
    if (!gDrag->moved) {
        if (q7n::time::ticks() - gDrag->pressTick > kStillTicks) gDrag->over = true;
        return;
    }
    if (gDrag->replace) blinkReplaceCursor(*gDrag);
}

void CSpList::DragTurn() {
    if (!gDrag || !gDrag->moved || gDrag->zone == kZonePalette) return;
    gDrag->turn = short((gDrag->turn + 1) % 4);
    doSound(kTurnSound);
    if (gDrag->stamp) usePaletteCursor(short(kOutlineCursor + gDrag->turn));
}

Boolean CSpList::isDragging() {
    return gDrag && !gDrag->over;
}

CSpList::DragEnd CSpList::DragReleased(Point where) {
    if (!gDrag) return DragEnd::abandoned;
    std::unique_ptr<Drag> owned = std::move(gDrag);
    Drag& d = *owned;
    DragEnd end = DragEnd::dropped;
    if (!d.over) step(d, where);
    endDrag(d);
    if (d.over)
        end = DragEnd::abandoned;
    else if (!d.moved)
        end = DragEnd::click;
    if (end != DragEnd::dropped) {
        stampAngle = d.savedAngle;
        return end;
    }
    bool error = false, changed = false;
    if (d.target)
        dropOnFolder(d, d.column, error, changed);
    else if (d.zone == kZonePalette && !dropOnColumn(d, where, error, changed))
        end = DragEnd::abandoned;
    if (changed) ReNewSymbolObjStampRefNameForDD2();
    if (error) doErrorOut2(getPStrings(kMessages, kNameTakenMessage));
    // The palette is filled again by its own loading, owned by the palette's commands.
    if (changed) q7n::hooks::Hooks<q7n::model::StampPaletteHooks>::get().loadStamp();
    if (d.replace && d.stamp) dropOnObject(d);
    stampAngle = d.savedAngle;
    return end;
}

void CSpList::ReNewSymbolObjStampRefNameForDD2() {
    setupStampNameList();
    for (long side : {kSideA, kSideB, kSideStamp}) {
        for (OBJ** o = getHeadObjSide(side); o; o = q7n::obj::next(o)) {
            if ((**o).kind != kKindPACK) continue;
            SymbolObjUni** rec = q7n::pack::record(o);
            if (!rec) continue;
            const long n = q7n::pack::packEntries(rec);
            bool renewed = false;
            for (long i = 0; i < n; ++i) {
                OBJ** child = getStampFromSearchList(q7n::pack::stampNumber(rec, i));
                if (!child || (**child).kind == kKindPACK) continue;
                const std::string name = stampName(child);
                if (q7n::pack::stampName(rec, i) == name) continue;
                q7n::pack::setStampName(rec, i, name);
                renewed = true;
            }
            if (renewed) SetTimeStamp(o, 0);
        }
    }
}

int CSpList::ReNewSymbolObjStampRefNameForDD(char* selector, char* oldName, char* newName) {
    if (!selector) return ReNewSymbolObjStampRefName(oldName, newName);
    ReNewSymbolObjStampRefNameForDD2();
    return 0;
}
