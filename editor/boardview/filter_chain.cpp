#include "editor/boardview/filter_chain.h"

#include "checks/matching/shade_wrap.h"
#include "imaging/filters/grade.h"
#include "imaging/pixels/side_led.h"
#include "machine/controller_flags.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/quickdraw.h"

Q7N_HOOK_BAG(q7n::boardview::FilterChainOps)

namespace q7n::boardview {
namespace {

constexpr UInt32 kFlagColorPickUp = 0x200;  // bit 9
constexpr UInt32 kFlagGradation = 0x400;    // bit 10
constexpr UInt32 kFlagEdge = 0x800;         // bit 11
constexpr UInt32 kFlagBump = 0x1000;        // bit 12
constexpr UInt32 kFlagLetterOrBW = 0x10000; // bit 16
constexpr std::size_t kObjMLBinarise = 216; // 8-bit switch of the blur-based binarisation
constexpr SInt16 kLetterAveragingOnly = -16;
constexpr SInt16 kLetterNoSearch = 15;
// This platform has no vector unit of its own: the fillet kernels always run where that unit
// would have replaced them.
constexpr bool kHasVectorUnit = false;

enum Direction { kBoth = 0, kHorizontal = 1, kVertical = 2, kUpDown = 3, kNone = -1 };

Direction directionOf(int mode, const Rect& area) {
    const int h = area.bottom - area.top, w = area.right - area.left;
    switch (mode) {
    case 0:
        return kBoth;
    case 1:
        return h < w ? kVertical : kHorizontal;
    case 2:
        return h >= w ? kVertical : kHorizontal;
    case 3:
        return kUpDown;
    default:
        return kNone;
    }
}

void fillet(PixMapHandle pixels, Rect* area, short kernel, Direction d) {
    if (kHasVectorUnit) return;
    GradeForFillet(pixels, area, &kernel, short(d));
}

} // namespace

void doGrade(PixMapHandle pixels, Rect* area, short code) {
    if (!pixels || !area) return;
    const Direction d = directionOf(code & 0xF, *area);
    const short level = short(UInt16(code) >> 4);
    if (level == 0) {
        switch (d) {
        case kBoth:
            Grade(pixels, area);
            break;
        case kHorizontal:
            GradeH(pixels, area, 0);
            break;
        case kVertical:
            GradeV(pixels, area, 0);
            break;
        case kUpDown:
            GradeUD(pixels, area);
            break;
        case kNone:
            break;
        }
        return;
    }
    switch (d) {
    case kBoth:
        GradeBigHV(pixels, area, level);
        break;
    case kHorizontal:
        GradeBigH(pixels, area, level);
        break;
    case kVertical:
        GradeBigV(pixels, area, level);
        break;
    case kUpDown:
        GradeBigUD(pixels, area, level);
        break;
    case kNone:
        break;
    }
}

void doGrade(PixMapHandle pixels, Rect* area, OBJ** obj) {
    if (!pixels || !area || !obj || !*obj) return;
    const short code = (**obj).filterParam68;
    if (!((**obj).flags & kFlagColorPickUp)) {
        doGrade(pixels, area, code);
        return;
    }
    // The fillet variant: the levels are shifted down by two, and levels 0 to 3 bring the fillet
    // kernels in.
    const int level = UInt16(code) >> 4, mode = code & 0xF;
    if (mode > 2) {
        doGrade(pixels, area, code);
        return;
    }
    const Direction d = mode == 0 ? kBoth : directionOf(mode, *area);
    if (level < 2) {
        fillet(pixels, area, 2, d);
        return;
    }
    if (level == 2 || level == 3) {
        if (d != kBoth)
            doGrade(pixels, area, short((1 << 4) | mode));
        else if (gHasSSE || kHasVectorUnit)
            VecShade(pixels, *area);
        else
            Grade(pixels, area);
        if (level == 3) fillet(pixels, area, 4, d);
        return;
    }
    doGrade(pixels, area, short(((level - 2) << 4) | mode));
}

void TestFilters2(CGrafPtr port, OBJ** obj, Rect area) {
    if (!port || !obj || !*obj) return;
    auto& ops = filterChainOps();
    PixMapHandle pixels = GetPortPixMap(port);
    const OBJ& o = **obj;
    const UInt32 flags = o.flags;
    const SInt16 level = o.filterParam72;

    if (flags & kFlagColorPickUp)
        ops.PickUpColorEffect(port, area, prefs::read<SInt16>(kPrefColorPickUpParam), level);
    if (o.kindByte102 != 0)
        ops.EmphasisColor(port, area, o.kindByte102, o.kindByte103,
                          prefs::read<SInt32>(kPrefColorEmphasisParam));

    const bool plainHiContrast = (UInt32(o.filterParam62) >> 16) == 0xFFF1;
    if (plainHiContrast) {
        ops.HiContrast(pixels, area, o.filterParam62);
    } else if (flags & kFlagLetterOrBW) {
        const SInt32 base = prefs::read<SInt32>(kPrefLetterBaseLevel);
        if (level == kLetterAveragingOnly)
            ops.averaging(pixels, &area, 1001);
        else if (level != kLetterNoSearch && base != 0)
            ops.moji(pixels, area, base - level);
        else if (gMMCBIs198_RGB && obj::get<UInt8>(obj, kObjMLBinarise) != 0)
            ops.autoBW_forML(port, &area, gSideLedIsBlue ? 1 : 2);
        else
            ops.autoBW(pixels, &area, 0);
    }
    if (flags & kFlagEdge) ops.Edge(pixels, &area);
    if (flags & kFlagGradation) ops.doGrade(pixels, &area, obj);
    if (!(flags & kFlagBump) || plainHiContrast) return;

    const SInt8 bump = SInt8((**obj).filterByte76);
    if (bump <= 1) {
        // The object's own size comes back after the step.
        (**obj).filterByte76 = UInt8(SInt8(myConfig[kConfigBumpSize]));
        ops.HiContrast2(pixels, nullptr, area, SInt8((**obj).filterByte76), (**obj).filterParam62);
        (**obj).filterByte76 = UInt8(bump);
        return;
    }
    GWorldPtr relief = nullptr;
    if (NewGWorld(&relief, (**pixels).pixelSize, &area, nullptr, nullptr, 0) != 0 || !relief) return;
    PixMapHandle reliefPixels = GetGWorldPixMap(relief);
    ops.preparBump(reliefPixels, bump);
    ops.HiContrast2(pixels, reliefPixels, area, bump, (**obj).filterParam62);
    DisposeGWorld(relief);
}

} // namespace q7n::boardview
