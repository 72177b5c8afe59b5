// The global side. A copy is built in place: the source's bytes first, then every handle field
// either replaced by the copy's own duplicate or cleared, so that disposing the copy frees only
// what it owns whatever the source holds.
#include "editor/globalview/global_side.h"

#include <cstring>

#include "editor/globalview/global_view_port.h"
#include "editor/globalview/global_view_window.h"
#include "files/stamp_reference_pictures.h"
#include "model/objects/cell_pictures.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/stamps/pack_record.h"
#include "platform/toolbox/memory.h"

Q7N_HOOK_BAG(q7n::globalview::GlobalViewPort)

namespace q7n::globalview {
namespace {

// The copy starts at the undo mark: the list links and the undo partner stay the copy's own.
constexpr std::size_t kCopyFrom = kObjUndoMark;
// The byte that holds the source's handle on a copy, and its result mark.
constexpr std::size_t kCopyBackLink = kObjFilterParam62;
constexpr std::size_t kCopyResultMark = kObjFilterParam72;
// Handle fields a copy never keeps.
constexpr std::size_t kCopyCleared[] = {kObjMaskRgn,   kObjPoly,          kObjBlockMarker, kObjSavedErrPic,
                                        kObjUniversal, kObjPointMem,      kObjCacheWorlds, kObjReferPics,
                                        kObjReferWork, kObjCandidacyBlock};

// The header of a frame picture: version-2 opcode and header opcode at 10, the version at 16, and
// bit 0 of byte 39.
constexpr UInt8 kFramePictureHead[] = {0x00, 0x11, 0x02, 0xFF, 0x0C, 0x00};
constexpr std::size_t kFramePictureHeadAt = 10;
constexpr std::size_t kFramePictureBytes = 40;

// A duplicate of h, or null when there is none or memory is short (*failed set then).
Handle duplicate(Handle h, bool* failed) {
    if (h == nullptr) return nullptr;
    Handle copy = h;
    if (HandToHand(&copy) != noErr || copy == nullptr) {
        *failed = true;
        return nullptr;
    }
    return copy;
}

// The smallest non-zero use byte of the pack and its NG members.
UInt8 packUseKind(OBJ** pack) {
    UInt8 value = (**pack).useKind;
    SymbolObjUni** rec = pack::record(pack);
    const long n = pack::packEntries(rec);
    for (long i = 0; i < n; ++i) {
        OBJ** member = pack::instance(rec, i);
        if (member == nullptr || ((**member).flags & kObjFlagNG) == 0) continue;
        const UInt8 v = (**member).useKind;
        if (v != 0 && (value == 0 || v < value)) value = v;
    }
    return value;
}

SInt16 resultMark(OBJ** src) {
    if (globalViewPort().Get_RealCheck_Result(src) != 0) return kGlobalMarkRechecked;
    const UInt32 extra = UInt32(prefs::read<SInt32>(kPrefGlobalExtraCandidates));
    const UInt32 flags = (**src).flags;
    const bool shown = (flags & kObjFlagHidden) == 0;
    if ((extra & kGlobalExtraFlag25) && (flags & kObjFlagGlobalExtra) && shown && (**src).inspected != 0)
        return kGlobalMarkFlag25;
    if ((extra & kGlobalExtraRunWord) && (**src).runWord264 != 0 && shown) return kGlobalMarkRunWord;
    return kGlobalMarkNone;
}

} // namespace

bool isFramePicture(PicHandle picture) {
    Handle h = reinterpret_cast<Handle>(picture);
    if (h == nullptr || *h == nullptr || GetHandleSize(h) < Size(kFramePictureBytes)) return false;
    const auto* b = reinterpret_cast<const UInt8*>(*h);
    if (std::memcmp(b + kFramePictureHeadAt, kFramePictureHead, sizeof kFramePictureHead) != 0) return false;
    if (b[16] != 0xFF || (b[17] != 0xFF && b[17] != 0xFE)) return false;
    return (b[39] & 1) != 0;
}

PicHandle globalSidePicture(OBJ** source) {
    PicHandle first = nullptr;
    for (short i = 0; i < (**source).picNum; ++i) {
        PicHandle p = get_copyobjPic(source, i);
        if (p == nullptr) continue;
        if (!isFramePicture(p)) return p;
        if (first == nullptr) first = p;
    }
    return first;
}

long openPastBoard(long held, long boards, long* shown, bool* outOfRange) {
    const long pushed = globalViewPort().pushNowPast();
    if (pushed == 0) globalViewPort().swapPast(0);
    *outOfRange = false;
    *shown = held;
    if (held != 0) {
        if ((held < 0 ? -held : held) >= boards) {
            *outOfRange = true;
            *shown = 0;
        }
        globalViewPort().swapPast(*shown);
    }
    return pushed;
}

} // namespace q7n::globalview

using namespace q7n::globalview;
namespace obj = q7n::obj;

OBJ** AppendGlobalSideObj(OBJ** src, OBJ** after) {
    if (src == nullptr) return nullptr;
    OBJ** copy = appendObj(after);
    if (copy == nullptr) return nullptr;
    const UInt32 ownPrev = (**copy).prev;
    std::memcpy(reinterpret_cast<char*>(*copy) + kCopyFrom, reinterpret_cast<const char*>(*src) + kCopyFrom,
                kObjBaseSize - kCopyFrom);
    (**copy).prev = ownPrev;
    (**copy).viewRect = Rect{};
    for (const std::size_t at : kCopyCleared) obj::set<UInt32>(copy, at, 0);
    obj::set<UInt32>(copy, kObjDataHandle, 0);
    obj::set<UInt32>(copy, kObjErrPic, 0);
    obj::set<UInt32>(copy, kObjPastResult, 0);
    obj::set<UInt32>(copy, kObjPicSlots, 0);
    (**copy).refCon = 0;
    (**copy).picNum = 0;
    (**copy).candidacySize = 0;
    obj::setField(copy, kCopyBackLink, reinterpret_cast<Handle>(src));

    bool failed = false;
    obj::setField(copy, kObjPastResult, duplicate(obj::field(src, kObjPastResult), &failed));
    if (Handle data = duplicate(obj::field(src, kObjDataHandle), &failed)) {
        // An information record stays one in the copy (its NG totals mark the history), owning
        // neither the source's note nor its OK picture.
        if (isObjInfoRecord(obj::field(src, kObjDataHandle))) markObjInfoRecord(data);
        obj::setField(copy, kObjDataHandle, data);
        // The copy forgets the OK picture without taking the cell pictures with it.
        const Boolean keep = gDontClearCellPicture;
        gDontClearCellPicture = 1;
        KillOKPictureID(copy);
        gDontClearCellPicture = keep;
    }
    Handle ngPicture = obj::field(src, kObjErrPic);
    obj::setField(copy, kObjErrPic, duplicate(ngPicture, &failed));
    if (ngPicture != nullptr && (**src).picNum != 0) {
        if (PicHandle chosen = globalSidePicture(src)) {
            Handle picture = duplicate(reinterpret_cast<Handle>(chosen), &failed);
            obj::setField(copy, kObjPicSlots, picture);
            if (picture) (**copy).picNum = 1;
        }
    }
    if (failed) {
        disposeObj(copy);
        return nullptr;
    }
    if ((**src).kind == kKindPACK) (**copy).useKind = packUseKind(src);
    obj::set<SInt16>(copy, kCopyResultMark, resultMark(src));
    return copy;
}

short CopyToGlobalSide() {
    OBJ** source = getHeadObj();
    SideScope scope(kSideGlobalView);
    clearObjHiSpeed();
    OBJ** after = nullptr;
    for (OBJ** o = source; o != nullptr; o = obj::next(o)) {
        after = AppendGlobalSideObj(o, after);
        if (after == nullptr) {
            clearObjHiSpeed();
            return -1;
        }
    }
    updatePrevious();
    return 0;
}

void ClearGlobalSide() {
    SideScope scope(kSideGlobalView);
    clearObjHiSpeed();
}

OBJ** getGlobaHeadObj() {
    return getHeadObjSide(kSideGlobalView);
}

void setGloba1RectUpdate() {
    for (OBJ** o = getGlobaHeadObj(); o != nullptr; o = obj::next(o)) (**o).inspected = 0;
}

void cutGlobalOneObj(OBJ** source) {
    bool found = false;
    if (source != nullptr) {
        SideScope scope(kSideGlobalView);
        for (OBJ** o = getHeadObj(); o != nullptr; o = obj::next(o)) {
            if (obj::field(o, kCopyBackLink) != reinterpret_cast<Handle>(source)) continue;
            disposeObj(o);
            found = true;
            break;
        }
    }
    // The open window redraws without the copy; otherwise the NG list window, which may list the
    // object, is closed.
    if (found && globalViewPort().DisposeBlink()) return;
    globalViewPort().CloseNGListViewVuzo();
}
