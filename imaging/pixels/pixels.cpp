/*
 * Describes where the pixels of a map or buffer lie and reads or writes single pixels through that
 * description. newSetPixBaseParam fills a PixBases first; setBase8 and setBase9 then derive
 * neighbour offsets from its row and pixel sizes, and the light functions work on the pixel its
 * pixPtr points to, which the caller sets. MyNewGWorld and MyDisposeGWorld are a pair for worlds
 * whose pixels come from malloc.
 */
#include "imaging/pixels/pixels.h"

#include <cstdlib>

namespace {

// Each step is row first, then column. This table runs in reading order with the pixel itself at
// index 4; kSteps8 moves it to the end, so its first eight entries are true neighbours.
constexpr SInt16 kSteps9[9][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 0},
                                  {0, 1},   {1, -1}, {1, 0},  {1, 1}};
constexpr SInt16 kSteps8[9][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1},
                                  {1, -1},  {1, 0},  {1, 1},  {0, 0}};

// Needs rowBytes and pixBytes already filled in. With rows of 400 bytes and 4-byte pixels, step
// (-1, 1) becomes -396.
void setSteps(PixBases* pb, const SInt16 (&steps)[9][2], int count) {
    for (int i = 0; i < 9; ++i) {
        pb->nbrSteps[i][0] = steps[i][0];
        pb->nbrSteps[i][1] = steps[i][1];
    }
    for (int i = 0; i < count; ++i)
        pb->nbrOffsets[i] = steps[i][0] * pb->rowBytes + steps[i][1] * pb->pixBytes;
}

// Repeats the top three bits at the bottom so the range is filled: 0 stays 0, 16 becomes 132 and
// 31 becomes 255, where a plain shift would stop at 248.
constexpr UInt8 expand5(int v) {
    return UInt8((v << 3) | (v >> 2));
}

} // namespace

const UInt8 _16to32Table[32] = {
    expand5(0),  expand5(1),  expand5(2),  expand5(3),  expand5(4),  expand5(5),  expand5(6),  expand5(7),
    expand5(8),  expand5(9),  expand5(10), expand5(11), expand5(12), expand5(13), expand5(14), expand5(15),
    expand5(16), expand5(17), expand5(18), expand5(19), expand5(20), expand5(21), expand5(22), expand5(23),
    expand5(24), expand5(25), expand5(26), expand5(27), expand5(28), expand5(29), expand5(30), expand5(31),
};

void newSetPixBaseParam(PixMapHandle pm, PixBases* pb) {
    pb->pixMap = pm;
    pb->depth = GetPixDepth(pm);
    pb->baseAddr = GetPixBaseAddr(pm);
    pb->rowBytes = GetPixRowBytes(pm);
    pb->pixBytes = pb->depth >> 3;
    pb->bounds = (**pm).bounds;
    // The byte distance from coordinate (0, 0) to the top-left of the bounds, negative when the
    // bounds start above or left of it.
    pb->originOffset = pb->rowBytes * pb->bounds.top + pb->pixBytes * pb->bounds.left;
    pb->startPtr = nullptr;
}

void newSetPixBaseParam(const vImage_Buffer* buf, PixBases* pb) {
    newSetPixBaseParam(buf, pb, 32);
}

// A vImage buffer carries no pixel depth or origin, so the caller names the depth and coordinates
// start at (0, 0).
void newSetPixBaseParam(const vImage_Buffer* buf, PixBases* pb, int depth) {
    pb->pixMap = nullptr;
    pb->depth = SInt16(depth);
    pb->pixBytes = depth / 8;
    pb->baseAddr = static_cast<Ptr>(buf->data);
    pb->rowBytes = SInt32(buf->rowBytes);
    pb->originOffset = 0;
    pb->bounds = Rect{0, 0, short(buf->height), short(buf->width)};
    pb->startPtr = nullptr;
}

void setBase9(PixBases* pb) {
    setSteps(pb, kSteps9, 9);
}

void setBase8(PixBases* pb) {
    setSteps(pb, kSteps8, 8);
    // setSteps was asked for eight offsets only; this makes the ninth the pixel itself.
    pb->nbrOffsets[8] = 0;
}

// The sum of the channels, not their mean: up to 765 at 32 bits and 93 at 16 bits.
int getBaseLight(PixBases* pb) {
    const auto* p = reinterpret_cast<const UInt8*>(pb->pixPtr);
    if (pb->depth == 32) return p[1] + p[2] + p[3];
    if (pb->depth == 16) {
        UInt16 w = load16(p);
        return ((w >> 10) & 31) + ((w >> 5) & 31) + (w & 31);
    }
    return 0;
}

// Brings 32-bit sums to the 16-bit scale, truncating: 765 gives 93 and 400 gives 48.
int getBaseLightShort(PixBases* pb) {
    if (pb->depth == 32) return getBaseLight(pb) * 93 / 765;
    return getBaseLight(pb);
}

void setBaseLight(PixBases* pb, short v) {
    auto* p = reinterpret_cast<UInt8*>(pb->pixPtr);
    if (pb->depth == 32) {
        p[1] = p[2] = p[3] = UInt8(v);
    } else if (pb->depth == 16) {
        // 0x421 has a one at the foot of each 5-bit field, so the product repeats v in all three:
        // 31 gives 0x7FFF. A v above 31 would spill into the next field.
        store16(p, UInt16(v * 0x421));
    }
}

void setBaseLightShort(PixBases* pb, short v) {
    if (pb->depth == 32) {
        // Stretches 0..93 to a channel level: 93 gives 255 and 46 gives 126.
        setBaseLight(pb, short(v * 255 / 93));
    } else {
        setBaseLight(pb, v);
    }
}

RGBColor* limitBaseRGB(PixBases* pb, RGBColor* c) {
    int top;
    if (pb->depth == 32) {
        top = 255;
    } else if (pb->depth == 16) {
        top = 31;
    } else {
        return c;
    }
    auto clamp = [top](unsigned short& ch) {
        // Read as signed, so a channel that went below zero in arithmetic, stored as 65535 for -1,
        // becomes 0 instead of the top value.
        int v = SInt16(ch);
        ch = static_cast<unsigned short>(v < 0 ? 0 : v > top ? top : v);
    };
    clamp(c->red);
    clamp(c->green);
    clamp(c->blue);
    return c;
}

UInt32 _16to32(short pixel16) {
    UInt16 w = UInt16(pixel16);
    return 0xFF000000u | (UInt32(_16to32Table[(w >> 10) & 31]) << 16) |
           (UInt32(_16to32Table[(w >> 5) & 31]) << 8) | _16to32Table[w & 31];
}

// True means black, as with QuickDraw's GetPixel, which answers for the current port when there is
// no world. Alpha and the spare bit do not count. h and v are not checked here against the bounds.
Boolean getPixel(short h, short v, GWorldPtr world) {
    if (!world) return GetPixel(h, v);
    PixBases pb;
    newSetPixBaseParam(GetGWorldPixMap(world), &pb);
    const auto* p = reinterpret_cast<const UInt8*>(pixAddr(&pb, h, v));
    if (pb.depth == 16) return (load16(p) & 0x7FFF) == 0;
    if (pb.depth == 32) return p[1] == 0 && p[2] == 0 && p[3] == 0;
    return false;
}

OSErr MyNewGWorld(GWorldPtr* world, short depth, const Rect* bounds, CTabHandle, GDHandle, GWorldFlags) {
    if (depth != 16 && depth != 32) return paramErr;
    int width = bounds->right - bounds->left;
    int height = bounds->bottom - bounds->top;
    if (width < 0 || height < 0) return paramErr;
    SInt32 rowBytes = myRowBytes(width, depth / 8);
    std::size_t bytes = std::size_t(height) * std::size_t(rowBytes);
    // An empty world still asks for one byte, since malloc(0) may return null and would look like
    // a lack of memory.
    Ptr block = static_cast<Ptr>(std::malloc(bytes ? bytes : 1));
    if (!block) return memFullErr;
    OSType format = depth == 16 ? k16BE555PixelFormat : k32ARGBPixelFormat;
    if (NewGWorldFromPtr(world, format, bounds, nullptr, nullptr, 0, block, rowBytes) != noErr) {
        std::free(block);
        *world = nullptr;
        return memFullErr;
    }
    return noErr;
}

// Only for worlds from MyNewGWorld, because the pixels go to free. Their address is fetched first,
// as the pixel map holding it goes away with the world.
void MyDisposeGWorld(GWorldPtr world) {
    if (!world) return;
    PixMapHandle pm = GetGWorldPixMap(world);
    Ptr block = pm ? GetPixBaseAddr(pm) : nullptr;
    DisposeGWorld(world);
    std::free(block);
}
