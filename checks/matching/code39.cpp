// Code 39 reading: the column sampler, the run decoder, the two reading directions and the ring
// walk of positions around the taught place.
#include "checks/matching/code39.h"

#include <algorithm>
#include <cstring>

#include "camera/digital_zoom.h"
#include "camera/live_hooks.h"
#include "checks/matching/joint_tv.h"
#include "model/objects/obj_record.h"
#include "model/settings/prefers.h"
#include "model/turns/pix_turns.h"
#include "model/turns/turn_geometry.h"
#include "platform/cocoa/small_controls.h"
#include "platform/services/c_strings.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::matching {

// Patterns of ISO/IEC 16388, bit 8 the first element; the reversed patterns are filled in by the
// reader's initialisation.
Code39Entry code39[kCode39Entries + 1] = {
    {0x121, 0, '1'}, {0x061, 0, '2'}, {0x160, 0, '3'}, {0x031, 0, '4'}, {0x130, 0, '5'}, {0x070, 0, '6'},
    {0x025, 0, '7'}, {0x124, 0, '8'}, {0x064, 0, '9'}, {0x034, 0, '0'}, {0x109, 0, 'A'}, {0x049, 0, 'B'},
    {0x148, 0, 'C'}, {0x019, 0, 'D'}, {0x118, 0, 'E'}, {0x058, 0, 'F'}, {0x00D, 0, 'G'}, {0x10C, 0, 'H'},
    {0x04C, 0, 'I'}, {0x01C, 0, 'J'}, {0x103, 0, 'K'}, {0x043, 0, 'L'}, {0x142, 0, 'M'}, {0x013, 0, 'N'},
    {0x112, 0, 'O'}, {0x052, 0, 'P'}, {0x007, 0, 'Q'}, {0x106, 0, 'R'}, {0x046, 0, 'S'}, {0x016, 0, 'T'},
    {0x181, 0, 'U'}, {0x0C1, 0, 'V'}, {0x1C0, 0, 'W'}, {0x091, 0, 'X'}, {0x190, 0, 'Y'}, {0x0D0, 0, 'Z'},
    {0x085, 0, '-'}, {0x184, 0, '.'}, {0x0C4, 0, ' '}, {0x094, 0, '*'}, {0x0A8, 0, '$'}, {0x0A2, 0, '/'},
    {0x08A, 0, '+'}, {0x02A, 0, '%'}, {0, 0, 0},
};

namespace {

// Stored object fields the reader takes (byte offsets of the record; host order in memory).
constexpr std::size_t kObjCodeLevelOffset = 64; // 16-bit signed: added to the dark level
// 0x1020 means 32 pixels at the left and right and 16 at the top and bottom.
constexpr std::size_t kObjCodeMargins = 78;     // 16-bit: low byte horizontal, high byte vertical
constexpr std::size_t kObjAreaOffsetV = 136;    // 16-bit signed stage units
constexpr std::size_t kObjAreaOffsetH = 138;

// Copies through memcpy because the offset may not be aligned for T and the record is not declared
// with these fields.
template <typename T> T objField(const OBJ* o, std::size_t offset) {
    T v;
    std::memcpy(&v, reinterpret_cast<const char*>(o) + offset, sizeof v);
    return v;
}

// Offsets to the dark level in the order tried: the taught level first, then one and two steps to
// either side.
constexpr short kLevelTries[5] = {0, -1, 1, -2, 2};
constexpr char kReadError[] = "BarCode Read Error";

// A lone "*" passes, being both first and last character; ReadCode therefore also asks for a
// length of three.
bool completeText(const char* s) {
    const std::size_t n = std::strlen(s);
    return n >= 1 && s[0] == '*' && s[n - 1] == '*';
}

// The red level of a pixel on a 0..31 scale: the five red bits only, never alpha or the top bit
// of a 16-bit pixel (which would make a dark pixel of a 32-bit world with alpha 255 read light).
int redLevel(const std::uint8_t* p, short depth) {
    // The pixel is big-endian 1-5-5-5, so the first byte holds bit 15, the five red bits and two
    // green bits: 0x7C gives 31.
    if (depth == 16) return (p[0] >> 2) & 31;
    // Byte 0 is alpha and byte 1 red; dropping three bits brings 200 to 25, the same scale as the
    // 16-bit case.
    return p[1] >> 3;
}

} // namespace
} // namespace q7n::matching

using namespace q7n::matching;

CBarCode::CBarCode() {
    CBarCode::Initialization();
}

CBarCode::~CBarCode() {
    disposeWorlds();
}

// The pointers are cleared after disposal, so a second call, as from Initialization and later the
// destructor, does not release a world twice.
void CBarCode::disposeWorlds() {
    if (jointWorld) DisposeGWorld(jointWorld);
    if (readWorld) DisposeGWorld(readWorld);
    jointWorld = readWorld = nullptr;
}

// The worlds are disposed here, not just forgotten, so both pointers must be null or hold a live
// world on entry.
void CBarCode::Initialization() {
    codeRect = searchRect = Rect{0, 0, 0, 0};
    disposeWorlds();
    jointAdjustX = jointAdjustY = 0;
    vertical = false;
    marginX = marginY = 32;
    levelOffset = 0;
    columnCount = 0;
    codeText[0] = 0;
    tries = 5;
    reversed = false;
}

short CBarCode::Read(char* text) {
    if (text) text[0] = 0;
    return 0;
}

short CBarCode::Decode(char* text) {
    if (text) text[0] = 0;
    return 0;
}

// Always answers 0, since this version has no test for a complete text; the text itself is left in
// codeText.
short CBarCode::ReadCode(Rect t) {
    char s[kTextSize];
    Sampling(t);
    Decode(s);
    if (reversed) reversStr(s);
    std::memcpy(codeText, s, kTextSize);
    return 0;
}

// Averages the red level of each column over the rectangle's height, then splits the columns into
// alternating dark and light runs. The results stay in members, so Decode can run more than once
// on the same sampling.
void CBarCode::Sampling(Rect t) {
    const SInt32 width = t.right - t.left, height = t.bottom - t.top;
    // The buffers grow to the widest rectangle sampled, so that no run index passes their end.
    const std::size_t entries = std::size_t(std::max<SInt32>(1, width));
    if (columnLevels.size() < entries) columnLevels.resize(entries);
    if (runWidths.size() < entries) runWidths.resize(entries);
    // The whole vectors are cleared, because they never shrink and would otherwise keep counts
    // from an earlier, wider rectangle.
    std::fill(columnLevels.begin(), columnLevels.end(), 0);
    std::fill(runWidths.begin(), runWidths.end(), 0);
    if (!readWorld) return;

    columnCount = width;
    barSeen = false;
    runCount = 0;
    widestBar = 0;
    // An area of no height has no level to measure.
    if (width <= 0 || height <= 0) return;

    PixMapHandle pm = GetGWorldPixMap(readWorld);
    const Rect b = (*pm)->bounds;
    const short depth = (*pm)->pixelSize;
    const int bytes = depth == 16 ? 2 : 4;
    const auto* base = reinterpret_cast<const std::uint8_t*>((*pm)->baseAddr);
    const SInt32 rowBytes = (*pm)->rowBytes;
    // Pixels outside the world add nothing: the sum of such a column stays dark.
    for (int v = std::max(t.top, b.top); v < std::min(t.bottom, b.bottom); ++v) {
        const std::uint8_t* row = base + std::ptrdiff_t(v - b.top) * rowBytes;
        for (int h = std::max(t.left, b.left); h < std::min(t.right, b.right); ++h)
            columnLevels[std::size_t(h - t.left)] +=
                redLevel(row + std::ptrdiff_t(h - b.left) * bytes, depth);
    }
    // The divisor is the full height even when rows were clipped. A column of level 20 with half
    // its rows outside the world averages 10 and counts as dark.
    for (SInt32 c = 0; c < width; ++c) columnLevels[std::size_t(c)] /= height;

    // 16 is the middle of the 0 to 31 scale. With an offset of 2 the limit is 18, so a column at
    // 17 is a bar.
    const SInt32 darkLimit = levelOffset + 16;
    bool skipping = false, started = false, inSpace = false;
    SInt32 barLength = 0;
    // Take two dark columns at the left edge, two light, two dark, one light, three dark. The
    // first bar and the light after it are dropped; the runs are 2, 1, 3 and runCount ends at 2.
    // runCount is thus the index of the last run, and bars have even indices, spaces odd ones.
    for (SInt32 c = 0; c < width; ++c) {
        if (columnLevels[std::size_t(c)] < darkLimit) {
            if (skipping) continue;
            if (c == 0) {
                skipping = true; // a bar cut by the left edge is not measured
                continue;
            }
            barSeen = true;
            if (inSpace) ++runCount;
            inSpace = false;
            started = true;
            ++barLength;
            ++runWidths[std::size_t(runCount)];
        } else {
            skipping = false;
            // Light columns before the first measured bar are margin and make no run.
            if (!started) continue;
            if (!inSpace) ++runCount;
            inSpace = true;
            // A bar enters widestBar at the first light column after it. On later columns of the
            // same space barLength is already 0, so the maximum does not change.
            widestBar = std::max(widestBar, barLength);
            barLength = 0;
            ++runWidths[std::size_t(runCount)];
        }
    }
}

CCode39::CCode39() {
    CCode39::Initialization();
}

CCode39::CCode39(Rect r, short level) : CCode39() {
    codeRect = r;
    levelOffset = level;
}

// The base constructor has already set the shared fields; this adds what Code 39 needs and does
// not reset them when called again.
void CCode39::Initialization() {
    charTable = code39;
    jointAdjustX = SInt16(q7n::prefs::read<SInt32>(kPrefJointAdjustX));
    jointAdjustY = SInt16(q7n::prefs::read<SInt32>(kPrefJointAdjustY));
    stagePos = LongPoint{0, 0};
    // A true answer leads to a second read, so the members do not keep values fetched before the
    // call.
    if (UpDateJointAdjust()) {
        jointAdjustX = SInt16(q7n::prefs::read<SInt32>(kPrefJointAdjustX));
        jointAdjustY = SInt16(q7n::prefs::read<SInt32>(kPrefJointAdjustY));
    }
    // The table is shared by all readers, but the reversed patterns depend only on the forward
    // ones, so repeating this gives the same values. They matter because a code met backwards can
    // still look valid: '*' is 0x094, and from the other end 0x052, which is 'P'.
    for (Code39Entry* e = charTable; e->character; ++e) e->reversedPattern = mirrorNineBits(e->pattern);
}

void CCode39::SetParam(void** object) {
    if (!object || !*object) return;
    const OBJ* o = static_cast<const OBJ*>(*object);
    Rect r = o->rect;
    OffsetRect(&r, short(q7n::camera::realToPixel(objField<SInt16>(o, kObjAreaOffsetH))),
               short(q7n::camera::realToPixel(objField<SInt16>(o, kObjAreaOffsetV))));
    // The area covers both the taught rectangle and the same rectangle moved by the stored
    // offsets, which are converted from stage units to pixels first.
    UnionRect(&o->rect, &r, &codeRect);
    levelOffset = objField<SInt16>(o, kObjCodeLevelOffset);
    stagePos = LongPoint{o->moveX, o->moveY};
    const UInt16 margins = objField<UInt16>(o, kObjCodeMargins);
    // Zero means no margins were stored and leaves the present ones, 32 each after initialisation.
    if (margins != 0) {
        marginX = SInt16(margins & 0xFF);
        marginY = SInt16(margins >> 8);
    }
    vertical = (codeRect.bottom - codeRect.top) > (codeRect.right - codeRect.left);
}

short CCode39::Decode(char* text) {
    text[0] = 0;
    // Half the widest bar separates wide from narrow, for spaces too. With a widest bar of 6 the
    // limit is 3, and runs 2 6 2 2 6 2 6 2 2 give the bits 010010100 = 0x094, the '*'.
    const SInt32 threshold = widestBar / 2;
    std::size_t n = 0;
    // Nine runs make a character; run i + 9 is the gap to the next one. Only whole characters of
    // measured runs are read.
    for (SInt32 i = 0; i + 8 <= runCount && n + 1 < kTextSize; i += 10) {
        std::uint16_t bits = 0;
        for (SInt32 k = 0; k < 9; ++k)
            bits = std::uint16_t((bits << 1) | (runWidths[std::size_t(i + k)] > threshold ? 1 : 0));
        const Code39Entry* e = charTable;
        while (e->character && (reversed ? e->reversedPattern : e->pattern) != bits) ++e;
        // An unknown pattern ends the reading; the characters found before it are kept and
        // returned.
        if (!e->character) break;
        text[n++] = e->character;
        text[n] = 0;
    }
    return short(n);
}

// Decodes in the current direction and, if the text lacks its asterisks, decodes the same runs in
// the other one. The direction that wins stays in the member, so the next call starts with it.
short CCode39::ReadCode(Rect t) {
    char s[kTextSize];
    Sampling(t);
    Decode(s);
    if (s[0] && !completeText(s)) {
        char first[kTextSize];
        std::memcpy(first, s, kTextSize);
        const std::size_t n = std::strlen(s);
        // The text is still in left-to-right order here, so for a backward reading the code's
        // first character is the last one in s.
        const char c = reversed ? s[n - 1] : s[0];
        const Boolean oldDirection = reversed;
        reversed = !reversed;
        Decode(s);
        // If the first attempt had found the start asterisk and the second is not complete either,
        // the first is the better partial text and is restored with its direction.
        if (c == '*' && !completeText(s)) {
            std::memcpy(s, first, kTextSize);
            reversed = oldDirection;
        }
    }
    if (reversed) reversStr(s);
    std::memcpy(codeText, s, kTextSize);
    // Three characters are the least for a start, one sign and a stop: "*A*" gives 1, "**" gives
    // 0. codeText receives the partial text as well.
    return std::strlen(s) >= 3 && completeText(s) ? 1 : 0;
}

// Sampling averages down columns, so a vertical code is turned by 90 degrees first. The region is
// changed for the caller in that case.
bool CCode39::makeReadWorld(GWorldPtr source, Rect* region) {
    if (readWorld) DisposeGWorld(readWorld);
    readWorld = nullptr;
    Rect& l = *region;
    if (vertical) {
        readBounds = l;
        const double cx = (l.left + l.right) / 2, cy = (l.top + l.bottom) / 2;
        // searchRect and the region are turned about the same centre, so the taught place keeps
        // its position within the region.
        rollRect(cx, cy, 90, &searchRect);
        rollRect(cx, cy, 90, &l);
        Rect turned = readBounds;
        turnRect(&turned, 90);
        if (NewGWorld(&readWorld, 16, &turned, nullptr, nullptr, 0) != 0 || !readWorld) return false;
        turnCW90Pix(GetGWorldPixMap(source), GetGWorldPixMap(readWorld), &readBounds, &turned);
    } else {
        // The world takes the region as its bounds, so source coordinates stay valid in it and the
        // copy uses one rectangle for both sides.
        if (NewGWorld(&readWorld, 16, &l, nullptr, nullptr, 0) != 0 || !readWorld) return false;
        CopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(source)),
                 reinterpret_cast<const BitMap*>(*GetGWorldPixMap(readWorld)), &l, &l, srcCopy, nullptr);
    }
    return true;
}

// Tries the taught place, then square rings of positions around it in steps of 8 pixels, until a
// code is complete or a ring has no position inside the region.
short CCode39::searchRings(const Rect& l, char* text) {
    const short w = short(searchRect.right - searchRect.left), h = short(searchRect.bottom - searchRect.top);
    // Top-left corners of the rectangles that lie wholly inside the read region; the corner on the
    // far edge still gives such a rectangle, so both far edges count as inside.
    const Rect a{l.top, l.left, short(l.bottom - h), short(l.right - w)};
    auto inside = [&](short ph, short pv) {
        return ph >= a.left && ph <= a.right && pv >= a.top && pv <= a.bottom;
    };
    const Rect taught = searchRect;
    auto tryAt = [&](short ph, short pv) -> bool {
        Rect t{pv, ph, short(pv + h), short(ph + w)};
        for (short k = 0; k < tries && k < short(std::size(kLevelTries)); ++k) {
            const short saved = levelOffset;
            levelOffset = short(levelOffset + kLevelTries[k]);
            const short ok = ReadCode(t);
            // The level is put back before the result is looked at, so each offset applies to the
            // taught level and does not add up with the previous one.
            levelOffset = saved;
            if (ok == 1) {
                // On success searchRect tells where the code was found, in the turned coordinates
                // when the code is vertical.
                searchRect = t;
                std::memcpy(text, codeText, kTextSize);
                return true;
            }
        }
        return false;
    };

    for (int ring = 0;; ++ring) {
        bool anyInside = false;
        auto visit = [&](short ph, short pv) -> bool {
            if (!inside(ph, pv)) return false;
            anyInside = true;
            return tryAt(ph, pv);
        };
        const short grow = short(8 * ring);
        short ph = short(taught.left - grow), pv = short(taught.top - grow);
        if (visit(ph, pv)) return 1;
        if (ring > 0) {
            // Ring 2 around a rectangle 80 wide starts 16 pixels up and left and walks sides of 80
            // + 32 = 112 pixels, 14 steps each, right, down, left and up.
            const int rw = w + 2 * grow, rh = h + 2 * grow;
            const struct {
                int dh, dv, steps;
            } sides[4] = {{8, 0, rw / 8}, {0, 8, rh / 8}, {-8, 0, rw / 8}, {0, -8, rh / 8}};
            for (const auto& side : sides)
                for (int s = 0; s < side.steps; ++s) {
                    ph = short(ph + side.dh);
                    pv = short(pv + side.dv);
                    if (visit(ph, pv)) return 1;
                }
        }
        // Positions outside are skipped without ending the ring. On failure the text holds what
        // codeText last received, which may be a partial reading.
        if (!anyInside) {
            std::memcpy(text, codeText, kTextSize);
            return 0;
        }
    }
}

// The text must have room for kTextSize bytes, because the search copies the whole array and not
// only up to the terminator.
short CCode39::Read(char* text) {
    if (jointWorld) DisposeGWorld(jointWorld);
    jointWorld = nullptr;
    text[0] = 0;
    if (codeRect.bottom - codeRect.top > codeRect.right - codeRect.left) vertical = true;

    const Rect tv = ::tvRect;
    const short tvW = short(tv.right - tv.left), tvH = short(tv.bottom - tv.top);
    if (tvW <= 0 || tvH <= 0) return 0;
    short nx = 0, ny = 0;
    // Counts the neighbouring screens needed, rounded outwards. For a screen 640 wide starting at
    // 0, a left edge at -10 gives (-10 - 640) / 640 = -1, and a right edge at 700 gives (60 + 640)
    // / 640 = 1. An area within the screen leaves both at 0.
    if (codeRect.left < tv.left) nx = short((codeRect.left - tv.left - tvW) / tvW);
    if (codeRect.right > tv.right) nx = short((codeRect.right - tv.right + tvW) / tvW);
    if (codeRect.top < tv.top) ny = short((codeRect.top - tv.top - tvH) / tvH);
    if (codeRect.bottom > tv.bottom) ny = short((codeRect.bottom - tv.bottom + tvH) / tvH);

    // The joined picture belongs to this object and is released by the next Read or by the
    // destructor.
    jointWorld = JointTVScreen(stagePos, nx, ny, vertical ? jointAdjustY : jointAdjustX);
    if (!jointWorld) return 0;
    return ReadIn(jointWorld, text);
}

short CCode39::ReadIn(GWorldPtr source, char* text) {
    text[0] = 0;
    if (!source) return 0;
    if (codeRect.bottom - codeRect.top > codeRect.right - codeRect.left) vertical = true;
    searchRect = codeRect;
    Rect l = codeRect;
    // A negative inset enlarges the rectangle; these margins are the room in which the rings can
    // move.
    InsetRect(&l, short(-marginX), short(-marginY));
    const Rect bounds = (*GetGWorldPixMap(source))->bounds;
    // The region is cut to the source's bounds, and an area wholly outside ends the reading.
    if (!SectRect(&l, &bounds, &l)) return 0;
    if (!makeReadWorld(source, &l)) return 0;
    return searchRings(l, text);
}

Boolean ReadBarcode39(OBJ** obj, char* text) {
    CCode39 reader;
    reader.SetParam(reinterpret_cast<void**>(obj));
    // Any partial text is replaced by the error message, so callers must go by the result and not
    // by the text being empty.
    if (reader.Read(text) != 1) {
        std::strcpy(text, kReadError);
        return false;
    }
    return true;
}

void InitBarCodeParam() {
    q7n::prefs::write<SInt32>(kPrefBarcodeErrorStop, 0);
    q7n::prefs::write<SInt32>(kPrefBarcodeReserved, 0);
}
