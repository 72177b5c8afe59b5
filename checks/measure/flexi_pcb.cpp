// The flexible-PCB pattern check. Images of one local-mean stage, all the object image's size:
//   A  the object image (display background);  B  A with the contrast applied, then its classes
//   (white bright, black dark, grey neutral);  C  B's local mean, grey;  D  the local mean before
//   the grey step (mean preview only);  S  the sensitivity map (red byte: the dark boost);
//   E, F  copies of the classes, masked, dilated and labelled for the bright and the dark blobs.
// Everything lives inside one call except the object's result block, the controller's fields and
// the candidates the panel keeps.
#include "checks/measure/flexi_pcb.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "checks/matching/buffer_bridge.h"
#include "checks/matching/filters.h"
#include "checks/matching/ic_image_ops.h"
#include "checks/matching/point_ops.h"
#include "checks/measure/flexi_stamp.h"
#include "checks/measure/solder_ball_block.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/angle_world.h"
#include "inspection/diff_cell_grid.h"
#include "machine/controller_flags.h"
#include "model/objects/obj_lists.h"
#include "model/stamps/stamp_store.h"
#include "platform/cocoa/cocoa_geometry.h"
#include "platform/resources/resources.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"

namespace q7n::measure {

namespace {

using flexi::flexiGrown;
using flexi::flexiUnion;
inline void flexiSet(UInt8* p, UInt8 a, UInt8 r, UInt8 g, UInt8 bl) {
    p[0] = a, p[1] = r, p[2] = g, p[3] = bl;
}
inline bool flexiWhite(const UInt8* p) {
    return p[1] == 255 && p[2] == 255 && p[3] == 255;
}

// The buffer is zeroed and its rows are packed at four bytes a pixel. Whatever o held is released
// before the size is checked, so a false return leaves no older image behind. AM_BGW relies on
// this when it tests S.b.data.
bool flexiAlloc(OwnedVimageBuffer& o, long width, long height) {
    o.reset();
    if (width <= 0 || height <= 0) return false;
    const std::size_t rowBytes = std::size_t(width) * 4;
    void* data = std::calloc(std::size_t(height) * rowBytes, 1);
    if (!data) return false;
    o.reset(vImage_Buffer{data, vImagePixelCount(height), vImagePixelCount(width), rowBytes});
    return true;
}
// Copies row by row because the source may have padding at the end of its rows while the copy has
// none. src must not be the buffer o itself owns, since flexiAlloc releases that one before the
// first row is read.
bool flexiCopy(OwnedVimageBuffer& o, const vImage_Buffer& src) {
    if (!src.data || !flexiAlloc(o, long(src.width), long(src.height))) return false;
    for (vImagePixelCount y = 0; y < src.height; ++y)
        std::memcpy(flexi::flexiPx(o.b, 0, long(y)), flexi::flexiPx(src, 0, long(y)), src.width * 4);
    return true;
}
// Only the area common to both images is copied; dst keeps its size and its row layout.
void flexiCopyInto(vImage_Buffer& dst, const vImage_Buffer& src) {
    for (vImagePixelCount y = 0; y < std::min(src.height, dst.height); ++y)
        std::memcpy(flexi::flexiPx(dst, 0, long(y)), flexi::flexiPx(src, 0, long(y)),
                    std::min(src.width, dst.width) * 4);
}

// The blob's rectangle sides as whole pixels.
void flexiSides(const NSRect& r, int& w, int& h) {
    w = int(std::lround(r.size.width));
    h = int(std::lround(r.size.height));
}
// The sides are those of the dilated blobs that AM_BGW labels. A blob passes when it is long or at
// least 3 by 3, and no side exceeds 24: 10 by 1 and 3 by 3 pass, 9 by 2 and 25 by 10 do not.
bool flexiSizeTest(int w, int h) {
    return (h > 9 || w > 9 || (w > 2 && h > 2)) && w <= 24 && h <= 24;
}
// Shorter side over longer side, so the result lies in 0..1 whichever way the blob lies. Two zero
// sides give 0 instead of a division by zero.
double flexiAspect(int w, int h) {
    const int hi = std::max(w, h);
    return hi > 0 ? double(std::min(w, h)) / hi : 0.0;
}

// The text of a key in the check's string table, in the current encoding, at most 255 bytes.
void flexiText(const char* key, char (&text)[256]) {
    // The key goes in first, cut to 255 bytes, and the cleared last byte terminates it. A key
    // absent from the string table also stands in for its own text below.
    std::memset(text, 0, sizeof text);
    std::strncpy(text, key, sizeof text - 1);
    const std::string localised = res::localizedString(key, kFlexiStringTable).value_or(key);
    GetEncodingStringFromUTF8(localised.c_str(), text, int(sizeof text));
}

// The classified pixels whose mask pixel is outside the region become neutral.
void flexiNeutralOutside(vImage_Buffer& image, const vImage_Buffer& mask) {
    // The mask is black (red 0) inside the region and must be at least as large as the image. Grey
    // 128 drops out of both searches: it is not white, and inverted it is 127, which labeling does
    // not accept either.
    for (vImagePixelCount y = 0; y < image.height; ++y)
        for (vImagePixelCount x = 0; x < image.width; ++x)
            if (flexi::flexiPx(mask, long(x), long(y))[1] != 0)
                flexiSet(flexi::flexiPx(image, long(x), long(y)), 255, 128, 128, 128);
}

} // namespace

// The two branches meet at 32 for a setting of 0. Upwards the limit falls by one per step (10
// gives 22); downwards it rises with the square (-5 gives 32 + 25 = 57), so negative settings
// widen it much faster.
int flexiUpper(int white) {
    return white >= 0 ? 32 - white : 32 + white * white;
}
// Linear in both directions: 0 gives -32, 10 gives -22 and -10 gives -42, so a larger setting
// brings the limit nearer to the local mean.
int flexiLower(int black) {
    return black - 32;
}

// The aspect must be strictly above one half: 12 by 7 is kept, while 12 by 6 gives exactly 0.5 and
// is dropped.
bool flexiBrightBlobKept(int w, int h) {
    return flexiSizeTest(w, h) && flexiAspect(w, h) > 0.5;
}

// Example for 12 by 4, aspect 0.33: with 40 pixels the fill is 40 / 48 = 0.83, so the ratio
// becomes 1 and the blob is kept; with all 48 pixels the fill is 1, the ratio stays 0.33 and the
// blob is dropped as a solid bar.
bool flexiDarkBlobKept(int w, int h, long count) {
    if (!flexiSizeTest(w, h) || count == 0) return false;
    double ratio = flexiAspect(w, h);
    // An elongated dark blob that does not fill its rectangle is judged as a compact one.
    if (ratio <= 0.5 && double(count) / (double(w) * h) <= 0.95) ratio = 1;
    return ratio > 0.5;
}

// An object with a positive stampNo takes its settings from that stamp; if the stamp cannot be
// found, the object's own fields are used. A null object gives the defaults of FlexiParams.
FlexiParams flexiParams(OBJ** obj) {
    FlexiParams p;
    if (!obj || !*obj) return p;
    OBJ** src = obj;
    if ((**obj).stampNo > 0)
        if (OBJ** stamp = getShapeObj2((**obj).stampNo)) src = stamp;
    // Black and white are signed bytes, which lets a negative white setting reach the quadratic
    // branch of flexiUpper. blackEx is unsigned.
    p.black = obj::get<SInt8>(src, kObjFlexiBlack);
    p.white = obj::get<SInt8>(src, kObjFlexiWhite);
    p.integralW = obj::get<SInt16>(src, kObjFlexiIntegralW);
    p.integralH = obj::get<SInt16>(src, kObjFlexiIntegralH);
    p.blackEx = obj::get<UInt8>(src, kObjFlexiBlackEx);
    // Only stamp windows are replaced here. An object's own zero or negative window is passed on
    // as stored, and AM_BGW puts in the same default before it averages.
    if (src != obj) {
        if (p.integralW <= 0) p.integralW = kFlexiDefaultWindow;
        if (p.integralH <= 0) p.integralH = kFlexiDefaultWindow;
    }
    return p;
}

// Paints the region black on a white image. False means there is no mask, and AM_BGW then searches
// the whole image. True with a mask left entirely white means that no pixel counts as inside, so
// every class becomes neutral.
bool flexiMaskImage(OBJ** obj, int width, int height, OwnedVimageBuffer& out) {
    out.reset();
    if (!obj || !*obj || width <= 0 || height <= 0) return false;
    RgnHandle rgn = obj::maskRgn(obj);
    if (!rgn || !*rgn) return false;
    if (!flexiAlloc(out, width, height)) return false;
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x) flexiSet(flexi::flexiPx(out.b, x, y), 255, 255, 255, 255);
    const Rect whole{0, 0, short(height), short(width)};
    // Spans are half open, x0 included and x1 not, and are clipped here, so callers may pass
    // coordinates beyond the image.
    auto paintBlack = [&](long y, long x0, long x1) {
        if (y < 0 || y >= height) return;
        for (long x = std::max(0L, x0); x < std::min(long(width), x1); ++x)
            flexiSet(flexi::flexiPx(out.b, x, y), 255, 0, 0, 0);
    };
    Rect box{};
    GetRegionBounds(rgn, &box);
    if (IsRegionRectangular(rgn)) {
        // The rectangle follows the object's rectangle onto the image.
        const Rect from = (**obj).rect;
        const long fw = from.right - from.left, fh = from.bottom - from.top;
        // An object rectangle without area would make the mappings below divide by zero.
        if (fw <= 0 || fh <= 0) return true;
        // Scales from object to image coordinates. With the object from 100 to 300 and an image
        // 400 wide, h = 150 gives 50 * 400 / 200 = 100. Multiplying before dividing keeps the
        // precision of the integer arithmetic.
        auto mapH = [&](long h) { return (h - from.left) * width / fw; };
        auto mapV = [&](long v) { return (v - from.top) * height / fh; };
        for (long y = std::max(0L, mapV(box.top)); y < std::min(long(height), mapV(box.bottom)); ++y)
            paintBlack(y, mapH(box.left), mapH(box.right));
        return true;
    }
    RgnHandle mapped = NewRgn();
    if (!mapped) return true;
    // MapRgn changes the region it is given, so it works on a copy and the object's own region
    // keeps its coordinates.
    CopyRgn(rgn, mapped);
    // Unlike the rectangular case, the source here is the region's own bounding box, so the shape
    // is stretched until it touches all four sides of the image.
    MapRgn(mapped, &box, &whole);
    rgn::forEachRow(mapped, [&](short v, std::span<const rgn::Span> spans) {
        for (const rgn::Span& s : spans) paintBlack(v, s.h0, s.h1);
    });
    DisposeRgn(mapped);
    return true;
}

// The allocation is tried once, on the first call. If it fails, the null pointer is kept and every
// later call returns it too, so callers must test the result.
FlexiPCB* FlexiPCB::sharedController() {
    static FlexiPCB* shared = new (std::nothrow) FlexiPCB();
    return shared;
}

// The old image is dropped first, so after a failure myVim is empty. FlexiPCBCheck ignores the
// return value and tests myVim.b.data instead.
bool FlexiPCB::takeObjectImage(OBJ** object) {
    myVim.reset();
    if (!object || !*object || !gVDWorld) return false;
    const Rect r = (**object).rect;
    GWorldPtr turned = ForAngleWorld(object, gVDWorld, 0, 0);
    vImage_Buffer b{};
    const OSErr err = CopyWorld2Vimage(turned ? turned : gVDWorld, r, &b);
    // Only the turned world was made for this call; the shared live world must not be disposed of.
    if (turned) DisposeGWorld(turned);
    if (err != noErr || !b.data) return false;
    myVim.reset(b);
    return true;
}

// Must run before test: AM_BGW takes its limits and window from these fields, and obj supplies the
// region for the mask.
void FlexiPCB::readParams(OBJ** object) {
    const FlexiParams p = flexiParams(object);
    aAddBlack = p.black;
    aAddWhite = p.white;
    integralW = p.integralW;
    integralH = p.integralH;
    aBlackEx = p.blackEx;
    obj = object;
}

// The return value is 1 on every path and is not the verdict; that is left in the object's NG
// flag, ngCode and message.
unsigned char FlexiPCB::FlexiPCBCheck(OBJ** object) {
    if (!object || !*object) return 1;
    if (gMMCBIs198_RGB) {
        // No image work on this machine: the object is NG with the machine's text.
        disposePointMemHandle(object);
        char text[256] = {0};
        GetCStringsByKey(kFlexiMachineKey, text);
        (**object).ngCode = kFlexiGatedFirstCode;
        setUniInspectionResultMessage(kFlexiGatedFirstSlot, text);
        (**object).ngCode = kFlexiGatedCode;
        // Each message is set while its own code stands in ngCode, and this second code is the one
        // that remains in the object.
        setUniInspectionResultMessage(kFlexiGatedSlot, text);
        (**object).flags |= kObjFlagNG;
        (**object).inspected = 1;
        return 1;
    }
    takeObjectImage(object);
    readParams(object);
    FlexiCandidates found = myVim.b.data ? test(0) : FlexiCandidates{};
    myVim.reset();
    (**object).inspected = 1;
    (**object).flags &= ~UInt32(kObjFlagNG);
    setNGPoints(found, object);
    return 1;
}

FlexiCandidates FlexiPCB::checkByFFT(vImage_Buffer& image, bool debug) {
    return flexi::checkByFFT(&image, debug);
}

// The FFT search proposes and the local-mean stage confirms: the returned rectangles are those of
// the FFT, never those of AM_BGW. The search runs on a copy because its debug mode overwrites the
// image, and AM_BGW still needs myVim unchanged.
FlexiCandidates FlexiPCB::test(int flags) {
    OwnedVimageBuffer copy;
    if (!flexiCopy(copy, myVim.b)) return {};
    FlexiCandidates fft = checkByFFT(copy.b, (flags & kFlexiTestFFTImage) && gFlexiDebugView);
    if (!(flags & kFlexiTestFFTOnly)) {
        // The unfiltered FFT list goes in, because its pair candidates mark where the sensitivity
        // map boosts the dark class.
        const FlexiCandidates local = AM_BGW(&fft, kFlexiCheck);
        AND_Result(fft, local, kFlexiConfirmSameKind);
    }
    if (flags) displayResult(fft, copy.b, obj);
    return fft;
}

void FlexiPCB::make_Hi_SenseMap(const FlexiCandidates& p, vImage_Buffer& map) const {
    const long W = long(map.width), H = long(map.height);
    for (long y = 0; y < H; ++y)
        for (long x = 0; x < W; ++x) flexiSet(flexi::flexiPx(map, x, y), 255, 0, 0, 0);
    // blackEx is a percentage of full scale: 50 gives 127.5, rounded to 128, and anything from 100
    // up gives 255.
    const UInt8 grey = UInt8(std::clamp(std::lround(255.0 * aBlackEx / 100.0), 0L, 255L));
    for (const FlexiCandidate& c : p) {
        // Only pairs raise the sensitivity; elsewhere the map stays 0. All of them write the same
        // grey, so overlapping rectangles do not add up.
        if (c.item != flexi::kFlexiPair) continue;
        const Rect r = NSRect2Rect(c.rect);
        for (long y = std::max(0L, long(r.top)); y < std::min(H, long(r.bottom)); ++y)
            for (long x = std::max(0L, long(r.left)); x < std::min(W, long(r.right)); ++x)
                flexiSet(flexi::flexiPx(map, x, y), 255, grey, grey, grey);
    }
}

// Classifies each pixel against its local mean, then collects white blobs from one copy of the
// classes and black blobs from another. The bright candidates come before the dark ones in the
// result. If a working image cannot be allocated, the list returned is empty, except that a
// missing S only costs the boost.
FlexiCandidates FlexiPCB::AM_BGW(const FlexiCandidates* p, int displayMode) {
    FlexiCandidates result;
    result.reserve(1000);
    if (!myVim.b.data) return result;
    const long W = long(myVim.b.width), H = long(myVim.b.height);
    OwnedVimageBuffer A, B, C, D, E, F, S;
    if (!flexiCopy(A, myVim.b) || !flexiCopy(B, myVim.b)) return result;
    // A factor of 1 would change nothing and 0 would turn all colours into one grey, so both mean
    // no contrast step. A keeps the original colours for display.
    if (aContrast != 0 && aContrast != 1) CIContrast(B.b, aContrast);

    const FlexiCandidates* mapFrom = nullptr;
    if (displayMode == kFlexiCheck) {
        mapFrom = p;
    } else {
        // Previews reuse the stored FFT result until haveResultFFT is cleared; while it is set, p
        // is ignored. The search runs with debug off and so leaves myVim as it was.
        if (!haveResultFFT) {
            resultFFT = p ? *p : checkByFFT(myVim.b, false);
            haveResultFFT = true;
        }
        mapFrom = &resultFFT;
    }
    if (mapFrom && flexiAlloc(S, W, H)) make_Hi_SenseMap(*mapFrom, S.b);

    if (integralW < 1) integralW = kFlexiDefaultWindow;
    if (integralH < 1) integralH = kFlexiDefaultWindow;
    // The mean is taken from the image after the contrast step, so that pixel and mean are
    // compared on the same scale.
    if (!flexiCopy(C, B.b)) return result;
    averageIntegralImage(C.b, integralW, integralH);
    if (displayMode == kFlexiPreviewMean && !flexiCopy(D, C.b)) return result;
    vimageGray(&C.b);

    const int upper = flexiUpper(aAddWhite), lower = flexiLower(aAddBlack);
    if (S.b.data)
        vimageWGB(&B.b, &C.b, &S.b, upper, lower);
    else
        vimageWGB(&B.b, &C.b, upper, lower);
    S.reset();
    // The classes must be copied before B is overwritten with the display background. Two copies
    // are needed because one is dilated as it is and the other after inversion.
    if (!flexiCopy(E, B.b) || !flexiCopy(F, B.b)) return result;
    flexiCopyInto(B.b, displayMode == kFlexiPreviewMean ? D.b : A.b);
    C.reset();
    D.reset();

    OwnedVimageBuffer mask;
    // Masking comes before dilation, so that white pixels outside the region cannot grow into it
    // or join a blob inside.
    if (flexiMaskImage(obj, int(W), int(H), mask)) {
        flexiNeutralOutside(E.b, mask.b);
        flexiNeutralOutside(F.b, mask.b);
    }
    vImageDilate(&E.b, 3, 3);
    const flexi::FlexiBlobs bright = flexi::labeling(&E.b);
    // labeling finds only pure white, so the dark class is turned white first. Dilating after the
    // inversion makes the dark spots grow; before it, the bright ones would.
    vimageInvert(&F.b);
    vImageDilate(&F.b, 3, 3);
    const flexi::FlexiBlobs dark = flexi::labeling(&F.b);

    if (displayMode == kFlexiPreviewClasses) {
        // Where a dilated dark blob and a dilated bright one overlap, the preview shows black.
        for (long y = 0; y < H; ++y)
            for (long x = 0; x < W; ++x)
                if (flexiWhite(flexi::flexiPx(F.b, x, y))) flexiSet(flexi::flexiPx(E.b, x, y), 255, 0, 0, 0);
        flexiCopyInto(B.b, E.b);
    }

    for (const flexi::FlexiBlob& blob : bright) {
        int w, h;
        flexiSides(blob.rect, w, h);
        if (flexiBrightBlobKept(w, h))
            result.push_back(FlexiCandidate{flexi::kFlexiBright, blob.rect, blob.count, 0});
    }
    for (const flexi::FlexiBlob& blob : dark) {
        int w, h;
        flexiSides(blob.rect, w, h);
        // The pixel count is needed here for the fill test, which the bright blobs do not have.
        if (flexiDarkBlobKept(w, h, blob.count))
            result.push_back(FlexiCandidate{flexi::kFlexiDark, blob.rect, blob.count, 0});
    }

    if (displayMode != kFlexiCheck) {
        // The preview: the local mean, or the classes half-transparent over the object image.
        if (displayMode == kFlexiPreviewClasses)
            for (long y = 0; y < H; ++y)
                for (long x = 0; x < W; ++x) {
                    UInt8* top = flexi::flexiPx(B.b, x, y);
                    const UInt8* under = flexi::flexiPx(A.b, x, y);
                    // The weights add up to 255 and the 127 rounds to nearest. A class value of
                    // 128 over 200 gives (16384 + 25400 + 127) / 255 = 164.
                    for (int c = 1; c < 4; ++c) top[c] = UInt8((top[c] * 128 + under[c] * 127 + 127) / 255);
                    top[0] = 255;
                }
        // The confirmation runs on a copy, so the list returned to the caller is not thinned out
        // by the preview.
        FlexiCandidates shown = result;
        AND_Result(shown, resultFFT, kFlexiConfirmMarkPairs);
        displayResult(shown, B.b, obj);
    }
    return result;
}

// Keeps the entries of p that meet a qualifying entry of q, in p's order. Both rectangles are
// grown for the test, so near misses count, but the kept rectangle has its old size. An empty q
// empties p.
void FlexiPCB::AND_Result(FlexiCandidates& p, const FlexiCandidates& q, int mode) {
    std::vector<NSRect> grownQ;
    grownQ.reserve(q.size());
    for (const FlexiCandidate& c : q) grownQ.push_back(flexiGrown(c.rect, kFlexiConfirmGrow));
    FlexiCandidates kept;
    kept.reserve(p.size());
    for (FlexiCandidate& c : p) {
        const NSRect r = flexiGrown(c.rect, kFlexiConfirmGrow);
        const int f = c.item;
        for (std::size_t j = 0; j < q.size(); ++j) {
            const int g = q[j].item;
            // In mode 0 a bright candidate confirms only a bright one and a dark one only a dark
            // one, while a pair on either side matches any kind. Other modes ignore the kind.
            const bool qualifies = mode != 0 || g == flexi::kFlexiPair || f == flexi::kFlexiPair || f == g;
            if (!qualifies || !flexi::flexiIntersects(grownQ[j], r)) continue;
            if (mode == kFlexiConfirmMarkPairs && g == flexi::kFlexiPair) c.item = flexi::kFlexiPair;
            kept.push_back(c);
            // The first match in q's order decides, both for keeping the entry and for marking it
            // as a pair. Stopping here also prevents duplicates.
            break;
        }
    }
    p = std::move(kept);
}

// Replaces the object's earlier NG points and verdict. The caller's list is changed too:
// afterwards it holds the merged rectangles.
void FlexiPCB::setNGPoints(FlexiCandidates& p, OBJ** object) {
    if (!object || !*object) return;
    disposePointMemHandle(object);
    (**object).flags &= ~UInt32(kObjFlagNG);
    if (!p.empty()) {
        // From here on cut means absorbed by this merge. Marks left by the pair search, which stay
        // in the list in the debug view, would otherwise make those candidates vanish from the
        // result.
        for (FlexiCandidate& c : p) c.cut = 0;
        // A rectangle already grown by the merge is written as it is.
        std::vector<char> grownAlready(p.size(), 0);
        for (std::size_t i = 0; i < p.size(); ++i) {
            if (p[i].cut) continue;
            // The scan repeats while the rectangle grows: a candidate passed over before the
            // rectangle reached it would otherwise stay a second NG rectangle inside this one.
            NSRect R = flexiGrown(p[i].rect, kFlexiNgGrow);
            // Each repeat needs at least one newly absorbed candidate, so the loop ends once none
            // is left to take in.
            for (bool grew = true; grew;) {
                grew = false;
                for (std::size_t j = i + 1; j < p.size(); ++j) {
                    if (p[j].cut) continue;
                    const NSRect other = flexiGrown(p[j].rect, kFlexiNgGrow);
                    if (!flexi::flexiIntersects(R, other)) continue;
                    R = flexiUnion(R, other);
                    // The stored rectangle now includes the margin, so grownAlready must be set
                    // with it; otherwise the margin would be added a second time when the entry is
                    // written.
                    p[i].rect = R;
                    grownAlready[i] = 1;
                    p[j].cut = 1;
                    grew = true;
                }
            }
        }
        FlexiCandidates merged;
        std::vector<char> mergedGrown;
        for (std::size_t i = 0; i < p.size(); ++i)
            if (!p[i].cut) {
                merged.push_back(p[i]);
                mergedGrown.push_back(grownAlready[i]);
            }
        p = std::move(merged);
        if (p.size() > std::size_t(std::numeric_limits<SInt16>::max())) {
            p.resize(std::size_t(std::numeric_limits<SInt16>::max()));
            // The flags are read by the same index as the rectangles, so both lists are cut to the
            // same 32,767 entries.
            mergedGrown.resize(p.size());
        }

        // Entries lie in pixels of the live frame, counted from its top-left corner.
        Rect frame{0, 0, 0, 0};
        if (gVDWorld)
            if (PixMapHandle pm = GetGWorldPixMap(gVDWorld)) frame = (**pm).bounds;
        // Candidate coordinates count from the object's top-left corner. With the object's left at
        // 300 and the frame's at 0, a spot at 12 is stored at 312.
        const short dh = short((**object).rect.left - frame.left),
                    dv = short((**object).rect.top - frame.top);
        std::vector<SlblBall> entries;
        entries.reserve(p.size());
        for (std::size_t i = 0; i < p.size(); ++i) {
            Rect r = NSRect2Rect(p[i].rect);
            OffsetRect(&r, dh, dv);
            // Negative insets enlarge the rectangle, giving unmerged spots the margin that merged
            // ones already have.
            if (!mergedGrown[i]) InsetRect(&r, -kFlexiNgGrow, -kFlexiNgGrow);
            entries.push_back(SlblBall{r, 0, 0, 0});
        }
        // The object keeps the block by its id, and the next disposePointMemHandle call gives it
        // up. If no block can be made, the object is still marked NG, only without points.
        if (Handle h = newSlblBlock(entries)) (**object).pointMem = HandleToId(h);
        (**object).flags |= kObjFlagNG;
    }
    // Comes last because setUniMessage derives its text and code from the NG flag.
    setUniMessage(object);
}

void FlexiPCB::setUniMessage(OBJ** object) {
    if (!object || !*object) return;
    const bool ng = ((**object).flags & kObjFlagNG) != 0;
    char text[256];
    // Text key, code and slot are all chosen by the same flag and must stay matched.
    flexiText(ng ? kFlexiNgKey : kFlexiOkKey, text);
    (**object).ngCode = ng ? kFlexiNgCode : kFlexiOkCode;
    setUniInspectionResultMessage(ng ? kFlexiNgSlot : kFlexiOkSlot, text);
}

// Replaces the image by a tent-weighted mean, in which near pixels count more than far ones, not
// by a plain box average.
void FlexiPCB::averageIntegralImage(vImage_Buffer& image, int w, int h) {
    if (!image.data || image.width == 0 || image.height == 0) return;
    // The convolution needs odd sides, and the largest used is 127: 0 becomes 1, 48 becomes 49,
    // and 128 first becomes 129 and is then cut to 127.
    auto side = [](int s) {
        s = std::max(s, 1);
        if (s % 2 == 0) ++s;
        return s > 128 ? 127 : s;
    };
    OwnedVimageBuffer src;
    if (!flexiCopy(src, image)) return;
    const Pixel_8888 background = {0, 0, 0, 0};
    // Height comes before width in this call. With edge extension the border pixels are repeated
    // outward, so the black background does not darken the mean at the edges.
    vImageTentConvolve_ARGB8888(&src.b, &image, nullptr, 0, 0, std::uint32_t(side(h)), std::uint32_t(side(w)),
                                background, kvImageEdgeExtend);
}

void FlexiPCB::CIContrast(vImage_Buffer& image, float factor) {
    if (!image.data || image.width == 0 || image.height == 0) return;
    // Colours move away from (or towards) mid-grey by the factor; the alpha byte stays.
    cv::Mat lut(1, 256, CV_8UC4);
    for (int v = 0; v < 256; ++v) {
        // With a factor of 1.5, 100 becomes 86.25 and is stored as 86, while 240 becomes 296.25
        // and saturates at 255.
        const uchar c = cv::saturate_cast<uchar>((double(v) - 127.5) * factor + 127.5);
        // The first channel is the alpha byte in A, R, G, B order and maps to itself.
        lut.at<cv::Vec4b>(0, v) = cv::Vec4b(uchar(v), c, c, c);
    }
    // The matrix is only a header over the image's own memory, so the lookup writes straight back
    // into the buffer.
    cv::Mat m(int(image.height), int(image.width), CV_8UC4, image.data, image.rowBytes);
    cv::LUT(m, lut, m);
}

} // namespace q7n::measure

// Returns 0 only when the shared controller could not be created; the object is then left
// untouched.
unsigned char FlexiPCBCheck(OBJ** obj) {
    q7n::measure::FlexiPCB* controller = q7n::measure::FlexiPCB::sharedController();
    if (!controller) return 0;
    return controller->FlexiPCBCheck(obj);
}
