// The mask drawing records in a node's stream: oldest shape first, so that loading (each shape
// added first) gives the saved order back.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "checks/learndiff/learndiff_node.h"

namespace q7n::learndiff {

namespace {

using Record = std::array<std::uint8_t, mask_record::kSize>;

// Stores the high byte first whatever the host's byte order: 0x0123 becomes 01 23. The other put
// helpers build on this one.
void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = std::uint8_t(v >> 8);
    p[1] = std::uint8_t(v);
}
void put32(std::uint8_t* p, std::uint32_t v) {
    put16(p, std::uint16_t(v >> 16));
    put16(p + 2, std::uint16_t(v));
}
std::uint16_t get16(const std::uint8_t* p) {
    return std::uint16_t((p[0] << 8) | p[1]);
}
std::uint32_t get32(const std::uint8_t* p) {
    return (std::uint32_t(get16(p)) << 16) | get16(p + 2);
}
// The float travels as its 32 bits, so getF gives back the same value; 1.0 is stored as 3F 80 00
// 00.
void putF(std::uint8_t* p, float v) {
    put32(p, std::bit_cast<std::uint32_t>(v));
}
float getF(const std::uint8_t* p) {
    return std::bit_cast<float>(get32(p));
}

} // namespace

// With size given nothing is written: the byte count of the records is added to *size, so the
// caller must set its start value. With a null size the records go to the stream, and a failed
// write ends the call with the earlier records already written.
OSErr ULearnDiff::SaveMaskData(short refNum, long* size) {
    using namespace mask_record;
    // The signed index lets an empty list start at -1 and skip the loop.
    for (long i = maskData->GetNumOfNode() - 1; i >= 0; --i) {
        const ULearnDiffMaskDataNode* s = maskData->shape(i);
        // A pen stroke of 3 points takes 56 + 3 * 8 = 80 bytes, another shape 56. Counting and
        // writing share this value, so the two agree.
        const long pointBytes = s->penMode == kMaskPen ? long(s->pointCount) * kPointSize : 0;
        if (size != nullptr) {
            *size += kSize + pointBytes;
            continue;
        }
        // Zero-filled, so that bytes no field covers go out as 0.
        Record rec{};
        rec[kMark] = 'm';
        rec[kMark + 1] = 'd';
        put16(&rec[kVersion], kCurrentVersion);
        put16(&rec[kKind], s->penMode);
        putF(&rec[kAlpha], s->penAlpha);
        putF(&rec[kPenSize], s->penSize);
        put16(&rec[kWriteMode], s->writeMode);
        if (s->penMode == kMaskPen) {
            put32(&rec[kPointBytes], std::uint32_t(pointBytes));
            put32(&rec[kPointCount], s->pointCount);
        } else {
            put16(&rec[kRect], std::uint16_t(s->rect.top));
            put16(&rec[kRect + 2], std::uint16_t(s->rect.left));
            put16(&rec[kRect + 4], std::uint16_t(s->rect.bottom));
            put16(&rec[kRect + 6], std::uint16_t(s->rect.right));
        }
        long count = kSize;
        if (OSErr err = MemFSWrite(refNum, &count, rec.data())) return err;
        if (pointBytes > 0) {
            std::vector<std::uint8_t> pts(static_cast<std::size_t>(pointBytes));
            for (UInt32 k = 0; k < s->pointCount; ++k) {
                putF(&pts[k * kPointSize], s->points[k].x);
                putF(&pts[k * kPointSize + 4], s->points[k].y);
            }
            count = pointBytes;
            if (OSErr err = MemFSWrite(refNum, &count, pts.data())) return err;
        }
    }
    return 0;
}

// Replaces the node's shapes by count records from the stream. A count of 0 returns before the
// list is touched, so the present shapes stay. An error inside the loop leaves the new list with
// the shapes read so far.
OSErr ULearnDiff::LoadMaskData(short refNum, unsigned short count) {
    using namespace mask_record;
    if (count == 0) return 0;
    // A negative answer of BytesLeft turns the check off. Otherwise the bare records must fit, 3
    // shapes needing 168 bytes, before the old list is given up.
    if (const long left = BytesLeft(refNum); left >= 0 && long(count) * kSize > left) return -39;
    delete maskData;
    maskData = new ULearnDiffMaskData;
    OSErr result = 0;
    for (unsigned short i = 0; i < count; ++i) {
        Record rec{};
        long n = kSize;
        if (OSErr err = MemFSRead(refNum, &n, rec.data())) return err;
        const bool marked =
            (rec[kMark] == 'm' && rec[kMark + 1] == 'd') || (rec[kMark] == 'd' && rec[kMark + 1] == 'm');
        if (!marked || get16(&rec[kVersion]) != kCurrentVersion) {
            result = 3;
            continue;
        }
        result = 0;
        const UInt16 kind = get16(&rec[kKind]);
        const float alpha = getF(&rec[kAlpha]), size = getF(&rec[kPenSize]);
        const UInt16 writeMode = get16(&rec[kWriteMode]);
        if (kind == kMaskPen) {
            // The points must be in the stream before anything is made for them.
            const UInt32 points = get32(&rec[kPointCount]);
            const long left = BytesLeft(refNum);
            // Multiplied in 64 bits so that a huge stored count cannot wrap past the check.
            if (left >= 0 && static_cast<long long>(points) * kPointSize > left) return -39;
            std::vector<std::uint8_t> raw(std::size_t(points) * kPointSize);
            n = long(raw.size());
            if (n > 0)
                if (OSErr err = MemFSRead(refNum, &n, raw.data())) return err;
            std::vector<CGPoint> pts(points);
            for (UInt32 k = 0; k < points; ++k)
                pts[k] = CGPoint{getF(&raw[k * kPointSize]), getF(&raw[k * kPointSize + 4])};
            maskData->AddPenData(pts.data(), points, alpha, size, writeMode);
        } else if (kind >= kMaskLine && kind <= kMaskRound) {
            // The cast to SInt16 restores negative coordinates: 0xFFFF becomes -1.
            const Rect r{SInt16(get16(&rec[kRect])), SInt16(get16(&rec[kRect + 2])),
                         SInt16(get16(&rec[kRect + 4])), SInt16(get16(&rec[kRect + 6]))};
            maskData->addData(kind, alpha, size, writeMode, &r, 1);
        }
    }
    return result;
}

} // namespace q7n::learndiff
