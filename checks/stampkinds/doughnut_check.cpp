// The Doughnut check. Its working worlds (ring, boundary, land and the copy of the main lighting's
// picture) live within one call; the verdict stays in the object.
//
// Invariants:
//  - Every world of the check has the object's outer rectangle as bounds, so one image
//    coordinate addresses the same place in all of them and in the source picture.
//  - The ring world's red byte is the ring mask and never changes after it is painted; the
//    marks of over-threshold pixels live in its alpha byte (0x80); the short search and the
//    diagnostic picture only repaint its colour bytes, never a red byte to 0 within the ring
//    (a mark's repaint keeps a non-zero channel or the region colour).
//  - The lighting images are read, never written: the red enhancement of the foil search reads a
//    copy of the main lighting's picture over the outer rectangle.
#include "checks/stampkinds/doughnut_check.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "camera/doal_worlds.h"
#include "checks/matching/fills_lbp.h"
#include "checks/matching/filters.h"
#include "checks/stampkinds/doughnut_content.h"
#include "checks/stampkinds/doughnut_stamp.h"
#include "files/stamp_reference_pictures.h"
#include "imaging/fill/seed_fill.h"
#include "imaging/pixels/pixels.h"
#include "imaging/pixels/side_led.h"
#include "inspection/angle_world.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/object_picture.h"
#include "inspection/view_zoom.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "model/objects/doughnut_fields.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/group_object.h"
#include "model/objects/unconfigured_check.h"
#include "model/settings/board_units.h"
#include "model/stamps/stamp_copy.h"
#include "platform/base/pascal_strings.h"
#include "platform/geometry/dda_line.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/qd/view_ports.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alert_forwarders.h"
#include "platform/ui/keyboard_mouse.h"
#include "platform/ui/sounds.h"

Q7N_HOOK_BAG(q7n::stampkinds::DoughnutHooks)

Boolean varsionOver = false;

namespace q7n::stampkinds {

namespace dn = q7n::obj::doughnut;

namespace {

constexpr UInt8 kMark = 0x80; // alpha of an over-threshold ring pixel
constexpr int kMinimumThreshold = 16;
constexpr short kSectorMargin = 2; // room of the wedge square beyond the rectangle's diagonal
constexpr long kDisplayTicks = 60;
constexpr int kFoilBlur = 15;
constexpr int kSmallestFoilBlob = 4; // pixels: smaller blobs are noise
constexpr long kFoilCandidatesNeeded = 3;
constexpr SInt16 kVolumeDefault = 50, kSenseDefault = 6500;
constexpr SInt16 kVolumeLow = 10, kVolumeHigh = 100, kSenseLow = 375, kSenseHigh = 8450;
constexpr int kRulerUnits = 10; // board units between ruler ticks (0.1 mm)

UInt8 zoomOf(OBJ** obj) {
    return ((**obj).flags & kObjFlagZoomed) ? 1 : 0;
}

int widthOf(const Rect& r) {
    return r.right - r.left;
}
int heightOf(const Rect& r) {
    return r.bottom - r.top;
}

bool inside(const Rect& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// A world disposed at the end of its scope.
struct OwnedWorld {
    GWorldPtr w = nullptr;
    OwnedWorld() = default;
    explicit OwnedWorld(GWorldPtr world) : w(world) {}
    OwnedWorld(const OwnedWorld&) = delete;
    OwnedWorld& operator=(const OwnedWorld&) = delete;
    ~OwnedWorld() {
        if (w) DisposeGWorld(w);
    }
    GWorldPtr release() {
        GWorldPtr r = w;
        w = nullptr;
        return r;
    }
};

PixMapHandle pixmapOf(GWorldPtr w) {
    return GetGWorldPixMap(w);
}
Rect boundsOf(GWorldPtr w) {
    return (**pixmapOf(w)).bounds;
}

// Pixel (x, y) of a 32-bit world in image coordinates.
UInt8* at(GWorldPtr w, int x, int y) {
    return pixelAddress(pixmapOf(w), x, y);
}

// Runs the drawing with the world as the current port.
template <class Draw> void drawIn(GWorldPtr w, Draw draw) {
    const q7n::qd::SavedGWorld saved(w);
    draw();
}

void foreColour(UInt16 r, UInt16 g, UInt16 b) {
    const RGBColor c{r, g, b};
    RGBForeColor(&c);
}

void paintShape(const Rect& r, bool rectangle) {
    if (rectangle)
        PaintRect(&r);
    else
        PaintOval(&r);
}
void frameShape(const Rect& r, bool rectangle) {
    if (rectangle)
        FrameRect(&r);
    else
        FrameOval(&r);
}

// A new 32-bit world over the rectangle with every pixel opaque black. Null when refused.
GWorldPtr newBlackWorld(const Rect& r) {
    if (widthOf(r) <= 0 || heightOf(r) <= 0) return nullptr;
    GWorldPtr w = nullptr;
    if (NewGWorld(&w, 32, &r, nullptr, nullptr, 0) != noErr || !w) return nullptr;
    for (int y = r.top; y < r.bottom; ++y) {
        UInt8* p = at(w, r.left, y);
        for (int x = 0; x < widthOf(r); ++x, p += 4) p[0] = 0xFF, p[1] = p[2] = p[3] = 0;
    }
    return w;
}

// Every pixel opaque: the drawing calls leave the alpha byte to the port.
void makeOpaque(GWorldPtr w) {
    const Rect r = boundsOf(w);
    for (int y = r.top; y < r.bottom; ++y) {
        UInt8* p = at(w, r.left, y);
        for (int x = 0; x < widthOf(r); ++x, p += 4) p[0] = 0xFF;
    }
}

// The colour of a source pixel (16-bit 1-5-5-5 or 32-bit); black outside the source.
struct RGB {
    int r = 0, g = 0, b = 0;
};
RGB colourAt(PixMapHandle pm, int x, int y) {
    const PixMap& p = **pm;
    if (!inside(p.bounds, x, y)) return {};
    const UInt8* q = pixelAddress(pm, x, y);
    if (p.pixelSize == 16) {
        const UInt16 v = load16(q);
        return {((v >> 10) & 31) * 8, ((v >> 5) & 31) * 8, (v & 31) * 8};
    }
    return {q[1], q[2], q[3]};
}

// The pure colour of a channel as an ARGB word without alpha.
UInt32 pureColour(int channel) {
    return channel == 0 ? 0x00FF0000u : channel == 1 ? 0x0000FF00u : 0x000000FFu;
}

void putColour(UInt8* p, int r, int g, int b) {
    p[1] = UInt8(r), p[2] = UInt8(g), p[3] = UInt8(b);
}

// Everything one judgement works with.
struct Work {
    OBJ** obj = nullptr;
    bool display = false;
    Rect outer{}, inner{};
    bool rectangle = false;
    int channel = 0;
    GWorldPtr source = nullptr; // the picture judged (the turned copy for a turned object)
    GWorldPtr turned = nullptr; // the turned copy, when there is one (owned by the entry)
    GWorldPtr ring = nullptr;
};

// ---- Short circuits across the ring ----

bool marked(GWorldPtr ring, int x, int y) {
    return at(ring, x, y)[0] == kMark;
}

// The boundary world: the outer outline green, the inner one red.
GWorldPtr boundaryWorld(const Work& k, bool bridge) {
    GWorldPtr b = newBlackWorld(k.outer);
    if (!b) return nullptr;
    Rect in = k.inner;
    if (bridge) InsetRect(&in, -1, -1);
    drawIn(b, [&] {
        PenNormal();
        foreColour(0, 0xFFFF, 0);
        frameShape(k.outer, k.rectangle);
        foreColour(0xFFFF, 0, 0);
        frameShape(in, k.rectangle);
    });
    makeOpaque(b);
    return b;
}

bool onGreen(GWorldPtr b, int x, int y) {
    const UInt8* p = at(b, x, y);
    return p[2] != 0 && p[1] == 0;
}
bool onRed(GWorldPtr b, int x, int y) {
    return inside(boundsOf(b), x, y) && at(b, x, y)[1] != 0;
}

// Radial runs: from each marked pixel of the outer outline straight toward the centre, through
// marked pixels only; reaching the inner outline is a short.
bool radialShort(const Work& k, GWorldPtr b) {
    const Point centre{short((k.outer.top + k.outer.bottom) / 2), short((k.outer.left + k.outer.right) / 2)};
    bool found = false;
    for (int y = k.outer.top; y < k.outer.bottom; ++y)
        for (int x = k.outer.left; x < k.outer.right; ++x) {
            if (!onGreen(b, x, y) || !marked(k.ring, x, y)) continue;
            CDDALine line;
            line.NewDDALine(Point{short(y), short(x)}, centre, 1);
            Point p{};
            for (bool more = true; more;) {
                more = line.GetDDAPoint(&p) != 0;
                if (!inside(k.outer, p.h, p.v)) break;
                if (onRed(b, p.h, p.v)) {
                    found = true;
                    if (!k.display) return true;
                    break;
                }
                if (!marked(k.ring, p.h, p.v)) break;
                if (k.display) {
                    UInt8* q = at(k.ring, p.h, p.v);
                    if (k.channel == 0)
                        putColour(q, 0, 0xFF, 0);
                    else
                        putColour(q, 0xFF, 0, 0);
                }
            }
        }
    return found;
}

// Connected regions: every marked region touching the outer outline is filled with colour A; a
// pixel of such a region on the inner outline is a short.
bool regionShort(const Work& k, GWorldPtr b) {
    const UInt32 target = (UInt32(kMark) << 24) | (k.display ? pureColour(k.channel) : 0x00FFFFFFu);
    const UInt32 a = k.channel == 2 ? 0xFF00FF00u : 0xFF0000FFu;
    const UInt32 bridge = k.channel == 0 ? 0xFF00FF00u : 0xFFFF0000u;
    CMyFill fill;
    Rect limit = k.outer;
    fill.SetUp(pixmapOf(k.ring), &limit, 0);
    // A region cut short by the fill's nesting limit is judged on what was filled.
    auto fillFrom = [&](int x, int y) {
        try {
            fill.myFill32(x, y);
        } catch (const unsigned char*) {
        }
    };
    fill.SetUpFillColor(target, a);
    for (int y = k.outer.top; y < k.outer.bottom; ++y)
        for (int x = k.outer.left; x < k.outer.right; ++x)
            if (onGreen(b, x, y) && load32(at(k.ring, x, y)) == target) fillFrom(x, y);
    fill.SetUpFillColor(a, bridge);

    Rect scan = k.inner;
    InsetRect(&scan, -1, -1);
    SectRect(&scan, &k.outer, &scan);
    bool found = false;
    for (int y = scan.top; y < scan.bottom; ++y)
        for (int x = scan.left; x < scan.right; ++x) {
            if (load32(at(k.ring, x, y)) != a) continue;
            // The outline of an oval steps diagonally; a pixel in the corner of such a step
            // counts as lying on it, so that a region cannot slip through between two of its
            // pixels.
            bool on = onRed(b, x, y);
            if (!on) {
                const bool down = onRed(b, x, y + 1), up = onRed(b, x, y - 1);
                const bool right = onRed(b, x + 1, y), left = onRed(b, x - 1, y);
                on = (down && right) || (down && left) || (right && up) || (left && up);
                if (on) at(b, x, y)[1] = 0xFF;
            }
            if (!on) continue;
            found = true;
            if (!k.display) return true;
            fillFrom(x, y);
        }
    return found;
}

// ---- Copper foil in the land ----

struct Picture32 {
    std::vector<UInt8> pixels; // alpha, red, green, blue; rows of the outer rectangle's width
    int width = 0, height = 0;
    UInt8* at(int x, int y) {
        return pixels.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
    }
    vImage_Buffer buffer() {
        return vImage_Buffer{pixels.data(), vImagePixelCount(height), vImagePixelCount(width),
                             std::size_t(width) * 4};
    }
};

// A 32-bit copy of the rectangle of a picture (16-bit channels widened by × 8); black where the
// picture does not reach.
Picture32 copyOf(GWorldPtr world, const Rect& r) {
    Picture32 c;
    c.width = widthOf(r), c.height = heightOf(r);
    c.pixels.assign(std::size_t(c.width) * std::size_t(c.height) * 4, 0);
    PixMapHandle pm = world ? pixmapOf(world) : nullptr;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            UInt8* p = c.at(x, y);
            const RGB v = pm ? colourAt(pm, r.left + x, r.top + y) : RGB{};
            p[0] = 0xFF;
            putColour(p, v.r, v.g, v.b);
        }
    return c;
}

// The flatness exclusion: land pixels where the DOAL picture is at least the offset bluer than
// red are marked (green byte).
void excludeFlat(const Work& k, GWorldPtr land, SInt16 offset) {
    GWorldPtr raw = GetDOALRawWorld(zoomOf(k.obj)); // the reduced copy unless full resolution
    if (!raw) return;
    OwnedWorld turned(k.turned ? ForAngleWorld(k.obj, raw, 0, 0) : nullptr);
    PixMapHandle pm = pixmapOf(turned.w ? turned.w : raw);
    for (int y = k.outer.top; y < k.outer.bottom; ++y)
        for (int x = k.outer.left; x < k.outer.right; ++x) {
            UInt8* p = at(land, x, y);
            if (p[1] != 0xFF) continue;
            const RGB c = colourAt(pm, x, y);
            if (c.b >= c.r + offset) p[2] = 0xFF;
        }
}

// Land pixels that are red in the object's good pictures are marked (green byte).
void excludeRedOfPictures(const Work& k, GWorldPtr land) {
    const int count = (**k.obj).picNum;
    for (short n = 0; n < count; ++n) {
        PicHandle pic = get_copyobjPic(k.obj, n);
        if (!pic || q7n::group::isMarkedPicture(pic)) continue;
        OwnedWorld drawn(newBlackWorld(k.outer));
        if (!drawn.w) return;
        drawIn(drawn.w, [&] { DrawPicture(pic, &k.outer); });
        for (int y = k.outer.top; y < k.outer.bottom; ++y)
            for (int x = k.outer.left; x < k.outer.right; ++x) {
                UInt8* p = at(land, x, y);
                if (p[1] != 0xFF) continue;
                const UInt8* q = at(drawn.w, x, y);
                const int red = std::max(0, q[1] - 32);
                if (red > q[2] && red > q[3] && red >= 86) p[2] = 0xFF;
            }
    }
}

SInt16 clampedBack(OBJ** obj, std::size_t offset, SInt16 low, SInt16 high) {
    const SInt16 v = std::clamp(q7n::obj::get<SInt16>(obj, offset), low, high);
    q7n::obj::set<SInt16>(obj, offset, v);
    return v;
}

// The red enhancement: reddish copper made redder, so that foil stands out. Works on the copy.
void enhanceRed(Picture32& image, double gain, bool sixteenBit) {
    Picture32 blurred;
    const Picture32* read = &image;
    if (gain > 1) {
        blurred = image;
        vImage_Buffer b = blurred.buffer();
        vImageBlur(&b, kFoilBlur);
        read = &blurred;
    }
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const UInt8* s = const_cast<Picture32*>(read)->at(x, y);
            const int red = s[1], green = s[2], blue = s[3];
            const int boosted = gain == 1 ? red : std::min(255, int(red * gain));
            if (boosted < 129) continue;
            const double gr = double(green) / boosted, br = double(blue) / boosted;
            if (!(br > 0.44 && br < 0.74 && (gain > 1 || (gr > 0.71 && gr < 0.97)))) continue;
            UInt8* d = image.at(x, y);
            if (sixteenBit)
                putColour(d, (boosted >> 3) * 8, (green >> 4) * 8, (blue >> 4) * 8);
            else
                putColour(d, boosted, green / 2, blue / 2);
        }
}

// Stage 2. Leaves the foil verdict and area in the object.
void copperFoil(Work& k) {
    OBJ** obj = k.obj;
    if (q7n::obj::get<SInt16>(obj, dn::kRedEyeSense) == 0) {
        q7n::obj::set<SInt16>(obj, dn::kRedEyeVolume, kVolumeDefault);
        q7n::obj::set<SInt16>(obj, dn::kRedEyeSense, kSenseDefault);
    }
    OwnedWorld land(newBlackWorld(k.outer));
    if (!land.w) return;
    drawIn(land.w, [&] {
        foreColour(0xFFFF, 0, 0);
        paintShape(k.inner, k.rectangle);
    });
    makeOpaque(land.w);

    GWorldPtr main = GetTargetWorld(1, zoomOf(obj));
    OwnedWorld turnedMain(k.turned && main ? ForAngleWorld(obj, main, 0, 0) : nullptr);
    GWorldPtr lit = turnedMain.w ? turnedMain.w : main;
    const bool sixteenBit = lit && (**pixmapOf(lit)).pixelSize == 16;
    Picture32 image = copyOf(lit, k.outer);

    const bool doal = gHasDOAL2 != 0 && gMMCBIs198_RGB != 0 && gSideLedIsBlue != 0;
    const UInt8 switches = q7n::obj::get<UInt8>(obj, dn::kSwitches);
    if (doal) {
        excludeFlat(k, land.w, q7n::obj::get<SInt16>(obj, dn::kRedEyeDOAL));
        if (switches & dn::kRedOfPic) excludeRedOfPictures(k, land.w);
    } else {
        const SInt16 sense = clampedBack(obj, dn::kRedEyeSense, kSenseLow, kSenseHigh);
        const double s = sense / 10000.0;
        enhanceRed(image, s < 0.7 ? 1.0 : s - 0.7 + 1, sixteenBit);
    }

    const SInt16 sense = clampedBack(obj, dn::kRedEyeSense, kSenseLow, kSenseHigh);
    int threshold = int(256 - 256.0 * sense / 10000.0);
    double weight = 1.5;
    if (doal) {
        threshold = std::clamp(int(threshold * 1.5), 1, 255);
        weight = 0.8;
    }

    long candidates = 0;
    for (int y = k.outer.top; y < k.outer.bottom; ++y)
        for (int x = k.outer.left; x < k.outer.right; ++x) {
            UInt8* p = at(land.w, x, y);
            if (p[1] != 0xFF) continue;
            const UInt8* c = image.at(x - k.outer.left, y - k.outer.top);
            const int red = c[1], green = c[2], blue = c[3];
            UInt8* shown = at(k.ring, x, y);
            if (p[2] != 0) {
                putColour(p, 0, 0, p[3]);
                putColour(shown, red, green, blue);
                continue;
            }
            const int rm = red > 32 ? red - 32 : red;
            if (rm > green && rm > blue) {
                ++candidates;
                const int v = int((2 * (rm + 32) - 2 * std::max(green, blue)) * weight);
                if (v > threshold) {
                    putColour(p, 0xFF, 0xFF, 0xFF);
                    putColour(shown, 0, 0, 0xFF);
                } else {
                    putColour(p, 0, 0, 0);
                    putColour(shown, 0, 0, 0);
                }
            } else {
                putColour(p, 0, 0, 0);
                putColour(shown, rm + 32, green, blue);
            }
        }
    if (candidates <= kFoilCandidatesNeeded) return;

    PixMapHandle pm = pixmapOf(land.w);
    vImage_Buffer buffer{(**pm).baseAddr, vImagePixelCount(heightOf(k.outer)),
                         vImagePixelCount(widthOf(k.outer)), std::size_t((**pm).rowBytes & 0x3FFF)};
    std::vector<UInt8> scratchPixels(buffer.height * buffer.rowBytes);
    vImage_Buffer scratch{scratchPixels.data(), buffer.height, buffer.width, buffer.rowBytes};
    vImageErodeDilate(&buffer, &scratch, 1);

    const SInt16 volume = clampedBack(obj, dn::kRedEyeVolume, kVolumeLow, kVolumeHigh);
    const long minimum = q7n::model::realToPixelZoom(volume, zoomOf(obj));
    const int w = int(buffer.width), h = int(buffer.height);
    std::vector<UInt16> labels(std::size_t(w) * std::size_t(h), 0);
    UInt16 label = 0;
    long covered = 0;
    bool foil = false;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const UInt8* p = static_cast<const UInt8*>(buffer.data) + std::size_t(y) * buffer.rowBytes +
                             4 * std::size_t(x);
            if (labels[std::size_t(y) * std::size_t(w) + std::size_t(x)] != 0) continue;
            if (p[1] != 0xFF && p[2] != 0xFF && p[3] != 0xFF) continue;
            label = UInt16(label == 0xFFFF ? 1 : label + 1);
            long count = 0;
            const Rect r = vImageFill(&buffer, labels.data(), label, x, y, 0xFF, 0, false, &count);
            if (count < kSmallestFoilBlob) continue;
            covered += count;
            if (widthOf(r) < minimum && heightOf(r) < minimum) continue;
            foil = true;
            if (!k.display) continue;
            for (int v = r.top; v < r.bottom; ++v)
                for (int u = r.left; u < r.right; ++u)
                    if (labels[std::size_t(v) * std::size_t(w) + std::size_t(u)] == label)
                        putColour(at(k.ring, k.outer.left + u, k.outer.top + v), 0xFF, 0, 0);
        }
    if (foil) {
        (**obj).flags |= kObjFlagNG;
        (**obj).ngCode = kDoughnutNGFoil;
        char text[256] = {};
        setUniInspectionResultMessage(kDoughnutSlotFoil, GetCStringsByKey("found Cu.foil", text));
    }
    const double area = k.rectangle ? double(widthOf(k.inner)) * heightOf(k.inner)
                                    : M_PI * (widthOf(k.inner) / 2.0) * (heightOf(k.inner) / 2.0);
    if (area > 0)
        q7n::obj::set<SInt16>(obj, dn::kFoilResult, SInt16(std::lround(double(covered) * 1000 / area) / 10));
}

// ---- Display ----

void drawRuler(const Work& k) {
    const UInt8 zoom = zoomOf(k.obj);
    const int cx = (k.outer.left + k.outer.right) / 2, cy = (k.outer.top + k.outer.bottom) / 2;
    const bool fine = zoom != 0;
    auto tick = [&](int i) { return i % 10 == 0 ? 8 : i % 5 == 0 ? 3 : fine ? 1 : 0; };
    auto paint = [&](int x, int y) {
        if (inside(k.outer, x, y)) putColour(at(k.ring, x, y), 0xFF, 0xFF, 0);
    };
    for (int i = 1;; ++i) {
        const int d = int(q7n::model::realToPixelZoom(long(kRulerUnits) * i, zoom));
        if (d <= 0) break;
        const bool across = cx + d < k.outer.right - 8, down = cy + d < k.outer.bottom - 8;
        if (!across && !down) break;
        const int length = tick(i);
        for (int t = 0; t < length; ++t) {
            if (across) paint(cx + d, k.outer.top + t), paint(cx - d, k.outer.top + t);
            if (down) paint(k.outer.left + t, cy + d), paint(k.outer.left + t, cy - d);
        }
    }
}

void show(WindowRef window, const Work& k) {
    Rect view = k.outer;
    RectToViewRect(&view, k.obj);
    PixMapHandle pm = pixmapOf(k.ring);
    if (k.turned) {
        vImage_Buffer picture{(**pm).baseAddr, vImagePixelCount(heightOf(k.outer)),
                              vImagePixelCount(widthOf(k.outer)), std::size_t((**pm).rowBytes & 0x3FFF)};
        doughnutHooks().drawOverLayTVWin(picture, view, double((**k.obj).rollAngle));
    } else if (CGrafPtr port = window ? GetWindowPort(window) : nullptr) {
        CopyBits(reinterpret_cast<const BitMap*>(*pm), reinterpret_cast<const BitMap*>(*GetPortPixMap(port)),
                 &k.outer, &view, srcCopy, nullptr);
    }
    Button85();
    if (!mydelayTime) delay(kDisplayTicks);
}

void judgedNG(OBJ** obj, SInt16 code, int slot, const char* key) {
    (**obj).flags |= kObjFlagNG;
    (**obj).ngCode = code;
    char text[256] = {};
    setUniInspectionResultMessage(slot, GetCStringsByKey(key, text));
}

// The first picture of an object that has none, from the picture without lighting.
void takeFirstPicture(OBJ** obj) {
    const UInt8 lighting = (**obj).worldNo;
    (**obj).worldNo = 0;
    if (GWorldPtr plain = GetTargetWorld(0, zoomOf(obj))) GetObjectPicture(plain, obj);
    (**obj).worldNo = lighting;
}

} // namespace

GWorldPtr doughnutRingWorld(OBJ** obj) {
    if (!obj || !*obj) return nullptr;
    Rect outer{}, inner{};
    RectDoughnut(obj, &outer, &inner);
    OwnedWorld ring(newBlackWorld(outer));
    if (!ring.w) return nullptr;
    const bool rectangle = q7n::obj::get<UInt8>(obj, dn::kShape) != 0;
    const short turn = rollFlag2Angle((**obj).rollFlag);
    drawIn(ring.w, [&] {
        foreColour(0xFFFF, 0xFFFF, 0xFFFF);
        paintShape(outer, rectangle);
        foreColour(0, 0, 0);
        paintShape(inner, rectangle);
        const std::pair<std::size_t, std::size_t> sectors[] = {{dn::kStartAngle1, dn::kArcAngle1},
                                                               {dn::kStartAngle2, dn::kArcAngle2}};
        for (const auto& [startAt, arcAt] : sectors) {
            const short arc = q7n::obj::get<SInt16>(obj, arcAt);
            if (arc == 0) continue;
            const int start = doughnutSectorStart(q7n::obj::get<SInt16>(obj, startAt), arc, turn);
            Rect wedge = outer;
            if (rectangle) EnoughRect(&wedge, kSectorMargin);
            PaintArc(&wedge, short(start), arc);
        }
    });
    makeOpaque(ring.w);
    return ring.release();
}

DoughnutCount doughnutCountColour(GWorldPtr ring, GWorldPtr source, int channel, int threshold,
                                  bool display) {
    DoughnutCount n;
    if (!ring) return n;
    const Rect r = boundsOf(ring);
    PixMapHandle src = source ? pixmapOf(source) : nullptr;
    const bool judged = channel >= 0 && channel <= 2;
    const bool sixteen = src && (**src).pixelSize == 16;
    const Rect sb = src ? (**src).bounds : Rect{};
    // The channel's byte of a 32-bit pixel, or the shift of its field in a 16-bit one.
    const int byte = judged ? 1 + channel : 1, shift = judged ? 10 - 5 * channel : 10;
    const int step = sixteen ? 2 : 4;
    const UInt32 pure = judged ? pureColour(channel) : 0;
    for (int y = r.top; y < r.bottom; ++y) {
        UInt8* p = at(ring, r.left, y);
        // Ring pixels the source does not reach read as black.
        const bool rowIn = judged && src && y >= sb.top && y < sb.bottom;
        const UInt8* row = rowIn ? pixelAddress(src, sb.left, y) : nullptr;
        for (int x = r.left; x < r.right; ++x, p += 4) {
            if (p[1] == 0) continue;
            ++n.ring;
            if (!row || x < sb.left || x >= sb.right) continue;
            const UInt8* s = row + std::ptrdiff_t(x - sb.left) * step;
            const int v = sixteen ? ((load16(s) >> shift) & 31) * 8 : s[byte];
            if (v <= threshold) continue;
            ++n.over;
            p[0] = kMark;
            if (display) putColour(p, int(pure >> 16) & 0xFF, int(pure >> 8) & 0xFF, int(pure) & 0xFF);
        }
    }
    return n;
}

DoughnutHooks& doughnutHooks() {
    return hooks::Hooks<DoughnutHooks>::get();
}

Boolean HideOverLayTVWin() {
    auto& hooks = doughnutHooks();
    if (isDoughnutEdtting || !hooks.overLayTVWinShown()) return false;
    hooks.hideOverLayTVWin();
    return true;
}

} // namespace q7n::stampkinds

Boolean CheckDoughnut(WindowRef window, GWorldPtr world, OBJ** obj, int analysis) {
    using namespace q7n::stampkinds;
    if (!obj || !*obj || (**obj).kind != kKindDONUT) return true;
    if (q7n::obj::get<UInt8>(obj, dn::kNewerFormat) != 0) {
        if (!varsionOver) {
            varsionOver = true;
            ErrorX(q7n::PascalString(kDoughnutNewerFormat).p());
        }
        // The record's settings cannot be read: the object must not pass unseen.
        q7n::services::markUncheckedNG(obj);
        return true;
    }
    if ((**obj).picNum == 0) takeFirstPicture(obj);

    Work k;
    k.obj = obj;
    k.display = analysis != 0;
    OwnedWorld turned(world ? ForAngleWorld(obj, world, 0, 0) : nullptr);
    k.turned = turned.w;
    k.source = turned.w ? turned.w : world;
    if (!k.source) {
        // Nothing to judge the ring on: the object must not pass unseen.
        q7n::services::markUncheckedNG(obj);
        return true;
    }
    // Without an overlay nothing is drawn over the camera view.
    if (k.display && k.turned) doughnutHooks().openOverLayTVWin(q7n::inspection::viewZoomState().tvRect);

    (**obj).flags &= ~kObjFlagNG;
    (**obj).ngCode = 0;
    (**obj).score = 0;
    q7n::obj::set<SInt16>(obj, dn::kFoilResult, 0);

    RectDoughnut(obj, &k.outer, &k.inner);
    k.rectangle = q7n::obj::get<UInt8>(obj, dn::kShape) != 0;
    k.channel = q7n::obj::get<UInt8>(obj, dn::kRgb);
    if (k.channel == 3) k.channel = gSideLedIsBlue ? 2 : 0;
    const int threshold =
        std::max(kMinimumThreshold, int(q7n::obj::get<SInt8>(obj, dn::kSens) / 100.0 * 256));

    OwnedWorld ring(doughnutRingWorld(obj));
    if (!ring.w) {
        q7n::services::markUncheckedNG(obj);
        return true;
    }
    k.ring = ring.w;

    const UInt8 switches = q7n::obj::get<UInt8>(obj, dn::kSwitches);
    const bool shortOnly = q7n::obj::get<UInt8>(obj, dn::kShortNGOnly) != 0;
    DoughnutCount count;
    bool shortFound = false;
    if (!(switches & dn::kInvalidShort)) {
        count = doughnutCountColour(k.ring, k.source, k.channel, threshold, k.display);
        if (count.ring > 0 && shortOnly) {
            const bool bridge = (q7n::obj::get<UInt16>(obj, dn::kDetectBridge) & 0xFF) != 0;
            OwnedWorld boundary(boundaryWorld(k, bridge));
            if (boundary.w) shortFound = bridge ? regionShort(k, boundary.w) : radialShort(k, boundary.w);
        }
    }

    if (q7n::obj::get<SInt16>(obj, dn::kRedEyeCheck) != 0) copperFoil(k);

    if (count.ring > 0 && (count.over > 0 || shortFound)) {
        (**obj).score = SInt32(count.over * 100 / count.ring);
        const long area = q7n::obj::get<UInt8>(obj, dn::kArea);
        if (!shortOnly && count.over * 100 > area * count.ring)
            judgedNG(obj, kDoughnutNGColour, kDoughnutSlotColour, "Too many neighboring colors");
        if (shortFound) judgedNG(obj, kDoughnutNGShort, kDoughnutSlotShort, "There is a short circuit point");
    }

    if ((switches & dn::kCheckContent) && !((**obj).flags & kObjFlagNG)) {
        int content = 0;
        GWorldPtr shown = k.display ? k.ring : nullptr;
        if (gHasDOAL2 != 0 && gMMCBIs198_RGB != 0)
            content = doughnut3(obj, shown, k.inner);
        else if (gHasDOAL != 0)
            content = doughnut4(obj, shown, k.inner);
        if (content != 0) {
            (**obj).flags |= kObjFlagNG;
            (**obj).ngCode = content < 0 ? kDoughnutNGSample : kDoughnutNGNoMatch;
        }
    }

    if (k.display) {
        if (!k.turned && viewRedEyeAreaScale) drawRuler(k);
        show(window, k);
        q7n::stampkinds::HideOverLayTVWin();
    }
    return true;
}
