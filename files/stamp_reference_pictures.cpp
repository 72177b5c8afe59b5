// Borrowed stamp pictures.
//
// The tables are handles held by id in 32-bit record fields, as every handle inside a record is:
// +422 the reference-picture table (72 picture ids), +426 the first-priority table (24 bytes),
// +436 the picture-analysis block. Whoever frees a table clears its field in the same step.
#include "files/stamp_reference_pictures.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "files/program_file.h"
#include "files/program_load.h"
#include "files/stamp_identity.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_memory.h"
#include "model/objects/obj_pictures.h"
#include "model/stamps/pack_drawing.h"
#include "model/stamps/pack_edits.h"
#include "model/stamps/pack_judge.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_copy.h"
#include "model/stamps/stamp_life_hooks.h"
#include "model/stamps/stamp_store.h"
#include "model/turns/pict_turns.h"
#include "platform/log/debug_log.h"
#include "platform/system/clock.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alert_forwarders.h"
#include "platform/ui/progress_bar.h"

using namespace q7n::obj;

namespace {

// Lets placed objects show the pictures of their stamp and keeps both in step when pictures are
// added, cut, reordered or loaded. get_copyobjPic prefers an object's own picture; otherwise it
// picks a stamp picture through the object's priority table and returns the copy turned to the
// object's roll. Edits change the stamp first, and update_copyobjPic then rebuilds the turned
// copies and adjusts the users of that stamp number on all three sides. For a whole program,
// set_referStampPics_all repairs picture counts, the numbers of pack children and pack rectangles.
// Borrowed pictures stay the property of the stamp, so a pointer to one must not be kept across a
// release or update.
constexpr long kReferTableBytes = long(kReferRows) * kReferColumns * 4;
constexpr std::size_t kPictureMarkOffset = 36; // the reserved word of the version-2 header

Handle referTable(OBJ** o) {
    return q7n::IdToHandle((**o).referPics);
}
Handle priorityTable(OBJ** o) {
    return q7n::IdToHandle((**o).referWork);
}

// A row is a stamp picture and its three columns are the turns by 90, 180 and 270 degrees. Row 2,
// column 1 lies at byte 4 * (2 * 3 + 1) = 28. A zero id means that no turned copy exists.
UInt32 referCell(Handle table, int row, int column) {
    UInt32 id;
    std::memcpy(&id, *table + 4 * (row * kReferColumns + column), 4);
    return id;
}
void setReferCell(Handle table, int row, int column, UInt32 id) {
    std::memcpy(*table + 4 * (row * kReferColumns + column), &id, 4);
}

// The first-priority table, made as the identity when the object has none; null without memory.
Handle priorityTableMade(OBJ** o) {
    if (Handle t = priorityTable(o)) return t;
    Handle t = NewHandleClear(kReferRows);
    if (!t) return nullptr;
    // In the identity order, position n shows stamp picture n until the order is changed.
    for (int i = 0; i < kReferRows; ++i) (*t)[i] = char(i);
    (**o).referWork = q7n::HandleToId(t);
    return t;
}

void carryMark(PicHandle from, PicHandle to) {
    Handle f = reinterpret_cast<Handle>(from);
    Handle t = reinterpret_cast<Handle>(to);
    // Both pictures must reach past the four bytes at offset 36, so each needs at least 40 bytes;
    // otherwise the mark is not carried over.
    if (GetHandleSize(f) < long(kPictureMarkOffset + 4) || GetHandleSize(t) < long(kPictureMarkOffset + 4))
        return;
    std::memcpy(*t + kPictureMarkOffset, *f + kPictureMarkOffset, 4);
}

short pictureCount(OBJ** o) {
    // The stated count can exceed the slots the record has room for, so the smaller of the two
    // bounds the loops over pictures.
    return short(std::min<long>((**o).picNum, picSlotCapacity(o)));
}

// Every object of sides A and B, then the stamp side, in list order.
template <typename F> void forSidesABStamp(F&& f) {
    for (long side : {long(kSideA), long(kSideB), long(kSideStamp)})
        for (OBJ** o = getHeadObjSide(side); o; o = next(o)) f(o, side);
}

} // namespace

PicHandle get_copyobjPic(OBJ** obj, short n) {
    if (!obj || n < 0 || n >= kReferRows) return nullptr;
    // The slot is checked against the record's capacity, not its picture count, and an own picture
    // hides the borrowed one.
    if (n < picSlotCapacity(obj))
        if (PicHandle own = picSlot(obj, n)) return own;
    Handle priority = priorityTableMade(obj);
    if (!priority) return nullptr;
    // The stored byte is forced into the valid rows, so a damaged entry still names a row of the
    // table.
    const int m = std::clamp(int(SInt8((*priority)[n])), 0, kReferRows - 1);
    OBJ** stamp = getShapeObj2((**obj).stampNo);
    if (!stamp || m >= pictureCount(stamp)) return nullptr;
    const short angle = rollFlag2AngleNeg((**obj).rollFlag);
    // The turned copies are made when an object first asks for them, which spares stamps nobody
    // borrows from.
    if (!referTable(stamp)) set_referStampPics(stamp);
    Handle table = referTable(stamp);
    if (!table) return nullptr;
    // An unturned object gets the stamp's original, for which the table has no column. Either way
    // the caller receives a picture it does not own and must copy it to keep it.
    if (angle == 0) return picSlot(stamp, m);
    return fromId<Picture>(referCell(table, m, angle / 90 - 1));
}

long set_referStampPics(OBJ** stamp) {
    // An existing table is never refreshed here, so a caller whose stamp pictures changed has to
    // release it first.
    if (!stamp || referTable(stamp)) return 0;
    Handle table = NewHandleClear(kReferTableBytes);
    if (!table) return 0;
    long made = 0;
    for (short i = 0, n = std::min<short>(pictureCount(stamp), kReferRows); i < n; ++i) {
        for (short angle : {short(90), short(180), short(270)}) {
            PicHandle source = picSlot(stamp, i);
            // An empty slot has nothing to turn, so the remaining angles are skipped and the next
            // picture follows.
            if (!source) break;
            PicHandle turned = RollPicture(source, angle);
            // A failed turn leaves its cell zero, and get_copyobjPic then returns null for that
            // angle.
            if (!turned) continue;
            carryMark(picSlot(stamp, i), turned);
            setReferCell(table, i, angle / 90 - 1, toId(turned));
            ++made;
        }
    }
    (**stamp).referPics = q7n::HandleToId(table);
    return made;
}

void release_firstPriorityPics(OBJ** obj) {
    if (!obj) return;
    if (Handle t = priorityTable(obj)) DisposeHandle(t);
    (**obj).referWork = 0;
}

void release_referStampPics(OBJ** obj) {
    if (!obj) return;
    release_firstPriorityPics(obj);
    if (Handle table = referTable(obj)) {
        // The turned pictures are known only by the ids in this table, so they must be freed
        // before it.
        for (int row = 0; row < kReferRows; ++row)
            for (int column = 0; column < kReferColumns; ++column)
                if (Handle p = q7n::IdToHandle(referCell(table, row, column))) DisposeHandle(p);
        DisposeHandle(table);
    }
    (**obj).referPics = 0;
    if (Handle block = q7n::IdToHandle((**obj).candidacyBlock)) DisposeHandle(block);
    (**obj).candidacyBlock = 0;
    (**obj).candidacySize = 0;
}

void release_referStampPics_all() {
    for (OBJ** s = getHeadObjSide(kSideStamp); s; s = next(s)) release_referStampPics(s);
}

void set_firstPriorityPics(OBJ** obj, int n) {
    if (!obj) return;
    Handle t = priorityTable(obj);
    if (!t) return;
    n = std::clamp(n, 0, kReferRows - 1);
    const char moving = (*t)[n];
    // The entries before n move one place back and the chosen one goes to the front: 0 1 2 3 with
    // n = 2 becomes 2 0 1 3. Entries behind n stay where they are.
    std::memmove(*t + 1, *t, std::size_t(n));
    (*t)[0] = moving;
}

namespace {

// Moves the element at `from` to `to` among `count` elements of `size` bytes; the others keep
// their order. Nothing when either position is outside the count.
void moveElement(char* base, std::size_t size, short count, short from, short to) {
    if (count <= 0 || from < 0 || from >= count || to < 0 || to >= count || from == to) return;
    // The buffer limits elements to four bytes, enough for a table byte or a picture id.
    char moving[4];
    std::memcpy(moving, base + size * std::size_t(from), size);
    // The gap is closed toward the old place. Moving a from 0 to 2 in a b c d gives b c a d, and
    // moving c from 2 to 0 gives c a b d.
    if (from < to)
        std::memmove(base + size * std::size_t(from), base + size * std::size_t(from + 1),
                     size * std::size_t(to - from));
    else
        std::memmove(base + size * std::size_t(to + 1), base + size * std::size_t(to),
                     size * std::size_t(from - to));
    std::memcpy(base + size * std::size_t(to), moving, size);
}

} // namespace

void change_firstPriorityPics(OBJ** obj, short from, short to) {
    if (!obj) return;
    Handle t = priorityTable(obj);
    if (!t) return;
    // Only positions up to the object's picture count can be exchanged, even though the table
    // always has all its rows.
    moveElement(*t, 1, std::min<short>((**obj).picNum, kReferRows), from, to);
}

void change_picHandle(OBJ** obj, short from, short to) {
    if (!obj) return;
    // Only slots the record holds take part.
    moveElement(reinterpret_cast<char*>(*obj) + kObjPicSlots, 4, pictureCount(obj), from, to);
}

void update_copyobjPic(OBJ** obj) {
    if (!obj) return;
    OBJ** stamp = getShapeObj2((**obj).stampNo);
    if (!stamp) return;
    // The release has to come first, because set_referStampPics does nothing while a table exists.
    release_referStampPics(stamp);
    set_referStampPics(stamp);
    const short n = pictureCount(stamp);
    const bool pack = (**obj).kind == kKindPACK;
    const UInt16 number = UInt16((**stamp).stampNo);
    forSidesABStamp([&](OBJ** o, long) {
        // The stamp is on one of the walked sides and carries its own number. It is left out
        // because its pictures are the source for the others.
        if (UInt16((**o).stampNo) == number && o != stamp) {
            // Slots behind the stated count may hold old ids. They are zeroed before the count can
            // grow over them and make them look like pictures.
            for (long i = (**o).picNum; i < picSlotCapacity(o); ++i) setPicSlotId(o, int(i), 0);
            // Own pictures beyond the stamp's count would be cut off with the record's end.
            for (short i = n; i < pictureCount(o); ++i)
                if (PicHandle p = picSlot(o, i)) {
                    DisposeHandle(reinterpret_cast<Handle>(p));
                    setPicSlotId(o, i, 0);
                }
            (**o).picNum = n;
            FitObjHandleSizeWithNumPic(o, n);
            // When the call came from a pack, the users' empty slots stay empty and get_copyobjPic
            // supplies the pictures; otherwise they are filled with turned copies.
            if (!pack) {
                for (short j = 0; j < n && j < picSlotCapacity(o); ++j) {
                    PicHandle source = picSlot(stamp, j);
                    // Only empty slots are filled, so an own picture of the object survives the
                    // update.
                    if (!source || picSlot(o, j)) continue;
                    if (PicHandle turned = RollPicture(source, rollFlag2AngleNeg((**o).rollFlag)))
                        setPicSlot(o, j, turned);
                }
            }
            // The stamp's pictures may have changed places, so the old order is dropped and the
            // identity is made at the next request.
            release_firstPriorityPics(o);
        }
        if (SymbolObjUni** rec = q7n::pack::record(o)) {
            for (long i = 0, count = q7n::pack::packEntries(rec); i < count; ++i) {
                OBJ** child = q7n::pack::instance(rec, i);
                if (!child || UInt16((**child).stampNo) != number) continue;
                FitObjHandleSizeWithNumPic(child, n);
                (**child).picNum = n;
                release_firstPriorityPics(child);
                // The record is fetched again because resizing the child and freeing its table may
                // have moved memory.
                rec = q7n::pack::record(o);
            }
        }
    });
    SetTimeStamp(stamp, 0);
}

short add_copyobjPic(OBJ** obj, PicHandle picture) {
    if (!obj || !picture) return 0;
    OBJ** stamp = getShapeObj2((**obj).stampNo);
    if (!stamp) return 0;
    // The stamp takes no more pictures than the tables have rows, since a further one could never
    // be borrowed.
    if ((**stamp).picNum > kReferRows - 1) return -1;
    // The picture is turned from the object's roll to the stamp's upright position, the reverse of
    // the turn used for borrowing.
    PicHandle turned = RollPicture(picture, rollFlag2Angle((**obj).rollFlag));
    if (!turned) return -1;
    bool added = false;
    {
        // The stamp side is current only while the picture is added; the scope ends before the
        // users are updated.
        SideScope scope(kSideStamp);
        added = addPic(stamp, turned); // addPic frees a picture it refuses
    }
    if (!added) return -1;
    update_copyobjPic(obj);
    return 1;
}

// A value other than 0 holds updates back: update_stampPicture then returns without touching the
// stamp.
UInt8 gUpdate_stampPicture = 0;

void setReferStampPicNoUpdate(Boolean flag) {
    gUpdate_stampPicture = flag;
}

void update_stampPicture(OBJ** obj) {
    if (gUpdate_stampPicture || !obj || (**obj).stampNo == 0) return;
    OBJ** stamp = getShapeObj2((**obj).stampNo);
    if (!stamp) return;
    const short angle = rollFlag2Angle((**obj).rollFlag);
    const short n = pictureCount(obj);
    const short e = pictureCount(stamp);
    // The object has fewer pictures than the stamp, so the stamp's surplus is freed before its
    // count is lowered to n.
    if (n > 0 && n < e) {
        for (short i = n; i < e; ++i)
            if (PicHandle p = picSlot(stamp, i)) {
                DisposeHandle(reinterpret_cast<Handle>(p));
                setPicSlotId(stamp, i, 0);
            }
    }
    if (n > e) {
        if (setHandleSize(reinterpret_cast<Handle>(stamp), objSizeForPictures(n))) {
            // The grown part of the record has no defined content, and without zeros its bytes
            // would be taken for picture ids.
            for (short i = e; i < n; ++i) setPicSlotId(stamp, i, 0);
        } else {
            char name[kStampNameBufferSize];
            getStampNameText(stamp, name);
            DebugPrintfWithTime("update_stampPicture memory error %s %d->%d\n", name, e, n);
            // The stamp keeps its pictures and the users theirs: bringing them in step with a
            // stamp that could not take the object's pictures would cut the object's own.
            return;
        }
    }
    (**stamp).picNum = n;
    for (short i = 0; i < n; ++i) {
        PicHandle own = picSlot(obj, i);
        // An empty slot of the object means a borrowed picture, so the stamp's picture at that
        // place is kept.
        if (!own) continue;
        if (PicHandle old = picSlot(stamp, i)) DisposeHandle(reinterpret_cast<Handle>(old));
        // The slot is emptied before the new picture is turned, so a failed turn leaves no id of a
        // freed picture behind.
        setPicSlotId(stamp, i, 0);
        if (PicHandle turned = RollPicture(own, angle)) setPicSlot(stamp, i, turned);
    }
    update_copyobjPic(obj);
}

namespace {

// The stamp picture an object shows at position n: its first-priority entry n when it has a
// table, else n itself.
short shownStampPicture(OBJ** obj, short n) {
    // Unlike get_copyobjPic, this makes no table when there is none, as the identity order gives
    // the same answer.
    Handle t = priorityTable(obj);
    if (!t || n < 0 || n >= kReferRows) return n;
    return short(std::clamp(int(SInt8((*t)[n])), 0, kReferRows - 1));
}

} // namespace

void cut_copyobjPic(OBJ** obj, short n) {
    if (!obj) return;
    cutPicHandle(obj, n);
    OBJ** stamp = getShapeObj2((**obj).stampNo);
    if (!stamp) return;
    // The position is translated while the object still has its priority table, because
    // update_copyobjPic releases it.
    cutPicHandle(stamp, shownStampPicture(obj, n));
    update_copyobjPic(obj);
}

short cutPicHandle_pack(OBJ** pack, short n) {
    // Position n must show a picture, own or borrowed, before the user is asked.
    if (!pack || (**pack).kind != kKindPACK || !get_copyobjPic(pack, n)) return 0;
    Str255 question;
    GetPStringsByKey("It is a reference picture from the stamp.\rDo you delete it from the stamp?", question);
    if (CautionX(question) != 1) return 0;
    OBJ** stamp = getShapeObj2((**pack).stampNo);
    // Nothing was removed from a stamp that is not there: the caller must not count it as done.
    if (!stamp) return 0;
    // The user sees position n of the pack, but the priority table decides which stamp picture
    // that is.
    cutPicHandle(stamp, shownStampPicture(pack, n));
    update_copyobjPic(pack);
    return 1;
}

void RepairStampPics(short z) {
    if (z == 0) return;
    OBJ** stamp = getShapeObj2(z);
    if (!stamp) return;
    const short before = (**stamp).picNum;
    const short slots = pictureCount(stamp);
    short kept = 0;
    for (short i = 0; i < slots; ++i) {
        // Pictures close up toward the front in their old order: ids 7, 0, 9 become 7, 9 with a
        // count of 2. Each slot is cleared before its id is written back, which also works when
        // the picture stays in place.
        const UInt32 id = picSlotId(stamp, i);
        if (!id) continue;
        setPicSlotId(stamp, i, 0);
        setPicSlotId(stamp, kept++, id);
    }
    (**stamp).picNum = kept;
    if ((**stamp).picNum != before) {
        char name[kStampNameBufferSize];
        getStampNameText(stamp, name);
        DebugPrintfWithTime("RepairStampPics z:[%d] numPic %d->%d %s", z, before, (**stamp).picNum, name);
    }
    const short count = (**stamp).picNum;
    // Own pictures are freed before the record is resized, since a shorter record would lose the
    // ids behind its new end.
    const auto reset = [&](OBJ** o) {
        const short own = pictureCount(o);
        for (short i = 0; i < own; ++i)
            if (PicHandle p = picSlot(o, i)) {
                DisposeHandle(reinterpret_cast<Handle>(p));
                setPicSlotId(o, i, 0);
            }
        FitObjHandleSizeWithNumPic(o, count);
        (**o).picNum = count;
        release_firstPriorityPics(o);
    };
    for (long side : {long(kSideA), long(kSideB)}) {
        for (OBJ** o = getHeadObjSide(side); o; o = next(o)) {
            // On the board sides only objects flagged as using stamp pictures are adjusted, and
            // only when their count differs. Pack children are adjusted without asking for the
            // flag.
            if (((**o).flags & kObjFlagStampPicLocked) && (**o).stampNo == z && (**o).picNum != count)
                reset(o);
            if (SymbolObjUni** rec = q7n::pack::record(o)) {
                for (long i = 0, n = q7n::pack::packEntries(rec); i < n; ++i) {
                    OBJ** child = q7n::pack::instance(rec, i);
                    if (child && (**child).stampNo == z && (**child).picNum != count) reset(child);
                    rec = q7n::pack::record(o);
                }
            }
        }
    }
}

void fillBorrowedPictures(OBJ** obj) {
    if (!obj) return;
    for (short i = 0, n = pictureCount(obj); i < n; ++i) {
        if (picSlot(obj, i)) continue;
        PicHandle borrowed = get_copyobjPic(obj, i);
        if (!borrowed) continue;
        Handle copy = reinterpret_cast<Handle>(borrowed);
        // HandToHand replaces the handle with one to a fresh copy, so the object owns what it
        // stores and the stamp can free its own. Without memory the slot stays empty.
        if (HandToHand(&copy) != noErr) continue;
        setPicSlotId(obj, i, q7n::HandleToId(copy));
    }
}

// ---- The whole program --------------------------------------------------------------------------
//
// The stamps phase walks, for each stamp S, the objects of sides A and B in order until the first
// pack that has a child named S. Instead of one walk per stamp, the first such pack of every name
// and the pack users of every number are found once; a stamp then touches only its own pack users
// before its stop position, and the packs any walk reached lose their own pictures once at the
// end (losing them is the same whichever walk reaches a pack first).

namespace {

// Stamp kinds that never take the uses-stamp-pictures flag from the pass: those whose bit a load
// keeps as stored, and the 3DCA stamps.
bool keepsOwnPictureFlag(SInt16 kind) {
    return kind == kKind3DCA || q7n::files::keepsStampPicBit(kind);
}

void freeInstances(OBJ** pack) {
    SymbolObjUni** rec = q7n::pack::record(pack);
    for (long i = 0, n = q7n::pack::packEntries(rec); i < n; ++i) {
        q7n::pack::eraseInstance(rec, i);
        // Erasing an instance may replace the record, so it is fetched anew before the next entry
        // is touched.
        rec = q7n::pack::record(pack);
    }
}

// Every pack child named `name` under number z0 takes number z; packs whose instances were made
// are evaluated again and, on the board sides, put back on their loaded centre.
bool correctChildNumbers(const std::string& name, SInt16 z0, SInt16 z) {
    bool corrected = false;
    for (long side : {long(kSideA), long(kSideB), long(kSideStamp)}) {
        for (OBJ** p = getHeadObjSide(side); p; p = next(p)) {
            SymbolObjUni** rec = q7n::pack::record(p);
            if (!rec) continue;
            bool hadInstance = false;
            for (long i = 0, n = q7n::pack::packEntries(rec); i < n; ++i) {
                // Name and old number must both match, so an entry that already has another number
                // is left alone.
                if (q7n::pack::stampName(rec, i) != name || q7n::pack::stampNumber(rec, i) != z0) continue;
                q7n::pack::setStampNumber(rec, i, z);
                if (q7n::pack::instance(rec, i)) {
                    hadInstance = true;
                    q7n::pack::eraseInstance(rec, i);
                    rec = q7n::pack::record(p);
                }
            }
            if (!hadInstance) continue;
            corrected = true;
            // All instances of the pack are dropped, including those of unchanged children, so
            // that the evaluation below makes each of them from the corrected numbers.
            freeInstances(p);
            SymObject(p, kSymMake, nullptr);
            const SInt16 x = (**p).centreH, y = (**p).centreV;
            // Stamps are not placed on the board, and a centre of 0, 0 is treated as no stored
            // centre, so neither is moved.
            if (side == kSideStamp || (x == 0 && y == 0)) continue;
            const Rect r = (**p).rect;
            // The shift is the stored centre minus the middle of the new rectangle: centre 100
            // with left 80 and right 110 gives 100 - 95 = 5.
            const short dx = short(double(x) - (double(r.left) + r.right) * 0.5);
            const short dy = short(double(y) - (double(r.top) + r.bottom) * 0.5);
            if (dx == 0 && dy == 0) continue;
            OffsetRect(&(**p).rect, dx, dy);
            RenewPackingRect(p);
            (**p).originalCentreX = float(x);
            (**p).originalCentreY = float(y);
        }
    }
    return corrected;
}

// Shows a progress bar only when a phase takes long enough, and closes it when the object goes out
// of scope. One object serves one phase, so the waiting time starts again with the next.
class PhaseProgress {
public:
    PhaseProgress(long flag, long long total) : on_(flag == 1), total_(total), start_(q7n::time::ticks()) {}
    ~PhaseProgress() {
        // Only a bar this object opened is closed, so a quick phase leaves the display untouched.
        if (shown_) closeProgressBar();
    }
    PhaseProgress(const PhaseProgress&) = delete;
    PhaseProgress& operator=(const PhaseProgress&) = delete;
    // `due`: the phase's own rule for the first showing.
    void step(const char* key, long long value, bool due) {
        if (!on_) return;
        if (!shown_) {
            // The first showing needs at least 61 ticks since the start and the phase's own
            // condition. Later steps redraw without asking again.
            if (q7n::time::ticks() - start_ < 61 || !due) return;
            shown_ = true;
        }
        unsigned char title[256] = {};
        GetPStringsByKey(key, title);
        drawProgressBar(total_, value, title);
    }

private:
    bool on_;
    bool shown_ = false;
    long long total_;
    std::uint32_t start_;
};

} // namespace

long set_referStampPics_all() {
    return set_referStampPics_all(0);
}

long set_referStampPics_all(long showProgress) {
    std::vector<OBJ**> board;
    for (long side : {long(kSideA), long(kSideB)})
        for (OBJ** o = getHeadObjSide(side); o; o = next(o)) board.push_back(o);
    std::unordered_map<std::string, std::pair<std::size_t, long>> firstPack; // name -> position, entry
    // Positions are added in rising order, which lets the loop over a stamp's users stop at the
    // first one past its limit.
    std::unordered_map<SInt16, std::vector<std::size_t>> packUsers;
    for (std::size_t p = 0; p < board.size(); ++p) {
        OBJ** o = board[p];
        if ((**o).kind == kKindPACK) packUsers[(**o).stampNo].push_back(p);
        SymbolObjUni** rec = q7n::pack::record(o);
        for (long i = 0, n = q7n::pack::packEntries(rec); i < n; ++i)
            firstPack.try_emplace(std::string(q7n::pack::stampName(rec, i)), p, i);
    }
    std::vector<OBJ**> stamps;
    for (OBJ** s = getHeadObjSide(kSideStamp); s; s = next(s)) stamps.push_back(s);

    long count = 0;
    std::size_t reach = 0;
    bool corrected = false;
    {
        PhaseProgress bar(showProgress, showProgress == 1 ? long(stamps.size()) : 0);
        long long done = 0;
        const long long total = showProgress == 1 ? static_cast<long long>(stamps.size()) : 0;
        for (OBJ** s : stamps) {
            // The repair comes first because it can lower the stamp's picture count, which the
            // pack users take over further down.
            RepairStampPics((**s).stampNo);
            bar.step("Correct Stamps...", done, done > total / 2);
            if (q7n::pack::record(s)) {
                // A stamp that is itself a pack is evaluated, and the instances made for it are
                // freed again at once.
                SymObject(s, kSymMake, nullptr);
                freeInstances(s);
            }
            ++done;
            char nameBuf[kStampNameBufferSize];
            getStampNameText(s, nameBuf);
            const std::string name = nameBuf;
            auto first = firstPack.find(name);
            // The stop position is one past the first pack using the name: a pack at position 4
            // gives 5, so that pack is included. With no such pack the walk covers the whole
            // board.
            const std::size_t stop = first == firstPack.end() ? board.size() : first->second.first + 1;
            reach = std::max(reach, stop);
            // The flag is given only when the stretch up to the stop position contains a pack of
            // whatever name.
            if (stop > 0 && std::any_of(board.begin(), board.begin() + long(stop),
                                        [](OBJ** o) { return (**o).kind == kKindPACK; })) {
                if (!keepsOwnPictureFlag((**s).kind)) (**s).flags |= kObjFlagStampPicLocked;
            }
            auto users = packUsers.find((**s).stampNo);
            if (users != packUsers.end()) {
                const short n = (**s).picNum;
                for (std::size_t p : users->second) {
                    if (p >= stop) break;
                    OBJ** o = board[p];
                    if ((**o).picNum != n) {
                        // A record is enlarged before its count rises, so the count never runs
                        // past the slots. A lower count needs no resizing.
                        if ((**o).picNum < n) FitObjHandleSizeWithNumPic(o, n);
                        (**o).picNum = n;
                    }
                }
            }
            // Stamps that are in no pack end here, so the returned count covers only stamps used
            // as pack children.
            if (first == firstPack.end()) continue;
            SymbolObjUni** rec = q7n::pack::record(board[first->second.first]);
            // The number is read from the pack now, not remembered from the first scan, because
            // earlier corrections may have changed it.
            const SInt16 z0 = rec ? q7n::pack::stampNumber(rec, first->second.second) : (**s).stampNo;
            // The call stands before the ||, so it runs even when an earlier stamp has already set
            // the result.
            if (z0 != (**s).stampNo) corrected = correctChildNumbers(name, z0, (**s).stampNo) || corrected;
            ++count;
        }
    }
    // Only packs before the furthest stop position lose their own pictures. From then on
    // get_copyobjPic takes the pictures from the stamp.
    for (std::size_t p = 0; p < reach; ++p) {
        OBJ** o = board[p];
        if ((**o).kind != kKindPACK) continue;
        for (short i = 0, n = pictureCount(o); i < n; ++i)
            if (PicHandle pic = picSlot(o, i)) {
                DisposeHandle(reinterpret_cast<Handle>(pic));
                setPicSlotId(o, i, 0);
            }
        (**o).flags |= kObjFlagStampPicLocked;
    }
    if (corrected) zdataCorrectFlag = true;

    {
        const long long total = static_cast<long long>(board.size());
        PhaseProgress bar(showProgress, total);
        long long p = 0;
        for (OBJ** o : board) {
            ++p;
            bar.step("Correct Packs...", p, p - 1 >= total / 2);
            // A placed pack without a record of its own takes a copy of its stamp's, provided the
            // stamp has one.
            if ((**o).kind == kKindPACK && !q7n::pack::record(o)) {
                OBJ** stamp = getShapeObj2((**o).stampNo);
                if (stamp && q7n::pack::record(stamp)) {
                    copyUniversalHandle(stamp, o);
                    // The copy may have failed, so the record is looked for again before the pack
                    // is evaluated.
                    if (q7n::pack::record(o)) SymObject(o, kSymMake, nullptr);
                }
            }
            SymbolObjUni** rec = q7n::pack::record(o);
            if (!rec) continue;
            Rect united{0, 0, 0, 0};
            bool any = false;
            for (long i = 0, n = q7n::pack::packEntries(rec); i < n; ++i) {
                OBJ** child = q7n::pack::instance(rec, i);
                if (!child) continue;
                const Rect r = (**child).rect;
                // The first rectangle is taken over as it is, so the union does not depend on the
                // empty start value.
                if (!any)
                    united = r;
                else
                    UnionRect(&united, &r, &united);
                any = true;
            }
            // A pack none of whose entries holds an instance has nothing to compare: left as it is.
            if (!any) continue;
            // A negative inset widens the union by 4 on each side: left 10 and right 50 become 6
            // and 54. The pack's own rectangle is expected to have this margin.
            InsetRect(&united, -4, -4);
            const Rect own = (**o).rect;
            if (EqualRect(&united, &own)) continue;
            DrawSymbolObj(nullptr, o, 0);
            // The rectangle is read again after the drawing call, and the original centre is taken
            // from its middle.
            const Rect now = (**o).rect;
            (**o).originalCentreX = float((double(now.left) + now.right) * 0.5);
            (**o).originalCentreY = float((double(now.top) + now.bottom) * 0.5);
        }
    }
    // This runs last, when numbers, instances and rectangles are settled, and it includes packs on
    // the stamp side.
    for (long side : {long(kSideA), long(kSideB), long(kSideStamp)})
        for (OBJ** o = getHeadObjSide(side); o; o = next(o))
            if (q7n::pack::record(o)) recoveryOffset(o);
    return count;
}

// ---- Diagnostics --------------------------------------------------------------------------------

void zdataDupCheckForStampList() {
    for (OBJ** s = getHeadObjSide(kSideStamp); s; s = next(s)) {
        char name[kStampNameBufferSize];
        getStampNameText(s, name);
        DebugPrintfWithTime("check stamp:%s", name);
        SymbolObjUni** rec = q7n::pack::record(s);
        for (long i = 0, n = q7n::pack::packEntries(rec); i < n; ++i) {
            const std::string child(q7n::pack::stampName(rec, i));
            OBJ** found = getStampWithName(child.c_str());
            // The lookup may have moved memory, so the record is fetched again before its entries
            // are used.
            rec = q7n::pack::record(s);
            if (!found) {
                DebugPrintfWithTime("child stamp not found:%s", child.c_str());
                continue;
            }
            const SInt16 listed = q7n::pack::stampNumber(rec, i);
            if (listed == (**found).stampNo) continue;
            DebugPrintfWithTime("child stamp zdata unmatched:%s[list:%d:%d]", child.c_str(), listed,
                                (**found).stampNo);
            // The list is not only reported on but changed: the entry takes the number of the
            // stamp its name finds.
            q7n::pack::setStampNumber(rec, i, (**found).stampNo);
            // An instance already made belongs to the old number, so it is dropped and the pack is
            // evaluated again.
            if (q7n::pack::instance(rec, i)) {
                q7n::pack::eraseInstance(rec, i);
                SymObject(s, kSymMake, nullptr);
                rec = q7n::pack::record(s);
            }
        }
    }
}

namespace {

bool sameChildren(SymbolObjUni** a, SymbolObjUni** b) {
    if (q7n::pack::count(a) != q7n::pack::count(b)) return false;
    const long n = q7n::pack::packEntries(a);
    if (n != q7n::pack::packEntries(b)) return false;
    // Names are compared place by place, so the same children in another order do not match. Their
    // numbers and positions play no part.
    for (long i = 0; i < n; ++i)
        if (q7n::pack::stampName(a, i) != q7n::pack::stampName(b, i)) return false;
    return true;
}

void logRect(const char* label, const Rect& r) {
    DebugPrintfWithTime("%s:%d %d %d %d", label, r.top, r.left, r.bottom, r.right);
}

} // namespace

void sameStampList(OBJ** pack) {
    const std::uint64_t start = q7n::time::microseconds();
    if (!pack || (**pack).kind != kKindPACK) return;
    SymbolObjUni** rec = q7n::pack::record(pack);
    if (!rec) return;
    long compared = 0, matched = 0;
    for (OBJ** s = getHeadObjSide(kSideStamp); s; s = next(s)) {
        ++compared;
        SymbolObjUni** other = q7n::pack::record(s);
        // Stamps that are not packs count as compared but can never match.
        if (!other || !sameChildren(rec, other)) continue;
        ++matched;
        char name[kStampNameBufferSize];
        getStampNameText(s, name);
        DebugPrintfWithTime("Matched Stamp::[%s]", name);
        logRect("selectedlastBouds", q7n::pack::packRect(rec));
        logRect("selectedRect", (**pack).rect);
        logRect("symohlastBouds", (**s).rect);
    }
    DebugPrintfWithTime("compareCount:%ld", compared);
    DebugPrintfWithTime("matchCount:%ld", matched);
    // Microseconds are divided by 1000, so the time printed is in whole milliseconds.
    std::printf("compare:time =%ld\n", long((q7n::time::microseconds() - start) / 1000));
}
