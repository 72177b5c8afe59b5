/*
 * Keeps the DOAL unevenness reference on disk and does the level arithmetic around it: taking a
 * world down to its own minimum, measuring and shifting its colour balance, filling it and
 * highlighting a shape in it. registerDOALFileHooks puts the file and colour functions into two
 * hook bags, through which the camera code reaches them. Load, save and delete share only the
 * path. The in-place pixel functions take their map from directMap and give up when it is null;
 * where both depths are handled, the bytes per pixel choose between 8-bit and 5-bit levels.
 */
#include "checks/color/doal_uneven.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "camera/doal_window.h"
#include "camera/doal_worlds.h"
#include "checks/color/color_filters.h"
#include "checks/color/color_pixels_impl.h"
#include "imaging/filters/grade.h"
#include "imaging/formats/argb_images.h"
#include "imaging/formats/bitmap_worlds.h"
#include "imaging/quartz/quartz_drawing.h"
#include "platform/cocoa/bitmap_image.h"
#include "platform/system/folders.h"

Q7N_HOOK_BAG(q7n::color::ColorWindowHooks)

namespace q7n::color {

std::filesystem::path unevenWorldFilePath() {
    // Looked up on every use so that a changed folder root takes effect.
    return folders::path(folders::Folder::Preferences) / "MQ7N_DOAL_UnevenWD";
}

void registerDOALFileHooks() {
    hooks::Hooks<camera::DOALHooks>::get().OpenUnevenWorldFile = [](GWorldPtr world) {
        return OpenUnevenWorldFile(world) != 0;
    };
    // The DOAL window's reference file and colour aid.
    auto& window = hooks::Hooks<camera::DOALWindowHooks>::get();
    window.SaveUnevenWorldFile = [](GWorldPtr world) { return SaveUnevenWorldFile(world); };
    window.KillUnevenWorldFile = [] { return KillUnevenWorldFile(); };
    window.BrightnessUnevennessMinusMin = [](GWorldPtr world, Rect rect) {
        BrightnessUnevennessMinusMin(world, rect);
    };
    window.ToGray = [](GWorldPtr world, Rect rect, RGBColor* mean) { ToGray(world, rect, mean); };
    window.Aid_DOAL_Color = [](GWorldPtr world, long g, long x, long mode) {
        Aid_DOAL_Color(world, g, x, mode);
    };
    window.Aid_DOAL_Color_GetDiff = [](GWorldPtr world, Rect* rect, long* g, long* x, long mode) {
        return Aid_DOAL_Color_GetDiff(world, rect, g, x, mode);
    };
}

} // namespace q7n::color

// The tests that can fail all come before the first pixel is written, so a result of 0 leaves
// world as it was.
int OpenUnevenWorldFile(GWorldPtr world) {
    using namespace q7n::color;
    if (!world) return 0;
    PixMapHandle dst = GetGWorldPixMap(world);
    const short depth = dst ? GetPixDepth(dst) : 0;
    if (depth != 16 && depth != 32) return 0;
    std::error_code ec;
    const auto file = unevenWorldFilePath();
    if (!std::filesystem::is_regular_file(file, ec)) return 0;
    const auto image = NSImage::imageWithContentsOfFile(file);
    if (!image) return 0;
    // The converted image is a temporary world owned by this function, so both exits after the
    // null check dispose of it. Its pixels are read as four bytes each, whatever the depth of the
    // target.
    GWorldPtr src = NSImage2GWorldByPixels(image.get());
    if (!src) return 0;
    PixMapHandle sp = GetGWorldPixMap(src);
    const Rect sb = (**sp).bounds, db = (**dst).bounds;
    const int sw = sb.right - sb.left, sh = sb.bottom - sb.top;
    const int dw = db.right - db.left, dh = db.bottom - db.top;
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) {
        DisposeGWorld(src);
        return 0;
    }
    // Nearest pixel of the stored image for each pixel of the world (pixel centres mapped).
    const int bpp = depth / 8;
    for (int y = 0; y < dh; ++y) {
        // Doubling both sides maps the centre y + 1/2 in whole numbers. With 4 stored rows and 2
        // target rows, y = 0 gives 1 * 4 / 4 = 1 and y = 1 gives 3 * 4 / 4 = 3; 64 bits keep the
        // product from overflowing.
        const int sy = std::min(sh - 1, int((std::int64_t(y) * 2 + 1) * sh / (std::int64_t(dh) * 2)));
        for (int x = 0; x < dw; ++x) {
            const int sx = std::min(sw - 1, int((std::int64_t(x) * 2 + 1) * sw / (std::int64_t(dw) * 2)));
            Levels c = levelsAt(pixelAddress(sp, short(sb.left + sx), short(sb.top + sy)), 4);
            // The source levels have 8 bits and a 16-bit world holds 5, so the low three bits go:
            // 255 becomes 31 and 7 becomes 0.
            if (depth == 16) c = Levels{c.r >> 3, c.g >> 3, c.b >> 3};
            storeLevels(pixelAddress(dst, short(db.left + x), short(db.top + y)), bpp, c, 255);
        }
    }
    DisposeGWorld(src);
    return 1;
}

int SaveUnevenWorldFile(GWorldPtr world) {
    // GWorldToTiffFile writes a hidden file beside the target and renames it, and logs a failure;
    // the DOAL window must learn of a reference that was not stored.
    if (!world) return paramErr;
    return GWorldToTiffFile(world, q7n::color::unevenWorldFilePath().c_str()) == 0 ? noErr : ioErr;
}

OSErr KillUnevenWorldFile() {
    std::error_code ec;
    const auto file = q7n::color::unevenWorldFilePath();
    // exists also answers false when the lookup itself fails, so that case is reported as fnfErr
    // too.
    if (!std::filesystem::exists(file, ec)) return fnfErr;
    // remove answers false without an error when the file has vanished since the test above; that
    // counts as ioErr.
    if (!std::filesystem::remove(file, ec) || ec) return ioErr;
    return noErr;
}

void BrightnessUnevennessMinusMin(GWorldPtr world, Rect rect) {
    using namespace q7n::color;
    PixMapHandle pm = directMap(world, rect);
    if (!pm || GetPixDepth(pm) != 32 || rect.top >= rect.bottom || rect.left >= rect.right) return;
    // One above the highest 8-bit level, so the first pixel replaces it in each channel.
    Levels lo{256, 256, 256};
    eachPixel(pm, rect, [&](UInt8* p) {
        const Levels c = levelsAt(p, 4);
        lo = Levels{std::min(lo.r, c.r), std::min(lo.g, c.g), std::min(lo.b, c.b)};
    });
    // A second pass is needed because the minima are known only after the whole rectangle is read.
    // Pixels (10, 20, 30) and (14, 18, 35) have the minima (10, 18, 30) and become (0, 2, 0) and
    // (4, 0, 5); no result can fall below 0.
    eachPixel(pm, rect, [&](UInt8* p) {
        const Levels c = levelsAt(p, 4);
        storeLevels(p, 4, Levels{c.r - lo.r, c.g - lo.g, c.b - lo.b}, 255);
    });
}

long Aid_DOAL_Color_GetDiff(GWorldPtr world, Rect* rect, long* diffG, long* diffX, long mode) {
    using namespace q7n::color;
    // Cleared before any test, so the early returns still leave defined values; either pointer may
    // be null.
    if (diffG) *diffG = 0;
    if (diffX) *diffX = 0;
    if (!rect) return 0;
    Rect r = *rect;
    PixMapHandle pm = directMap(world, r);
    if (!pm || r.top >= r.bottom || r.left >= r.right) return 0;
    const int bpp = GetPixDepth(pm) / 8;
    long long sr = 0, sg = 0, sb = 0, n = 0;
    eachPixel(pm, r, [&](UInt8* p) {
        const Levels c = levelsAt(p, bpp);
        sr += c.r;
        sg += c.g;
        sb += c.b;
        ++n;
    });
    // The division relies on the empty-rectangle test above, which keeps n from being 0.
    const double mr = double(sr) / double(n), mg = double(sg) / double(n), mb = double(sb) / double(n);
    const double dg = mode == 2 ? mg - mb : mg - mr;
    const double dx = mode == 2 ? mr - mb : mb - mr;
    const double sum = mr + mg + mb;
    // 32-bit results are rounded to the nearest percent, 16-bit ones cut towards zero. Means of
    // 100, 120 and 110 outside mode 2 give G - R = 7.84, stored as 8, B - R = 3.92, stored as 4,
    // and a brightness of 43.
    if (bpp == 4) {
        if (diffG) *diffG = long(std::rint(dg * 100.0 / 255.0));
        if (diffX) *diffX = long(std::rint(dx * 100.0 / 255.0));
        return long(std::rint(sum * 100.0 / 765.0));
    }
    if (diffG) *diffG = long(std::trunc(dg * 100.0 / 31.0));
    if (diffX) *diffX = long(std::trunc(dx * 100.0 / 31.0));
    return long(std::trunc(sum * 100.0 / 93.0));
}

void Aid_DOAL_Color(GWorldPtr world, long stepG, long stepX, long mode) {
    using namespace q7n::color;
    if (!world) return;
    Rect r = (**GetGWorldPixMap(world)).bounds;
    PixMapHandle pm = directMap(world, r);
    if (!pm) return;
    const int bpp = GetPixDepth(pm) / 8;
    const int full = bpp == 4 ? 255 : 31;
    // A step of 100 stands for about half of full scale. In a 32-bit world 40 becomes 51 levels;
    // in a 16-bit world it becomes 40 * 8 / 50 = 6, and steps from -6 to 6 come out as 0 there.
    const int g = bpp == 4 ? int(std::rint(double(stepG) * 1.275)) : int(stepG * 8 / 50);
    const int x = bpp == 4 ? int(std::rint(double(stepX) * 1.275)) : int(stepX * 8 / 50);
    eachPixel(pm, r, [&](UInt8* p) {
        Levels c = levelsAt(p, bpp);
        c.g = std::clamp(c.g + g, 0, full);
        if (mode == 2)
            c.r = std::clamp(c.r + x, 0, full);
        else
            c.b = std::clamp(c.b + x, 0, full);
        storeLevels(p, bpp, c, -1);
    });
}

void PaintWorld(GWorldPtr world, Rect rect, unsigned long colour) {
    using namespace q7n::color;
    PixMapHandle pm = directMap(world, rect);
    if (!pm) return;
    const int bpp = GetPixDepth(pm) / 8;
    Levels c{int((colour >> 16) & 0x1F), int((colour >> 8) & 0x1F), int(colour & 0x1F)};
    // The top level 31 becomes 248, not 255, so a white painted here is slightly below full scale.
    if (bpp == 4) c = Levels{c.r * 8, c.g * 8, c.b * 8};
    eachPixel(pm, rect, [&](UInt8* p) { storeLevels(p, bpp, c, 255); });
}

long chip3Ddebug(void*) {
    return 0;
}

void PaintWorld_RoundRect(GWorldPtr world, Rect area, Rect shape, float angle, short radius, float factor) {
    using namespace q7n::color;
    PixMapHandle pm = directMap(world, area);
    if (!pm || area.top >= area.bottom || area.left >= area.right) return;
    // The mask starts at (0, 0): the shape moves with the area's corner.
    Rect maskBounds{0, 0, short(area.bottom - area.top), short(area.right - area.left)};
    GWorldPtr mask = nullptr;
    if (NewGWorld(&mask, 32, &maskBounds, nullptr, nullptr, 0) != noErr || !mask) return;
    PixMapHandle mp = GetGWorldPixMap(mask);
    // The mask starts all white, which means outside the shape; only the shape and its blurred rim
    // become darker.
    eachPixel(mp, maskBounds, [](UInt8* p) { p[0] = p[1] = p[2] = p[3] = 0xFF; });
    const Rect local{short(shape.top - area.top), short(shape.left - area.left),
                     short(shape.bottom - area.top), short(shape.right - area.left)};
    CGRoundRect_Angle(mask, radius, &local, 0, 0, 0, 1, 1, 0, angle, Point{0, 0}, 1);
    // Only the surroundings of the shape are blurred, cut to the mask. A shape wholly outside area
    // leaves this rectangle empty, so the blur is skipped.
    const Rect blur{short(std::max<int>(local.top - 3, 0)), short(std::max<int>(local.left - 3, 0)),
                    short(std::min<int>(local.bottom + 3, maskBounds.bottom)),
                    short(std::min<int>(local.right + 3, maskBounds.right))};
    if (blur.top < blur.bottom && blur.left < blur.right) Grade(mp, &blur);
    const int bpp = GetPixDepth(pm) / 8;
    const int full = bpp == 4 ? 255 : 31;
    for (int v = area.top; v < area.bottom; ++v)
        for (int h = area.left; h < area.right; ++h) {
            // The mask is grey, so one colour byte of its pixel is enough; 0 marks the inside of
            // the shape, which is skipped.
            const int k = pixelAddress(mp, short(h - area.left), short(v - area.top))[1];
            if (k <= 0) continue;
            float f = float(k) * factor / 255.0f;
            // Mirrors the rim about factor so that it gets brighter towards the shape. With factor
            // 0.5, k = 255 keeps 0.5, k = 128 gives 0.25 and becomes about 0.75, and k = 1 comes
            // close to 1.
            if (f < factor) f = 2 * factor - f;
            UInt8* p = pixelAddress(pm, short(h), short(v));
            const Levels c = levelsAt(p, bpp);
            // A factor above one half would carry the rim past full scale into the next channel.
            const auto scale = [&](int level) { return std::clamp(int(float(level) * f), 0, full); };
            storeLevels(p, bpp, Levels{scale(c.r), scale(c.g), scale(c.b)}, -1);
        }
    DisposeGWorld(mask);
}
