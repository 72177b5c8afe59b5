// The grey filter. The grey conversion averages the kept planes without a branch per pixel; erosion and
// dilation, when asked, run on a single grey plane of the rectangle, which gives what a per-channel erosion
// of the grey ARGB picture gives since its three colour bytes are equal; the rectangle's edges count as the
// picture's edges, as they did on the temporary world the filter was first written with; the dilation, the
// last step, writes its maxima straight into the world. Binarisation works
// on a temporary 32-bit world of the rectangle; when that world cannot be made, the step is skipped and
// logged.
#include "checks/matching/barcode_gray.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "checks/matching/barcode_gray_editor.h"
#include "checks/matching/buffer_bridge.h"
#include "checks/matching/datamatrix_cell.h"
#include "checks/matching/open_cv_utility.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "model/objects/obj_record.h"
#include "platform/log/debug_log.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"

namespace {

constexpr int kGrayShiftKeyCode = 56;
constexpr UInt8 kGrayDoalLighting = 3; // the diffuse on-axis lighting image

bool cellRebuildWanted(UInt16 flags, SInt16 kind, UInt8 lightingKind) {
    if (!gHasDOAL || lightingKind != kGrayDoalLighting || !gHasDOAL2 || !gMMCBIs198_RGB) return false;
    if (kind != kKindBCDM || !(flags & kGrayCellRebuild)) return false;
    // The editor's operator holds Shift to look at the picture without the rebuild.
    return !(gBarCodeGrayOpen && q7n::input::inputState().keyDown(kGrayShiftKeyCode));
}

struct GreyPlan {
    int kept;
    bool invert;
    bool useR, useG, useB;
};

// Branch-free grey of one pixel: each plane inverted by an exclusive or with its maximum (max - v
// for v in 0..max), masked out when left out, and the sum divided by the kept count with a
// multiply and shift (exact for sums up to 3 × 255).
struct GreyMath {
    UInt32 flip, maskR, maskG, maskB, magic;
    GreyMath(const GreyPlan& p, UInt32 max)
        : flip(p.invert ? max : 0), maskR(p.useR ? max : 0), maskG(p.useG ? max : 0), maskB(p.useB ? max : 0),
          magic((65536u + UInt32(p.kept) - 1) / UInt32(p.kept)) {}
    UInt32 operator()(UInt32 r, UInt32 g, UInt32 b) const {
        return ((((r ^ flip) & maskR) + ((g ^ flip) & maskG) + ((b ^ flip) & maskB)) * magic) >> 16;
    }
};

// A 32-bit pixel (memory order alpha, red, green, blue) read and written as one word, so that the
// compiler can run the loops below over several pixels at a time.
constexpr bool kGrayLittle = std::endian::native == std::endian::little;
constexpr int kGrayShiftR = kGrayLittle ? 8 : 16, kGrayShiftG = kGrayLittle ? 16 : 8,
              kGrayShiftB = kGrayLittle ? 24 : 0;
constexpr UInt32 kGrayRgbOnes = (1u << kGrayShiftR) | (1u << kGrayShiftG) | (1u << kGrayShiftB);

// A grey 32-bit pixel stored byte by byte in memory order (alpha, red, green, blue): the compiler
// turns a loop of these into byte unpacks, several times faster than building each word.
inline void storeGrey(UInt8* p, UInt8 g) {
    p[0] = 0xFF;
    p[1] = g;
    p[2] = g;
    p[3] = g;
}

// The word form of GreyMath for 32-bit pixels: the inversion and the masks act on the three colour
// bytes at once.
struct GreyWordMath {
    UInt32 flip, mask;
    // The same multiply and shift in single precision, which vectorises better than a 32-bit
    // integer multiply: sum × magic stays below 2^24, so the product is exact and truncating it
    // gives the same grey.
    float scale;
    explicit GreyWordMath(const GreyPlan& p)
        : flip(p.invert ? 255u * kGrayRgbOnes : 0),
          mask((p.useR ? 255u << kGrayShiftR : 0) | (p.useG ? 255u << kGrayShiftG : 0) |
               (p.useB ? 255u << kGrayShiftB : 0)),
          scale(float((65536u + UInt32(p.kept) - 1) / UInt32(p.kept)) / 65536.0f) {}
    UInt32 operator()(UInt32 px) const {
        const UInt32 q = (px ^ flip) & mask;
        return UInt32(int(
            float(int(((q >> kGrayShiftR) & 255) + ((q >> kGrayShiftG) & 255) + ((q >> kGrayShiftB) & 255))) *
            scale));
    }
};

// Words go through memcpy: a pixel map's rows need not be aligned for a word.
void greyRow32(UInt8* p, int w, const GreyWordMath& grey, UInt8* out) {
    if (out) {
        for (int x = 0; x < w; ++x) {
            UInt32 px;
            std::memcpy(&px, p + 4 * x, 4);
            out[x] = UInt8(grey(px));
        }
    } else {
        for (int x = 0; x < w; ++x) {
            UInt32 px;
            std::memcpy(&px, p + 4 * x, 4);
            storeGrey(p + 4 * x, UInt8(grey(px)));
        }
    }
}

// Grey of every pixel of r; with plane, into the plane (row by row, r's width) instead of the world.
void greyPixels(PixMap& pm, const Rect& r, const GreyPlan& plan, UInt8* plane) {
    const int w = r.right - r.left;
    const int depth = pm.pixelSize;
    const GreyMath grey(plan, 31);
    const GreyWordMath greyWord(plan);
    for (int v = r.top; v < r.bottom; ++v) {
        UInt8* row =
            reinterpret_cast<UInt8*>(pm.baseAddr) + std::size_t(v - pm.bounds.top) * std::size_t(pm.rowBytes);
        UInt8* out = plane ? plane + std::size_t(v - r.top) * std::size_t(w) : nullptr;
        if (depth == 16) {
            UInt8* p = row + std::size_t(r.left - pm.bounds.left) * 2;
            for (int x = 0; x < w; ++x, p += 2) {
                const UInt32 word = UInt32(p[0] << 8) | p[1];
                const UInt32 g = grey((word >> 10) & 31, (word >> 5) & 31, word & 31);
                if (out) {
                    out[x] = UInt8(g);
                } else {
                    const UInt32 grey16 = (g << 10) | (g << 5) | g;
                    p[0] = UInt8(grey16 >> 8), p[1] = UInt8(grey16);
                }
            }
        } else {
            greyRow32(row + std::size_t(r.left - pm.bounds.left) * 4, w, greyWord, out);
        }
    }
}

// The plane back into the world as grey pixels.
void planeToWorld(PixMap& pm, const Rect& r, const UInt8* plane) {
    const int w = r.right - r.left;
    for (int v = r.top; v < r.bottom; ++v) {
        UInt8* row =
            reinterpret_cast<UInt8*>(pm.baseAddr) + std::size_t(v - pm.bounds.top) * std::size_t(pm.rowBytes);
        const UInt8* in = plane + std::size_t(v - r.top) * std::size_t(w);
        if (pm.pixelSize == 16) {
            UInt8* p = row + std::size_t(r.left - pm.bounds.left) * 2;
            for (int x = 0; x < w; ++x, p += 2) {
                const int grey = (in[x] << 10) | (in[x] << 5) | in[x];
                p[0] = UInt8(grey >> 8), p[1] = UInt8(grey);
            }
        } else {
            UInt8* p = row + std::size_t(r.left - pm.bounds.left) * 4;
            for (int x = 0; x < w; ++x) storeGrey(p + 4 * x, in[x]);
        }
    }
}

// The 3 × 3 maximum of a plane (rows and columns beyond its edges repeat the edge ones, as
// cv::dilate with BORDER_REPLICATE gives) written straight into the world as grey pixels, which
// saves a pass over the plane. rows holds three rows of the plane's width.
void dilateToWorld(PixMap& pm, const Rect& r, const UInt8* plane, UInt8* rows) {
    const int w = r.right - r.left, h = r.bottom - r.top;
    // The horizontal maximum of plane row y into out.
    auto across = [&](int y, UInt8* out) {
        const UInt8* in = plane + std::size_t(y) * std::size_t(w);
        if (w == 1) {
            out[0] = in[0];
            return;
        }
        out[0] = std::max(in[0], in[1]);
        for (int x = 1; x < w - 1; ++x) out[x] = std::max(std::max(in[x - 1], in[x]), in[x + 1]);
        out[w - 1] = std::max(in[w - 2], in[w - 1]);
    };
    UInt8* above = rows;
    UInt8* here = rows + w;
    UInt8* below = rows + 2 * w;
    across(0, here);
    std::memcpy(above, here, std::size_t(w));
    for (int y = 0; y < h; ++y) {
        if (y + 1 < h)
            across(y + 1, below);
        else
            std::memcpy(below, here, std::size_t(w));
        UInt8* row = reinterpret_cast<UInt8*>(pm.baseAddr) +
                     std::size_t(r.top + y - pm.bounds.top) * std::size_t(pm.rowBytes);
        if (pm.pixelSize == 16) {
            UInt8* p = row + std::size_t(r.left - pm.bounds.left) * 2;
            for (int x = 0; x < w; ++x, p += 2) {
                const int g = std::max(std::max(above[x], here[x]), below[x]);
                const int grey = (g << 10) | (g << 5) | g;
                p[0] = UInt8(grey >> 8), p[1] = UInt8(grey);
            }
        } else {
            UInt8* p = row + std::size_t(r.left - pm.bounds.left) * 4;
            for (int x = 0; x < w; ++x) storeGrey(p + 4 * x, std::max(std::max(above[x], here[x]), below[x]));
        }
        UInt8* spare = above;
        above = here;
        here = below;
        below = spare;
    }
}

// The grey plane and its morphology target, kept per thread between calls: a fresh plane of a
// whole picture costs more in first-touch page faults than the filter's own work.
struct GreyPlanes {
    UInt8* bytes = nullptr;
    std::size_t size = 0;
    ~GreyPlanes() { std::free(bytes); }
    // Two planes of n bytes each, or nullptr when they cannot be had.
    UInt8* get(std::size_t n) {
        if (2 * n > size) {
            std::free(bytes);
            bytes = static_cast<UInt8*>(std::malloc(2 * n));
            size = bytes ? 2 * n : 0;
        }
        return bytes;
    }
};

// Binarisation on a 32-bit copy of the rectangle.
void binariseRect(GWorldPtr world, const Rect& r) {
    GWorldPtr work = nullptr;
    if (NewGWorld(&work, 32, &r, nullptr, nullptr, 0) != noErr || !work) {
        Write2LogPrintf("[GrayFilter] no work world for (%d,%d,%d,%d): binarisation skipped", r.top, r.left,
                        r.bottom, r.right);
        return;
    }
    const BitMap* worldBits = reinterpret_cast<const BitMap*>(*GetGWorldPixMap(world));
    const BitMap* workBits = reinterpret_cast<const BitMap*>(*GetGWorldPixMap(work));
    const q7n::qd::SavedGWorld saved(work);
    CopyBits(worldBits, workBits, &r, &r, srcCopy, nullptr);
    vImage_Buffer buffer{};
    GWorld2vImage_Buffer(work, r, &buffer);
    cvThreshold(&buffer);
    CopyBits(workBits, worldBits, &r, &r, srcCopy, nullptr);
    DisposeGWorld(work);
}

} // namespace

void GrayFilter(GWorldPtr world, UInt16 flags, SInt16 kind, UInt8 lightingKind, Rect rect) {
    if (!world) return;
    const GreyPlan plan{3 - int(flags & kGrayNoBlue ? 1 : 0) - int(flags & kGrayNoGreen ? 1 : 0) -
                            int(flags & kGrayNoRed ? 1 : 0),
                        (flags & kGrayInvert) != 0, !(flags & kGrayNoRed), !(flags & kGrayNoGreen),
                        !(flags & kGrayNoBlue)};
    if (plan.kept == 0) return;
    PixMapHandle pmh = GetGWorldPixMap(world);
    if (!pmh || !*pmh || !(*pmh)->baseAddr) return;
    const short depth = (*pmh)->pixelSize;
    // Another depth would be written as 32-bit pixels past the world's rows.
    if (depth != 16 && depth != 32) return;
    Rect bounds{}, r{};
    GetPortBounds(world, &bounds);
    if (!SectRect(&rect, &bounds, &r) || !SectRect(&r, &(*pmh)->bounds, &r)) return;

    if (cellRebuildWanted(flags, kind, lightingKind)) DataMatrixCell(world, r);

    const bool morphology = flags & (kGrayErode | kGrayDilate);
    const std::size_t w = std::size_t(r.right - r.left), h = std::size_t(r.bottom - r.top);
    thread_local GreyPlanes planes;
    UInt8* plane = morphology ? planes.get(w * h) : nullptr;
    if (morphology && !plane)
        Write2LogPrintf("[GrayFilter] no grey plane for (%d,%d,%d,%d): erosion and dilation skipped", r.top,
                        r.left, r.bottom, r.right);
    greyPixels(**GetGWorldPixMap(world), r, plan, plane);
    if (plane) {
        cv::Mat m(int(h), int(w), CV_8UC1, plane);
        const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
        // Only pixels of the rectangle count at its edges (the border of a minimum or maximum
        // filter repeated outwards).
        cv::Mat other(int(h), int(w), CV_8UC1, plane + w * h);
        if (flags & kGrayErode) {
            cv::erode(m, other, square, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
            std::swap(m, other);
        }
        if (flags & kGrayDilate) {
            // The plane not holding m has room for the three rows the dilation keeps when the
            // rectangle is at least three rows high.
            thread_local std::vector<UInt8> spareRows;
            UInt8* rows = other.data;
            if (h < 3) {
                spareRows.resize(3 * w);
                rows = spareRows.data();
            }
            dilateToWorld(**GetGWorldPixMap(world), r, m.data, rows);
        } else {
            planeToWorld(**GetGWorldPixMap(world), r, m.data);
        }
    }
    if (flags & kGrayBinarise) binariseRect(world, r);
}

void BCGrayFilter(GWorldPtr world, OBJ** obj, Rect rect) {
    if (!world || !obj || !*obj) return;
    if (((**obj).kind & 0xFF & ~0x20) == 0) return;
    GrayFilter(world, UInt16((**obj).filterFlags), (**obj).kind, (**obj).worldNo, rect);
}

void QRPicFilterView(GWorldPtr, OBJ**) {}

void setMicroQRCodeType(OBJ** obj) {
    if (!obj || !*obj) return;
    (**obj).filterFlags = SInt16(UInt16((**obj).filterFlags) | kGrayMicroQR);
}

Boolean isMicroQRCodeType(OBJ** obj) {
    return obj && *obj && (UInt16((**obj).filterFlags) & kGrayMicroQR);
}
