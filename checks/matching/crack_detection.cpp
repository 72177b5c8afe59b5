// Crack settings, the crack frame and the two crack detectors.
//
// Pictures are worked on through buffer headers over world pixels (rows rowBytes apart, pixels
// A, R, G, B); every rectangle is clipped to the world it is read from before a header is laid
// over it, so no pixel outside a world is touched.
#include "checks/matching/crack_detection.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "camera/doal_lighting.h"
#include "camera/live_capture.h"
#include "camera/live_hooks.h"
#include "checks/matching/boardview_port.h"
#include "checks/matching/buffer_bridge.h"
#include "checks/matching/buffer_copies.h"
#include "checks/matching/fills_lbp.h"
#include "checks/matching/filters.h"
#include "checks/matching/ic_image_ops.h"
#include "checks/matching/led_port.h"
#include "checks/matching/shell_port.h"
#include "imaging/iutil/rotation.h"
#include "imaging/pixels/live_view_worlds.h"
#include "machine/command_channel.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "machine/side_lamp.h"
#include "model/objects/dup_hooks.h"
#include "model/settings/board_units.h"
#include "model/turns/pix_turns.h"
#include "platform/system/user_defaults.h"

// Created on first need by makeCrackWorld with the bounds of the live world, then reused. During a
// capture it first holds the saved live frame and only after the swap the crack frame.
GWorldPtr crack_wd = nullptr;
// Shift between the live and the crack frame. Each capture resets it to zero and measures it again
// only for a 32-bit live world; CrackImageComposition adds it to its area.
Point crack_wd_offset{0, 0};

namespace {

int gMatchingCrackPos = 0;
// The value 0 also means that the settings have not been loaded yet, which is what
// get_myDOAL_Level and get_Crack_DOAL_Enable test.
int gMyDOALLevel = 0;
int gCrackDOALEnable = 0;

int readKey(const char* key) {
    return int(q7n::UserDefaults::standard().integerForKey(key));
}

void storeKey(const char* key, int value) {
    auto& d = q7n::UserDefaults::standard();
    d.set(key, value);
    d.synchronize();
}

constexpr UInt32 kWhite = 0xFFFFFFFFu;
constexpr UInt32 kOpaqueBlack = 0xFF000000u;
constexpr UInt32 kOpaqueGreen = 0xFF00FF00u;

// Checks no bounds: x and y count from the first pixel of the buffer, not in world coordinates,
// and must lie inside it.
UInt8* crackPixel(const vImage_Buffer& b, long x, long y) {
    return static_cast<UInt8*>(b.data) + std::size_t(y) * b.rowBytes + std::size_t(x) * 4;
}

UInt32 crackLoad(const vImage_Buffer& b, long x, long y) {
    const UInt8* p = crackPixel(b, x, y);
    return (UInt32(p[0]) << 24) | (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | p[3];
}

void crackStore(const vImage_Buffer& b, long x, long y, UInt32 v) {
    UInt8* p = crackPixel(b, x, y);
    p[0] = UInt8(v >> 24), p[1] = UInt8(v >> 16), p[2] = UInt8(v >> 8), p[3] = UInt8(v);
}

// Alpha is left out, so the result runs from 0 to 765. Thresholds on it are three times a mean
// level: 96 stands for a mean of 32, 384 for 128.
int crackSum(const vImage_Buffer& b, long x, long y) {
    const UInt8* p = crackPixel(b, x, y);
    return p[1] + p[2] + p[3];
}

// The last test makes sure that a row really holds width pixels of four bytes, which the address
// calculation in crackPixel relies on.
bool crackUsable(const vImage_Buffer* b) {
    return b && b->data && b->width > 0 && b->height > 0 && b->rowBytes >= b->width * 4;
}

bool emptyRect(const Rect& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

bool inRect(const Rect& r, long x, long y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// The area clipped to the bounds of a 32-bit world; empty when the world is missing or of
// another depth.
Rect crackClip(GWorldPtr world, Rect area) {
    if (!world) return Rect{0, 0, 0, 0};
    PixMapHandle pm = GetGWorldPixMap(world);
    if (!pm || !*pm || (**pm).pixelSize != 32 || !(**pm).baseAddr) return Rect{0, 0, 0, 0};
    Rect out{};
    if (!SectRect(&area, &(**pm).bounds, &out)) return Rect{0, 0, 0, 0};
    return out;
}

// Disposes of the world it holds on every way out of a function. Assigning w does not release the
// earlier world, so whoever replaces it must see to that first.
struct CrackWorld {
    GWorldPtr w = nullptr;
    ~CrackWorld() {
        if (w) DisposeGWorld(w);
    }
};

struct FreeBlock {
    void* p = nullptr;
    ~FreeBlock() { std::free(p); }
};

// The labelled white regions of a buffer (red, green and blue 255, 8-connected).
struct Regions {
    // One entry per pixel, row after row without padding; 0 means no region. Label n belongs to
    // entry n - 1 of the other two vectors.
    std::vector<UInt16> labels;
    std::vector<Rect> rects;  // index label - 1
    std::vector<long> counts; // index label - 1
};

// Scans in reading order and fills a region from the first white pixel that has no label yet, so
// labels rise with the position of that first pixel. False means that the label memory could not
// be had.
bool labelWhite(const vImage_Buffer& b, Regions& out) {
    try {
        out.labels.assign(b.width * b.height, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (std::size_t y = 0; y < b.height; ++y)
        for (std::size_t x = 0; x < b.width; ++x) {
            // Labels are 16 bits wide and start at 1. After 65534 regions further white pixels
            // stay at label 0 and are ignored by the callers.
            if (out.labels[y * b.width + x] != 0 || out.rects.size() >= 0xFFFE) continue;
            const UInt8* p = crackPixel(b, long(x), long(y));
            if (p[1] != 255 || p[2] != 255 || p[3] != 255) continue;
            long count = 0;
            const UInt16 label = UInt16(out.rects.size() + 1);
            const Rect r =
                vImageFill_3RGB(&b, out.labels.data(), label, int(x), int(y), 255, 0, false, &count);
            out.rects.push_back(r);
            out.counts.push_back(count);
        }
    return true;
}

// The region's box only limits the search; the label test keeps other regions that reach into the
// box untouched. The buffer painted may be another one than was labelled, but it must have the
// same width and height because the labels are indexed with its width.
void paintLabel(const vImage_Buffer& b, const Regions& reg, UInt16 label, UInt32 colour) {
    const Rect r = reg.rects[std::size_t(label - 1)];
    for (long y = std::max<long>(r.top, 0); y < std::min<long>(r.bottom, long(b.height)); ++y)
        for (long x = std::max<long>(r.left, 0); x < std::min<long>(r.right, long(b.width)); ++x)
            if (reg.labels[std::size_t(y) * b.width + std::size_t(x)] == label) crackStore(b, x, y, colour);
}

void markCrackFound(OBJ** obj) {
    if (!obj || !*obj) return;
    (**obj).flags |= kObjFlagNG;
    // Added with an OR so that other result bits of the object survive.
    q7n::obj::set<UInt16>(obj, kObjLedResults,
                          UInt16(q7n::obj::get<UInt16>(obj, kObjLedResults) | kObjLedCrackFound));
}

// Rect turned a quarter about its centre (width and height exchanged).
Rect quarterTurned(Rect r) {
    // A box 100 wide and 20 high at 0, 0 has its centre at 50, 10 and becomes 20 wide and 100
    // high, from 40 to 60 across and -40 to 60 down. The far sides are the near sides plus the
    // full length, which keeps odd sizes exact.
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    const int w = r.right - r.left, h = r.bottom - r.top;
    return Rect{short(cy - w / 2), short(cx - h / 2), short(cy - w / 2 + w), short(cx - h / 2 + h)};
}

// A new 32-bit world of bounds r holding the crack frame's pixels of r (opaque black where r lies
// outside the crack frame); null when it cannot be made.
GWorldPtr crackPart(Rect r) {
    GWorldPtr w = nullptr;
    if (NewGWorld(&w, 32, &r, nullptr, nullptr, 0) != noErr || !w) return nullptr;
    vImage_Buffer dst{};
    GWorld2vImage_Buffer(w, r, &dst);
    // Filled first because r, above all a turned one, can reach beyond the crack frame, and the
    // copy below writes only the part they share.
    for (std::size_t y = 0; y < dst.height; ++y)
        for (std::size_t x = 0; x < dst.width; ++x) crackStore(dst, long(x), long(y), kOpaqueBlack);
    const Rect from = crackClip(crack_wd, r);
    if (emptyRect(from)) return w;
    vImage_Buffer src{};
    GWorld2vImage_Buffer(crack_wd, from, &src);
    // Rows are placed by the distance between the clipped and the full rectangle, so each pixel
    // keeps its world position when the top or left was cut off.
    for (std::size_t y = 0; y < src.height; ++y)
        std::memcpy(crackPixel(dst, from.left - r.left, long(y) + from.top - r.top),
                    crackPixel(src, 0, long(y)), src.width * 4);
    return w;
}

void waitMilliseconds(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

void set_matchingCrackPos(int value) {
    storeKey(kMatchingCrackPosKey, value);
    gMatchingCrackPos = value;
}

void set_myDOAL_Level(int value) {
    storeKey(kMyDOALLevelKey, value);
    gMyDOALLevel = value;
}

void set_Crack_DOAL_Enable(int value) {
    storeKey(kCrackDOALEnableKey, value);
    gCrackDOALEnable = value;
}

int get_matchingCrackPos() {
    gMatchingCrackPos = readKey(kMatchingCrackPosKey);
    return gMatchingCrackPos;
}

// Loads the three settings together while the level is still 0. A stored level of 0 is replaced by
// the default and written back, so setting 0 amounts to asking for the default at the next call.
int get_myDOAL_Level() {
    if (gMyDOALLevel != 0) return gMyDOALLevel;
    gMyDOALLevel = readKey(kMyDOALLevelKey);
    if (gMyDOALLevel == 0) {
        storeKey(kMyDOALLevelKey, kDefaultCrackDOALLevel);
        gMyDOALLevel = kDefaultCrackDOALLevel;
    }
    gCrackDOALEnable = readKey(kCrackDOALEnableKey);
    gMatchingCrackPos = readKey(kMatchingCrackPosKey);
    return gMyDOALLevel;
}

int get_Crack_DOAL_Enable() {
    if (gMyDOALLevel == 0) {
        get_myDOAL_Level();
        gMatchingCrackPos = readKey(kMatchingCrackPosKey);
    }
    return gCrackDOALEnable;
}

// The settings are loaded even when the world cannot be made, and the world is made even when the
// function is disabled. True needs both, the world and the enable setting.
Boolean makeCrackWorld() {
    if (!crack_wd && gVDWorld) {
        PixMapHandle live = GetGWorldPixMap(gVDWorld);
        if (live && *live) {
            Rect bounds = (**live).bounds;
            GWorldPtr w = nullptr;
            if (NewGWorld(&w, 32, &bounds, nullptr, nullptr, 0) == noErr) crack_wd = w;
        }
    }
    get_myDOAL_Level();
    return crack_wd && gCrackDOALEnable != 0;
}

// Takes a frame under the crack lighting and leaves the live world as it was: the live frame is
// saved in crack_wd, the lamps are switched, four captures are made, the two frames are swapped
// and the lamps are set back. False means that no lamp was touched and no frame was taken.
Boolean captureCrackScreen() {
    crack_wd_offset = Point{0, 0};
    auto& led = q7n::matching::ledPort();
    // makeCrackWorld stands last so that it runs only when the two item tests allow a capture. It
    // also loads gMyDOALLevel, which is used for the lamp below.
    if (led.gBubbleCheckItem() != 1 || (led.gLEDItem() & 2) != 0 || !makeCrackWorld()) return false;
    PixMapHandle live = GetGWorldPixMap(gVDWorld);
    PixMapHandle crack = GetGWorldPixMap(crack_wd);
    const PixMap& lp = **live;
    const Rect lb = lp.bounds;
    const long rows = lb.bottom - lb.top;
    // The mask strips the two top bits of the QuickDraw rowBytes field, which are flags and not
    // part of the row length.
    const std::size_t liveRowBytes = std::size_t(lp.rowBytes & 0x3FFF);
    const std::size_t crackRowBytes = std::size_t((**crack).rowBytes & 0x3FFF);
    // The live frame is kept row by row inside crack_wd (same bounds; a 16-bit frame's rows are
    // half as long as crack_wd's).
    const std::size_t saved = std::min(liveRowBytes, crackRowBytes);
    // The captures below replace the contents of the live world, so its frame must be copied away
    // before the first of them.
    for (long y = 0; y < rows; ++y)
        std::memcpy((**crack).baseAddr + std::size_t(y) * crackRowBytes,
                    lp.baseAddr + std::size_t(y) * liveRowBytes, saved);

    // Forced to 1 for the whole capture and restored at the end. A return added in between would
    // leave the forced value and the changed lamps behind.
    const SInt32 hadSideLamp = gHasSideLamp;
    gHasSideLamp = 1;
    // These remember which lamps this call switched on, so that lamps already lit before are still
    // lit afterwards.
    bool greenOn = false, blueOn = false, whiteOn = false;
    if (gHasDOAL2 && gMMCBIs198_RGB) {
        sendToRobot("O-20\r");
        gWLED_Stat = 0;
        q7n::machine::setSideLamp(1);
        if (!gHML_GREEN_STAT) {
            sendToRobot("O22\r");
            gHML_GREEN_STAT = 1;
            greenOn = true;
        }
        if (!gHML_BLUE_STAT) {
            sendToRobot("O24\r");
            gHML_BLUE_STAT = 1;
            blueOn = true;
        }
        gSideLampFF_Mode = false;
    } else {
        if (!gWLED_Stat && !gDOAL_FF_Stat && gHasDOAL) {
            // gWLED_PWM0 is the value sent last; the command goes out only when the wanted value
            // differs from it.
            if (gWLED_PWM0 != gWLED_PWM) {
                char cmd[64];
                if (gHasMMCB_WPWM)
                    std::snprintf(cmd, sizeof cmd, "WPWM ,,%d,,,,,\r\n", int(gWLED_PWM));
                else
                    std::snprintf(cmd, sizeof cmd, "PWM,,%ld,7\r", long(gWLED_PWM));
                gWLED_PWM0 = gWLED_PWM;
                sendToRobot(cmd);
            }
            sendToRobot("O20\r");
            gWLED_Stat = 1;
            whiteOn = true;
        }
        q7n::machine::setSideLamp(0);
    }
    if (gDOAL_Stat) sendToRobot("O-19\r");
    set_MAIN_PWM(gMyDOALLevel);
    // Gives the changed lighting time to act before the first frame is taken.
    waitMilliseconds(10);
    for (int i = 0; i < 4; ++i) capture();

    // Swap: the kept frame back into the live world, the crack frame into crack_wd.
    const bool live32 = lp.pixelSize == 32;
    // Holds one live row during the three-way exchange. The live row must be saved here before the
    // kept row overwrites it, and the kept row must be back in the live world before crack_wd
    // receives the new one.
    std::vector<UInt8> row(std::max(liveRowBytes, crackRowBytes));
    for (long y = 0; y < rows; ++y) {
        UInt8* l = reinterpret_cast<UInt8*>(lp.baseAddr) + std::size_t(y) * liveRowBytes;
        UInt8* c = reinterpret_cast<UInt8*>((**crack).baseAddr) + std::size_t(y) * crackRowBytes;
        std::memcpy(row.data(), l, liveRowBytes);
        std::memcpy(l, c, saved);
        if (live32) {
            std::memcpy(c, row.data(), saved);
        } else {
            // 1-5-5-5 words (top bit set) widened to 8 bits a channel.
            const long width = lb.right - lb.left;
            // The second condition stops before a four-byte pixel would pass the end of the crack
            // row.
            for (long x = 0; x < width && std::size_t(x) * 4 + 3 < crackRowBytes; ++x) {
                const UInt16 v =
                    UInt16((row[std::size_t(x) * 2] << 8) | row[std::size_t(x) * 2 + 1]) | 0x8000;
                UInt8* p = c + std::size_t(x) * 4;
                p[0] = 255;
                // The top three bits are repeated below the five, so the full range is reached: 31
                // becomes 255, 16 becomes 132 and 0 stays 0.
                p[1] = UInt8(((v >> 10) & 31) << 3 | ((v >> 10) & 31) >> 2);
                p[2] = UInt8(((v >> 5) & 31) << 3 | ((v >> 5) & 31) >> 2);
                p[3] = UInt8((v & 31) << 3 | (v & 31) >> 2);
            }
        }
    }
    if (live32) {
        const SInt32 packed = q7n::matching::shellPort().getMainImageOffset(gVDWorld, crack_wd);
        // Two signed 16-bit numbers in one word: the low half goes to the first member and the
        // high half to the second, so 0x00030002 gives 2 and 3.
        crack_wd_offset = Point{SInt16(packed & 0xFFFF), SInt16(packed >> 16)};
    }

    // Must test the same condition as the switching above, since each branch takes back only the
    // commands of its counterpart.
    if (gHasDOAL2 && gMMCBIs198_RGB) {
        sendToRobot("O-20\r");
        q7n::machine::setSideLamp(0);
        if (greenOn) {
            sendToRobot("O-22\r");
            gHML_GREEN_STAT = 0;
        }
        if (blueOn) {
            sendToRobot("O-24\r");
            gHML_BLUE_STAT = 0;
        }
    } else if (gHasDOAL && whiteOn) {
        sendToRobot("O-20\r");
        gWLED_Stat = 0;
    }
    if (gDOAL_Stat) sendToRobot("O-19\r");
    // Called while gHasSideLamp is still forced to 1; the old value returns only after this.
    q7n::machine::setSideLamp(1);
    set_MAIN_PWM(0);
    gHasSideLamp = hadSideLamp;
    waitMilliseconds(10);
    return true;
}

// An angle of 30 gives no quarter turn and a rotation of -30; -120 gives a quarter turn and -60.
// Exactly 90 still counts as not turned.
CrackTurn crackTurnOf(float angle) {
    if (angle == 0) return CrackTurn{false, 0};
    const bool turned = std::fabs(angle) > 90;
    if (turned) angle += 180;
    return CrackTurn{turned, -angle};
}

// Returns the box of the white region with the largest box, or an empty rectangle when there is
// none. Box area decides, not the number of pixels, so a thin 10 by 10 frame wins over a solid 9
// by 9 block.
Rect getTargetRect_(const vImage_Buffer* buffer) {
    if (!crackUsable(buffer)) return Rect{0, 0, 0, 0};
    // Red 255 starts a region; the fill takes the pixels whose three colours are 255.
    Regions reg;
    try {
        reg.labels.assign(buffer->width * buffer->height, 0);
    } catch (const std::bad_alloc&) {
        return Rect{0, 0, 0, 0};
    }
    std::vector<Rect> kept;
    for (std::size_t y = 0; y < buffer->height; ++y)
        for (std::size_t x = 0; x < buffer->width; ++x) {
            if (reg.labels[y * buffer->width + x] != 0 || crackPixel(*buffer, long(x), long(y))[1] != 255)
                continue;
            long count = 0;
            // Here a label only says that a pixel has been visited. Once 255 boxes are kept the
            // remaining regions share label 256, which does no harm because nothing looks a region
            // up by it.
            const UInt16 label = UInt16(std::min<std::size_t>(kept.size() + 1, 0xFFFF));
            const Rect r =
                vImageFill_3RGB(buffer, reg.labels.data(), label, int(x), int(y), 255, 0, false, &count);
            if (count > 0 && kept.size() < 255) kept.push_back(r);
            // A red pixel that is not white takes no label; it is passed over from now on.
            if (reg.labels[y * buffer->width + x] == 0) reg.labels[y * buffer->width + x] = 0xFFFF;
        }
    if (kept.empty()) return Rect{0, 0, 0, 0};
    // The stable sort lets the region found first win among boxes of equal area.
    std::stable_sort(kept.begin(), kept.end(), [](const Rect& a, const Rect& b) {
        return long(a.bottom - a.top) * (a.right - a.left) > long(b.bottom - b.top) * (b.right - b.left);
    });
    return kept.front();
}

Rect getTargetRect_shaveRect(const vImage_Buffer* buffer) {
    const Rect r = getTargetRect_(buffer);
    if (emptyRect(r)) return r;
    // Alpha must be 255 as well, unlike in the fill. A region with another alpha counts no pixels,
    // passes no threshold and ends as an empty rectangle.
    auto white = [&](long x, long y) { return crackLoad(*buffer, x, y) == kWhite; };
    std::vector<long> rowCount(std::size_t(r.bottom - r.top), 0),
        columnCount(std::size_t(r.right - r.left), 0);
    for (long y = r.top; y < r.bottom; ++y)
        for (long x = r.left; x < r.right; ++x)
            if (white(x, y)) {
                ++rowCount[std::size_t(y - r.top)];
                ++columnCount[std::size_t(x - r.left)];
            }
    // A row must hold more than half the white of the fullest row, a column more than a third of
    // the fullest column. With 200 in the fullest row, a row of 100 is shaved and one of 101
    // stays, so thin spurs do not widen the target.
    const long n = *std::max_element(rowCount.begin(), rowCount.end()) / 2;
    const long m = *std::max_element(columnCount.begin(), columnCount.end()) / 3;
    Rect out{0, 0, 0, 0};
    for (long y = r.top; y < r.bottom; ++y)
        if (rowCount[std::size_t(y - r.top)] > n) {
            out.top = short(y);
            break;
        }
    for (long y = r.bottom - 1; y > r.top; --y)
        if (rowCount[std::size_t(y - r.top)] > n) {
            out.bottom = short(y);
            break;
        }
    for (long x = r.left; x < r.right; ++x)
        if (columnCount[std::size_t(x - r.left)] > m) {
            out.left = short(x);
            break;
        }
    for (long x = r.right - 1; x > r.left; --x)
        if (columnCount[std::size_t(x - r.left)] > m) {
            out.right = short(x);
            break;
        }
    return out;
}

namespace q7n::crack {

// Looks for flat white regions, paints them green and returns their number. For a zone 90 wide,
// third is 30 and ninth is 10: a region 60 wide may be up to 20 high, and one of 28 or 29 passes
// only below a height of 8. A zone under 3 wide gives 0, which also keeps the division below from
// dividing by zero.
int markCrackLines(vImage_Buffer* crack, int zoneWidth) {
    const int third = zoneWidth / 3, ninth = zoneWidth / 9;
    if (!crackUsable(crack) || third <= 0) return 0;
    Regions reg;
    if (!labelWhite(*crack, reg)) return 0;
    int lines = 0;
    for (std::size_t i = 0; i < reg.rects.size(); ++i) {
        const Rect f = reg.rects[i];
        const int w = f.right - f.left, h = f.bottom - f.top;
        const bool wide = w >= third;
        const bool narrow = !wide && w >= third - 2 && h < ninth - 2;
        if (!wide && !narrow) continue;
        const int s = wide ? w : third;
        if (h > s * ninth / third) continue;
        paintLabel(*crack, reg, UInt16(i + 1), kOpaqueGreen);
        ++lines;
    }
    return lines;
}

EdgeLengths edgeLengthsOf(long (*unitsToPixels)(long)) {
    // The values are assigned by position, so their order must match the members of EdgeLengths.
    return EdgeLengths{unitsToPixels(6),  unitsToPixels(8),  unitsToPixels(13), unitsToPixels(20),
                       unitsToPixels(30), unitsToPixels(40), unitsToPixels(55)};
}

// Works in two passes, because whether an edge is broken is known only after the pieces in its
// band have been joined. The first pass drops regions of the wrong size and collects the rest, the
// second gives every candidate the verdict of its part. T is in buffer coordinates like the region
// boxes.
std::vector<EdgeCandidate> judgeEdgeCandidates(vImage_Buffer* twoLevel, const vImage_Buffer* picture, Rect T,
                                               const EdgeLengths& d) {
    std::vector<EdgeCandidate> out;
    if (!crackUsable(twoLevel)) return out;
    Regions reg;
    if (!labelWhite(*twoLevel, reg)) return out;
    const Rect U{T.top, T.left, short(T.top + d.d30), T.right};
    const Rect L{short(T.bottom - d.d30), T.left, T.bottom, T.right};
    Rect upper{0, 0, 0, 0}, lower{0, 0, 0, 0};
    // An empty box means that nothing has been joined yet; without that case the union would
    // always include the point 0, 0.
    auto join = [](Rect& u, const Rect& f) {
        if (emptyRect(u)) {
            u = f;
            return;
        }
        u = Rect{std::min(u.top, f.top), std::min(u.left, f.left), std::max(u.bottom, f.bottom),
                 std::max(u.right, f.right)};
    };
    for (std::size_t i = 0; i < reg.rects.size(); ++i) {
        const Rect f = reg.rects[i];
        const long w = f.right - f.left, h = f.bottom - f.top;
        if (!(d.d6 < w && w < d.d55 && h < d.d13)) {
            paintLabel(*twoLevel, reg, UInt16(i + 1), kOpaqueBlack);
            continue;
        }
        // Part 1 is the default, so a piece between the two bands is judged with the upper edge
        // although it does not enlarge the upper box.
        EdgeCandidate c{reg.counts[i], int(i + 1), 1, f, 0};
        if (f.bottom < U.bottom) {
            join(upper, f);
        } else if (f.top > L.top) {
            join(lower, f);
            c.part = 2;
        }
        out.push_back(c);
    }
    // Pieces of a straight edge lie on nearly the same rows and join to a flat box, while
    // displaced ones make it tall: rows 10 to 12 and 16 to 18 span 9. The limit of 6 is in pixels,
    // not in converted units.
    const bool upperBreaks = upper.bottom - upper.top >= 6;
    const bool lowerBreaks = lower.bottom - lower.top >= 6;
    // The labels were made for twoLevel, so painting another picture is possible only at the same
    // size. The verdicts are given either way.
    const bool canPaint =
        crackUsable(picture) && picture->width == twoLevel->width && picture->height == twoLevel->height;
    for (EdgeCandidate& c : out) {
        if (!(c.part == 1 ? upperBreaks : lowerBreaks)) continue;
        c.ng = 1;
        if (canPaint) paintLabel(*picture, reg, UInt16(c.labelNum), kOpaqueGreen);
    }
    return out;
}

} // namespace q7n::crack

// Returns true when the check was carried out, not when a crack was found; that is told by the
// object's flags. The result word is cleared before the first possible return, so a false result
// leaves no old finding in it.
Boolean CrackImageComposition(OBJ** obj, GWorldPtr world, int, int, Rect area, float angle) {
    if (obj && *obj) q7n::obj::set<UInt16>(obj, kObjLedResults, 0);
    auto& led = q7n::matching::ledPort();
    if (!get_Crack_DOAL_Enable() || led.gBubbleCheckItem() != 1 || !makeCrackWorld()) return false;
    const CrackTurn turn = crackTurnOf(angle);
    Rect r = area;
    OffsetRect(&r, crack_wd_offset.h, crack_wd_offset.v);
    r = crackClip(world, r);
    if (emptyRect(r)) return false;

    CrackWorld part;
    // For a quarter turn the part is cut with width and height exchanged, so that rolling it by 90
    // gives it the shape of r.
    part.w = crackPart(turn.quarterTurn ? quarterTurned(r) : r);
    if (!part.w) return false;
    if (angle != 0) {
        if (turn.quarterTurn) {
            GWorldPtr rolled = doRollWorld(part.w, 90);
            if (!rolled) return false;
            part.w = rolled;
        }
        GWorldPtr rotated = rotationGWorld(part.w, &r, turn.rotation);
        if (!rotated) return false;
        // Released only after the rotation succeeded; until then the holder still owns it and
        // frees it on the early return.
        DisposeGWorld(part.w);
        part.w = rotated;
    }
    // The turned part must cover r exactly; anything else is refused rather than read past.
    PixMapHandle partMap = GetGWorldPixMap(part.w);
    const Rect pb = (**partMap).bounds;
    if ((**partMap).pixelSize != 32 || pb.top != r.top || pb.left != r.left || pb.bottom != r.bottom ||
        pb.right != r.right)
        return false;

    CrackWorld maskWorld;
    if (NewGWorld(&maskWorld.w, 32, &r, nullptr, nullptr, 0) != noErr || !maskWorld.w) return false;
    vImage_Buffer N{}, C{}, M{};
    GWorld2vImage_Buffer(world, r, &N);
    GWorld2vImage_Buffer(part.w, r, &C);
    GWorld2vImage_Buffer(maskWorld.w, r, &M);
    const long width = long(N.width), height = long(N.height);
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x) crackStore(M, x, y, crackSum(N, x, y) >= 96 ? kWhite : kOpaqueBlack);

    // The target is measured before the erosion, which would make it smaller. The eroded mask then
    // keeps a margin from the target's outline, whose own edge would otherwise appear among the
    // crack edges.
    const Rect T = getTargetRect_shaveRect(&M);
    const int h = T.bottom - T.top;
    vImageEdge(&C, 102);
    vImageErode(&M, 15, 15);

    // For a target from 0, 0 to 100 across and 80 down with the direction set, z1 covers 50 to 100
    // across and 20 to 60 down. z2 and z3 cover 2 to 48 across, at 2 to 18 and 62 to 78 down.
    const int half = (T.right - T.left) / 2;
    Rect z1{}, rest{};
    if (led.gLED_Direction()) {
        z1 = Rect{T.top, short(T.right - half), T.bottom, T.right};
        rest = Rect{T.top, T.left, T.bottom, short(T.right - half)};
    } else {
        z1 = Rect{T.top, T.left, T.bottom, short(T.left + half)};
        rest = Rect{T.top, short(T.left + half), T.bottom, T.right};
    }
    z1.top = short(z1.top + h / 4);
    z1.bottom = short(z1.bottom - h / 4);
    const Rect z2{short(T.top + 2), short(rest.left + 2), short(z1.top - 2), short(rest.right - 2)};
    const Rect z3{short(z1.bottom + 2), short(rest.left + 2), short(T.bottom - 2), short(rest.right - 2)};
    const int k = int(h * 0.05);

    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x) {
            // The edge picture is overwritten in place, which works because each result depends
            // only on the same pixel of C and on the mask. A pixel stays white when it is inside
            // the eroded target, away from its top and bottom, in one of the zones and on an edge.
            const bool white = crackSum(M, x, y) >= 384 && y >= T.top + k && y <= T.bottom - k &&
                               (inRect(z1, x, y) || inRect(z2, x, y) || inRect(z3, x, y)) &&
                               crackSum(C, x, y) > 95;
            crackStore(C, x, y, white ? kWhite : kOpaqueBlack);
        }
    if (q7n::crack::markCrackLines(&C, z1.right - z1.left) > 0) {
        // Green marks the accepted lines in the working copy; they are drawn into the caller's
        // world in white.
        for (long y = 0; y < height; ++y)
            for (long x = 0; x < width; ++x)
                if (crackLoad(C, x, y) == kOpaqueGreen) crackStore(N, x, y, kWhite);
        markCrackFound(obj);
    }
    return true;
}

void CrackDetectionOfEdge(OBJ** obj, GWorldPtr world, Rect area, const Rect* body) {
    const Rect r = crackClip(world, area);
    if (emptyRect(r)) return;
    vImage_Buffer A{};
    GWorld2vImage_Buffer(world, r, &A);
    vImage_Buffer B{};
    // A lies directly over the world's pixels, so filtering is done on a copy and the world
    // receives only the final marks.
    if (!copyVimage(&A, &B)) return;
    FreeBlock ownB{B.data};

    Rect T{};
    if (body) {
        // Taken as it is, so it must count from the top left corner of the clipped area, as the
        // rectangle measured below does.
        T = *body;
    } else {
        vImage_Buffer bw{};
        if (!copyVimage(&B, &bw)) return;
        FreeBlock ownBW{bw.data};
        vimageBW(&bw, 128);
        T = getTargetRect_shaveRect(&bw);
    }

    // Upper half: edges brighter above; lower half: edges brighter below. Each half is convolved
    // from a copy of itself.
    vImage_Buffer src{};
    if (!copyVimage(&B, &src)) return;
    FreeBlock ownSrc{src.data};
    // The weights add up to 0, so even areas vanish. A step from 200 above to 100 below gives 400,
    // limited to 255, with the first kernel and -400, limited to 0, with the second. A step of 32
    // reaches 128, the level used below.
    static const std::int16_t kBrighterAbove[9] = {1, 2, 1, 0, 0, 0, -1, -2, -1};
    static const std::int16_t kBrighterBelow[9] = {-1, -2, -1, 0, 0, 0, 1, 2, 1};
    const std::size_t halfRows = B.height / 2;
    if (halfRows > 0) {
        const Pixel_8888 background = {0, 0, 0, 0};
        for (int part = 0; part < 2; ++part) {
            const std::size_t first = part == 0 ? 0 : halfRows;
            // Each half is a buffer of its own, so at the dividing line its last row is extended
            // instead of the other half being read.
            const vImage_Buffer s{static_cast<UInt8*>(src.data) + first * src.rowBytes, halfRows, src.width,
                                  src.rowBytes};
            const vImage_Buffer dst{static_cast<UInt8*>(B.data) + first * B.rowBytes, halfRows, B.width,
                                    B.rowBytes};
            vImageConvolve_ARGB8888(&s, &dst, nullptr, 0, 0, part == 0 ? kBrighterAbove : kBrighterBelow, 3,
                                    3, 1, background, kvImageEdgeExtend | kvImageLeaveAlphaUnchanged);
        }
    }
    vimageBW(&B, 128);

    const q7n::crack::EdgeLengths d =
        q7n::crack::edgeLengthsOf([](long units) { return q7n::model::realToPixelZoom(units, 1); });
    const long width = long(B.width), height = long(B.height);
    // Only the left 40 percent of the target is examined: with sides at 100 and 300, columns after
    // 180 are blacked out.
    const long cut = T.left + long(0.4 * (T.right - T.left));
    // Together with the two row limits below this leaves a band along the top and one along the
    // bottom edge, from 8 units outside the target to 20 units inside.
    const Rect inner{short(T.top + d.d20), short(T.left - d.d40), short(T.bottom - d.d20),
                     short(T.right + d.d40)};
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x) {
            const bool masked = x > cut || (x < T.left && y >= T.top && y < T.bottom) || y < T.top - d.d8 ||
                                y > T.bottom + d.d8 || inRect(inner, x, y);
            if (masked) crackStore(B, x, y, kOpaqueBlack);
        }
    // Passing A as the picture makes the green marks of broken edges appear in the caller's world.
    const std::vector<q7n::crack::EdgeCandidate> found = q7n::crack::judgeEdgeCandidates(&B, &A, T, d);
    int ng = 0;
    for (const auto& c : found) ng += c.ng;
    if (ng != 0) markCrackFound(obj);
}
