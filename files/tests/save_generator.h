// A generated inspection program for the save tests and the save benchmark: stamps, board
// objects of sides A and B with pictures, information records, masks and polygons, packs (type-7
// attachments) and groups (type-4 attachments), plus markers, views and a whole-board picture.
//
// The records are made in the form a load gives them (stamp-picture bit set where a load sets it,
// centres filled in, run-time words 0), so that a save, a load and a second save can be compared
// byte for byte.
#pragma once

#include "files/program_repair.h"
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "files/files.h"
#include "model/markers/marker_record.h"
#include "model/model.h"
#include "platform/qd/region_masks.h"

namespace q7n::test {

namespace gen {

inline void put16(UniObj** u, std::size_t at, std::uint16_t v) {
    std::memcpy(reinterpret_cast<char*>(*u) + at, &v, 2);
}
inline void put32(UniObj** u, std::size_t at, std::uint32_t v) {
    std::memcpy(reinterpret_cast<char*>(*u) + at, &v, 4);
}
inline void putDouble(UniObj** u, std::size_t at, double v) {
    std::memcpy(reinterpret_cast<char*>(*u) + at, &v, 8);
}
inline void putFloat(UniObj** u, std::size_t at, float v) {
    std::memcpy(reinterpret_cast<char*>(*u) + at, &v, 4);
}

// Picture bytes in memory order: size word, frame, filler counting from `seed`.
inline PicHandle picture(long n, std::uint32_t seed) {
    Handle h = NewHandleClear(n);
    const SInt16 size = SInt16(n);
    std::memcpy(*h, &size, 2);
    const Rect frame{0, 0, 20, 30};
    std::memcpy(*h + 2, &frame, sizeof frame);
    for (long i = 10; i < n; ++i) (*h)[i] = char(seed + std::uint32_t(i) * 7);
    return reinterpret_cast<PicHandle>(h);
}

// The pack record: a 78-byte head and one 350-byte entry per child.
inline void addPack(OBJ** o, int children, long stamps, long i) {
    const long size = long(q7n::uni::kPackHeadSize + q7n::uni::kPackEntrySize * std::size_t(children));
    auto** u = reinterpret_cast<UniObj**>(NewHandleClear(size));
    (**u).type = SymbolObjTypeUniversal;
    (**u).version = 1;
    using namespace q7n::uni;
    put32(u, kPackCount, std::uint32_t(children));
    put16(u, kPackRect, 10);
    put16(u, kPackRect + 2, 20);
    put16(u, kPackRect + 4, 90);
    put16(u, kPackRect + 6, 140);
    put16(u, kPackRotationFlag, std::uint16_t(i % 4));
    // Whole numbers: the stored centre is truncated to an integer.
    putFloat(u, kPackCenterX, float(80 + i % 13));
    putFloat(u, kPackCenterY, float(50 + i % 11));
    put32(u, kPackFlags, 1);
    for (int c = 0; c < children; ++c) {
        const std::size_t e = kPackHeadSize + kPackEntrySize * std::size_t(c);
        const long stamp = (i + c) % stamps + 1;
        put32(u, e + kPackEntryFlags, kPackEntryMade);
        putDouble(u, e + kPackOffsetX, 12.5 * c);
        putDouble(u, e + kPackOffsetY, -3.25 * c);
        put32(u, e + kPackAngle, std::uint32_t(90 * c % 360));
        put16(u, e + kPackStampNumber, std::uint16_t(stamp));
        put32(u, e + kPackNgFrameFlags, 0x10);
        put16(u, e + kPackNgFrameWidth, 33);
        put16(u, e + kPackNgFrameHeight, 44);
        put32(u, e + kPackOkPatternMask, 0xF0F0);
        char name[32];
        std::snprintf(name, sizeof name, "Lib:Part%ld", stamp);
        std::memcpy(reinterpret_cast<char*>(*u) + e + kPackStampName, name, std::strlen(name));
    }
    addUniversalHandleTypes(o, u);
}

// The group record of the first member of a group: 168 bytes and a 36-byte entry per member.
inline void addGroup(OBJ** o, SInt16 groupNo, int members) {
    const long size = 168 + 36 * members;
    auto** u = reinterpret_cast<UniObj**>(NewHandleClear(size));
    (**u).type = kGroupTypeUniversal;
    put32(u, 32, std::uint32_t(groupNo));
    put16(u, 36, 5);
    put16(u, 38, 6);
    put32(u, 164, std::uint32_t(members));
    for (int m = 0; m < members; ++m) {
        const std::size_t e = 168 + 36 * std::size_t(m);
        put32(u, e, std::uint32_t(m + 1));
        put16(u, e + 4, std::uint16_t(kKindRECT));
        put16(u, e + 6, std::uint16_t(-10));
        put16(u, e + 8, std::uint16_t(-15));
        put16(u, e + 10, 10);
        put16(u, e + 12, 15);
    }
    addUniversalHandleTypes(o, u);
}

inline void loadedForm(OBJ** o) {
    OBJ& r = **o;
    if (r.stampNo != 0) r.flags |= kObjFlagStampPicLocked;
    r.centreH = SInt16((long(r.rect.left) + r.rect.right) / 2);
    r.centreV = SInt16((long(r.rect.top) + r.rect.bottom) / 2);
}

inline OBJ** makeObject(OBJ** after, long side, long i, long stamps) {
    OBJ** o = appendObj(after);
    OBJ& r = **o;
    const SInt16 top = SInt16(i * 3 % 2000), left = SInt16(i * 7 % 3000);
    r.rect = Rect{top, left, SInt16(top + 20 + i % 9), SInt16(left + 30 + i % 5)};
    r.kind = kKindRECT;
    r.stampNo = side == kSideStamp ? SInt16(i + 1) : SInt16(i % stamps + 1);
    r.moveX = SInt32(i * 1001);
    r.moveY = SInt32(-i * 333);
    r.score = SInt32(i % 100);
    r.filterParam62 = SInt32(i);
    r.params464[i % 700] = UInt8(i);
    // A pack on a board side shows its stamp's pictures and keeps none of its own.
    const bool pack = i % 13 == 6 && side != kSideStamp;
    const int pictures = side == kSideStamp ? 2 : pack ? 0 : int(i % 3);
    for (int p = 0; p < pictures; ++p) addPic(o, picture(64 + (i % 5) * 40 + p, std::uint32_t(i + p)));
    if (side == kSideStamp) {
        char name[32];
        const int n = std::snprintf(name, sizeof name, "Lib:Part%ld", i + 1);
        Handle h = NewHandleClear(n + 1);
        std::memcpy(*h, name, std::size_t(n));
        (**o).dataHandle = q7n::HandleToId(h);
        (**o).blockNo = (**o).stampNo;
    } else {
        clearInfo(o);
        setObjNumber(o, i);
        char name[16];
        std::snprintf(name, sizeof name, "R%ld", i);
        setObjName(o, name);
    }
    if (i % 7 == 3) {
        Rect mask{SInt16((**o).rect.top + 2), SInt16((**o).rect.left + 2), SInt16((**o).rect.bottom - 2),
                  SInt16((**o).rect.right - 4)};
        (**o).maskRgn = q7n::HandleToId(reinterpret_cast<Handle>(rect2rgn_mm(&mask)));
        (**o).kind = kKindRGN;
    }
    if (i % 11 == 5) {
        Handle poly = NewHandleClear(18);
        MacPolygon* p = reinterpret_cast<MacPolygon*>(*poly);
        p->polySize = 18;
        p->polyBBox = (**o).rect;
        p->polyPoints[0] = Point{(**o).rect.top, (**o).rect.left};
        reinterpret_cast<Point*>(*poly + 14)[0] = Point{(**o).rect.bottom, (**o).rect.right};
        (**o).poly = q7n::HandleToId(poly);
    }
    if (pack) {
        (**o).kind = kKindPACK;
        addPack(o, int(1 + i % 3), stamps, i);
    }
    loadedForm(o);
    return o;
}

} // namespace gen

// Replaces the program in memory by a generated one of about `objects` objects: a stamp for every
// 25 objects, the rest on sides A (two thirds) and B, every 20 board objects a group of four.
inline void generateProgram(long objects) {
    const long stamps = objects / 25 > 0 ? objects / 25 : 1;
    const long board = objects - stamps > 0 ? objects - stamps : 0;
    OBJ** tails[3] = {nullptr, nullptr, nullptr};
    {
        SideScope scope(kSideStamp);
        for (long i = 0; i < stamps; ++i) tails[2] = gen::makeObject(tails[2], kSideStamp, i, stamps);
        updatePrevious();
    }
    for (long i = 0; i < board; ++i) {
        const long side = i % 3 == 2 ? kSideB : kSideA;
        SideScope scope(side);
        OBJ** o = gen::makeObject(tails[side], side, i, stamps);
        tails[side] = o;
        if (i % 20 < 4) {
            (**o).groupNo = SInt16(i / 20 + 1);
            (**o).groupSubNo = 1;
            if (i % 20 == 0) gen::addGroup(o, (**o).groupNo, 4);
        }
    }
    // In the form a load leaves a program: stamps without block numbers, packs fitted to their
    // frames and every board object's centre recorded.
    CleanupStampSideBlockNo();
    for (long side : {kSideA, kSideB}) {
        SideScope scope(side);
        updatePrevious();
        Renewal_original_object_center();
        for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) gen::loadedForm(o);
    }
    for (int m = 0; m < 6; ++m) ::marker[m].x = 100 * (m + 1);
    gGView[0].startX = 77;
    gGView[2].labelFlags = UInt32(-9);
    gMyTPrint.bytes[3] = 42;
    myConfig[5] = 123;
    auto pixels = files::plainNewWholeBoardWorld(kSideA, 4096);
    for (std::size_t k = 0; k < pixels.size(); ++k) pixels[k] = std::uint8_t(k * 13);
}

} // namespace q7n::test
