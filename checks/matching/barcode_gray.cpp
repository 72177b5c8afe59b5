// The grey filter. The grey conversion averages the kept planes with one table per call (the sum
// of the three planes indexes it); erosion and dilation, when asked, run on a single grey plane of
// the rectangle, which gives what a per-channel erosion of the grey ARGB picture gives since its
// three colour bytes are equal; the rectangle's edges count as the picture's edges, as they did on
// the temporary world the filter was first written with. Binarisation works on a temporary 32-bit
// world of the rectangle; when that world cannot be made, the step is skipped and logged.
#include "checks/matching/barcode_gray.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "checks/matching/buffer_bridge.h"
#include "checks/matching/datamatrix_cell.h"
#include "checks/matching/open_cv_utility.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "model/objects/obj_record.h"
#include "platform/log/debug_log.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"

Boolean gBarCodeGrayOpen = false;

namespace {

constexpr int kGrayShiftKeyCode = 56;
constexpr UInt8 kGrayDoalLighting = 3; // the diffuse on-axis lighting image

bool cellRebuildWanted(UInt16 flags, SInt16 kind, UInt8 lightingKind) {
    if (!gHasDOAL || lightingKind != kGrayDoalLighting || !gHasDOAL2 || !gMMCBIs198_RGB) return false;
    if (kind != kKindBCDM || !(flags & kGrayCellRebuild)) return false;
    // The editor's operator holds Shift to look at the picture without the rebuild.
    return !(gBarCodeGrayOpen && q7n::input::inputState().keyDown(kGrayShiftKeyCode));
}

// Sum of the kept (and, with bit 3, inverted) planes -> grey, for sums 0 .. 3 × maxValue.
std::vector<UInt8> greyTable(int kept, int maxValue) {
    std::vector<UInt8> t(std::size_t(3 * maxValue + 1));
    for (std::size_t s = 0; s < t.size(); ++s) t[s] = UInt8(int(s) / kept);
    return t;
}

struct GreyPlan {
    int kept;
    bool invert;
    bool useR, useG, useB;
};

template <int Max> inline int greySum(const GreyPlan& p, int r, int g, int b) {
    if (p.invert) r = Max - r, g = Max - g, b = Max - b;
    return (p.useR ? r : 0) + (p.useG ? g : 0) + (p.useB ? b : 0);
}

// Grey of every pixel of r; with plane, into the plane (row by row, r's width) instead of the world.
void greyPixels(PixMap& pm, const Rect& r, const GreyPlan& plan, UInt8* plane) {
    const int w = r.right - r.left;
    const int depth = pm.pixelSize;
    const std::vector<UInt8> table = greyTable(plan.kept, depth == 16 ? 31 : 255);
    for (int v = r.top; v < r.bottom; ++v) {
        UInt8* row =
            reinterpret_cast<UInt8*>(pm.baseAddr) + std::size_t(v - pm.bounds.top) * std::size_t(pm.rowBytes);
        UInt8* out = plane ? plane + std::size_t(v - r.top) * std::size_t(w) : nullptr;
        if (depth == 16) {
            UInt8* p = row + std::size_t(r.left - pm.bounds.left) * 2;
            for (int x = 0; x < w; ++x, p += 2) {
                const int word = (p[0] << 8) | p[1];
                const UInt8 g =
                    table[std::size_t(greySum<31>(plan, (word >> 10) & 31, (word >> 5) & 31, word & 31))];
                if (out) {
                    out[x] = g;
                } else {
                    const int grey = (g << 10) | (g << 5) | g;
                    p[0] = UInt8(grey >> 8), p[1] = UInt8(grey);
                }
            }
        } else {
            UInt8* p = row + std::size_t(r.left - pm.bounds.left) * 4;
            for (int x = 0; x < w; ++x, p += 4) {
                const UInt8 g = table[std::size_t(greySum<255>(plan, p[1], p[2], p[3]))];
                if (out) {
                    out[x] = g;
                } else {
                    p[0] = 255, p[1] = p[2] = p[3] = g;
                }
            }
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
            UInt32* p = reinterpret_cast<UInt32*>(row + std::size_t(r.left - pm.bounds.left) * 4);
            for (int x = 0; x < w; ++x) {
                const UInt32 g = in[x];
                // Memory order alpha, red, green, blue.
                const UInt8 px[4] = {255, UInt8(g), UInt8(g), UInt8(g)};
                std::memcpy(p + x, px, 4);
            }
        }
    }
}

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
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    SetGWorld(work, nullptr);
    CopyBits(worldBits, workBits, &r, &r, srcCopy, nullptr);
    vImage_Buffer buffer{};
    GWorld2vImage_Buffer(work, r, &buffer);
    cvThreshold(&buffer);
    CopyBits(workBits, worldBits, &r, &r, srcCopy, nullptr);
    SetGWorld(savedPort, savedDevice);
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
    UInt8* plane = morphology ? static_cast<UInt8*>(std::malloc(w * h)) : nullptr;
    if (morphology && !plane)
        Write2LogPrintf("[GrayFilter] no grey plane for (%d,%d,%d,%d): erosion and dilation skipped", r.top,
                        r.left, r.bottom, r.right);
    greyPixels(**GetGWorldPixMap(world), r, plan, plane);
    if (plane) {
        cv::Mat m(int(h), int(w), CV_8UC1, plane);
        const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
        // Only pixels of the rectangle count at its edges (the border of a minimum or maximum
        // filter repeated outwards).
        if (flags & kGrayErode) cv::erode(m, m, square, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
        if (flags & kGrayDilate) cv::dilate(m, m, square, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
        planeToWorld(**GetGWorldPixMap(world), r, plane);
        std::free(plane);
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
