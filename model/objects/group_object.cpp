// Combined objects of group instances.
#include "model/objects/group_object.h"

#include <algorithm>
#include <vector>

#include "imaging/fill/image_regions.h"
#include "model/objects/group_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_memory.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/store_hooks.h"
#include "model/objects/universal_impl.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"

namespace q7n::group {

namespace {

// Where the colour-replacement record keeps the inside area's percentage and sample size.
constexpr std::size_t kReplacePercent = 44;
constexpr std::size_t kReplaceSize = 36;

bool emptyCombined(const Rect& r) {
    return r.bottom <= r.top || r.right <= r.left;
}

} // namespace

bool isMarkedPicture(PicHandle picture) {
    if (!picture || !*picture) return false;
    const Handle h = reinterpret_cast<Handle>(picture);
    // Byte 39 is the last one read below, so 40 bytes is the least size that can be tested; a
    // shorter picture counts as unmarked.
    if (GetHandleSize(h) < 40) return false;
    const auto* b = reinterpret_cast<const UInt8*>(*h);
    static constexpr UInt8 kHead[] = {0x00, 0x11, 0x02, 0xFF, 0x0C, 0x00, 0xFF};
    if (!std::equal(std::begin(kHead), std::end(kHead), b + 10)) return false;
    if (b[17] != 0xFE && b[17] != 0xFF) return false;
    return (b[39] & 0x1) != 0;
}

PicHandle chosenPicture(OBJ** obj) {
    if (!obj) return nullptr;
    auto& store = q7n::hooks::Hooks<q7n::model::ObjectStoreHooks>::get();
    const short count = (**obj).picNum;
    for (short i = 0; i < count; ++i) {
        PicHandle p = store.getCopyObjPic(obj, i);
        if (p && !isMarkedPicture(p)) return p;
    }
    // Reached when the count is 0 or each counted slot was empty or marked. Picture 0 is then
    // taken even if it is marked, so a record with nothing but marked samples still shows one.
    return store.getCopyObjPic(obj, 0);
}

// Works by erasing to the background colour, so it has to run right after the record's own shape
// is painted. It also cuts what earlier members left inside the hole, and a later member may paint
// over it again.
void eraseReplaceHole(OBJ** obj, const Rect& r) {
    UniObj** replace = obj ? getUniversalHandle(obj, ReplaceColorTypeUniversal) : nullptr;
    if (!replace) return;
    const short percent = short(q7n::uni::get16(replace, kReplacePercent));
    const short size = short(q7n::uni::get16(replace, kReplaceSize));
    const Rect inside = q7n::model::groupHooks().replaceInsideRect(r, percent, size);
    EraseRect(&inside);
}

OBJ** makeCombinedObject(const Rect& r, const std::function<void()>& paint,
                         const std::function<void()>& draw) {
    if (emptyCombined(r)) return nullptr;
    GWorldPtr world = nullptr;
    if (NewGWorld(&world, 32, &r, nullptr, nullptr, 0) != noErr || !world) return nullptr;
    OBJ** rec = q7n::obj::asObj(newHandleClear(kObjBaseSize));
    if (!rec) {
        DisposeGWorld(world);
        return nullptr;
    }
    (**rec).rect = r;
    (**rec).kind = kKindRGN;
    PicHandle picture = nullptr;
    {
        q7n::qd::SavedGWorld scope(world);
        PenNormal();
        // The mask is built from the dark pixels, so the shapes must be black on white whatever
        // colours were set before.
        ForeColor(blackColor);
        BackColor(whiteColor);
        EraseRect(&r);
        paint();
        if (RgnHandle mask = myBitMapToRegion(GetGWorldPixMap(world), r, kRgnSelectDark))
            (**rec).maskRgn = q7n::obj::toId(mask);
        // The world is used twice, so the mask has to be read before this second clearing.
        // Clearing before OpenPicture keeps the erasure out of the recorded picture.
        EraseRect(&r);
        picture = OpenPicture(&r);
        draw();
        if (picture) ClosePicture();
    }
    // The scope above has already put the former port back, so the world is no longer the current
    // one when it is disposed of.
    DisposeGWorld(world);
    if (picture && !addPic(rec, picture)) {
        EraseObj(rec);
        return nullptr;
    }
    return rec;
}

} // namespace q7n::group

OBJ** MakeGroupObject(OBJ** obj, Boolean shapesOnly) {
    const std::vector<OBJ**> members = groupInstanceMembers(obj);
    // A null or ungrouped obj gives an empty list, so front() and the reads of obj further down
    // depend on this return.
    if (members.empty()) return nullptr;
    Rect u = (**members.front()).rect;
    for (OBJ** m : members) {
        const Rect& r = (**m).rect;
        // The fields run top, left, bottom, right: {10, 10, 30, 40} joined with {20, 5, 50, 30}
        // gives {10, 5, 50, 40}.
        u = Rect{std::min(u.top, r.top), std::min(u.left, r.left), std::max(u.bottom, r.bottom),
                 std::max(u.right, r.right)};
    }
    const bool soldByRegion = q7n::model::groupHooks().areaMeasureDrawRgn();
    auto paint = [&] {
        for (OBJ** m : members) {
            const Rect r = (**m).rect;
            switch ((**m).kind) {
            case kKindOVAL:
                PaintOval(&r);
                break;
            case kKindPOLY:
                if (PolyHandle p = q7n::obj::poly(m)) PaintPoly(p);
                break;
            case kKindSOLD:
                // This break leaves only the switch: a SOLD member that is not drawn by region
                // paints nothing, yet its replacement hole is still erased below.
                if (!soldByRegion) break;
                [[fallthrough]];
            case kKindRGN:
                if (RgnHandle mask = q7n::obj::maskRgn(m)) PaintRgn(mask);
                break;
            case kKindRECT:
                PaintRect(&r);
                break;
            default:
                if (!shapesOnly) PaintRect(&r);
                break;
            }
            q7n::group::eraseReplaceHole(m, r);
        }
    };
    auto& store = q7n::hooks::Hooks<q7n::model::ObjectStoreHooks>::get();
    auto draw = [&] {
        for (OBJ** m : members) {
            const SInt16 kind = (**m).kind;
            const bool shape = kind == kKindRECT || kind == kKindOVAL || kind == kKindRGN ||
                               kind == kKindPOLY || kind == kKindSOLD;
            // The five shape kinds go on even without a picture 0, since chosenPicture may find a
            // later one. Other kinds need a picture in slot 0 and shapesOnly off.
            if (!shape && (shapesOnly || !store.getCopyObjPic(m, 0))) continue;
            if (PicHandle p = q7n::group::chosenPicture(m)) {
                const Rect r = (**m).rect;
                DrawPicture(p, &r);
            }
        }
    };
    OBJ** rec = q7n::group::makeCombinedObject(u, paint, draw);
    if (!rec) return nullptr;
    (**rec).flags = (**members.front()).flags;
    (**rec).groupNo = (**obj).groupNo;
    (**rec).groupSubNo = (**obj).groupSubNo;
    (**rec).groupFlags = (**obj).groupFlags;
    return rec;
}
