// The object filter chain of the run.
#include "inspection/filtering.h"

#include "camera/camera_kind.h"
#include "camera/live_capture.h"
#include "checks/color/gradation.h"
#include "checks/color/pick_up_color.h"
#include "checks/matching/color_emphasis.h"
#include "imaging/filters/binarise.h"
#include "imaging/filters/color_stats.h"
#include "imaging/filters/contrast.h"
#include "imaging/filters/edges.h"
#include "imaging/labelling/draw_tools.h"
#include "imaging/pixels/side_led.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/quickdraw.h"

namespace {

using namespace q7n::inspection;
namespace obj = q7n::obj;

// Preference fields of the chain.
constexpr std::size_t kPrefCharacterThreshold = 44;  // 32-bit; 0: no binarisation for markings
constexpr std::size_t kPrefEmphasisParameter = 1830; // 32-bit
// The capture back end whose pictures take the object's gamma, and the display mode bit that
// does the same.
constexpr SInt32 kGammaCaptureBoard = 8;
constexpr SInt32 kGammaWindowFace = 0x8;

// The lamp code of the blur-based binarisation: 1 blue side lamp, 2 red, 0 not known.
long sideLampCode() {
    return gSideLedIsBlue == 1 ? 1 : gSideLedIsBlue == 0 ? 2 : 0;
}

} // namespace

void filtering(GWorldPtr world, Rect rect, GWorldPtr work, OBJ** o, long averaging) {
    if (!world || !o || !*o) return;
    PixMapHandle pm = GetGWorldPixMap(world);
    const GWorldFlags pixelsState = GetPixelsState(pm); // the caller's lock is given back as found
    LockPixels(pm);

    const SInt16 gamma = obj::get<SInt16>(o, kObjFilterGamma);
    if (gamma != 0 && (isPCIVideo == kGammaCaptureBoard || (isRenewalWindowFace & kGammaWindowFace)) &&
        !(gHasDOAL2 && gMMCBIs198_RGB))
        ::HS_tmpGamma(world, &rect, gamma);

    const UInt32 flags = (**o).flags;
    const SInt16 level = obj::get<SInt16>(o, kObjFilterLevel);
    if (flags & kObjFilterRedScale)
        ::PickUpColorEffect(world, rect, SInt16(q7n::prefs::read<SInt32>(kPrefSideLedIsBlue)), level, 0);

    const UInt8 colour = obj::get<UInt8>(o, kObjFilterEmphasis);
    if (colour != 0)
        ::EmphasisColor(world, rect, colour, obj::get<UInt8>(o, kObjFilterEmphasis + 1),
                        q7n::prefs::read<SInt32>(kPrefEmphasisParameter));

    const SInt32 white = obj::get<SInt32>(o, kObjFilterWhiteLevel);
    bool averaged = false;
    if (SInt16(UInt32(white) >> 16) == kFilterHighContrast) {
        ::HiContrast(pm, rect, averaging, white);
        averaged = true; // the high contrast took the averaging in
    } else if (flags & kObjFilterBW) {
        const SInt32 threshold = q7n::prefs::read<SInt32>(kPrefCharacterThreshold);
        if (level == kFilterAveragingOnly)
            ::averaging(pm, &rect, 1001);
        else if (level != kFilterAutomaticBW && threshold != 0)
            ::moji(pm, rect, threshold - level);
        else if (gMMCBIs198_RGB && obj::get<UInt8>(o, kObjFilterMLBinarise) != 0)
            ::autoBW_forML(world, &rect, sideLampCode());
        else
            ::autoBW(pm, &rect, 0);
    }

    if (flags & kObjFilterEdge) ::Edge(pm, &rect);
    if (flags & kObjFilterGrade) q7n::color::doGrade(pm, &rect, o);

    if (!averaged) ::HiContrast2(pm, work ? GetGWorldPixMap(work) : nullptr, rect, averaging, white);
    SetPixelsState(pm, pixelsState);
}
