// Finding an object near its taught place and the base-line check of a pack.
//
// Invariants:
//  - matchingOffset is written only by getPatternMatchingOffset (cleared first, then set to the
//    offset it stores); the check reads it, so the object is found before its base line.
//  - The world passed in is never drawn into: the search area is copied into a work buffer before
//    every search, because the edge filter works in place.
//  - A check that ran leaves +380 at 0 and +382 at the measured distance in tenths of a board
//    unit, or both at 0 when no line was found; NG kind 22 marks a line too far off or missing.
#include "checks/measure/base_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "camera/doal_worlds.h"
#include "checks/matching/barcode_gray.h"
#include "checks/matching/buffer_bridge.h"
#include "checks/matching/filters.h"
#include "checks/matching/find_pic.h"
#include "checks/matching/point_ops.h"
#include "checks/measure/length_drawing.h"
#include "files/stamp_reference_pictures.h"
#include "imaging/numeric/image_debug.h"
#include "imaging/quartz/quartz_drawing.h"
#include "imaging/quartz/quartz_text.h"
#include "imaging/tasks/world_copies.h"
#include "imaging/vimage/vimage.h"
#include "inspection/view_zoom.h"
#include "model/objects/base_line_fields.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/group_hooks.h"
#include "model/settings/board_units.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "platform/geometry/rotation.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"

namespace bl = q7n::obj::baseline;

namespace q7n::measure {

MatchingOffset& matchingOffset() {
    static MatchingOffset offset;
    return offset;
}

Point turnFoundShift(int dx, int dy, int angle) {
    if (angle == 0) return Point{short(dy), short(dx)};
    DoublePoint p{double(dy), double(dx)};
    fRollPoint(0, 0, -double(angle), &p);
    // Truncated toward zero, but a value that only misses a whole pixel by the rounding of the
    // sine and cosine (a quarter turn) keeps that pixel.
    auto whole = [](double v) { return short(std::trunc(v + (v < 0 ? -1e-9 : 1e-9))); };
    return Point{whole(p.v), whole(p.h)};
}

bool baseLineActive(OBJ** obj) {
    if (!obj || !*obj) return false;
    if ((prefs::read<UInt8>(kPrefPackOptions) & kPrefPackBaseLine) == 0) return false;
    return bl::word(obj, bl::kEnable) != 0 && bl::word(obj, bl::kEnableXY) != 0;
}

Rect baseLineSearchRect(Rect found, int sizeX, int sizeY, int dh, int dv) {
    const int ch = (found.left + found.right) / 2, cv = (found.top + found.bottom) / 2;
    const int left = ch - sizeX / 2 + dh, top = cv - sizeY / 2 + dv;
    return Rect{short(top), short(left), short(top + sizeY), short(left + sizeX)};
}

double baseLineRowOf(const float* P, int rows, int width, int firstRow, bool useExpected, long expected,
                     int minimum, float* strength) {
    if (strength) *strength = 0;
    if (!P || rows <= 0 || width <= 0) return 0;
    double sum = 0;
    float top = P[0];
    for (int i = 0; i < rows; ++i) {
        sum += P[i];
        top = std::max(top, P[i]);
    }
    const double mean = sum / rows;
    // Runs of consecutive rows at or above the mean, numbered from 1; other rows 0.
    std::vector<int> label(std::size_t(rows), 0);
    int runs = 0;
    for (int i = 0; i < rows; ++i) {
        if (double(P[i]) < mean) continue;
        if (i == 0 || label[std::size_t(i - 1)] == 0) ++runs;
        label[std::size_t(i)] = runs;
    }
    int run = 0; // the run chosen near the expected row, 0 none
    bool candidate = true;
    if (useExpected) {
        int bestRow = -1;
        for (int i = 0; i < rows; ++i) {
            const long row = long(firstRow) + i;
            if (label[std::size_t(i)] == 0 || row < expected - kBaseLineExpectedWindow ||
                row > expected + kBaseLineExpectedWindow)
                continue;
            if (bestRow < 0 || P[i] > P[bestRow]) bestRow = i;
        }
        if (bestRow < 0)
            candidate = false;
        else
            run = label[std::size_t(bestRow)];
    }
    int best = -1;
    for (int i = 0; i < rows; ++i) {
        if (run != 0 && label[std::size_t(i)] != run) continue;
        if (best < 0 || P[i] > P[best]) best = i;
    }
    const float s = best >= 0 ? P[best] / float(width) : 0.0f;
    if (strength) *strength = s;
    if (float(minimum) > top / float(width) || !candidate || float(minimum) > s) return 0;
    const int row = firstRow + best;
    return row == 0 ? 0.1 : double(row);
}

std::vector<float> baseLineProfile(const vImage_Buffer& buffer, int direction) {
    const int W = int(buffer.width), H = int(buffer.height);
    std::vector<float> P(std::size_t(std::max(H, 0)), 0.0f);
    if (!buffer.data || W <= 0 || H <= 0) return P;
    // The Plus kernels answer an edge that grows brighter to the right or downwards, the Minus
    // kernels the opposite: the same sums with the sign turned.
    const int sign = std::clamp(direction, 0, 1) == 0 ? 1 : -1;
    // Per channel of a row: s the rows above, at and below weighted 1, 2, 1 (for the horizontal
    // gradient), t the row below less the row above (for the vertical one); the image edge is
    // repeated outwards.
    std::vector<int> s(std::size_t(W + 2) * 3), t(std::size_t(W + 2) * 3);
    auto row = [&](int y) {
        return static_cast<const UInt8*>(buffer.data) + std::size_t(y) * buffer.rowBytes;
    };
    for (int y = 0; y < H; ++y) {
        const UInt8* a = row(std::max(y - 1, 0));
        const UInt8* b = row(y);
        const UInt8* c = row(std::min(y + 1, H - 1));
        for (int x = 0; x < W; ++x)
            for (int k = 0; k < 3; ++k) {
                const int i = 4 * x + 1 + k;
                s[std::size_t(x + 1) * 3 + std::size_t(k)] = a[i] + 2 * b[i] + c[i];
                t[std::size_t(x + 1) * 3 + std::size_t(k)] = c[i] - a[i];
            }
        for (int k = 0; k < 3; ++k) {
            s[std::size_t(k)] = s[3 + std::size_t(k)];
            t[std::size_t(k)] = t[3 + std::size_t(k)];
            s[std::size_t(W + 1) * 3 + std::size_t(k)] = s[std::size_t(W) * 3 + std::size_t(k)];
            t[std::size_t(W + 1) * 3 + std::size_t(k)] = t[std::size_t(W) * 3 + std::size_t(k)];
        }
        long sum = 0;
        for (int x = 1; x <= W; ++x) {
            int m = 0;
            for (int k = 0; k < 3; ++k) {
                const std::size_t l = std::size_t(x - 1) * 3 + std::size_t(k),
                                  r = std::size_t(x + 1) * 3 + std::size_t(k),
                                  here = std::size_t(x) * 3 + std::size_t(k);
                const int gx = sign * (s[r] - s[l]);
                const int gy = sign * (t[l] + 2 * t[here] + t[r]);
                m = std::max({m, gx, gy});
            }
            sum += std::min(m, 255);
        }
        P[std::size_t(y)] = float(sum);
    }
    return P;
}

namespace {

// A world that is disposed of on leaving.
struct BaseLineWorld {
    GWorldPtr w = nullptr;
    BaseLineWorld() = default;
    BaseLineWorld(const BaseLineWorld&) = delete;
    BaseLineWorld& operator=(const BaseLineWorld&) = delete;
    ~BaseLineWorld() {
        if (w) DisposeGWorld(w);
    }
};

// A block of a buffer that is freed on leaving.
struct BaseLineBuffer {
    vImage_Buffer b{};
    BaseLineBuffer() = default;
    BaseLineBuffer(const BaseLineBuffer&) = delete;
    BaseLineBuffer& operator=(const BaseLineBuffer&) = delete;
    ~BaseLineBuffer() { std::free(b.data); }
};

Rect boundsOfWorld(GWorldPtr world) {
    Rect r{0, 0, 0, 0};
    if (world) GetPortBounds(world, &r);
    return r;
}

int widthOf(Rect r) {
    return r.right - r.left;
}
int heightOf(Rect r) {
    return r.bottom - r.top;
}
double centreRowOf(Rect r) {
    return (double(r.top) + double(r.bottom)) / 2.0;
}

long roundHalfAway(double v) {
    return long(std::round(v));
}

long toPixels(long board) {
    return q7n::model::realToPixelZoom(board, 1);
}
double toBoard(double pixels) {
    return q7n::model::pixelToRealZoom(pixels, 1);
}

// The offset, turned back for an object with a free angle, stored in +202 and packed.
long storeFoundOffset(OBJ** obj, int dx, int dy) {
    const bool turned = (**obj).rollAngle != 0 && (**obj).rollRectFlag == 0 && (**obj).kind != kKindLBADM;
    const Point p = turnFoundShift(dx, dy, turned ? (**obj).rollAngle : 0);
    bl::setFoundOffset(obj, obj::MeasureOffset{p.h, p.v});
    return (long(p.h) << 16) | (long(p.v) & 0xFFFF);
}

// A world of the rectangle's size (origin 0, 0) at the depth.
GWorldPtr newWorld(int width, int height, short depth) {
    if (width <= 0 || height <= 0) return nullptr;
    const Rect bounds{0, 0, short(height), short(width)};
    GWorldPtr w = nullptr;
    if (NewGWorld(&w, depth, &bounds, nullptr, nullptr, 0) != noErr) return nullptr;
    return w;
}

void copyArea(GWorldPtr from, Rect fromRect, GWorldPtr to, Rect toRect) {
    CopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(from)),
             reinterpret_cast<const BitMap*>(*GetGWorldPixMap(to)), &fromRect, &toRect, srcCopy, nullptr);
}

void blurWorld(GWorldPtr world, int size) {
    vImage_Buffer b{};
    GWorld2vImage_Buffer(world, boundsOfWorld(world), &b);
    if (b.data) vImageBlur(&b, size);
}

} // namespace

} // namespace q7n::measure

using namespace q7n::measure;

long getPatternMatchingOffset(GWorldPtr world, OBJ** obj, short margin) {
    matchingOffset() = MatchingOffset{};
    if (!world || !obj || !*obj) return 0;
    PicHandle first = get_copyobjPic(obj, 0);
    if (margin == 0 || !first) return 0;
    const Rect rect = (**obj).rect;
    Rect search = rect;
    InsetRect(&search, short(-margin), short(-margin));
    const Rect bounds = boundsOfWorld(world);
    if (!SectRect(&search, &bounds, &search)) search = Rect{0, 0, 0, 0};

    int dx = 0, dy = 0;
    const int count = (**obj).picNum;
    if (count > 0 && !EmptyRect(&search)) {
        try {
            FindPic finder;
            finder.NewFindPic(world, first, search, rect, findReductionLevel(widthOf(rect), heightOf(rect)),
                              1);
            double best = -1;
            for (int i = 0; i < count; ++i) {
                PicHandle picture = i == 0 ? first : get_copyobjPic(obj, short(i));
                if (!picture) continue;
                if (i > 0) finder.ChangeFindPic(picture);
                Rect place = rect;
                const double score = finder.Find(&place);
                if (score > best) {
                    best = score;
                    dy = place.top - rect.top;
                    dx = place.left - rect.left;
                }
            }
        } catch (const unsigned char*) {
            // A finder that could not make its picture world keeps what was found so far.
        }
    }
    const long packed = storeFoundOffset(obj, dx, dy);
    const q7n::obj::MeasureOffset stored = bl::foundOffsetOf(obj);
    matchingOffset() = MatchingOffset{SInt16(stored.v), SInt16(stored.h)};
    return packed;
}

long getBarCodeMatchingOffset(GWorldPtr world, OBJ** obj) {
    if (!world || !obj || !*obj) return 0;
    const UInt16 margins = (**obj).searchMargins;
    PicHandle first = get_copyobjPic(obj, 0);
    if (margins == 0 || !first) return 0;
    const int mh = margins & 0xFF, mv = margins >> 8;
    const Rect rect = (**obj).rect;
    Rect search = rect;
    InsetRect(&search, short(-mh), short(-mv));
    const Rect bounds = boundsOfWorld(world);
    if (!SectRect(&search, &bounds, &search)) return 0;
    const int w = widthOf(rect), h = heightOf(rect);

    // The area and the picture as grey, blurred 32-bit copies, then as 16-bit worlds for the finder.
    BaseLineWorld area, picture, area16, picture16;
    area.w = newWorld(widthOf(search), heightOf(search), 32);
    picture.w = newWorld(w, h, 32);
    area16.w = newWorld(widthOf(search), heightOf(search), 16);
    // The finder takes the picture from its world at the rectangle where the search starts.
    Rect taught = rect;
    OffsetRect(&taught, short(-search.left), short(-search.top));
    if (NewGWorld(&picture16.w, 16, &taught, nullptr, nullptr, 0) != noErr) picture16.w = nullptr;
    if (!area.w || !picture.w || !area16.w || !picture16.w) return 0;
    const Rect areaBounds = boundsOfWorld(area.w), pictureBounds = boundsOfWorld(picture.w);
    copyArea(world, search, area.w, areaBounds);
    {
        q7n::qd::SavedGWorld keep;
        SetGWorld(picture.w, nullptr);
        DrawPicture(first, &pictureBounds);
    }
    BCGrayFilter(area.w, obj, areaBounds);
    BCGrayFilter(picture.w, obj, pictureBounds);
    blurWorld(area.w, 25);
    blurWorld(picture.w, 25);
    copyArea(area.w, areaBounds, area16.w, areaBounds);
    copyArea(picture.w, pictureBounds, picture16.w, taught);

    int dx = 0, dy = 0;
    try {
        FindPic finder;
        finder.NewFindPic(area16.w, picture16.w, areaBounds, taught, findReductionLevel(w, h), 1);
        Rect place = taught;
        if (finder.Find(&place) >= 0) {
            dy = place.top - taught.top;
            dx = place.left - taught.left;
        }
    } catch (const unsigned char*) {
        // No picture world: the code is read where it was taught.
    }
    return storeFoundOffset(obj, dx, dy);
}

namespace {

// The search area's pixels as the check sees them: the world itself, or for a turned object its
// lighting picture turned back about the found object's centre.
struct BaseLineSource {
    BaseLineBuffer turned; // the turned square, when one was made
    GWorldPtr world = nullptr;
    Rect square{0, 0, 0, 0}; // where the turned square lies in image coordinates

    // A copy of S (image coordinates) into W, a 32-bit buffer of S's size.
    bool copyInto(Rect S, vImage_Buffer* W) const {
        if (turned.b.data) {
            for (int y = 0; y < heightOf(S); ++y) {
                const auto* from = static_cast<const UInt8*>(turned.b.data) +
                                   std::size_t(S.top - square.top + y) * turned.b.rowBytes +
                                   std::size_t(S.left - square.left) * 4;
                std::memcpy(static_cast<UInt8*>(W->data) + std::size_t(y) * W->rowBytes, from,
                            std::size_t(widthOf(S)) * 4);
            }
            return true;
        }
        std::free(W->data);
        W->data = nullptr;
        return CopyWorld2Vimage(world, S, W) == noErr;
    }
};

// For a turned object: its lighting picture, turned back by its angle less its quarter turn, about
// O's centre, in a square around that centre that holds O and S at any turn.
void turnSource(BaseLineSource* src, OBJ** obj, Rect O, Rect S) {
    const UInt8 kind = (**obj).worldNo != 0 ? 2 : 0;
    GWorldPtr lit = GetTargetWorld(kind, ((**obj).flags & kObjFlagZoomed) ? 1 : 0);
    if (!lit) return;
    const double ch = (O.left + O.right) / 2.0, cv = (O.top + O.bottom) / 2.0;
    Rect both = O;
    UnionRect(&both, &S, &both);
    double reach = 0;
    for (double x : {double(both.left), double(both.right)})
        for (double y : {double(both.top), double(both.bottom)})
            reach = std::max(reach, std::hypot(x - ch, y - cv));
    const int half = int(std::ceil(reach)) + 2;
    const Rect square{short(std::lround(cv) - half), short(std::lround(ch) - half),
                      short(std::lround(cv) + half), short(std::lround(ch) + half)};
    BaseLineBuffer plain;
    if (CopyWorld2Vimage(lit, square, &plain.b) != noErr) return;
    // The square keeps its size; what lies beyond the world stays zero.
    const int quarter = (**obj).rollFlag & 3;
    const double degrees = double((**obj).rollAngle) - 90.0 * quarter;
    src->turned.b = plain.b;
    src->turned.b.data = std::calloc(plain.b.height, plain.b.rowBytes);
    if (!src->turned.b.data) return;
    const Pixel_8888 black{255, 0, 0, 0};
    // The picture turns clockwise with the object's angle: turning it back is counter-clockwise.
    vImageRotate_ARGB8888(&plain.b, &src->turned.b, nullptr, float(degrees * M_PI / 180.0), black,
                          kvImageBackgroundColorFill);
    src->square = square;
}

// Draws the searched area of a displayed check and, when no line was found, the two texts.
void displayCheck(OBJ** obj, const vImage_Buffer& area, Rect S, bool noLine, float strength) {
    CGrafPtr port = gMainWin ? GetWindowPort(gMainWin) : nullptr;
    if (!port) return;
    q7n::qd::SavedGWorld keep;
    SetGWorld(port, nullptr);
    Rect at = S;
    RectToViewRect(&at, obj);
    if (GWorldPtr shown = vImage2GWorld(&area)) {
        Rect from = boundsOfWorld(shown);
        CopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(shown)),
                 reinterpret_cast<const BitMap*>(*GetPortPixMap(port)), &from, &at, srcCopy, nullptr);
        DisposeGWorld(shown);
    }
    const RGBColor red{0xFFFF, 0, 0};
    RGBForeColor(&red);
    FrameRect(&at);
    if (noLine) {
        const short mid = short((at.top + at.bottom) / 2), centre = short((at.left + at.right) / 2);
        char text[48];
        std::snprintf(text, sizeof text, kBaseLineStrengthFormat, double(strength));
        CGDrawString(port, kBaseLineNoLine, Point{short(mid - 6), short(centre - 20)}, 12, "Helvetica", 1, 0,
                     0, 1, 0, 1, 0);
        CGDrawString(port, text, Point{short(mid + 6 + 12), short(centre - 16)}, 12, "Helvetica", 1, 0, 0, 1,
                     0, 1, 0);
    }
    drawRect2BaseLine(obj);
}

} // namespace

double findBaseLine(OBJ** obj, Rect centreRect, vImage_Buffer* buffer, Rect searchRect, float* strength) {
    if (strength) *strength = 0;
    if (!obj || !*obj || !buffer || !buffer->data || buffer->height == 0 || buffer->width == 0) return 0;
    if (bl::word(obj, bl::kFlag) & bl::kFlagContrastUp) ContrastStretch(buffer);
    const std::vector<float> P =
        baseLineProfile(*buffer, (bl::word(obj, bl::kFlag) & bl::kFlagEdgeKind) ? 1 : 0);
    const SInt16 lengthY = bl::word(obj, bl::kLengthY);
    const long expected = long(std::floor(centreRowOf(centreRect))) + (lengthY != 0 ? toPixels(lengthY) : 0);
    return baseLineRowOf(P.data(), int(buffer->height), int(buffer->width), searchRect.top, lengthY != 0,
                         expected, bl::word(obj, bl::kMinimumLightness), strength);
}

float checkBaseLine(GWorldPtr world, OBJ** obj, Boolean display) {
    if (!obj || !*obj) return 0;
    bl::setWord(obj, bl::kResultX, 0);
    bl::setWord(obj, bl::kResultY, 0);
    if (!baseLineActive(obj)) return 0;
    (**obj).flags &= ~kObjFlagNG;
    (**obj).ngCode = 0;
    q7n::obj::setMeasureOffset(obj, {});
    if (!world) return 0;

    const int sizeX = bl::word(obj, bl::kSizeX), sizeY = bl::word(obj, bl::kSizeY);
    if (sizeX <= 0 || sizeY <= 0) return 0;
    const MatchingOffset m = matchingOffset();
    Rect O = (**obj).rect;
    OffsetRect(&O, m.h, m.v);
    const Rect S = baseLineSearchRect(O, sizeX, sizeY, int(toPixels(bl::word(obj, bl::kDistanceX))),
                                      int(toPixels(bl::word(obj, bl::kDistanceY))));
    const Rect bounds = boundsOfWorld(world);
    Rect inside;
    if (!SectRect(&S, &bounds, &inside) || !EqualRect(&inside, &S)) return 0;

    BaseLineSource source;
    source.world = world;
    if ((**obj).rollAngle != 0) turnSource(&source, obj, O, S);

    BaseLineBuffer W;
    const std::size_t rowBytes = std::size_t(sizeX) * 4;
    W.b.data = std::calloc(std::size_t(sizeY), rowBytes);
    if (!W.b.data) return 0;
    W.b.width = std::size_t(sizeX);
    W.b.height = std::size_t(sizeY);
    W.b.rowBytes = rowBytes;
    float strength = 0;
    auto search = [&](Rect centre) {
        if (!source.copyInto(S, &W.b)) return 0.0;
        return findBaseLine(obj, centre, &W.b, S, &strength);
    };

    const double centreRow = centreRowOf(O);
    const SInt16 lengthY = bl::word(obj, bl::kLengthY), limitY = bl::word(obj, bl::kLimitY);
    double y = 0;
    const double y1 = search((**obj).rect);
    if (y1 == 0) {
        y = search(O);
    } else {
        const double d1 = toBoard(y1 - centreRow);
        if (std::abs(d1 - lengthY) > limitY) {
            const double y2 = search(O);
            y = y2 != 0 ? y2 : y1;
        } else {
            y = y1;
        }
    }

    // No line: nothing is measured, and a missing base line is a failed one.
    if (y == 0) {
        (**obj).ngCode = kBaseLineNgCode;
        BaseLine_limitVHResult(obj);
        if (display && source.copyInto(S, &W.b)) displayCheck(obj, W.b, S, true, strength);
        return 0;
    }
    const double d = toBoard(double(long(std::trunc(y - centreRow))));
    bl::setWord(obj, bl::kResultY, SInt16(std::clamp(roundHalfAway(10.0 * d), -32768L, 32767L)));
    bl::setWord(obj, bl::kResultX, 0);
    if (display && source.copyInto(S, &W.b)) displayCheck(obj, W.b, S, false, strength);
    if (std::abs(d - lengthY) > limitY) {
        (**obj).flags &= ~kObjFlagNG;
        (**obj).ngCode = kBaseLineNgCode;
        BaseLine_limitVHResult(obj);
    }
    return float(d);
}

long BaseLine_limitVHResult(OBJ** obj) {
    if (!baseLineActive(obj)) return 0;
    const SInt16 x = bl::word(obj, bl::kResultX), y = bl::word(obj, bl::kResultY);
    if (x == 0 && y == 0) {
        q7n::obj::setMeasureOffset(obj, {});
        return 0;
    }
    const long v = std::clamp(roundHalfAway(y / 10.0 - bl::word(obj, bl::kLengthY)), -127L, 127L);
    q7n::obj::setMeasureOffset(obj, {0, int(v)});
    return long(UInt16(q7n::obj::get<SInt16>(obj, kObjMeasureOffset)));
}

namespace q7n::measure {

BaseLineDrawing baseLineDrawing(OBJ** obj) {
    BaseLineDrawing d;
    if (!baseLineActive(obj)) return d;
    const int sizeX = bl::word(obj, bl::kSizeX), sizeY = bl::word(obj, bl::kSizeY);
    if (sizeX <= 0 || sizeY <= 0) return d;
    d.visible = true;
    Rect O = (**obj).rect;
    const obj::MeasureOffset found = bl::foundOffsetOf(obj);
    if (found.h != 0 || found.v != 0) OffsetRect(&O, short(found.h), short(found.v));
    const SInt16 tenths = bl::word(obj, bl::kResultY);
    const SInt16 lengthY = bl::word(obj, bl::kLengthY), limitY = bl::word(obj, bl::kLimitY);
    d.measured = tenths != 0;
    d.deviationMm = (tenths / 10.0 - lengthY) / 100.0;
    d.outside = std::abs(tenths / 10.0 - lengthY) > limitY;

    // In view coordinates: O and the line row, scaled by the view's factor about O.
    Rect Ov = O;
    const double factor = RectToViewRect(&Ov, obj);
    const double scale = factor != 0 ? 1.0 / factor : 1.0;
    const DoublePoint c{(Ov.top + Ov.bottom) / 2.0, (Ov.left + Ov.right) / 2.0};
    const double rowOffset = double(roundHalfAway(double(toPixels(tenths)) / 10.0)) * scale;
    DoublePoint a{c.v + rowOffset, double(Ov.left)}, b{c.v + rowOffset, double(Ov.right)};
    DoublePoint mid{c.v + rowOffset, c.h};
    const SInt16 angle = (**obj).rollAngle;
    if (angle != 0) {
        fRollPoint(c.h, c.v, angle, &a);
        fRollPoint(c.h, c.v, angle, &b);
        fRollPoint(c.h, c.v, angle, &mid);
    }
    d.lineFrom = a;
    d.lineTo = b;
    d.centreLineFrom = mid;
    DoublePoint far = c;
    const SInt16 measured = obj::get<SInt16>(obj, obj::judge::kMeasuredAngle);
    if (measured != 0 && measured != obj::judge::kNoMeasuredAngle)
        fRollPoint(mid.h, mid.v, measured / 10.0, &far);
    d.centreLineTo = far;
    d.textAt = DoublePoint{(mid.v + c.v) / 2.0, (mid.h + c.h) / 2.0};

    const SInt16 limit = obj::get<SInt16>(obj, obj::judge::kAngleMeasureSetting);
    d.showAngle = limit != 0 && measured != 0 && measured != obj::judge::kNoMeasuredAngle;
    d.angleDegrees = measured / 10.0;
    d.angleOutside = std::abs(int(measured)) > std::abs(int(limit));

    d.frameFound = found.h != 0 || found.v != 0;
    d.found = Ov;
    d.frameAngle = angle != 0 ? -angle : 0;
    return d;
}

} // namespace q7n::measure

void drawRect2BaseLine(OBJ** obj) {
    const BaseLineDrawing d = baseLineDrawing(obj);
    if (!d.visible) return;
    RGBColor saved{};
    GetForeColor(&saved);
    PenState pen{};
    GetPenState(&pen);
    PenSize(1, 1);
    const RGBColor magenta{0xFFFF, 0, 0xFFFF}, blue{0, 0, 0xFFFF}, red{0xFFFF, 0, 0}, black{0, 0, 0};
    RGBForeColor(d.outside ? &magenta : &blue);
    CGrafPtr port = nullptr;
    GDHandle device = nullptr;
    GetGWorld(&port, &device);
    if (d.measured) {
        // Through the pixels' centres, so that a level line is one crisp row.
        auto line = [](DoublePoint p, DoublePoint q) {
            myLineTo(float(p.h + 0.5), float(p.v + 0.5), float(q.h + 0.5), float(q.v + 0.5), nullptr);
        };
        line(d.lineFrom, d.lineTo);
        line(d.centreLineFrom, d.centreLineTo);
        for (DoublePoint p : {d.centreLineFrom, d.centreLineTo}) {
            const Rect dot{short(p.v - 2), short(p.h - 2), short(p.v + 2), short(p.h + 2)};
            PaintOval(&dot);
        }
        char text[32];
        std::snprintf(text, sizeof text, kBaseLineDeviationFormat, d.deviationMm);
        const short th = short(d.textAt.h), tv = short(d.textAt.v);
        const Rect box{short(tv - 12), short(th - 22), short(tv + 3), short(th + 22)};
        CGPaintRect(port, &box, 1, 1, 1, 0.5f);
        const RGBColor& c = d.outside ? magenta : blue;
        CGDrawString(port, text, Point{tv, short(th - 18)}, 12, "Helvetica", c.red / 65535.0f,
                     c.green / 65535.0f, c.blue / 65535.0f, 1, 0, 1, 0);
        if (d.showAngle) {
            std::snprintf(text, sizeof text, kBaseLineAngleFormat, d.angleDegrees);
            const float r = d.angleOutside ? 1 : 0, b = d.angleOutside ? 0 : 1;
            CGDrawString(port, text, Point{short(tv + 12), short(th - 18)}, 12, "Helvetica", r, 0, b, 1, 0, 1,
                         0);
            RGBForeColor(d.angleOutside ? &red : &blue);
            const Rect degree{short(tv + 12 - 10), short(th + 10), short(tv + 12 - 6), short(th + 14)};
            FrameOval(&degree);
        }
    }
    if (d.frameFound) {
        RGBForeColor(&black);
        if ((**obj).inspected == 1) q7n::model::groupHooks().frameColor(((**obj).flags & kObjFlagNG) ? 1 : 0);
        FrameRectAngle(d.found, short(d.frameAngle));
    }
    SetPenState(&pen);
    RGBForeColor(&saved);
}
