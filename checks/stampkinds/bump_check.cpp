// The bump check. Its work images live within one call; the verdict stays in the object.
//
// Invariants:
//  - Every work world of the bump board check has the (corrected) object rectangle as bounds, so
//    one image coordinate addresses the same pixel in all of them and in the captured world.
//  - The simple check's two grouped images have the rectangle's size; a pixel's alpha byte says
//    which group it belongs to (254 a reference group, 253 a captured group, anything else none),
//    and nothing but the grouping writes an alpha byte before the judgement has read them.
//  - The lighting images are read, never written: every image that is changed is a copy.
#include "checks/stampkinds/bump_check.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "camera/doal_worlds.h"
#include "checks/color/doal_main_white.h"
#include "checks/matching/buffer_bridge.h"
#include "checks/matching/picture_search.h"
#include "checks/stampkinds/doughnut_stamp.h"
#include "files/stamp_reference_pictures.h"
#include "imaging/labelling/labelling.h"
#include "imaging/numeric/image_debug.h"
#include "imaging/pixels/picture_worlds.h"
#include "imaging/pixels/pixels.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/run_results.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "model/objects/obj_lists.h"
#include "platform/base/pascal_strings.h"
#include "platform/qd/pictures.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alert_forwarders.h"
#include "platform/ui/keyboard_mouse.h"
#include "platform/ui/sounds.h"

namespace q7n::stampkinds {

using labelling::LabelChannelRange;
using labelling::LabelColourTest;
using labelling::LabelGroup;
using labelling::labelGroupRect;
using labelling::LabelGroups;
using labelling::labeling_Group;

namespace {

constexpr UInt8 kReferenceAlpha = 254;
constexpr UInt8 kCapturedAlpha = 253;
constexpr int kBumpLevel = 127;      // brightness level of the bump board's labelling
constexpr long kBumpShowTicks = 60;  // the analysis picture stays this long
constexpr short kBumpFindLevel = 12; // search resolution of the position correction
constexpr int kBumpMarkGrowth = 8;   // a finding's mark is kept bright this far around it
constexpr long kGoldPixelsNeeded = 64;

// Shared by all bump objects: the first refused check shows the machine message and sets this, and
// later ones stay silent until resetBumpMachineAlert clears it.
bool bumpMachineAlertShown = false;

// ---- Worlds and buffers ----

// A world the call owns.
struct BumpWorld {
    GWorldPtr w = nullptr;
    BumpWorld() = default;
    explicit BumpWorld(GWorldPtr world) : w(world) {}
    // Copying is barred because two owners would dispose the same world twice. A failed creation
    // leaves w null, which the users of a BumpWorld test before they touch pixels.
    BumpWorld(const BumpWorld&) = delete;
    BumpWorld& operator=(const BumpWorld&) = delete;
    ~BumpWorld() {
        if (w) DisposeGWorld(w);
    }
};

// A 32-bit world of bounds r holding the source's pixels of r (black where it does not reach).
GWorldPtr bumpCopyWorld(GWorldPtr source, const Rect& r) {
    GWorldPtr w = nullptr;
    if (!source || r.bottom <= r.top || r.right <= r.left) return nullptr;
    if (NewGWorld(&w, 32, &r, nullptr, nullptr, 0) != noErr || !w) return nullptr;
    PixMapHandle dst = GetGWorldPixMap(w);
    // The clearing comes before CopyBits because r may reach beyond the source. Since the new
    // world has r as its bounds, the same rectangle serves as source and destination and no
    // coordinates need shifting.
    std::memset((**dst).baseAddr, 0, std::size_t((**dst).rowBytes) * std::size_t(r.bottom - r.top));
    PixMapHandle src = GetGWorldPixMap(source);
    CopyBits(reinterpret_cast<const BitMap*>(*src), reinterpret_cast<const BitMap*>(*dst), &r, &r, srcCopy,
             nullptr);
    return w;
}

vImage_Buffer bumpBufferOf(GWorldPtr w) {
    vImage_Buffer b{};
    labelling::worldBuffer(w, &b);
    return b;
}

// x and y count from the buffer's top-left corner, not in world coordinates, and nothing is
// range-checked. With rowBytes 400, pixel (3, 2) lies at 2 × 400 + 3 × 4 = 812. The four bytes are
// alpha, red, green, blue.
inline UInt8* bumpPixel(const vImage_Buffer& b, long x, long y) {
    return static_cast<UInt8*>(b.data) + std::size_t(y) * b.rowBytes + std::size_t(x) * 4;
}

// Byte 0 is left alone on purpose: it may hold the group mark, which has to survive painting.
inline void bumpSetRGB(UInt8* p, int r, int g, int b) {
    p[1] = UInt8(r), p[2] = UInt8(g), p[3] = UInt8(b);
}

// An owned 32-bit image of a rectangle's size.
struct BumpImage {
    std::vector<UInt8> pixels;
    // b points into pixels. Moving an image keeps that storage and so keeps b valid, but a copied
    // image would have its b pointing at the original's pixels; return or move images, do not copy
    // them.
    vImage_Buffer b{};
    BumpImage(long width, long height) {
        pixels.assign(std::size_t(width) * std::size_t(height) * 4, 0);
        b = vImage_Buffer{pixels.data(), vImagePixelCount(height), vImagePixelCount(width),
                          std::size_t(width) * 4};
    }
    // A copy of rectangle r of the world (black where it does not reach).
    static BumpImage of(GWorldPtr world, const Rect& r) {
        BumpImage image(r.right - r.left, r.bottom - r.top);
        PixMapHandle pm = world ? GetGWorldPixMap(world) : nullptr;
        const Rect bounds = pm ? (**pm).bounds : Rect{};
        // The direct path needs the full rectangle inside the bounds, as pixelAddress is given
        // world coordinates and whole rows are copied. Other depths and overhanging rectangles go
        // through bumpCopyWorld, which converts them and pads with black.
        if (pm && (**pm).pixelSize == 32 && r.left >= bounds.left && r.top >= bounds.top &&
            r.right <= bounds.right && r.bottom <= bounds.bottom) {
            // A 32-bit world holding the whole rectangle: its rows as they are.
            for (vImagePixelCount y = 0; y < image.b.height; ++y)
                std::memcpy(bumpPixel(image.b, 0, long(y)), pixelAddress(pm, r.left, r.top + int(y)),
                            image.b.width * 4);
            return image;
        }
        BumpWorld copy(bumpCopyWorld(world, r));
        vImage_Buffer from = bumpBufferOf(copy.w);
        if (from.data)
            for (vImagePixelCount y = 0; y < image.b.height; ++y)
                std::memcpy(bumpPixel(image.b, 0, long(y)), bumpPixel(from, 0, long(y)), image.b.width * 4);
        return image;
    }
    // The picture drawn at rectangle r.
    static BumpImage ofPicture(PicHandle picture, const Rect& r) {
        BumpWorld drawn(GetPictureWorld(picture, r, 32));
        BumpImage image(r.right - r.left, r.bottom - r.top);
        vImage_Buffer from = bumpBufferOf(drawn.w);
        // Rows are copied at the image's width, so a drawn world of another size is not read at
        // all and the image stays black.
        if (from.data && from.width == image.b.width && from.height == image.b.height)
            for (vImagePixelCount y = 0; y < image.b.height; ++y)
                std::memcpy(bumpPixel(image.b, 0, long(y)), bumpPixel(from, 0, long(y)), image.b.width * 4);
        return image;
    }
};

UInt8 bumpZoom(OBJ** obj) {
    return ((**obj).flags & kObjFlagZoomed) ? 1 : 0;
}

// The stamp picture: the object's first or its stamp's first.
PicHandle bumpStampPicture(OBJ** obj) {
    return get_copyobjPic(obj, 0);
}

void bumpClearResult(OBJ** obj) {
    (**obj).flags &= ~kObjFlagNG;
    disposeErrPic(obj);
}

void bumpResult(OBJ** obj, bool ng) {
    // Only sets the flag and does not clear it for a good result, so bumpClearResult must have run
    // earlier in the same check.
    if (ng) (**obj).flags |= kObjFlagNG;
    (**obj).ngCode = ng ? kBumpCodeNG : kBumpCodeOK;
    char text[256] = {};
    setUniInspectionResultMessage(ng ? kBumpSlotNG : kBumpSlotOK,
                                  GetCStringsByKey(ng ? kBumpTextNG : kBumpTextOK, text));
}

// ---- Shapes of the simple check's picture ----

bool bumpInEllipse(const Rect& r, double x, double y) {
    // Measures from the pixel's centre, hence the 0.5. In a 4 x 4 rectangle pixel (0, 0) gives
    // 0.5625 + 0.5625 = 1.125 and is outside, while (1, 0) gives 0.0625 + 0.5625 = 0.625 and is
    // inside. An empty rectangle contains nothing, which also avoids dividing by zero.
    const double a = (r.right - r.left) / 2.0, b = (r.bottom - r.top) / 2.0;
    if (a <= 0 || b <= 0) return false;
    const double dx = (x + 0.5 - (r.left + a)) / a, dy = (y + 0.5 - (r.top + b)) / b;
    return dx * dx + dy * dy <= 1.0;
}

Rect bumpGrown(Rect r, int by) {
    return Rect{short(r.top - by), short(r.left - by), short(r.bottom + by), short(r.right + by)};
}

template <class F> void bumpForRect(const vImage_Buffer& b, const Rect& r, F f) {
    // Clipping is needed because marks are grown beyond their group and may pass the image's edge,
    // where bumpPixel would address foreign memory.
    const long top = std::max<long>(r.top, 0), left = std::max<long>(r.left, 0);
    const long bottom = std::min<long>(r.bottom, long(b.height)),
               right = std::min<long>(r.right, long(b.width));
    for (long y = top; y < bottom; ++y)
        for (long x = left; x < right; ++x) f(x, y);
}

// Strokes (line width 2) or paints the ellipse or rectangle r in the colour.
void bumpShape(const vImage_Buffer& b, const Rect& r, bool ellipse, bool stroke, int red, int green,
               int blue) {
    // A shape 4 pixels or less across has no inside left after shrinking by 2 on both sides, so
    // its stroke fills it completely.
    const Rect inner = bumpGrown(r, -2);
    bumpForRect(b, r, [&](long x, long y) {
        bool on;
        if (ellipse) {
            on = bumpInEllipse(r, double(x), double(y));
            if (on && stroke) on = !bumpInEllipse(inner, double(x), double(y));
        } else {
            on = !stroke || x < inner.left || x >= inner.right || y < inner.top || y >= inner.bottom;
        }
        if (on) bumpSetRGB(bumpPixel(b, x, y), red, green, blue);
    });
}

// The picture of the simple check on the captured image (steps of the NG display).
void bumpSimplePicture(const vImage_Buffer& captured, const BumpNGRecords& records, bool analysis) {
    // Collects the grown marks as white shapes. In the NG picture what stays black here is dimmed;
    // the analysis picture returns before using it.
    BumpImage mask(long(captured.width), long(captured.height));
    // The captured groups are coloured blue before the outlines are drawn, so that the findings
    // lie on top. This reads the alpha marks and therefore has to precede the loop that sets them
    // to 255.
    if (analysis)
        bumpForRect(captured, Rect{0, 0, short(captured.height), short(captured.width)}, [&](long x, long y) {
            UInt8* p = bumpPixel(captured, x, y);
            if (p[0] == kCapturedAlpha) bumpSetRGB(p, 0, 0, 255);
        });
    for (const BumpNGRecord& n : records) {
        const Rect r = labelGroupRect(n.rect);
        switch (n.kind) {
        case BumpNGKind::Deficit:
            bumpShape(captured, r, true, true, 255, 0, 0);
            break;
        case BumpNGKind::Extra:
            bumpShape(captured, r, true, true, 0, 255, 0);
            break;
        case BumpNGKind::Small:
            bumpShape(captured, r, true, true, 255, 255, 0);
            break;
        case BumpNGKind::Ratio:
            bumpShape(captured, r, false, true, 0, 255, 255);
            break;
        }
        // The kept-bright shape follows the outline: a rectangle for a ratio finding, an ellipse
        // for the others. A group found both small and out of ratio gets both.
        bumpShape(mask.b, bumpGrown(r, kBumpMarkGrowth), n.kind != BumpNGKind::Ratio, false, 255, 255, 255);
    }
    if (analysis) return;
    bumpForRect(captured, Rect{0, 0, short(captured.height), short(captured.width)}, [&](long x, long y) {
        UInt8* p = bumpPixel(captured, x, y);
        // Overwrites the group mark, so the judgement must be finished by now. Pixels outside the
        // marks are halved, for example 201 to 100.
        p[0] = 255;
        const UInt8* m = bumpPixel(mask.b, x, y);
        if (m[1] == 0 && m[2] == 0 && m[3] == 0) bumpSetRGB(p, p[1] / 2, p[2] / 2, p[3] / 2);
    });
}

// Any pixel of the group's rectangle belongs to a reference group in the reference image and to a
// captured group in the captured image.
bool bumpOverlaps(const LabelGroup& g, const vImage_Buffer& reference, const vImage_Buffer& captured) {
    // Both marks must meet at the same pixel, within the part of the rectangle that both images
    // cover. The scan takes in the group's whole rectangle, so marked pixels of a neighbouring
    // group inside it count too.
    const Rect r = labelGroupRect(g.rect);
    const long top = std::max<long>(r.top, 0), left = std::max<long>(r.left, 0);
    const long bottom = std::min<long>({long(r.bottom), long(reference.height), long(captured.height)});
    const long right = std::min<long>({long(r.right), long(reference.width), long(captured.width)});
    for (long y = top; y < bottom; ++y)
        for (long x = left; x < right; ++x)
            if (bumpPixel(reference, x, y)[0] == kReferenceAlpha &&
                bumpPixel(captured, x, y)[0] == kCapturedAlpha)
                return true;
    return false;
}

// ---- Position correction ----

Rect bumpClampInside(Rect r, const Rect& bounds) {
    // Right and bottom are corrected before left and top, so a rectangle larger than the bounds
    // ends aligned to their top-left corner. With bounds 0 to 100, one from 10 to 130 moves to -20
    // to 100 and then to 0 to 120; its size is kept.
    const short w = short(r.right - r.left), h = short(r.bottom - r.top);
    if (r.right > bounds.right) OffsetRect(&r, short(bounds.right - r.right), 0);
    if (r.bottom > bounds.bottom) OffsetRect(&r, 0, short(bounds.bottom - r.bottom));
    if (r.left < bounds.left) OffsetRect(&r, short(bounds.left - r.left), 0);
    if (r.top < bounds.top) OffsetRect(&r, 0, short(bounds.top - r.top));
    r.right = short(r.left + w), r.bottom = short(r.top + h);
    return r;
}

Rect bumpWorldBounds(GWorldPtr world) {
    return (**GetGWorldPixMap(world)).bounds;
}

// The object's rectangle moved to where its stamp picture (or its bump area of it) lies.
Rect bumpCorrected(GWorldPtr world, OBJ** obj, PicHandle picture, UInt8 item) {
    Rect r = (**obj).rect;
    const UInt16 margins = obj::get<UInt16>(obj, kObjBumpSearchMargins);
    // Margins of 0 switch the correction off, and the rectangle is returned as it is, without
    // being moved inside the world.
    if (margins == 0) return r;
    const Rect bounds = bumpWorldBounds(world);
    Rect templ = r;
    Rect area{};
    if (getC4BumpArea(obj, &area)) {
        OffsetRect(&area, r.left, r.top);
        templ = area;
    }
    short dh = 0, dv = 0;
    if (item == kBumpItemNoBumps) {
        BumpImage pattern = BumpImage::ofPicture(picture, r);
        // One word holds both margins, the horizontal in its low byte and the vertical in its high
        // byte: 0x0A14 searches 20 pixels sideways and 10 up and down.
        const int mh = margins & 0xFF, mv = margins >> 8;
        Rect search{short(templ.top - mv), short(templ.left - mh), short(templ.bottom + mv),
                    short(templ.right + mh)};
        SectRect(&search, &bounds, &search);
        BumpImage searched = BumpImage::of(world, search);
        // The template is the part of the drawn picture that the bump area covers.
        const long tw = templ.right - templ.left, th = templ.bottom - templ.top;
        // A view into the pattern image, not a copy: it starts at the area's corner and keeps the
        // full picture's row length. The pattern must therefore live until the matching is done.
        vImage_Buffer t{bumpPixel(pattern.b, templ.left - r.left, templ.top - r.top), vImagePixelCount(th),
                        vImagePixelCount(tw), pattern.b.rowBytes};
        CGPoint at{};
        C4PatternMatching(&t, &searched.b, nullptr, 0, &at, nullptr);
        // The match position counts from the searched image's corner, so the place of an unmoved
        // template is subtracted. A template 100 wide with margins of 20 is searched in 140 pixels
        // and rests at 20; found at 25, it has moved by 5.
        dh = short(at.x - (double(searched.b.width) - double(tw)) / 2);
        dv = short(at.y - (double(searched.b.height) - double(th)) / 2);
    } else {
        BumpWorld drawn(GetPictureWorld(picture, r, 16));
        if (!drawn.w) return r;
        GWorldPtr pictures[2] = {drawn.w, nullptr};
        Point offsets[2]{};
        short count = 1, angle = 0;
        // Starts as the template's own rectangle, so a search that leaves it untouched yields a
        // shift of 0.
        Rect found = templ;
        FindObjNew(obj, world, pictures, offsets, &count, &found, kBumpFindLevel, &angle);
        dh = short(found.left - templ.left), dv = short(found.top - templ.top);
    }
    // The shift was measured on the template, which may be just the bump area, but it moves the
    // whole object rectangle. The area is stored as an offset and so moves along.
    OffsetRect(&r, dh, dv);
    return bumpClampInside(r, bounds);
}

// ---- The bump board (items 0 and 1) ----

bool bumpInside(const Rect& area, bool hasArea, long x, long y) {
    // Without an area every pixel counts as inside. Coordinates are relative to the object's
    // rectangle, as the stored area is.
    return !hasArea || (x >= area.left && x < area.right && y >= area.top && y < area.bottom);
}

// Works on A, a copy of the captured image that the passes below rewrite until labeling can split
// it at kBumpLevel. B is lighting 3, and C is first a second captured copy and then a mask of
// suspect pixels. Expected bumps come from the stamp picture as references, surplus ones gather in
// extras, and the last labelling matches A against both. The passes build on one another's pixel
// values, so their order matters.
void bumpBoardCheck(GWorldPtr world, OBJ** obj, Rect r, PicHandle picture, UInt8 item) {
    const long w = r.right - r.left, h = r.bottom - r.top;
    std::vector<SInt16> labelMap(std::size_t(w) * std::size_t(h), SInt16(-1));
    Rect area{};
    const bool hasArea = getC4BumpArea(obj, &area);
    const bool pattern = item == kBumpItemNoBumps;

    labelling::BlobArray references;
    // The no-bumps item without an area expects no bumps, so references stays empty and the test
    // for missing ones at the end cannot fail.
    if (!(pattern && !hasArea)) references = labeling(picture, r, kBumpLevel, nullptr, labelMap.data(), obj);

    BumpWorld A(bumpCopyWorld(world, r));
    if (!A.w) return;
    const vImage_Buffer a = bumpBufferOf(A.w);
    labelling::BlobArray extras;
    BumpWorld B(bumpCopyWorld(GetTargetWorld(3, bumpZoom(obj)), r));
    BumpWorld C;
    std::vector<UInt8> goldMap;
    int masks = 0; // the other objects' rectangles, collected once and painted into every copy
    if (B.w) {
        masks = maskByOtherFrame(obj, B.w, nullptr, nullptr, r, r, -1);
        const vImage_Buffer b = bumpBufferOf(B.w);
        BumpImage gold(w, h);
        long goldCount = 0;
        for (long y = 0; y < h; ++y)
            for (long x = 0; x < w; ++x) {
                UInt8* p = bumpPixel(a, x, y);
                const UInt8* q = bumpPixel(b, x, y);
                const bool inside = bumpInside(area, hasArea, x, y);
                // In the no-bumps item the area is reduced to black and white by the captured red
                // channel alone. A pixel that is not white and is also dark in lighting 3, red 96
                // or less, is entered as gold: captured 150 with 80 in lighting 3 is entered, with
                // 120 it is not.
                if (inside && pattern && hasArea) {
                    const bool white = p[1] > 200;
                    bumpSetRGB(p, white ? 255 : 0, white ? 255 : 0, white ? 255 : 0);
                    if (!white && q[1] <= 96) {
                        UInt8* g = bumpPixel(gold.b, x, y);
                        g[0] = 255, bumpSetRGB(g, 255, 255, 255);
                        ++goldCount;
                    }
                } else if (inside && item == kBumpItemBoard) {
                    // The order of the arguments matters, because bumpNormalise takes its curve
                    // from the first. The board's bump area uses the captured value there, and the
                    // remaining pixels use lighting 3.
                    for (int c = 1; c <= 3; ++c) p[c] = bumpNormalise(p[c], q[c]);
                } else {
                    for (int c = 1; c <= 3; ++c) p[c] = bumpNormalise(q[c], p[c]);
                }
            }
        // The comparison is strict, so 65 gold pixels are the fewest that start the labelling;
        // scattered single pixels are passed over without it.
        if (pattern && goldCount > kGoldPixelsNeeded) {
            labelling::BlobArray goldBlobs = labeling_goldpat(&gold.b, kBumpLevel, kGoldPixelsNeeded, false);
            appendBumpArray(&extras, &goldBlobs);
        }
        if (hasArea || pattern) {
            C.w = bumpCopyWorld(world, r);
            if (C.w) {
                maskByOtherFrame(obj, C.w, nullptr, nullptr, r, r, masks);
                const vImage_Buffer c = bumpBufferOf(C.w);
                bool anyWhite = false;
                for (long y = 0; y < h; ++y)
                    for (long x = 0; x < w; ++x) {
                        // The extra hasArea test is essential: bumpInside is true for every pixel
                        // when no area exists, and this pass must then cover the whole rectangle
                        // instead of skipping it.
                        if (bumpInside(area, hasArea, x, y) && hasArea) continue;
                        UInt8* p = bumpPixel(a, x, y);
                        const UInt8* q = bumpPixel(b, x, y);
                        UInt8* s = bumpPixel(c, x, y);
                        // Reads A after normalisation, so the first loop must be complete. 126
                        // lies one below kBumpLevel and puts the pixel on the dark side; those
                        // that go on to the end of this pass become white unless marked red.
                        if ((p[1] == 255 && p[2] == 255) || q[1] > 191) {
                            bumpSetRGB(p, 126, 126, 126);
                            continue;
                        }
                        bool red = false;
                        if (pattern) {
                            const int mean = (s[1] + s[2] + s[3]) / 3;
                            // Grey means bright enough and nearly colourless: 120, 130, 140 has
                            // mean 130 and passes, while 97, 150, 150 has mean 132 and fails, as
                            // its red is 35 away.
                            const bool grey = s[1] >= 97 && s[2] >= 97 && s[3] >= 97 &&
                                              std::abs(s[1] - mean) <= 23 && std::abs(s[2] - mean) <= 23 &&
                                              std::abs(s[3] - mean) <= 23;
                            const bool bluish = s[3] > 96 && s[3] > s[1] && s[3] > s[2];
                            // Only grey or bluish pixels pay for this search of up to 144
                            // neighbours, from 6 before to 5 after in both directions and cut at
                            // the rectangle's edge. One neighbour with red above 192 in lighting 3
                            // is enough.
                            if (grey || bluish)
                                for (long v = std::max(0L, y - 6); v <= std::min(h - 1, y + 5) && !red; ++v)
                                    for (long u = std::max(0L, x - 6); u <= std::min(w - 1, x + 5) && !red;
                                         ++u)
                                        red = bumpPixel(b, u, v)[1] > 192;
                        }
                        // Pure red in C is the marker that the next pass looks for. The pixel in A
                        // keeps its normalised value in that case.
                        if (red) {
                            bumpSetRGB(s, 255, 0, 0);
                        } else {
                            bumpSetRGB(p, 255, 255, 255);
                        }
                    }
                if (pattern) {
                    for (long y = 0; y < h; ++y)
                        for (long x = 0; x < w; ++x) {
                            UInt8* s = bumpPixel(c, x, y);
                            // Turns C from a picture into a mask: marker pixels become white and
                            // the rest black. From here on C no longer shows the captured image,
                            // which is why a later pass makes a fresh copy.
                            const bool isRed = s[1] == 255 && s[2] == 0 && s[3] == 0;
                            s[0] = 255;
                            bumpSetRGB(s, isRed ? 255 : 0, isRed ? 255 : 0, isRed ? 255 : 0);
                            anyWhite = anyWhite || isRed;
                        }
                    if (anyWhite) {
                        // A 3 x 3 dilation of the white pixels.
                        BumpImage grown(w, h);
                        // The result goes into a separate image, since writing into C would let
                        // newly set pixels spread further during the same scan. A single white
                        // pixel becomes a block of 9.
                        for (long y = 0; y < h; ++y)
                            for (long x = 0; x < w; ++x) {
                                bool on = false;
                                for (long v = std::max(0L, y - 1); v <= std::min(h - 1, y + 1) && !on; ++v)
                                    for (long u = std::max(0L, x - 1); u <= std::min(w - 1, x + 1) && !on;
                                         ++u)
                                        on = bumpPixel(c, u, v)[1] == 255;
                                UInt8* g = bumpPixel(grown.b, x, y);
                                g[0] = 255, bumpSetRGB(g, on ? 255 : 0, on ? 255 : 0, on ? 255 : 0);
                            }
                        labelling::BlobArray extra = labeling_goldpat(
                            &grown.b, kBumpLevel, obj::get<SInt8>(obj, kObjBumpMinCount), false);
                        // Marks these entries so that they can be told from the gold blobs of the
                        // first pass once both share the extras list.
                        for (labelling::BlobEntry& e : extra) e.extraInGold = true;
                        appendBumpArray(&extras, &extra);
                    }
                }
            }
        }
    }
    if (!(pattern && !hasArea)) {
        // The original captured colours are needed again, but A has been normalised and C may have
        // become a mask, so a new copy is taken.
        BumpWorld fresh(bumpCopyWorld(world, r));
        if (fresh.w) {
            // masks is a real count only if the branch for B ran. Otherwise the other objects'
            // rectangles have not been collected yet, and -1 asks for that now.
            if (B.w)
                maskByOtherFrame(obj, fresh.w, nullptr, nullptr, r, r, masks);
            else
                maskByOtherFrame(obj, fresh.w, nullptr, nullptr, r, r, -1);
            const vImage_Buffer c = bumpBufferOf(fresh.w);
            for (long y = 0; y < h; ++y)
                for (long x = 0; x < w; ++x) {
                    if (!bumpInside(area, hasArea, x, y)) continue;
                    UInt8* p = bumpPixel(a, x, y);
                    // Pixels dark in all three channels are settled as black. In the no-bumps item
                    // the brighter ones keep their value; the board item replaces them with
                    // recoloured captured pixels.
                    if (p[1] <= 126 && p[2] <= 126 && p[3] <= 126) {
                        bumpSetRGB(p, 0, 0, 0);
                        continue;
                    }
                    if (item != kBumpItemBoard) continue;
                    int R = bumpPixel(c, x, y)[1], G = bumpPixel(c, x, y)[2], Bl = bumpPixel(c, x, y)[3];
                    // Lifts a dark blue or red to 127 and pushes the other channel up by the
                    // difference, so the contrast between them is kept. Red 150 with blue 100
                    // becomes 2 × 150 - 100 = 200 with 127. After a lifted blue the second step
                    // cannot double anything, as blue is then exactly 127.
                    if (Bl <= 126) {
                        if (R >= 128) R = 2 * R - Bl;
                        Bl = 127;
                    }
                    if (R <= 126) {
                        if (Bl > 127) Bl = 2 * Bl - R;
                        R = 127;
                    }
                    G = std::max(G, 127);
                    // The doubling can reach 510, hence the clamp. All three channels are now at
                    // least 127, so a pixel that was not dark stays on the bright side of the
                    // level.
                    bumpSetRGB(p, std::clamp(R, 0, 255), G, std::clamp(Bl, 0, 255));
                }
        }
        // Needs A and C in their final state. The earlier extras are appended behind the new list,
        // which then takes their place, so that the final labelling receives one list.
        if (pattern && C.w) {
            labelling::BlobArray list =
                getGoldPatExtra(A.w, C.w, r, hasArea ? area : r, kBumpLevel, obj, 0, 0);
            appendBumpArray(&list, &extras);
            extras = std::move(list);
        }
    }
    // Placed before the final labelling, so the debug images show the very pixels it is about to
    // read.
    if (checkKey(kKeyMaskShift)) {
        imageDebugAddvImage(&a);
        if (B.w) {
            const vImage_Buffer b = bumpBufferOf(B.w);
            imageDebugAddvImage(&b);
        }
        if (C.w) {
            const vImage_Buffer c = bumpBufferOf(C.w);
            imageDebugAddvImage(&c);
        }
    }
    labeling(A.w, r, kBumpLevel, &references, labelMap.data(), obj, &extras);
    (**obj).kindWord44 = SInt16(references.size());
    // A reference whose count2 is still 0 after the labelling counts as a missing bump, and one is
    // enough for NG. The flag is only set here, which relies on labeling_test having cleared the
    // earlier result.
    bool missing = false;
    for (const labelling::BlobEntry& e : references) missing = missing || e.count2 == 0;
    if (missing) {
        (**obj).flags |= kObjFlagNG;
        (**obj).ngCode = kBumpCodeNG;
    }
}

} // namespace

// ---- Public pieces ----

const char* bumpNGKey(BumpNGKind kind) {
    switch (kind) {
    case BumpNGKind::Small:
        return "small";
    case BumpNGKind::Ratio:
        return "ratio";
    case BumpNGKind::Extra:
        return "extra";
    case BumpNGKind::Deficit:
        return "deficit";
    }
    return "";
}

// A null object is measured as unzoomed. A size of 1.0 gives the area of one unit, which the
// averaging uses to turn an area back into a size.
double bumpPixelArea(OBJ** obj, double size) {
    return labelling::discArea(size, obj && *obj && ((**obj).flags & kObjFlagZoomed) != 0);
}

// Changes the image: grouped pixels receive alpha as their mark, so pass a copy and not a lighting
// world. A pixel is tested against the object's three taught channel values with one shared range.
// find starts at 0 and is filled in by labeling_judge.
BumpGroups bumpGroups(OBJ** obj, vImage_Buffer* image, UInt8 alpha, float* sums) {
    const int range = obj::get<SInt16>(obj, kObjBumpColourRange);
    const LabelChannelRange red{obj::get<SInt16>(obj, kObjBumpRed), range};
    const LabelChannelRange green{obj::get<SInt16>(obj, kObjBumpGreen), range};
    const LabelChannelRange blue{obj::get<SInt16>(obj, kObjBumpBlue), range};
    const UInt8 marker[4] = {alpha, 0, 0, 0};
    const LabelGroups groups = labeling_Group(image, red, green, blue, marker, kBumpSmallestGroup, 0, sums,
                                              nullptr, LabelColourTest::Ranges);
    BumpGroups out;
    out.reserve(groups.size());
    for (const LabelGroup& g : groups) out.push_back(BumpGroup{g, 0});
    return out;
}

// Both images must have been through bumpGroups first, since the overlap test reads their marks.
// Captured groups are checked against the reference for extra, small and out-of-ratio bumps, then
// the reference groups against the captured image for missing ones. Empty records mean a good
// object; score receives the matched captured groups and kindWord44 the number of references.
BumpNGRecords labeling_judge(OBJ** obj, const vImage_Buffer& reference, const vImage_Buffer& captured,
                             BumpGroups& referenceGroups, BumpGroups& capturedGroups) {
    if (obj::get<SInt16>(obj, kObjBumpDiameter) < 1)
        obj::set<SInt16>(obj, kObjBumpDiameter, kBumpStdSizeDefault);
    if (obj::get<SInt16>(obj, kObjBumpMinDiameter) < 1)
        obj::set<SInt16>(obj, kObjBumpMinDiameter, kBumpMinSizeDefault);
    const double smallest = bumpPixelArea(obj, obj::get<SInt16>(obj, kObjBumpMinDiameter));
    const double ratioLevel = obj::get<SInt16>(obj, kObjBumpAspectLimit) / 100.0;
    const bool checkRatio = obj::get<UInt8>(obj, kObjBumpAspectCheck) != 0;

    BumpNGRecords records;
    SInt32 found = 0;
    for (BumpGroup& g : capturedGroups) {
        // A group with no counterpart is reported as extra and nothing more; its size and ratio
        // are not looked at, and it is left out of the score.
        if (!bumpOverlaps(g.group, reference, captured)) {
            g.find = 0;
            records.push_back({g.group.rect, BumpNGKind::Extra});
            continue;
        }
        g.find = 1;
        ++found;
        if (double(g.group.count) < smallest) records.push_back({g.group.rect, BumpNGKind::Small});
        const double w = g.group.rect.size.width, h = g.group.rect.size.height;
        // Taking the smaller quotient makes the test independent of direction: 30 x 20 and 20 x 30
        // both give 0.67, which fails a limit of 70 percent. A group already recorded as small can
        // get this second record.
        if (checkRatio && w > 0 && h > 0 && std::min(w / h, h / w) < ratioLevel)
            records.push_back({g.group.rect, BumpNGKind::Ratio});
    }
    (**obj).score = found;
    (**obj).kindWord44 = SInt16(referenceGroups.size());
    for (BumpGroup& g : referenceGroups) {
        g.find = bumpOverlaps(g.group, reference, captured) ? 1 : 0;
        if (!g.find) records.push_back({g.group.rect, BumpNGKind::Deficit});
    }
    return records;
}

void BumpCheck_Simple(GWorldPtr world, OBJ** obj, Rect r) {
    if (!obj || !*obj) return;
    bumpClearResult(obj);
    PicHandle picture = bumpStampPicture(obj);
    if (!picture || !world || r.bottom <= r.top || r.right <= r.left) return;
    BumpImage captured = BumpImage::of(world, r);
    BumpImage reference = BumpImage::ofPicture(picture, r);
    // The two grouping runs must come before the judgement and use different marks, so the images
    // cannot be confused when the overlap is read.
    BumpGroups referenceGroups = bumpGroups(obj, &reference.b, kReferenceAlpha);
    BumpGroups capturedGroups = bumpGroups(obj, &captured.b, kCapturedAlpha);
    const BumpNGRecords records =
        labeling_judge(obj, reference.b, captured.b, referenceGroups, capturedGroups);
    const bool ng = !records.empty();
    const bool analysis = Analysis != 0;
    if (ng || analysis) {
        // Paints over the captured copy, so it has to follow the judgement. With the analysis
        // display on, an NG object's stored picture is the analysis one as well.
        bumpSimplePicture(captured.b, records, analysis);
        const Rect frame{0, 0, short(captured.b.height), short(captured.b.width)};
        if (ng) (**obj).errPic = HandleToId(reinterpret_cast<Handle>(vImage2Picture(&captured.b, &frame)));
        if (analysis) {
            auto& hooks = labelling::labellingHooks();
            // A second picture is made for the display, because it is killed right afterwards
            // while the one in errPic has to stay with the object.
            PicHandle shown = vImage2Picture(&captured.b, &frame);
            hooks.drawJpegPicture(shown, &(**obj).viewRect);
            if (shown) KillPicture(shown);
            if (!mydelayTime) delay(kBumpShowTicks);
        }
    }
    bumpResult(obj, ng);
}

float BumpCheck_Simple_AverageRGB(OBJ** obj) {
    if (!obj || !*obj) return 0;
    GWorldPtr lit = GetTargetWorld(1, bumpZoom(obj));
    const Rect r = (**obj).rect;
    if (!lit || r.bottom <= r.top || r.right <= r.left) return 0;
    BumpImage first = BumpImage::of(lit, r);
    float sums[4] = {};
    // The first run finds pixels with the colours stored so far: sums[0] is their number and the
    // other three are the channel totals. Their mean becomes the new colour, for example 30100 /
    // 200 = 150.5, rounded to 151.
    bumpGroups(obj, &first.b, kCapturedAlpha, sums);
    // With no matching pixel there is no mean to form; the taught colours stay as they are and 0
    // is returned.
    if (sums[0] <= 0) return 0;
    obj::set<SInt16>(obj, kObjBumpRed, SInt16(std::lround(sums[1] / sums[0])));
    obj::set<SInt16>(obj, kObjBumpGreen, SInt16(std::lround(sums[2] / sums[0])));
    obj::set<SInt16>(obj, kObjBumpBlue, SInt16(std::lround(sums[3] / sums[0])));
    // The first copy already carries group marks, so the second run with the new colours starts
    // from a fresh one.
    BumpImage again = BumpImage::of(lit, r);
    float total[4] = {};
    const BumpGroups groups = bumpGroups(obj, &again.b, kCapturedAlpha, total);
    if (groups.empty()) return 0;
    // The size whose pixel area (the rule the judgement uses) is the mean group's area.
    const double meanArea = double(total[0]) / double(groups.size());
    const double perUnitSize = bumpPixelArea(obj, 1.0);
    if (perUnitSize <= 0) return 0;
    // Area grows with the square of the size, hence the root: a mean area of 400 pixels at 0.25
    // per unit gives size 40.
    return float(std::sqrt(meanArea / perUnitSize));
}

void resetBumpMachineAlert() {
    bumpMachineAlertShown = false;
}

// The first value sets the curve and the second is stretched along it. Below one half the darkest
// part is cut off: 51 and 204 give (0.8 - 0.6) / 0.4 = 0.5, stored as 127. From one half up the
// bright part saturates instead: 204 and 51 give 0.2 / 0.4, also 127. The comparisons catch 0 and
// 255 as first value before their zero divisors are reached.
UInt8 bumpNormalise(UInt8 av, UInt8 bv) {
    const double a = av / 255.0, b = bv / 255.0;
    double v;
    if (a < 0.5)
        v = b <= 1 - 2 * a ? 0 : (b - (1 - 2 * a)) / (2 * a);
    else
        v = b < 2 - 2 * a ? b / (2 - 2 * a) : 1;
    return UInt8(std::min(v, 1.0) * 255);
}

} // namespace q7n::stampkinds

void labeling_test(GWorldPtr world, OBJ** obj) {
    using namespace q7n::stampkinds;
    if (!obj || !*obj) return;
    // Comes before every other decision, because the later steps only add an NG flag and would
    // otherwise inherit the last run's verdict.
    bumpClearResult(obj);
    PicHandle picture = bumpStampPicture(obj);
    if (!picture) return;
    // The object is marked NG on every such call, even when the message is held back because it
    // was shown before.
    if (gHasDOAL == 0 || q7n::color::isHML_() == 0) {
        if (!bumpMachineAlertShown) {
            bumpMachineAlertShown = true;
            ErrorX(q7n::PascalString(kBumpHMLOnly).p());
        }
        (**obj).flags |= kObjFlagNG;
        return;
    }
    if (!world) {
        (**obj).flags |= kObjFlagNG;
        return;
    }
    const UInt8 item = q7n::obj::get<UInt8>(obj, kObjBumpMode);
    // Set anew for each object before correction and labelling, so that no value from the previous
    // object's item remains in this global.
    noBumpPCB = item == kBumpItemNoBumps ? 1 : 0;
    // The corrected rectangle is passed on to either check and not written back here, so the
    // object's own rectangle remains the starting point for the next run.
    const Rect r = bumpCorrected(world, obj, picture, item);
    if (item == kBumpItemSimple) {
        BumpCheck_Simple(world, obj, r);
        return;
    }
    bumpBoardCheck(world, obj, r, picture, item);
}
