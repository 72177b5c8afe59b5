// Deep copies of object records, record exchange and the paste buffer.
#include "model/objects/obj_copy.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "model/objects/obj_cache.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_memory.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/store_hooks.h"
#include "model/objects/universal_handle.h"
#include "model/objects/universal_impl.h"
#include "platform/log/debug_log.h"
#include "platform/toolbox/regions.h"

using q7n::HandleToId;
using q7n::IdToHandle;
using namespace q7n::obj;

namespace {

// Fields a copy does not take from its source, with their widths.
struct ClearedField {
    std::size_t offset;
    std::size_t width;
};
constexpr ClearedField kClearedOnCopy[] = {
    {kObjMaskRgn, 4},        {kObjDataHandle, 4},      {kObjErrPic, 4},          {kObjPicNum, 2},
    {kObjPoly, 4},           {kObjBlockMarker, 4},     {kObjPastResult, 4},      {kObjSavedErrPic, 4},
    {kObjUniversal, 4},      {kObjPointMem, 4},        {kObjCacheWorlds, 4},     {kObjKindWords198 + 4, 2},
    {kObjRunWords220, 4},    {kObjRunWords220 + 4, 4}, {kObjRunWord264, 4},      {kObjParams336 + 44, 2},
    {kObjParams336 + 46, 2}, {kObjOriginalCentreX, 4}, {kObjOriginalCentreY, 4}, {kObjReferPics, 4},
    {kObjReferWork, 4},      {kObjCandidacySize, 2},   {kObjCandidacyBlock, 4},  {kObjRunByte462, 1},
    {kObjMachineNo, 1},      {kObjPicSlots, 4},
};
// The fields of that list that hold plain values rather than handles.
constexpr ClearedField kClearedValues[] = {
    {kObjKindWords198 + 4, 2}, {kObjRunWords220, 8},     {kObjRunWord264, 4}, {kObjParams336 + 44, 4},
    {kObjOriginalCentreX, 4},  {kObjOriginalCentreY, 4}, {kObjRunByte462, 1}, {kObjMachineNo, 1},
};
static_assert(kObjKindWords198 + 4 == 202 && kObjParams336 + 44 == 380 && kObjParams336 + 46 == 382);

char* bytesOf(OBJ** o) {
    return reinterpret_cast<char*>(*o);
}

// Frees everything the record owns, leaving its fields empty.
void freeOwned(OBJ** to) {
    auto& hooks = q7n::hooks::Hooks<q7n::model::ObjectStoreHooks>::get();
    hooks.releaseReferStampPics(to);
    disposeErrPic(to);
    disposePicHandle(to);
    disposeDataHandle(to);
    disposePast(to);
    disposeBlockMarkerHandle(to);
    disposeUniversalHandle(to);
    ::disposeExpHandle(to);
    disposeMaskHandle(to);
    disposePolyHandle(to);
    disposePointMemHandle(to);
}

// A guarded copy of the handle a field names, stored in the target's field. false when memory is
// short; a source without one leaves the target's field empty.
bool duplicateField(OBJ** from, OBJ** to, std::size_t offset) {
    setField(to, offset, nullptr);
    Handle h = field(from, offset);
    if (!h) return true;
    Handle copy = q7n::uni::duplicate(h);
    if (!copy) return false;
    setField(to, offset, copy);
    return true;
}

bool duplicateMask(OBJ** from, OBJ** to) {
    (**to).maskRgn = 0;
    RgnHandle src = maskRgn(from);
    if (!src) return true;
    if (!memOverCheck(GetHandleSize(reinterpret_cast<Handle>(src)))) return false;
    RgnHandle copy = NewRgn();
    if (!copy) return false;
    CopyRgn(src, copy);
    (**to).maskRgn = HandleToId(reinterpret_cast<Handle>(copy));
    return true;
}

// The copy's data record: a duplicate of the source's without the source's note and OK picture.
bool duplicateData(OBJ** from, OBJ** to) {
    disposeDataHandle(to);
    Handle data = dataHandle(from);
    if (!data) return true;
    Handle copy = q7n::uni::duplicate(data);
    if (!copy) return false;
    // A record's copy is a record of its own, without the source's note and OK picture.
    if (isObjInfoRecord(data)) markObjInfoRecord(copy);
    (**to).dataHandle = HandleToId(copy);
    return true;
}

// Appends one empty picture slot: the record grows by four bytes and its count by one.
bool appendEmptySlot(OBJ** to) {
    const short count = (**to).picNum;
    if (count < 0 || count >= kMaxObjPictures) return false;
    const long size = std::max(GetHandleSize(asHandle(to)) + 4, objSizeForPictures(count + 1));
    if (!setHandleSize(asHandle(to), size)) return false;
    setPicSlotId(to, count, 0);
    (**to).picNum = short(count + 1);
    return true;
}

// What a copy leaves out and a backup must keep: the NG hole list and the information record's
// note and OK picture. The target's own blocks of these kinds are freed first; the target takes
// duplicates, the source keeps its blocks. false when memory is short.
bool copyKeptBlocks(OBJ** from, OBJ** to) {
    disposePointMemHandle(to);
    bool ok = duplicateField(from, to, kObjPointMem);
    Handle src = getObjInfoHandle(from);
    Handle dst = getObjInfoHandle(to);
    if (!src || !dst) return ok;
    for (std::size_t at : {std::size_t(kInfoNote), std::size_t(kInfoOkPicture)}) {
        if (Handle old = IdToHandle(infoField<UInt32>(dst, at))) DisposeHandle(old);
        setInfoField<UInt32>(dst, at, 0);
        Handle block = IdToHandle(infoField<UInt32>(src, at));
        if (!block) continue;
        Handle copy = q7n::uni::duplicate(block);
        if (!copy) {
            ok = false;
            continue;
        }
        setInfoField<UInt32>(dst, at, HandleToId(copy));
    }
    // The tag marks a picture that is there.
    setInfoField<UInt32>(dst, kInfoOkPictureTag,
                         infoField<UInt32>(dst, kInfoOkPicture) ? infoField<UInt32>(src, kInfoOkPictureTag)
                                                                : 0);
    return ok;
}

// The whole of the object into the target: copy, cleared values and kept blocks.
bool copyWhole(OBJ** from, OBJ** to) {
    if (!copyObj(from, to)) return false;
    copyClearedValues(from, to);
    return copyKeptBlocks(from, to);
}

} // namespace

ObjectBackup::ObjectBackup(OBJ** obj) : obj_(obj) {
    if (!obj || !*obj) return;
    copy_ = newDefaultObj(kObjBaseSize);
    if (copy_ && !copyWhole(obj, copy_)) {
        EraseObj(copy_);
        copy_ = nullptr;
    }
}

ObjectBackup::~ObjectBackup() {
    if (copy_) EraseObj(copy_);
}

bool ObjectBackup::restore() {
    if (!copy_ || !obj_ || !*obj_) return false;
    return copyWhole(copy_, obj_);
}

Boolean dupPicture(OBJ** from, OBJ** to) {
    if (!from || !to) return false;
    const short count = (**from).picNum;
    const long slots = std::min<long>(count, picSlotCapacity(from));
    for (int i = 0; i < count; ++i) {
        PicHandle pic = i < slots ? picSlot(from, i) : nullptr;
        if (!pic) {
            if (!appendEmptySlot(to)) return false;
            continue;
        }
        Handle copy = q7n::uni::duplicate(reinterpret_cast<Handle>(pic));
        if (!copy) return false;
        // addPic frees a picture it refuses.
        if (!addPic(to, reinterpret_cast<PicHandle>(copy))) return false;
    }
    if ((**from).kind == kKindPACK && picSlotCapacity(to) >= count) (**to).picNum = count;
    return true;
}

void copyClearedValues(OBJ** from, OBJ** to) {
    if (!from || !to || from == to) return;
    for (const ClearedField& f : kClearedValues)
        std::memcpy(bytesOf(to) + f.offset, bytesOf(from) + f.offset, f.width);
}

short copyStateHandle(OBJ** from, OBJ** to) {
    if (!from || !to) return -2;
    if (from == to) return 0;
    bool ok = true;
    if (dataHandle(from)) ok = duplicateData(from, to) && ok;
    if (blockMarker(from)) {
        disposeBlockMarkerHandle(to);
        ok = duplicateField(from, to, kObjBlockMarker) && ok;
    }
    if (pastResult(from)) {
        disposePast(to);
        ok = duplicateField(from, to, kObjPastResult) && ok;
    }
    (**to).blockNo = (**from).blockNo;
    (**to).blockFlags = (**from).blockFlags;
    (**to).zMovePoint = (**from).zMovePoint;
    return ok ? 0 : -2;
}

short copyObjSub(OBJ** from, OBJ** to) {
    if (!from || !to) return -2;
    if (from == to) return 0;
    if (GetHandleSize(asHandle(from)) < kObjBaseSize || GetHandleSize(asHandle(to)) < kObjBaseSize) return -2;
    freeOwned(to);

    const UInt32 ownPrev = (**to).prev;
    std::memcpy(bytesOf(to) + kObjUndoMark, bytesOf(from) + kObjUndoMark, kObjBaseSize - kObjUndoMark);
    (**to).prev = ownPrev;
    // The handles just copied are the source's: the target forgets them before anything can free
    // them through it.
    for (const ClearedField& f : kClearedOnCopy) std::memset(bytesOf(to) + f.offset, 0, f.width);

    if (!dupPicture(from, to)) return -1;

    bool ok = duplicateField(from, to, kObjErrPic);
    ok = duplicateField(from, to, kObjPoly) && ok;
    ok = duplicateMask(from, to) && ok;
    if (!ok) return -2;

    // Attachments that cannot be copied are left out; the object itself is still whole.
    (void)copyUniversalHandle(from, to);
    return copyStateHandle(from, to);
}

Boolean copyObj(OBJ** from, OBJ** to) {
    const short r = copyObjSub(from, to);
    if (r == -2) {
        Write2LogPrintf("Object copy Error: a handle of the object could not be duplicated");
        return false;
    }
    if (r != 0) return false;
    if ((**from).kind == kKindPACK && picSlotCapacity(to) >= (**from).picNum) (**to).picNum = (**from).picNum;
    return true;
}

Boolean swapObj(OBJ** a, OBJ** b) {
    if (!a || !b) return false;
    if (a == b) return true;
    const long sizeA = GetHandleSize(asHandle(a));
    const long sizeB = GetHandleSize(asHandle(b));
    if (!memOverCheck(sizeA)) return false;
    std::vector<char> saved(bytesOf(a), bytesOf(a) + sizeA);
    // Growing is the step that can fail; it comes first so that a failure changes nothing.
    if (sizeA < sizeB && !setHandleSize(asHandle(a), sizeB)) return false;
    if (sizeB < sizeA && !setHandleSize(asHandle(b), sizeA)) return false;

    const UInt32 prevA = (**a).prev;
    const UInt32 prevB = (**b).prev;
    std::memcpy(bytesOf(a) + kObjUndoMark, bytesOf(b) + kObjUndoMark, std::size_t(sizeB - kObjUndoMark));
    std::memcpy(bytesOf(b) + kObjUndoMark, saved.data() + kObjUndoMark, std::size_t(sizeA - kObjUndoMark));
    (**a).prev = prevA;
    (**b).prev = prevB;
    if (sizeA > sizeB) SetHandleSize(asHandle(a), sizeB);
    if (sizeB > sizeA) SetHandleSize(asHandle(b), sizeA);
    return true;
}

// ---- Paste buffer -------------------------------------------------------------------------------

Boolean toPasteObj(OBJ** obj) {
    if (!obj) return false;
    OBJ** copy = newObj(&gObj[kSidePaste]);
    if (!copy) return false;
    if (!copyObj(obj, copy)) {
        SideScope side(kSidePaste);
        disposeObj(copy);
        return false;
    }
    setNext(copy, nullptr);
    if ((**copy).kind < 0 || ((**copy).kind >= 128 && (**copy).kind <= 132)) (**copy).kind = kKindRECT;
    disposeErrPic(copy);
    disposePast(copy);
    if (!((**copy).flags & kObjFlagStampPicLocked)) disposePicHandle(copy);
    // Whatever is placed from the buffer is a new object; it is given an id when it needs one.
    std::memset((**copy).objId, 0, sizeof((**copy).objId));
    return true;
}

void clearPasteObj() {
    SideScope side(kSidePaste);
    clearObj();
}

OBJ** getPasteObj() {
    return getHeadObjSide(kSidePaste);
}

void getPasteRect(Rect* r) {
    if (!r) return;
    *r = Rect{0, 0, 0, 0};
    bool first = true;
    for (OBJ** o = getPasteObj(); o; o = next(o)) {
        const Rect b = (**o).rect;
        if (first) {
            *r = b;
            first = false;
            continue;
        }
        r->top = std::min(r->top, b.top);
        r->left = std::min(r->left, b.left);
        r->bottom = std::max(r->bottom, b.bottom);
        r->right = std::max(r->right, b.right);
    }
}
