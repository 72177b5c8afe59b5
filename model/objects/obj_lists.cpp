// The seven side lists: creating, linking, unlinking, moving, counting and freeing records.
#include "model/objects/obj_lists.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "imaging/quartz/picture_handles.h"
#include "model/objects/obj_cache.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_memory.h"
#include "model/objects/store_hooks.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "model/settings/settings_hooks.h"
#include "platform/toolbox/regions.h"

using q7n::HandleToId;
using q7n::IdToHandle;
using namespace q7n::obj;

// Keeps board object records in singly ordered chains, one head per side in gObj, with gSide
// choosing the current side for calls that name none. The next links alone define a chain;
// previous links are a shortcut that is checked before use and rewritten by updatePrevious.
// Creation appends zeroed records, reordering relinks them, and removal goes through disposeObj,
// which unlinks a record and then hands it to EraseObj. EraseObj frees the handles a record owns
// and the record itself but touches no links, so a caller that uses it directly must detach the
// record or drop the whole chain.
OBJ** gObj[kSideCount] = {};
long gSide = 0;
OBJ** gSelObj = nullptr;
OBJ** gLastCellAidObj = nullptr;
short upeddata = 0;

namespace {

bool validSide(long side) {
    return side >= 0 && side < kSideCount;
}

// The record before obj in the current side, or null when obj is the head or not in the list.
// The previous link is trusted only when it agrees with the next links; readers append without
// previous links, so a stale one falls back to a walk from the head.
OBJ** predecessorOf(OBJ** obj, bool* found) {
    *found = false;
    // The found flag separates the two null results: true with null means obj is the head, false
    // means it is not in the current side. Callers must test it before they treat null as "change
    // the head".
    OBJ** head = getHeadObj();
    if (!obj || !head) return nullptr;
    if (head == obj) {
        *found = true;
        return nullptr;
    }
    OBJ** p = prev(obj);
    if (p && next(p) == obj) {
        // A previous link that its record's next link confirms is current: no walk needed.
        *found = true;
        return p;
    }
    for (OBJ** o = head; o; o = next(o)) {
        OBJ** n = next(o);
        if (n == obj) {
            *found = true;
            return o;
        }
    }
    return nullptr;
}

// The records of a chain in order.
std::vector<OBJ**> chainOf(OBJ** first) {
    // The snapshot stays usable while the caller cuts next links and frees records, which a walk
    // along the links would not.
    std::vector<OBJ**> v;
    for (OBJ** o = first; o; o = next(o)) v.push_back(o);
    return v;
}

// Zero means "none" for the links, handle ids and picture count, so a fresh record ends its chain
// and owns nothing to free.
OBJ** newZeroedRecord() {
    return asObj(newHandleClear(kObjBaseSize));
}

// Frees the handle a 32-bit field names and clears the field. Fields are addressed by offset:
// a member pointer would forget that the record is packed.
void disposeFieldHandle(OBJ** obj, std::size_t offset) {
    if (Handle h = field(obj, offset)) DisposeHandle(h);
    setField(obj, offset, nullptr);
}

} // namespace

// ---- Heads and walking -------------------------------------------------------------------------

OBJ** getHeadObj() {
    return getHeadObjSide(gSide);
}
// A side outside 0 to kSideCount - 1 reads as an empty list, so walks and counts over it end at
// once; setHeadObjSide ignores such a side.
OBJ** getHeadObjSide(long side) {
    return validSide(side) ? gObj[side] : nullptr;
}
void setHeadObj(OBJ** head) {
    setHeadObjSide(head, int(gSide));
}
void setHeadObjSide(OBJ** head, int side) {
    if (validSide(side)) gObj[side] = head;
}

OBJ** getTailObj() {
    return getTailObj(getHeadObj());
}
OBJ** getTailObj(long side) {
    return getTailObj(getHeadObjSide(side));
}
// Walks the whole chain, so each append that looks up its tail this way costs time in proportion
// to the list's length. Null in gives null out.
OBJ** getTailObj(OBJ** first) {
    OBJ** o = first;
    while (o) {
        OBJ** n = next(o);
        if (!n) break;
        o = n;
    }
    return o;
}

// Rebuilds the previous links of the current side from its next links: for A, B, C they become
// null, A, B. The next links must already be complete.
void updatePrevious() {
    OBJ** before = nullptr;
    for (OBJ** o = getHeadObj(); o; o = next(o)) {
        setPrev(o, before);
        before = o;
    }
}

long countObj(short side) {
    long n = 0;
    for (OBJ** o = getHeadObjSide(side); o; o = next(o)) ++n;
    return n;
}

long countObjNoHidden(short side) {
    long n = 0;
    for (OBJ** o = getHeadObjSide(side); o; o = next(o))
        if (!isHidden(o)) ++n;
    return n;
}

Boolean hasABSideObj() {
    return getHeadObjSide(kSideA) || getHeadObjSide(kSideB);
}

// ---- Creation ----------------------------------------------------------------------------------

OBJ** newObj() {
    return newObjBehind(getTailObj());
}

// The tail must be the last record of its chain, or null when the current side is empty. Its next
// link is overwritten without being read, and a null tail makes the new record the head, so
// records behind either place would drop out of the list.
OBJ** newObjBehind(OBJ** tail) {
    OBJ** obj = newZeroedRecord();
    if (!obj) return nullptr;
    (**obj).defaultParam = q7n::prefs::read<SInt16>(kPrefDefaultObjParam);
    if (tail) {
        setNext(tail, obj);
        setPrev(obj, tail);
    } else {
        setHeadObj(obj);
    }
    return obj;
}

// Works on a chain whose head the caller holds; gObj and gSide play no part. Unlike newObj() it
// does not read the default parameter preference, so that field stays zero.
OBJ** newObj(OBJ*** head) {
    if (!head) return nullptr;
    OBJ** obj = newZeroedRecord();
    if (!obj) return nullptr;
    OBJ** tail = getTailObj(*head);
    if (tail) {
        setNext(tail, obj);
        setPrev(obj, tail);
    } else {
        *head = obj;
    }
    return obj;
}

OBJ** appendObj(OBJ** after) {
    return appendObj(after, 0);
}

OBJ** appendObj(OBJ** after, std::size_t filled) {
    // A loader fills nearly the whole record from the file: clearing it first cost as much again.
    filled = std::min<std::size_t>(filled, kObjBaseSize);
    // With a nonzero filled count the block is not cleared on allocation and only the bytes from
    // filled onward are zeroed. The bytes before that are undefined until the caller writes them,
    // apart from a link set below.
    OBJ** obj = filled == 0 ? newZeroedRecord() : asObj(newHandle(kObjBaseSize));
    if (!obj) return nullptr;
    if (filled != 0) std::memset(reinterpret_cast<char*>(*obj) + filled, 0, kObjBaseSize - filled);
    // Readers append at the tail, where there is no old next. Should a caller append inside a
    // list, the rest of the list stays linked behind the new record instead of being lost.
    if (after) {
        setNext(obj, next(after));
        setNext(after, obj);
    } else {
        // With no record to follow, the new one goes in front of the current side's head, and the
        // old list continues behind it.
        setNext(obj, getHeadObj());
        setHeadObj(obj);
    }
    return obj;
}

// The record comes back linked to no list; the caller must link it or erase it. A size above the
// base size leaves zeroed room behind the base fields.
OBJ** newDefaultObj(long size) {
    // A record shorter than the base record cannot hold its own fields.
    if (size < kObjBaseSize) return nullptr;
    OBJ** obj = asObj(newHandleClear(size));
    if (!obj) return nullptr;
    (**obj).defaultParam = q7n::prefs::read<SInt16>(kPrefDefaultObjParam);
    return obj;
}

// ---- Reordering --------------------------------------------------------------------------------

void moveToTopObj(OBJ** obj) {
    OBJ** head = getHeadObj();
    if (!obj || !head || head == obj || !next(head)) return;
    bool found = false;
    OBJ** before = predecessorOf(obj, &found);
    if (found && before) {
        OBJ** objNext = next(obj);
        if (before == head) {
            // The second record: the two simply swap.
            setNext(obj, head);
        } else {
            // The old head takes the record's former place.
            setNext(obj, next(head));
            setNext(before, head);
        }
        setNext(head, objNext);
        setHeadObj(obj);
    }
    // Runs even when obj was not found; the order is then unchanged and only the previous links
    // are refreshed.
    updatePrevious();
}

void moveToTailObj(OBJ** obj) {
    if (!obj || !next(obj)) return;
    bool found = false;
    OBJ** before = predecessorOf(obj, &found);
    if (!found) return;
    // The tail is looked up while obj is still linked. Since obj has a successor, the tail is
    // another record and can safely take obj as its next.
    OBJ** tail = getTailObj();
    if (before)
        setNext(before, next(obj));
    else
        setHeadObj(next(obj));
    setNext(tail, obj);
    setNext(obj, nullptr);
    updatePrevious();
}

// Swaps two records of the current side by relinking, without moving their contents. Nothing
// changes unless both are found. All four neighbours are read before the first link is written,
// because each write would alter what a later read returns.
void reJointObj(OBJ** a, OBJ** b) {
    if (!a || !b || a == b) return;
    bool foundA = false, foundB = false;
    OBJ** pa = predecessorOf(a, &foundA);
    OBJ** pb = predecessorOf(b, &foundB);
    if (!foundA || !foundB) return;
    auto link = [](OBJ** before, OBJ** o) {
        if (before)
            setNext(before, o);
        else
            setHeadObj(o);
    };
    OBJ** na = next(a);
    OBJ** nb = next(b);
    // Neighbours need their own cases: the general case would set a's or b's next link to itself
    // and close a loop. With A, B, C and a = A, b = B, the head becomes B, B leads to A and A
    // leads to C.
    if (na == b) {
        link(pa, b);
        setNext(b, a);
        setNext(a, nb);
    } else if (nb == a) {
        link(pb, a);
        setNext(a, b);
        setNext(b, na);
    } else {
        // For A, B, C, D with a = A and b = C, the head becomes C, B leads to A, A leads to D and
        // C leads to B, giving C, B, A, D.
        link(pa, b);
        link(pb, a);
        setNext(a, nb);
        setNext(b, na);
    }
}

// Moves tail to the place right behind after. A tail that is not in the current side is simply
// linked in, so a new record can be passed as well.
OBJ** InsertObj(OBJ** after, OBJ** tail) {
    if (!after || !tail || after == tail) return tail;
    bool found = false;
    OBJ** before = predecessorOf(tail, &found);
    if (found) {
        if (before)
            setNext(before, next(tail));
        else
            setHeadObj(next(tail));
    }
    // The next link of after must be read once tail is unlinked. If tail already follows after, an
    // earlier read would return tail itself and link it to itself.
    setNext(tail, next(after));
    setNext(after, tail);
    return tail;
}

// ---- Removal -----------------------------------------------------------------------------------

OBJ** disposeObj(OBJ** obj) {
    bool found = false;
    OBJ** before = predecessorOf(obj, &found);
    if (!found) return nullptr;
    OBJ** after = next(obj);
    OBJ** result;
    if (before) {
        setNext(before, after);
        result = before;
    } else {
        setHeadObj(after);
        result = after;
    }
    if (after) setPrev(after, before);
    EraseObj(obj);
    return result;
}

namespace {
std::atomic<unsigned long> gErased{0};
} // namespace

unsigned long objectsErased() {
    return gErased.load(std::memory_order_relaxed);
}

void EraseObj(OBJ** obj) {
    if (!obj) return;
    gErased.fetch_add(1, std::memory_order_relaxed);
    auto& hooks = q7n::hooks::Hooks<q7n::model::ObjectStoreHooks>::get();
    // The hook runs first, while the record's fields and handles are still intact.
    hooks.releaseReferStampPics(obj);
    disposePicHandle(obj);
    disposeMaskHandle(obj);
    disposeDataHandle(obj);
    disposePolyHandle(obj);
    disposeErrPic(obj);
    disposeBlockMarkerHandle(obj);
    disposePast(obj);
    disposeUniversalHandle(obj);
    ::disposeExpHandle(obj);
    disposePointMemHandle(obj);
    // These globals hold bare record handles, so they must be cleared before the record they name
    // is freed.
    if (gLastCellAidObj == obj) gLastCellAidObj = nullptr;
    if (gSelObj == obj) gSelObj = nullptr;
    // The record goes last because the calls above read the ids of their handles from it.
    DisposeHandle(asHandle(obj));
}

Boolean disposeHideObj(OBJ** keep) {
    bool any = false;
    OBJ** o = getHeadObj();
    while (o) {
        // The next record is read first, since disposeObj may free the one being looked at.
        OBJ** n = next(o);
        if (o != keep && isHidden(o)) {
            disposeObj(o);
            any = true;
        }
        o = n;
    }
    return any;
}

void clearObj() {
    // Tail first, as one record at a time would; the chain is taken once so that a long list is
    // not walked again for every record.
    std::vector<OBJ**> chain = chainOf(getHeadObj());
    for (std::size_t i = chain.size(); i-- > 0;) {
        // Cutting the predecessor's link first keeps the remaining chain properly ended while its
        // last record is freed.
        if (i > 0) setNext(chain[i - 1], nullptr);
        EraseObj(chain[i]);
    }
    setHeadObj(nullptr);
}

void clearObjHiSpeed() {
    OBJ** o = getHeadObj();
    while (o) {
        OBJ** n = next(o);
        EraseObj(o);
        o = n;
    }
    setHeadObj(nullptr);
}

// Frees a chain the caller holds. No head is reset here, so the caller must drop its own pointer
// afterwards.
void clearObj(OBJ** head) {
    std::vector<OBJ**> chain = chainOf(head);
    for (std::size_t i = chain.size(); i-- > 0;) {
        if (i > 0) setNext(chain[i - 1], nullptr);
        EraseObj(chain[i]);
    }
}

void clearRefcon(OBJ** head) {
    for (OBJ** o = head; o; o = next(o)) (**o).refCon = 0;
}

// ---- Owned handles -----------------------------------------------------------------------------

void disposePicHandle(OBJ** obj) {
    if (!obj) return;
    ::disposeExpHandle(obj);
    // The loop is bounded by the slots the block really has: a picNum of 5 with room for 3 visits
    // three slots and never reads past the record.
    long slots = std::min<long>((**obj).picNum, picSlotCapacity(obj));
    for (int i = 0; i < slots; ++i) {
        if (PicHandle p = picSlot(obj, i)) DisposeHandle(reinterpret_cast<Handle>(p));
        setPicSlotId(obj, i, 0);
    }
    // Resizing may move the block, so a pointer taken from the handle earlier must not be used
    // after this; the lines below go through the handle again.
    if (GetHandleSize(asHandle(obj)) != kObjBaseSize) SetHandleSize(asHandle(obj), kObjBaseSize);
    (**obj).picNum = 0;
    setPicSlotId(obj, 0, 0);
}

void disposeMaskHandle(OBJ** obj) {
    if (!obj) return;
    if (RgnHandle r = maskRgn(obj)) DisposeRgn(r);
    (**obj).maskRgn = 0;
}

void disposeDataHandle(OBJ** obj) {
    if (!obj) return;
    Handle data = dataHandle(obj);
    // Only a block recorded as an information record has handle ids at these offsets. In another
    // block the same bytes are plain data, and freeing them as ids could hit an unrelated handle.
    // The owned handles go before the block, which holds the only ids read here.
    if (isObjInfoRecord(data)) {
        // The information record owns its note and its OK picture.
        for (std::size_t at : {std::size_t(kInfoNote), std::size_t(kInfoOkPicture)}) {
            if (Handle h = IdToHandle(infoField<UInt32>(data, at))) DisposeHandle(h);
            setInfoField<UInt32>(data, at, 0);
        }
        setInfoField<UInt32>(data, kInfoOkPictureTag, 0);
    }
    if (data) DisposeHandle(data);
    (**obj).dataHandle = 0;
}

void disposePolyHandle(OBJ** obj) {
    if (obj) disposeFieldHandle(obj, kObjPoly);
}
void disposeErrPic(OBJ** obj) {
    if (obj) disposeFieldHandle(obj, kObjErrPic);
}
void disposeErrPicSaveHandle(OBJ**) {}
void disposeBlockMarkerHandle(OBJ** obj) {
    if (obj) disposeFieldHandle(obj, kObjBlockMarker);
}
void disposePointMemHandle(OBJ** obj) {
    if (obj) disposeFieldHandle(obj, kObjPointMem);
}
void disposePast(OBJ** obj) {
    if (obj) disposeFieldHandle(obj, kObjPastResult);
}

void disposeUniversalHandle(OBJ** obj) {
    if (!obj) return;
    // The chain is detached from the record before it is freed, and each next id is read before
    // its block is disposed.
    UniObj** u = q7n::obj::fromId<UniObj>((**obj).universal);
    (**obj).universal = 0;
    while (u) {
        UniObj** n = q7n::obj::fromId<UniObj>((**u).next);
        DisposeUniversalHandle(u);
        u = n;
    }
}

void resetRollRectType(OBJ** obj) {
    // A zero flag leaves the record untouched, including a polygon handle it may hold.
    if (!obj || (**obj).rollRectFlag == 0) return;
    disposePolyHandle(obj);
    (**obj).rect2 = Rect{0, 0, 0, 0};
    (**obj).rollAngle = 0;
    (**obj).rollRectFlag = 0;
}

// The old error picture is freed first, so a failed call leaves the object without one. A null
// picture therefore just clears it. The picture is taken over from the caller: it is stored as it
// is when already JPEG and disposed when memOverCheck refuses its size.
Boolean addErrPic(OBJ** obj, PicHandle picture) {
    if (!obj) return false;
    disposeErrPic(obj);
    if (!picture) return false;
    Handle pic = reinterpret_cast<Handle>(picture);
    if (!memOverCheck(GetHandleSize(pic))) {
        DisposeHandle(pic);
        return false;
    }
    const auto* bytes = reinterpret_cast<const UInt8*>(*pic);
    // JPEG data starts with the bytes FF D8. Data that has them is stored without conversion;
    // anything else goes through Pic2Jpeg.
    bool isJpeg = GetHandleSize(pic) >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8;
    Handle jpeg = isJpeg ? pic : reinterpret_cast<Handle>(Pic2Jpeg(picture));
    (**obj).errPic = HandleToId(jpeg);
    return jpeg != nullptr;
}

void clearQFBS() {
    auto clearList = [](OBJ** obj) {
        for (; obj; obj = q7n::obj::next(obj)) {
            (**obj).ngStopState = 0;
            (**obj).ngStopCounters[0] = 0;
            (**obj).ngStopCounters[1] = 0;
        }
    };
    clearList(getHeadObj());
    // The global view is cleared whichever side is current; if it is the current side, the second
    // pass only writes the same zeros again.
    clearList(getHeadObjSide(kSideGlobalView));
}

void clearObjectRunData() {
    clearQFBS();
    // This word is cleared on the current side only, while clearQFBS also covers the global view.
    for (OBJ** obj = getHeadObj(); obj; obj = q7n::obj::next(obj)) (**obj).runWord264 = 0;
}
