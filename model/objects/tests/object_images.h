// Helpers of the copy, undo and history tests: an object that owns one of every kind of handle,
// and a deep image of an object that compares records by content, not by handle identity.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "model/model.h"
#include "platform/toolbox/regions.h"

namespace q7n::test {

// Fields of the record that hold handle ids or links; a deep image blanks them and appends the
// contents of the owned handles instead.
inline const std::vector<std::pair<std::size_t, std::size_t>>& handleFieldsOfRecord() {
    static const std::vector<std::pair<std::size_t, std::size_t>> f = {
        {kObjMaskRgn, 4},        {kObjDataHandle, 4},  {kObjErrPic, 4},    {kObjPoly, 4},
        {kObjBlockMarker, 4},    {kObjPastResult, 4},  {kObjUniversal, 4}, {kObjPointMem, 4},
        {kObjPrev, 4},           {kObjCacheWorlds, 4}, {kObjReferPics, 4}, {kObjReferWork, 4},
        {kObjCandidacyBlock, 4},
    };
    return f;
}

inline void appendBlock(std::vector<UInt8>& out, const void* p, long n) {
    const UInt32 len = UInt32(n < 0 ? 0 : n);
    const auto* b = reinterpret_cast<const UInt8*>(&len);
    out.insert(out.end(), b, b + 4);
    if (p && n > 0) out.insert(out.end(), static_cast<const UInt8*>(p), static_cast<const UInt8*>(p) + n);
}
inline void appendHandle(std::vector<UInt8>& out, Handle h) {
    if (!h) {
        appendBlock(out, nullptr, -1);
        return;
    }
    appendBlock(out, *h, GetHandleSize(h));
}

// The record from +8 on with its handle fields blanked, then the contents of everything it owns.
// Two objects with equal images hold equal data, whatever their handles.
inline std::vector<UInt8> deepImage(OBJ** o) {
    using namespace q7n::obj;
    const long size = GetHandleSize(asHandle(o));
    std::vector<UInt8> record(reinterpret_cast<UInt8*>(*o), reinterpret_cast<UInt8*>(*o) + size);
    for (auto [at, width] : handleFieldsOfRecord()) std::memset(record.data() + at, 0, width);
    for (long at = kObjPicSlots; at + 4 <= size; at += 4) std::memset(record.data() + at, 0, 4);
    std::vector<UInt8> out(record.begin() + kObjUndoMark, record.end());
    const long pictures = std::min<long>((**o).picNum, picSlotCapacity(o));
    for (int i = 0; i < pictures; ++i) appendHandle(out, reinterpret_cast<Handle>(picSlot(o, i)));
    appendHandle(out, reinterpret_cast<Handle>(maskRgn(o)));
    Handle data = dataHandle(o);
    if (data && GetHandleSize(data) == kObjInfoSize) {
        std::vector<UInt8> info(reinterpret_cast<UInt8*>(*data),
                                reinterpret_cast<UInt8*>(*data) + kObjInfoSize);
        for (std::size_t at : {std::size_t(kInfoNote), std::size_t(kInfoOkPicture)})
            std::memset(&info[at], 0, 4);
        appendBlock(out, info.data(), long(info.size()));
        appendHandle(out, IdToHandle(infoField<UInt32>(data, kInfoNote)));
        appendHandle(out, IdToHandle(infoField<UInt32>(data, kInfoOkPicture)));
    } else {
        appendHandle(out, data);
    }
    appendHandle(out, reinterpret_cast<Handle>(poly(o)));
    appendHandle(out, errPic(o));
    appendHandle(out, blockMarker(o));
    appendHandle(out, pastResult(o));
    appendHandle(out, pointMem(o));
    for (UniObj** u = fromId<UniObj>((**o).universal); u; u = fromId<UniObj>((**u).next)) {
        std::vector<UInt8> a(reinterpret_cast<UInt8*>(*u),
                             reinterpret_cast<UInt8*>(*u) + GetHandleSize(reinterpret_cast<Handle>(u)));
        std::memset(a.data() + 28, 0, 4);
        appendBlock(out, a.data(), long(a.size()));
    }
    return out;
}

// A handle of n bytes counting up from seed.
inline Handle patternHandle(long n, UInt8 seed) {
    Handle h = NewHandle(n);
    for (long i = 0; i < n; ++i) (*h)[i] = char(seed + i * 3);
    return h;
}

// Gives an existing record a value in every plain field, one of every owned handle, an
// information record with a note and an OK picture, an object id and `pictures` pictures.
inline void fillRichObject(OBJ** o, UInt8 seed, int pictures = 2) {
    using namespace q7n::obj;
    const UInt32 ownPrev = (**o).prev;
    auto* b = reinterpret_cast<UInt8*>(*o);
    for (long i = kObjUndoMark; i < kObjBaseSize; ++i) b[i] = UInt8(seed + i * 7);
    for (auto [at, width] : handleFieldsOfRecord()) std::memset(b + at, 0, width);
    (**o).prev = ownPrev;
    std::memset(b + kObjSavedErrPic, 0, 4);
    (**o).candidacySize = 0; // no picture-analysis block
    std::memset(b + kObjPicSlots, 0, 4);
    (**o).undoMark = 0;
    (**o).picNum = 0;
    (**o).kind = kKindRECT;
    (**o).stampNo = 0;
    (**o).groupNo = 0;
    (**o).flags = kObjFlagNG | kObjFlagStampPicLocked;
    (**o).flags204 = 0;
    (**o).rect = Rect{10, 20, 60, 90};
    for (int i = 0; i < pictures; ++i)
        addPic(o, reinterpret_cast<PicHandle>(patternHandle(30 + i, UInt8(seed + i))));
    RgnHandle mask = NewRgn();
    SetRectRgn(mask, 20, 10, 90, 60);
    (**o).maskRgn = HandleToId(reinterpret_cast<Handle>(mask));
    setField(o, kObjPoly, patternHandle(26, seed));
    setField(o, kObjErrPic, patternHandle(50, UInt8(seed + 1)));
    setField(o, kObjBlockMarker, patternHandle(152, UInt8(seed + 2)));
    setField(o, kObjPastResult, patternHandle(kPastResultSize, UInt8(seed + 3)));
    setField(o, kObjPointMem, patternHandle(64, UInt8(seed + 4)));
    setPackageNameToObject(o, "PKG-0603");
    setBeginningDay(o);
    setObjName(o, "R12 body");
    setObjSymbol(o, "R12", 0);
    setObjNumber(o, 4711);
    ttlCheckUp(o, 9);
    ttlNgkUp(o, 2);
    setObjNotePtr(o, "check the solder");
    Handle ok = patternHandle(70, UInt8(seed + 5));
    Handle info = getObjInfoHandle(o);
    setInfoField<UInt32>(info, kInfoOkPictureTag, kOkPictureTag);
    setInfoField<UInt32>(info, kInfoOkPicture, HandleToId(ok));
    for (int i = 0; i < 16; ++i) (**o).objId[i] = UInt8(0xA0 + i);
}

} // namespace q7n::test
