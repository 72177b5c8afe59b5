// The block queue of the inspection run over the block flags of the current side.
#include "inspection/block_queue.h"

#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"

namespace q7n::inspection {

namespace {

using q7n::obj::get;
using q7n::obj::next;
using q7n::obj::set;

UInt16 flagsOf(OBJ** o) {
    return UInt16((**o).blockFlags);
}
void setFlags(OBJ** o, UInt16 f) {
    (**o).blockFlags = SInt16(f);
}
void clearPending(OBJ** o) {
    setFlags(o, UInt16(flagsOf(o) & ~kObjBlockPending));
}
UInt8 zOrder(OBJ** o) {
    return get<UInt8>(o, kObjZFocusOrder);
}
bool visible(OBJ** o) {
    return ((**o).flags & kObjFlagHidden) == 0;
}
// Pending alone among hidden, pending and skipped.
bool pendingOnly(OBJ** o) {
    return (flagsOf(o) & 0x7) == kObjBlockPending;
}

// Clears the pending bit of every object of block from `from` to the end that passes `take`;
// true when any was cleared.
template <class F> bool takeBlock(OBJ** from, SInt16 block, F take) {
    // The walk does not stop where the block's run ends, and objects before `from` keep their
    // marks.
    bool any = false;
    for (OBJ** o = from; o; o = next(o)) {
        if ((**o).blockNo != block || !take(o)) continue;
        clearPending(o);
        any = true;
    }
    return any;
}

bool readsCode(OBJ** o) {
    return isBarcodeObject(o) || ((**o).kind == kKindPACK && get<SInt16>(o, kObjPackCode) != 0);
}

// -1 at the first visible, non-marking object of the block that is NG; 1 when the block has
// objects and none is; 0 when no object has the block number.
short blockNgTest(SInt16 block) {
    bool exists = false;
    for (OBJ** o = getHeadObj(); o; o = next(o)) {
        if ((**o).blockNo != block) continue;
        // Set before the filters, so a block of only hidden or marking objects still answers 1
        // rather than 0.
        exists = true;
        SInt16 kind = (**o).kind;
        if (!visible(o) || kind == kKindMKNG || kind == kKindMKOK || kind == kKindMKAW) continue;
        if (((**o).flags & kObjFlagNG) || get<UInt8>(o, kObjResultByte) == 3) return -1;
    }
    return exists ? 1 : 0;
}

} // namespace

OBJ** pushBlock(long block, Boolean on) {
    OBJ** head = getHeadObj();
    bool unblocked = false;
    // The skipped marks go from the whole side, hidden objects and other blocks included, even
    // when a single block is pushed.
    for (OBJ** o = head; o; o = next(o)) setFlags(o, UInt16(flagsOf(o) & ~kObjBlockSkipped));
    for (OBJ** o = head; o; o = next(o)) {
        if (!visible(o)) continue;
        SInt16 b = (**o).blockNo;
        if (b == 0) {
            // Noted before the block number is compared, so a returned head means that the side
            // has visible objects outside any block, whichever block was asked for.
            unblocked = true;
            continue;
        }
        if (block != 0 && block != b) continue;
        if (on)
            setFlags(o, UInt16(flagsOf(o) | kObjBlockPending));
        else
            setFlags(o, UInt16(flagsOf(o) & ~(kObjBlockPending | kObjBlockSkipped)));
    }
    return unblocked ? head : nullptr;
}

OBJ** popBlock() {
    for (OBJ** o = getHeadObj(); o; o = next(o)) {
        if ((**o).blockNo == 0 || !pendingOnly(o) || zOrder(o) != 0 || (**o).kind == kKindZFocus) continue;
        if (!isTargetObjectOfSeparatedInspection(o)) continue;
        // Objects with a z order or of the z-focus kind stay pending, so that popZFocusWithBlock
        // and getRemainBlock can still find them.
        takeBlock(o, (**o).blockNo, [](OBJ** m) { return zOrder(m) == 0 && (**m).kind != kKindZFocus; });
        return o;
    }
    return nullptr;
}

OBJ** popZFocusWithBlock() {
    OBJ** first = nullptr;
    for (OBJ** o = getHeadObj(); o; o = next(o)) {
        if (flagsOf(o) & kObjBlockSkipped) {
            // Skipped objects passed on the way lose their old result. The search ends at the
            // first pending object, so later ones are not reached in this call.
            set<UInt8>(o, kObjResultByte, 0);
            continue;
        }
        if ((flagsOf(o) & 0x3) == kObjBlockPending && (**o).blockNo != 0) {
            first = o;
            break;
        }
    }
    if (!first) return nullptr;
    const SInt16 block = (**first).blockNo;
    // Each call takes one stage of the block, and what it clears no longer counts as pending. With
    // objects at z orders 0, 1 and 2, three calls clear them in that order, each returning the
    // first object then pending.
    if (takeBlock(first, block, [](OBJ** m) { return pendingOnly(m) && zOrder(m) == 0; })) return first;
    auto stage = [](UInt8 order, SInt16 subType) {
        return [order, subType](OBJ** m) {
            return pendingOnly(m) && (zOrder(m) == order || ((**m).kind == kKindZFocus &&
                                                             get<SInt16>(m, kObjZFocusSubType) == subType));
        };
    };
    if (takeBlock(first, block, stage(1, 0))) return first;
    takeBlock(first, block, stage(2, 1));
    return first;
}

// Only looks: no mark is cleared, so repeated calls give the same object until the marks change.
OBJ** getRemainBlock() {
    for (OBJ** o = getHeadObj(); o; o = next(o))
        if ((**o).blockNo != 0 && pendingOnly(o)) return o;
    return nullptr;
}

void pushNGBlock() {
    OBJ** o = getHeadObj();
    while (o) {
        SInt16 block = (**o).blockNo;
        if (block == 0) {
            o = next(o);
            continue;
        }
        OBJ** runStart = o;
        OBJ** ng = nullptr;
        for (OBJ** m = o; m && (**m).blockNo == block; m = next(m)) {
            if ((**m).flags & kObjFlagNG) {
                ng = m;
                break;
            }
            // Keeps the last object without NG, so that a run with no NG object resumes just after
            // its end.
            o = m;
        }
        if (ng) {
            // The whole run becomes pending, objects before the NG one included. The walk then
            // resumes behind that object, still inside the block: for A, B (NG), C all three are
            // marked, then C is examined as a run of its own.
            for (OBJ** m = runStart; m && (**m).blockNo == block; m = next(m))
                setFlags(m, UInt16(flagsOf(m) | kObjBlockPending));
            o = next(ng);
        } else {
            o = next(o);
        }
    }
}

OBJ** popNGBlock(short block) {
    for (OBJ** o = getHeadObj(); o; o = next(o)) {
        if ((**o).blockNo != block) continue;
        // Relies on the list's block order, as clearing stops at the first object with another
        // number. The block's first object is returned whether or not it was pending.
        for (OBJ** m = o; m && (**m).blockNo == block; m = next(m)) clearPending(m);
        return o;
    }
    return nullptr;
}

short ignoreThisBlock(short block, Boolean on) {
    // The switch only decides whether the preference may spare the code readers; the block's other
    // objects are marked skipped either way.
    const bool keepCodes = on && (q7n::prefs::read<SInt32>(kPrefRunOptions2062) & 0x4) != 0;
    long codes = 0, marked = 0;
    for (OBJ** o = getHeadObj(); o; o = next(o)) {
        if ((**o).blockNo != block) continue;
        if (keepCodes && readsCode(o)) {
            ++codes;
            continue;
        }
        setFlags(o, UInt16(flagsOf(o) | kObjBlockSkipped));
        ++marked;
    }
    // One spared code reader makes the answer 0 however many objects were marked. A block number
    // that no object carries gives 0 as well.
    return codes ? short(0) : short(marked);
}

void ignoreBlock(int block, Boolean on) {
    for (OBJ** o = getHeadObj(); o; o = next(o)) {
        if ((**o).blockNo != block) continue;
        setFlags(o, on ? UInt16(flagsOf(o) | kObjBlockSkipped) : UInt16(flagsOf(o) & ~kObjBlockSkipped));
    }
}

Boolean isBlockIgnored(int block) {
    // The first object speaks for the whole block, and any of its hidden, pending and skipped bits
    // makes the answer true.
    for (OBJ** o = getHeadObj(); o; o = next(o))
        if ((**o).blockNo == block) return (flagsOf(o) & 0x7) != 0;
    return false;
}

short blockInMark(OBJ** obj) {
    if (!obj || (**obj).blockNo == 0) return 0;
    return blockNgTest((**obj).blockNo) < 0 ? short(-1) : short(1);
}

short blockInMark2(OBJ** obj) {
    if (!obj) return 0;
    SInt16 link = get<SInt16>(obj, kObjNgMarkLink);
    if (link == 0) return 0;
    // The link names the block to test; the object's own block number plays no part.
    short r = blockNgTest(link);
    if (r == 0) {
        // The block it marked is gone: the link would point at whatever takes the number next.
        set<SInt16>(obj, kObjNgMarkLink, 0);
        return 1;
    }
    return r;
}

} // namespace q7n::inspection
