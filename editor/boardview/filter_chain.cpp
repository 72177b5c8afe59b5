/*
 * Runs an object's pre-filters over an image area and shows the outcome on a stored picture and on
 * the live frame. TestFilters chooses a source world and makes two work worlds; for each test it
 * brings the pixels into the first, turned where needed, applies the gamma step and TestFilters2,
 * and copies the result out for display. TestFilters2 works in place, so a filter sees what the
 * one before it left and the order of steps shapes the result. The bump size and the picture slot
 * are borrowed from the object during a call and put back.
 */
#include "editor/boardview/filter_chain.h"

#include "camera/doal_worlds.h"
#include "camera/live_capture.h" // isRenewalWindowFace
#include "camera/live_view_step.h"
#include "checks/color/gradation.h"
#include "checks/matching/shade_wrap.h"
#include "editor/boardview/preview_strip.h"
#include "editor/boardview/refind.h"
#include "editor/boardview/zoom_attribute.h"
#include "files/stamp_reference_pictures.h"
#include "imaging/filters/grade.h"
#include "imaging/labelling/draw_tools.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/side_led.h"
#include "imaging/tasks/world_copies.h"
#include "inspection/cell_aid.h"
#include "inspection/run_state.h"
#include "inspection/view_zoom.h"
#include "machine/auto_adjust_move_point.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "model/objects/store_hooks.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/turns/pix_turns.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/qd/pictures.h"
#include "platform/qd/view_ports.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"

Q7N_HOOK_BAG(q7n::boardview::FilterTestHooks)

namespace q7n::boardview {
namespace {

constexpr UInt32 kChainFlagColorPickUp = 0x200;  // bit 9
constexpr UInt32 kChainFlagGradation = 0x400;    // bit 10
constexpr UInt32 kChainFlagEdge = 0x800;         // bit 11
constexpr UInt32 kChainFlagBump = 0x1000;        // bit 12
constexpr UInt32 kChainFlagLetterOrBW = 0x10000; // bit 16
constexpr std::size_t kChainObjMLBinarise = 216; // 8-bit switch of the blur-based binarisation
// This value and the next are reserved settings of filterParam72: they choose a way of binarising
// and are not subtracted from the base level.
constexpr SInt16 kChainLetterAveragingOnly = -16;
constexpr SInt16 kChainLetterNoSearch = 15;

} // namespace

void TestFilters2(CGrafPtr port, OBJ** obj, Rect area) {
    if (!port || !obj || !*obj) return;
    PixMapHandle pixels = GetPortPixMap(port);
    const OBJ& o = **obj;
    const UInt32 flags = o.flags;
    const SInt16 level = o.filterParam72;

    if (flags & kChainFlagColorPickUp)
        ::PickUpColorEffect(port, area, SInt16(prefs::read<SInt32>(kPrefSideLedIsBlue)), level, 0);
    if (o.kindByte102 != 0)
        ::EmphasisColor(port, area, o.kindByte102, o.kindByte103,
                        prefs::read<SInt32>(kPrefColorEmphasisParam));

    // An upper half of 0xFFF1, which is -15 as a signed 16-bit number, selects plain high
    // contrast. It replaces the letter or black and white step and also ends the chain before the
    // bump step; edge and gradation still run.
    const bool plainHiContrast = (UInt32(o.filterParam62) >> 16) == 0xFFF1;
    if (plainHiContrast) {
        ::HiContrast(pixels, area, 0, o.filterParam62);
    } else if (flags & kChainFlagLetterOrBW) {
        // For ordinary levels moji gets base minus level: a base of 120 and a level of 20 give
        // 100. A base of 0 or a level of 15 passes moji by and leads to automatic black and white.
        const SInt32 base = prefs::read<SInt32>(kPrefLetterBaseLevel);
        if (level == kChainLetterAveragingOnly)
            ::averaging(pixels, &area, 1001);
        else if (level != kChainLetterNoSearch && base != 0)
            ::moji(pixels, area, base - level);
        else if (gMMCBIs198_RGB && obj::get<UInt8>(obj, kChainObjMLBinarise) != 0)
            ::autoBW_forML(port, &area, gSideLedIsBlue ? 1 : 2);
        else
            ::autoBW(pixels, &area, 0);
    }
    if (flags & kChainFlagEdge) ::Edge(pixels, &area);
    if (flags & kChainFlagGradation) doGrade(pixels, &area, obj);
    if (!(flags & kChainFlagBump) || plainHiContrast) return;

    const SInt8 bump = SInt8((**obj).filterByte76);
    // A size of 1 or less, negative bytes included, means the configured size and no relief world.
    if (bump <= 1) {
        // The object's own size comes back after the step.
        (**obj).filterByte76 = UInt8(SInt8(myConfig[kConfigBumpSize]));
        ::HiContrast2(pixels, nullptr, area, SInt8((**obj).filterByte76), (**obj).filterParam62);
        (**obj).filterByte76 = UInt8(bump);
        return;
    }
    GWorldPtr relief = nullptr;
    // The relief takes the board world's depth (the port's when there is none).
    const short depth = gWorld ? GetPixDepth(GetGWorldPixMap(gWorld)) : (**pixels).pixelSize;
    // The relief world has the bounds of area, so one rectangle addresses both it and the image.
    // If it cannot be made, the bump step is dropped and the results of the earlier steps stay in
    // the pixels.
    if (NewGWorld(&relief, depth, &area, nullptr, nullptr, 0) != 0 || !relief) return;
    PixMapHandle reliefPixels = GetGWorldPixMap(relief);
    ::preparBump(reliefPixels, bump);
    ::HiContrast2(pixels, reliefPixels, area, bump, (**obj).filterParam62);
    DisposeGWorld(relief);
}

namespace {

constexpr std::size_t kChainGammaType = 416; // signed 16-bit
constexpr short kChainGrabJob = 6;

// CopyBits tells a PixMap from a BitMap by the top bits of rowBytes, so a cast is enough. The
// pointer comes straight from the handle, so fetch it anew for each copy instead of keeping it.
const BitMap* chainBits(PixMapHandle pm) {
    return reinterpret_cast<const BitMap*>(*pm);
}

// A work world over r of depth; null when it cannot be made.
GWorldPtr chainWorld(short depth, const Rect& r) {
    // The bounds r become the world's own coordinates, so object rectangles can be used in it
    // unshifted. The caller disposes of the world.
    GWorldPtr w = nullptr;
    if (NewGWorld(&w, depth, &r, nullptr, nullptr, 0) != 0) return nullptr;
    return w;
}

// Runs before the filters so that they work on corrected pixels. Type 0 leaves the image alone,
// and so do gMMCBIs198_RGB and gHasDOAL when both are set.
void chainGamma(GWorldPtr world, Rect area, OBJ** obj) {
    if (gMMCBIs198_RGB && gHasDOAL) return;
    const SInt16 type = obj::get<SInt16>(obj, kChainGammaType);
    // No capture card of the kind that carries its own gamma exists here: only the display mode
    // asks for it.
    if (type != 0 && (isRenewalWindowFace & 0x8)) HS_tmpGamma(world, &area, type);
}

} // namespace

void TestFilters(WindowRef window, OBJ** obj) {
    if (!obj || !*obj) return;
    auto& shell = filterTestHooks();
    clearCellAidAll();
    doSGIdle(window, kChainGrabJob);
    VDWorld2WorldToCenter();

    const bool zoomed = ((**obj).flags & kObjFlagZoomed) != 0;
    const bool twoWorlds = inspection::viewZoomState().twoWorlds;
    const bool analysis = analyzeFromVuzo != 0;
    // A zoomed object reads gVDWorld only when the view keeps two worlds. In analysis mode the
    // source supplies just the pixel depth of the work worlds, because the live test is skipped.
    GWorldPtr source = (zoomed && twoWorlds) ? gVDWorld : gWorld;
    if (analysis && (**obj).worldNo != 0)
        source = machine::autoAdjustHooks().GetTargetWorld(UInt8((**obj).worldNo), zoomed ? 1 : 0);
    if (!source) return;
    PixMapHandle sourcePixels = GetGWorldPixMap(source);

    const Rect frame = (**obj).rect;
    Rect work = frame;
    EnoughRect(&work, 3);
    const short depth = GetPixDepth(sourcePixels);
    GWorldPtr a = chainWorld(depth, work);
    GWorldPtr b = chainWorld(depth, work);
    // Either allocation can fail alone, so whichever world was made is released.
    if (!a || !b) {
        if (a) DisposeGWorld(a);
        if (b) DisposeGWorld(b);
        return;
    }
    PixMapHandle aPixels = GetGWorldPixMap(a), bPixels = GetGWorldPixMap(b);
    const bool rotatedRect = (**obj).rollRectFlag != 0;
    const long angle = (**obj).rollAngle;
    // The picture test.
    const SInt16 index = gSelPicNum;
    // The current picture number must fall within this object's pictures: with picNum 3, indexes 0
    // to 2 are tested and others go on to the live test.
    if ((**obj).picNum > 0 && index >= 0 && index < (**obj).picNum) {
        PicHandle picture = obj::picSlot(obj, index);
        if (!picture) picture = ::get_copyobjPic(obj, short(index));
        if (picture) {
            {
                const q7n::qd::SavedGWorld drawing(b);
                DrawPicture(picture, &frame);
            }
            // A rotated rectangle is turned into a, filtered over rect2 and turned back by the
            // opposite angle. Without that flag the frame is copied straight even if rollAngle is
            // not zero; only the live test turns for it.
            const Rect second = (**obj).rect2;
            if (rotatedRect)
                CopyBitsAngleA(bPixels, aPixels, &second, angle, 0, 0);
            else
                CopyBits(chainBits(bPixels), chainBits(aPixels), &frame, &frame, srcCopy, nullptr);
            chainGamma(a, frame, obj);
            TestFilters2(a, obj, rotatedRect ? second : frame);
            // Turning back lands in a work world, which only the turning copy can write to.
            if (rotatedRect)
                CopyBitsAngleA(aPixels, bPixels, &second, -angle, 0, 0);
            else
                CopyBits(chainBits(aPixels), chainBits(bPixels), &frame, &frame, srcCopy, nullptr);
            if (PicHandle test = GWorld2PicHandle(b, &frame)) {
                // The slot shows the test picture for the drawing and gets its own handle back.
                const UInt32 own = obj::picSlotId(obj, index);
                obj::setPicSlot(obj, index, test);
                shell.preViewPic(obj, index);
                // The own handle returns before the test picture is disposed of, so the slot does
                // not keep a freed picture.
                obj::setPicSlotId(obj, index, own);
                DisposeHandle(Handle(test));
            }
        }
    }

    // The live test.
    if (!analysis) {
        const Rect area = rotatedRect ? (**obj).rect2 : frame;
        // An object with only a roll angle is fetched by -angle, a rotated rectangle by +angle.
        // The drawing into the window below uses the opposite sign each time, which restores the
        // slant.
        const bool turned = angle != 0 && !rotatedRect && (**obj).kind != kKindLBADM;
        if (turned)
            CopyBitsAngleA(sourcePixels, aPixels, &area, -angle, 0, 0);
        else if (rotatedRect)
            CopyBitsAngleA(sourcePixels, aPixels, &area, angle, 0, 0);
        else
            CopyBits(chainBits(sourcePixels), chainBits(aPixels), &area, &area, srcCopy, nullptr);
        chainGamma(a, area, obj);
        TestFilters2(a, obj, area);
        // area stays in world coordinates as the copy's source while view is carried to window
        // coordinates, so filtering happens at world scale and only the shown result is scaled.
        Rect view = area;
        adjustScaleTvRect2(&view);
        if (twoWorlds) RectToViewRect(&view, short(zoomed ? 1 : 0));
        if (CGrafPtr port = window ? GetWindowPort(window) : nullptr) {
            PixMapHandle windowPixels = GetPortPixMap(port);
            if (turned)
                CopyBitsAngleB(aPixels, windowPixels, &area, &view, angle, 0);
            else if (rotatedRect)
                CopyBitsAngleB(aPixels, windowPixels, &area, &view, -angle, 0);
            else
                CopyBits(chainBits(aPixels), chainBits(windowPixels), &area, &view, srcCopy, nullptr);
        }
    }
    DisposeGWorld(a);
    DisposeGWorld(b);
}

} // namespace q7n::boardview
