// Position adjustment by brightness profiles: a taught picture's column (X) and row (Y) mean
// brightness is kept in a record; each later picture of the same place is sampled the same way,
// the profiles are slid against each other and the shift with the least difference is the offset.
// A list holds five records (the whole area and its four quadrants) for one cell-aid object.
//
// Lists and records are handles in their packed in-memory layouts (the offsets below); their
// pointer fields hold handle ids. A list owns its five records, a record its reference buffer
// (stored with it) and its work buffer (scratch, never stored). Profile, residual and score
// values in the buffers are 32-bit floats.
//
// Stored form (SaveAdjustPos / LoadAdjustPos, and the same order inside the cell-aid attachment):
// the 3,298-byte list, then per record its 1,120 bytes and at once its refLength bytes of
// reference buffer; the pointer fields are written as 0.
#pragma once

#include <cstddef>
#include <cstring>

#include "model/objects/universal_convert.h"
#include "model/objects/universal_handle.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::adjust {
// AdjustPosRec (1,120 bytes).
constexpr std::size_t kRecVersion = 0; // u32, kRecordVersion
constexpr std::size_t kRecIndex = 4;   // s32: 0 whole, 1 top-left, 2 top-right, 3 bottom-right, 4 bottom-left
constexpr std::size_t kRecTaught = 8;  // s32
constexpr std::size_t kRecOffset = 12; // Point v, h: the shift moving the live picture onto the taught one
constexpr std::size_t kRecArea = 16;   // Rect
constexpr std::size_t kRecMaskRect = 24;          // Rect: samples ignored when measuring
constexpr std::size_t kRecPitch = 32;             // s32 p: margin and search range
constexpr std::size_t kRecPitch2 = 36;            // s32 2p
constexpr std::size_t kRecExtraRange = 40;        // s32
constexpr std::size_t kRecWidth = 44;             // s32 w
constexpr std::size_t kRecHeight = 48;            // s32 h
constexpr std::size_t kRecMedianX = 52;           // s32
constexpr std::size_t kRecMedianY = 56;           // s32
constexpr std::size_t kRecResidualContrastX = 60; // float
constexpr std::size_t kRecReserved64 = 64;
constexpr std::size_t kRecContrastX = 68;         // float
constexpr std::size_t kRecResidualContrastY = 72; // float
constexpr std::size_t kRecReserved76 = 76;
constexpr std::size_t kRecContrastY = 80;                                // float
constexpr std::size_t kRecRefLength = q7n::uni::kAdjustRecordDataLength; // 1108, s32
constexpr std::size_t kRecRefBuffer = q7n::uni::kAdjustRecordData;       // 1112, handle id
constexpr std::size_t kRecWorkBuffer = q7n::uni::kAdjustRecordFloat;     // 1116, handle id
constexpr std::size_t kRecSize = q7n::uni::kAdjustRecordSize;
constexpr UInt32 kRecordVersion = 0x10000;

// AdjustPosList (3,298 bytes).
constexpr std::size_t kListVersion = 0;        // u32, kListVersionValue
constexpr std::size_t kListTaught = 4;         // s32
constexpr std::size_t kListAreasMeasured = 8;  // s32: 1 when the last pass measured all five areas
constexpr std::size_t kListDisabled = 12;      // s32
constexpr std::size_t kListArea = 16;          // Rect
constexpr std::size_t kListMovePoint = 24;     // 2 × s32, x then y
constexpr std::size_t kListPitch = 32;         // s32
constexpr std::size_t kListResidualLimit = 36; // float, 10.0
constexpr std::size_t kListContrastMin = 40;   // float, 5.0
constexpr std::size_t kListAidFlags = 52;      // u32
constexpr std::size_t kListMaskRect = 56;      // Rect
constexpr std::size_t kListPicContrastX = 196; // float
constexpr std::size_t kListPicContrastY = 200; // float
constexpr std::size_t kListHistoryCount = 204; // u8
constexpr std::size_t kListHistory = 206;      // 256 × Point
constexpr std::size_t kListRecords = q7n::uni::kAdjustListRecords; // 3278: 5 × handle id
constexpr std::size_t kListSize = q7n::uni::kAdjustListSize;
constexpr UInt32 kListVersionValue = 0x9200;
constexpr int kRecordCount = q7n::uni::kAdjustRecordCount;
constexpr long kStoredFixedSize = long(q7n::uni::kAdjustFlatFixed); // 8,898

// Byte length of a record's reference buffer: four X and four Y profiles and 12p scores.
constexpr long refLengthOf(long w, long h, long p) {
    return (w + h) * 16 + 48 * p;
}
// Byte length of a record's work buffer: four X and four Y live profiles and the two residual lists.
constexpr long workLengthOf(long w, long h) {
    return (w + h) * 20;
}

// A field of a list or a record at its offset above, copied out or in (the handles' bytes are
// packed, so a field may lie unaligned).
template <class T, class Record> T fieldOf(Record** r, std::size_t offset) {
    T v{};
    std::memcpy(&v, reinterpret_cast<const UInt8*>(*r) + offset, sizeof v);
    return v;
}
template <class T, class Record> void setFieldOf(Record** r, std::size_t offset, T v) {
    std::memcpy(reinterpret_cast<UInt8*>(*r) + offset, &v, sizeof v);
}
} // namespace q7n::adjust
// The object copies place a copied list at its copy through the model's name of the field.
static_assert(q7n::adjust::kListMovePoint == q7n::uni::kAdjustListMovePoint);

// A new untaught list for area, pitch and movePoint, with its five records and their zeroed
// buffers; null when memory is refused.
AdjustPosList** newAdjustPosListPtr(Rect area, long pitch, long moveX, long moveY);
// Frees the records (each zeroed before it goes), their buffers and the list; null is ignored.
void DisposeAdjustPosList(AdjustPosList** list);
// A deep copy with each record's reference and work buffers; null for null or refused memory.
AdjustPosList** CopyAdjustPosList(AdjustPosList** list);
// 1 when the list must be taught anew for this area, pitch and movePoint (also for a null list or
// an empty area), else 0.
long isModifyAdjustPosList(AdjustPosList** list, Rect area, long pitch, long moveX, long moveY);
// The stored size (8,898 + the five refLength), also written to size when given; 0 for null.
long GetAdjustPosSize(AdjustPosList** list, long* size);
// Write or read the stored form at the file's mark. 1 on success and for a null list; 0 when a
// write or read fell short or the stored records are not consistent. A failed load leaves the
// list as it was.
short SaveAdjustPos(short refNum, AdjustPosList** list);
short LoadAdjustPos(short refNum, AdjustPosList** list);

// Teaches the record on first use, measures it against the world afterwards; the record, or null
// for a null record. An area too small for its search range measures offset (0, 0).
AdjustPosRec** GetAdjustPos(GWorldPtr world, Rect area, AdjustPosRec** record);
// Teaches or measures the whole list against the world's bounds; the list to keep (a new one when
// the given one does not fit, the old one then freed). The offset is record 0's.
AdjustPosList** GetAdjustPosOffset(GWorldPtr world, AdjustPosList** list, long pitch, long moveX, long moveY,
                                   long extraRange, Boolean showWave);
// 1 when the measured offset is not to be trusted; writes the worst residual contrast and the
// quadrant spread (negative for a Y spread, ±9999 for a median residual above 30).
long judgmentAdjustPos(AdjustPosList** list, float* worst, float* spread);
// The offset of the live picture against the reference over the reference's bounds, pitch 32, as
// a Point packed in 32 bits (v low, h high).
SInt32 GetPosOffset(GWorldPtr reference, GWorldPtr live);
// Draws the profiles of a measured record into the world for the operator.
void GetAdjustWaveViewRemember(GWorldPtr world, Rect area, AdjustPosRec** record, Boolean quadrant);
// Appends an offset to the list's history at historyCount, which then wraps after 255.
void AddAdjustPosHistory(AdjustPosList** list, Point offset);

// The record of a list at index 0..4, null when absent.
AdjustPosRec** GetAdjustPosRecord(AdjustPosList** list, int index);
// The record's offset.
Point GetAdjustPosRecOffset(AdjustPosRec** record);
