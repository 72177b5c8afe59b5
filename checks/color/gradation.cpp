/*
 * Turns a packed grade code into calls of the shading operators over an area of a pixel map. The
 * low four bits of the code choose a direction, partly by the area's shape, and the twelve bits
 * above them are the level. The object form takes its code from filterParam68 and, with colour
 * pick-up on, remaps the level before falling back on the code form or the fillet kernels. Nothing
 * is kept between calls.
 */
#include "checks/color/gradation.h"

#include "checks/matching/shade_wrap.h"
#include "imaging/filters/grade.h"
#include "platform/system/system_globals.h"

namespace q7n::color {
namespace {

constexpr UInt32 kGradeFlagColorPickUp = 0x200; // bit 9
// This platform has no vector unit of its own: the fillet kernels always run where that unit
// would have replaced them.
constexpr bool kGradeHasVectorUnit = false;

// The numbers matter, because gradeFillet passes them on to GradeForFillet as a short. kGradeNone
// does not get that far: the object form hands modes above 2 to the code form first.
enum GradeDirection {
    kGradeBoth = 0,
    kGradeHorizontal = 1,
    kGradeVertical = 2,
    kGradeUpDown = 3,
    kGradeNone = -1
};

// Modes 1 and 2 are opposites for every shape. An area 40 wide and 20 high is vertical in mode 1
// and horizontal in mode 2; a square is horizontal in mode 1 and vertical in mode 2.
GradeDirection gradeDirectionOf(int mode, const Rect& area) {
    const int h = area.bottom - area.top, w = area.right - area.left;
    switch (mode) {
    case 0:
        return kGradeBoth;
    case 1:
        return h < w ? kGradeVertical : kGradeHorizontal;
    case 2:
        return h >= w ? kGradeVertical : kGradeHorizontal;
    case 3:
        return kGradeUpDown;
    default:
        return kGradeNone;
    }
}

void gradeFillet(PixMapHandle pixels, Rect* area, short kernel, GradeDirection d) {
    if (kGradeHasVectorUnit) return;
    GradeForFillet(pixels, area, &kernel, short(d));
}

} // namespace

void doGrade(PixMapHandle pixels, Rect* area, short code) {
    if (!pixels || !area) return;
    const GradeDirection d = gradeDirectionOf(code & 0xF, *area);
    // The unsigned cast keeps a code with its top bit set from giving a negative level.
    const short level = short(UInt16(code) >> 4);
    if (level == 0) {
        switch (d) {
        case kGradeBoth:
            Grade(pixels, area);
            break;
        case kGradeHorizontal:
            GradeH(pixels, area, 0);
            break;
        case kGradeVertical:
            GradeV(pixels, area, 0);
            break;
        case kGradeUpDown:
            GradeUD(pixels, area);
            break;
        case kGradeNone:
            break;
        }
        return;
    }
    switch (d) {
    case kGradeBoth:
        GradeBigHV(pixels, area, level);
        break;
    case kGradeHorizontal:
        GradeBigH(pixels, area, level);
        break;
    case kGradeVertical:
        GradeBigV(pixels, area, level);
        break;
    case kGradeUpDown:
        GradeBigUD(pixels, area, level);
        break;
    case kGradeNone:
        break;
    }
}

void doGrade(PixMapHandle pixels, Rect* area, OBJ** obj) {
    if (!pixels || !area || !obj || !*obj) return;
    const short code = (**obj).filterParam68;
    if (!((**obj).flags & kGradeFlagColorPickUp)) {
        doGrade(pixels, area, code);
        return;
    }
    // The fillet variant: the levels are shifted down by two, and levels 0 to 3 bring the fillet
    // kernels in.
    const int level = UInt16(code) >> 4, mode = code & 0xF;
    // These modes have no fillet variant, so their level is used unshifted.
    if (mode > 2) {
        doGrade(pixels, area, code);
        return;
    }
    const GradeDirection d = mode == 0 ? kGradeBoth : gradeDirectionOf(mode, *area);
    if (level < 2) {
        gradeFillet(pixels, area, 2, d);
        return;
    }
    if (level == 2 || level == 3) {
        if (d != kGradeBoth)
            doGrade(pixels, area, short((1 << 4) | mode));
        else if (gHasSSE || kGradeHasVectorUnit)
            VecShade(pixels, *area);
        else
            Grade(pixels, area);
        // Level 3 is level 2 followed by a fillet pass with kernel 4 over the shaded result.
        if (level == 3) gradeFillet(pixels, area, 4, d);
        return;
    }
    // The level is at least 4 here, so the shifted one is at least 2 and the large kernels run:
    // code 0x51 becomes 0x31.
    doGrade(pixels, area, short(((level - 2) << 4) | mode));
}

} // namespace q7n::color
