/*
 * Keeps captured pictures in step with a cell's offset and turn. An object's attachment yields the
 * stored correction; turning replaces a world's pixels with a rotated copy, shifting moves them in
 * place, and masks with one bit per lighting-world number choose the worlds. Board and live
 * pictures have separate masks because a live shift is twice the board shift. The turn comes
 * before the shift. The NG-picture path records finished worlds in the global masks so that a
 * second call does not correct them twice.
 */
#include "inspection/cellaid/cell_aid_worlds.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "camera/doal_flags.h"
#include "camera/doal_lighting.h"
#include "camera/doal_worlds.h"
#include "checks/color/solder_bridge.h"
#include "checks/matching/adjust_pos.h"
#include "imaging/iutil/rotation.h"
#include "imaging/pixels/live_view_worlds.h"
#include "machine/lighting_state.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"
#include "model/stamps/pack_record.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"

UInt32 RotatItems10 = 0;
UInt32 RotatItems20 = 0;
UInt32 XY_Items10 = 0;
UInt32 XY_Items20 = 0;

// A through-hole object reads the main, DOAL and side lightings (kinds 1, 3 and 4): its hole
// image, the body's shadow and the body's brightness.
long ThroughHole_getAidKind(OBJ** obj) {
    if (!obj || !*obj) return 0;
    return (1L << 1) | (1L << 3) | (1L << 4);
}

// A chip field adds the main lighting, the coaxial light and the side light of the chip check
// (worlds 1, 2 and 9).
long getCellAidWorldForChipType(OBJ**) {
    return 0x206;
}

namespace {

using q7n::obj::get;

constexpr std::size_t kObjLightWorld = 195; // UInt8: the DOAL lighting-world number
constexpr std::size_t kObjRedEye = 384;     // SInt16: red-eye check on when not 0
constexpr UInt32 kRedEyeWorlds = 10;        // worlds 1 and 3

bool worldZoomed(OBJ** o) {
    return ((**o).flags & kObjFlagZoomed) != 0;
}
// World 0 yields bit 0, which the shifting code takes as the board or live frame. Numbers from 32
// up yield no bit, since shifting a 32-bit value that far is undefined.
UInt32 lightingBit(OBJ** o) {
    const UInt8 n = get<UInt8>(o, kObjLightWorld);
    return n < 32 ? (UInt32(1) << n) : 0;
}
bool sameCell(OBJ** a, OBJ** b) {
    return (**a).moveX == (**b).moveX && (**a).moveY == (**b).moveY;
}
// The kinds in the switch replace the red-eye bits instead of adding to them; the object's own
// lighting bit is joined last. A cell-aid object on world 3 gives 1 | 8 = 9, the frame and its
// lighting world.
UInt32 ownBits(OBJ** o) {
    UInt32 bits = get<SInt16>(o, kObjRedEye) != 0 ? kRedEyeWorlds : 0;
    switch ((**o).kind) {
    case kKindCHIP:
        bits = UInt32(getCellAidWorldForChipType(o));
        break;
    case kKindSBRG:
        bits = UInt32(SolderBridge_getAidKind(o));
        break;
    case kKindThroughHole:
        bits = UInt32(ThroughHole_getAidKind(o));
        break;
    case kKindCELLA:
        bits = get<UInt8>(o, kObjLightWorld) != 0 ? 1 : bits;
        break;
    default:
        break;
    }
    return bits | lightingBit(o);
}

// The lighting worlds in the order they are corrected: 8 and 9, 6 and 7 with saturation
// rejection, then 1 to 5.
std::vector<int> lightingOrder() {
    std::vector<int> order{8, 9};
    if (isDOAL_RejectSaturation()) order.insert(order.end(), {6, 7});
    for (int n = 1; n <= 5; ++n) order.push_back(n);
    return order;
}

void shiftLighting(int n, short h, short v, short zh, short zv, UInt32 unzoomedMask, UInt32 zoomedMask) {
    const UInt32 bit = UInt32(1) << n;
    if (zoomedMask & bit) CellAidOffsetWorld(GetTargetWorld(UInt8(n), 1), zh, zv);
    if (unzoomedMask & bit) CellAidOffsetWorld(GetTargetWorld(UInt8(n), 0), h, v);
}

} // namespace

// Sorts each object's worlds into the live or board mask by its zoom flag. Inspected and hidden
// objects and those of other cells are passed over, and a null cell-aid object leaves both masks
// 0. A pack adds its children's worlds and then its own.
void getSelectTargetWorlds(OBJ** cellAidObj, UInt32* unzoomed, UInt32* zoomed) {
    UInt32 u = 0, z = 0;
    for (OBJ** o = getHeadObj(); cellAidObj && o; o = q7n::obj::next(o)) {
        if ((**o).inspected || q7n::obj::isHidden(o) || !sameCell(o, cellAidObj)) continue;
        if ((**o).kind == kKindPACK) {
            SymbolObjUni** pack = q7n::pack::record(o);
            const long children = pack ? q7n::pack::packEntries(pack) : 0;
            for (long i = 0; i < children; ++i) {
                UInt32 id = 0;
                std::memcpy(&id,
                            q7n::pack::bytes(pack) + q7n::uni::kPackHeadSize +
                                std::size_t(i) * q7n::uni::kPackEntrySize + q7n::uni::kPackInstance,
                            4);
                OBJ** child = q7n::obj::fromId<OBJ>(id);
                // Hidden state and cell were tested on the pack; a child is dropped only when its
                // id does not resolve or it is already inspected. Its own zoom flag picks the
                // mask.
                if (!child || (**child).inspected) continue;
                UInt32 bits = get<SInt16>(child, kObjRedEye) != 0 ? kRedEyeWorlds : 0;
                if ((**child).kind == kKindCHIP) bits = UInt32(getCellAidWorldForChipType(child));
                bits |= lightingBit(child);
                (worldZoomed(child) ? z : u) |= bits;
            }
        }
        if ((**o).kind == kKindSLBL) z |= 1u << 5;
        (worldZoomed(o) ? z : u) |= ownBits(o);
    }
    if (unzoomed) *unzoomed = u;
    if (zoomed) *zoomed = z;
}

// The turn goes through a second world, which is copied back over the same bounds and disposed
// here. If that world cannot be made, the picture stays as it was and 0 comes back.
short RotateGWorld(GWorldPtr world, float angle) {
    if (!world) return 0;
    GWorldPtr turned = rotationGWorld(world, nullptr, angle);
    if (!turned) return 0;
    const Rect bounds = (**GetGWorldPixMap(world)).bounds;
    CopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(turned)),
             reinterpret_cast<const BitMap*>(*GetGWorldPixMap(world)), &bounds, &bounds, srcCopy, nullptr);
    DisposeGWorld(turned);
    return 1;
}

// Moves the pixels inside the world's own buffer, then paints the uncovered edges. With h = 3 and
// v = -2 in a 100 by 80 world, 78 rows of 97 pixels move; row 0 takes row 2 from column 0 to
// column 3, and the left 3 columns and bottom 2 rows turn red.
void CellAidOffsetWorld(GWorldPtr world, short h, short v) {
    if (!world || (h == 0 && v == 0)) return;
    PixMapHandle pm = GetGWorldPixMap(world);
    const Rect bounds = (**pm).bounds;
    const int width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
    const int bytes = (**pm).pixelSize / 8;
    const std::size_t rowBytes = std::size_t((**pm).rowBytes & 0x3FFF);
    auto* base = reinterpret_cast<UInt8*>((**pm).baseAddr);
    if (bytes > 0 && std::abs(h) < width && std::abs(v) < height) {
        // Rows are walked away from the shift so that no source row is overwritten before use.
        const int count = (width - std::abs(h)) * bytes;
        const int srcX = h >= 0 ? 0 : -h, dstX = h >= 0 ? h : 0;
        for (int k = 0; k < height - std::abs(v); ++k) {
            const int row = v > 0 ? height - 1 - k : k;
            std::memmove(base + std::size_t(row) * rowBytes + std::size_t(dstX * bytes),
                         base + std::size_t(row - v) * rowBytes + std::size_t(srcX * bytes),
                         std::size_t(count));
        }
    }
    {
        const q7n::qd::SavedGWorld saved(world);
        const RGBColor red{0xFFFF, 0, 0};
        RGBForeColor(&red);
        Rect strip = bounds;
        if (h > 0) strip.right = short(bounds.left + h);
        if (h < 0) strip.left = short(bounds.right + h);
        if (h != 0) PaintRect(&strip);
        strip = bounds;
        if (v > 0) strip.bottom = short(bounds.top + v);
        if (v < 0) strip.top = short(bounds.bottom + v);
        if (v != 0) PaintRect(&strip);
    }
    ForeColor(blackColor);
}

// Halves truncate toward zero: (5, -3) measured live shifts board worlds by (2, -1) and live
// worlds by (5, -3); measured on the board it shifts them by (5, -3) and (10, -6). Bit 0 of each
// mask selects the frame and its second world; the lighting worlds follow only when both DOAL
// flags are set.
void CellAidOffsetWorlds(short h, short v, Boolean zoomed, UInt32 unzoomedMask, UInt32 zoomedMask) {
    if (h == 0 && v == 0) return;
    const short uh = zoomed ? short(h / 2) : h, uv = zoomed ? short(v / 2) : v;
    const short zh = zoomed ? h : short(2 * h), zv = zoomed ? v : short(2 * v);
    if (unzoomedMask & 1) CellAidOffsetWorld(gWorld, uh, uv);
    if (zoomedMask & 1) CellAidOffsetWorld(gVDWorld, zh, zv);
    if (unzoomedMask & 1) CellAidOffsetWorld(gWorld2, uh, uv);
    if (zoomedMask & 1) CellAidOffsetWorld(gVDWorld2, zh, zv);
    if (!gHasDOAL || !gLastWantsWorld) return;
    for (int n : lightingOrder()) shiftLighting(n, uh, uv, zh, zv, unzoomedMask, zoomedMask);
}

namespace q7n::cellaid {
// Fields are copied bytewise from fixed offsets of the attachment. When it returns false, out is
// untouched. A list without a record 0 still counts as hasList, with the offset left at (0, 0).
bool storedCorrection(OBJ** obj, StoredCorrection* out) {
    if (!obj || !out) return false;
    UniObj** att = getUniversalHandle(obj, kCellAid2TypeUniversal);
    if (!att) return false;
    const auto* p = reinterpret_cast<const UInt8*>(*att);
    SInt32 rotation = 0, angle = 0;
    UInt32 listId = 0;
    std::memcpy(&rotation, p + 32, 4);
    std::memcpy(&angle, p + q7n::uni::kCellAidWord36, 4);
    std::memcpy(&listId, p + q7n::uni::kCellAidList, 4);
    *out = StoredCorrection{};
    out->rotationOn = rotation != 0;
    out->angle = angle;
    AdjustPosList** list = q7n::obj::fromId<AdjustPosList>(listId);
    if (list) {
        out->hasList = true;
        if (AdjustPosRec** rec = GetAdjustPosRecord(list, 0)) out->offset = GetAdjustPosRecOffset(rec);
    }
    return true;
}
} // namespace q7n::cellaid

void CellAid2ForOutImage(OBJ** offsetObj, OBJ** angleObj, short zoomed) {
    q7n::cellaid::StoredCorrection c;
    if (angleObj && q7n::cellaid::storedCorrection(angleObj, &c) && c.rotationOn && c.angle != 0) {
        const UInt32 m = lightingBit(angleObj);
        UInt32& done = zoomed ? RotatItems20 : RotatItems10;
        if (!(done & m)) {
            RotateGWorld(GetTargetWorld(get<UInt8>(angleObj, kObjLightWorld), zoomed ? 1 : 0),
                         float(c.angle) / 100.0f);
            done |= m;
        }
    }
    if (offsetObj && q7n::cellaid::storedCorrection(offsetObj, &c) && c.hasList &&
        (c.offset.h != 0 || c.offset.v != 0)) {
        const UInt32 m = lightingBit(offsetObj);
        // Passing the matching zoom flag with a mask for that geometry alone keeps the stored
        // offset unscaled in both branches.
        if (zoomed && !(XY_Items20 & m)) {
            CellAidOffsetWorlds(c.offset.h, c.offset.v, true, 0, m);
            XY_Items20 |= m;
        } else if (!zoomed && !(XY_Items10 & m)) {
            CellAidOffsetWorlds(c.offset.h, c.offset.v, false, m, 0);
            XY_Items10 |= m;
        }
    }
}

// Takes the first visible cell-aid object of obj's cell. A turn without an offset is still applied
// to the board world but returns 0. The done masks are not consulted, so a second call on the same
// picture corrects it again.
SInt32 CellAid2ForRealCheckMode(OBJ** obj) {
    if (!obj) return 0;
    OBJ** aid = getHeadObj();
    while (aid && !((**aid).kind == kKindCELLA && sameCell(aid, obj) && !q7n::obj::isHidden(aid)))
        aid = q7n::obj::next(aid);
    q7n::cellaid::StoredCorrection c;
    if (!aid || !q7n::cellaid::storedCorrection(aid, &c)) return 0;
    if (c.rotationOn && c.angle != 0) RotateGWorld(gWorld, float(c.angle) / 100.0f);
    if (!c.hasList || (c.offset.h == 0 && c.offset.v == 0)) return 0;
    CellAidOffsetWorlds(c.offset.h, c.offset.v, false, lightingBit(aid), 0);
    // Going through UInt16 keeps the sign bits of a negative v out of the high half: (5, -3) packs
    // as 0x0005FFFD.
    return SInt32((UInt32(UInt16(c.offset.h)) << 16) | UInt16(c.offset.v));
}
