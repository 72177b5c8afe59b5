// The fiducial marker record MarkerRec, the position-aid record AidParam and a block's own marker
// set BlockMarker: their byte layouts, the global marker table and their stored byte order.
//
// The records are packed with 2-byte alignment and live in memory in host order; files hold them
// with the numeric fields big-endian, converted by the self-inverse routines below. Fields whose
// meaning belongs to the marker finder are named by their offset only; their place, width and
// byte order are fixed here.
#pragma once

#include <cstddef>

#include "platform/base/mac_types.h"

#pragma pack(push, 2)
struct MarkerRec {
    SInt16 type;       // +0  0: marker not used
    UInt8 bytes2[2];   // +2  stored as they lie
    SInt32 x;          // +4  position
    SInt32 y;          // +8
    SInt16 words12[4]; // +12
    SInt32 long20;     // +20
    SInt16 words24[3]; // +24
    UInt32 procPtr;    // +30 run-time pointer word: 0 in files and after every conversion
    double double34;   // +34
    SInt16 words42[6]; // +42
    double double54;   // +54
    double double62;   // +62
    SInt32 longs70[5]; // +70
};

struct AidParam {
    SInt16 word0;        // +0
    SInt32 longs2[4];    // +2
    double doubles18[3]; // +18
};

struct BlockMarker {
    MarkerRec marker;   // +0
    AidParam aid;       // +90
    SInt32 longs132[5]; // +132
};
#pragma pack(pop)

enum MarkerOffset : std::size_t {
    kMarkerType = 0,
    kMarkerX = 4,
    kMarkerY = 8,
    kMarkerProcPtr = 30,
    // The marker finder's fields (see the finder for their meaning).
    kMarkerShapeFlags = 2,      // u8: bit 0 cross marker
    kMarkerFound = 3,           // u8: 1 once measured for the current board
    kMarkerSearchRect = 12,     // Rect: search window in camera-view pixels
    kMarkerBWLevel = 20,        // s32: binarisation level, percent
    kMarkerBWType = 24,         // s16: binarisation method
    kMarkerColor = 26,          // s16: 0x7FFF bright marker, 0 dark marker
    kMarkerMatchType = 28,      // s16: centre finder
    kMarkerDrawStyle = 28,      // s16: the same word read as the target's drawing style (1 filled, diagonals)
    kMarkerFilterObj = 30,      // u32: the run-time pointer word (the filter object)
    kMarkerNominalSize = 42,    // Point: expected height, width
    kMarkerMaxHeight = 46,      // s16: not 0 selects absolute size limits
    kMarkerMaxWidth = 48,       // s16: maximum width, or the size tolerance in percent
    kMarkerMinHeight = 50,      // s16
    kMarkerMinWidth = 52,       // s16
    kMarkerVirtualCenterX = 54, // f64
    kMarkerVirtualCenterY = 62, // f64
    kMarkerFlags = 70,          // u32
    kMarkerCountTolerance = 74, // s32: percent
    kMarkerShapeParam = 78,     // s32
    kMarkerDotCount = 82,       // s32
    kMarkerResult = 86,         // s32
    kBlockMarkerAid = 90,
    kBlockMarkerLongs = 132,
};

// The position aid's fields.
enum AidOffset : std::size_t {
    kAidState = 0,    // s16: 0 none, 1 offset, 2 offset and rotation
    kAidOffsetX = 2,  // s32, stage units
    kAidOffsetY = 6,  // s32
    kAidCenterX = 10, // s32: rotation centre, the master marker's nominal position
    kAidCenterY = 14, // s32
    kAidSin = 18,     // f64
    kAidCos = 26,     // f64
    kAidAngle = 34,   // f64, radians
};

constexpr std::size_t kMarkerRecSize = 90;
constexpr std::size_t kAidParamSize = 42;
constexpr std::size_t kBlockMarkerSize = 152;
static_assert(sizeof(MarkerRec) == kMarkerRecSize);
static_assert(sizeof(AidParam) == kAidParamSize);
static_assert(sizeof(BlockMarker) == kBlockMarkerSize);
static_assert(offsetof(MarkerRec, procPtr) == kMarkerProcPtr);
static_assert(offsetof(BlockMarker, aid) == kBlockMarkerAid);
static_assert(offsetof(AidParam, doubles18) == kAidSin);
static_assert(offsetof(BlockMarker, longs132) == kBlockMarkerLongs);

// The global marker table: two records per board side (side s at 2s and 2s + 1) for sides A, B
// and the stamps; room for twelve so that every caller that counts six per side stays in bounds.
constexpr int kMarkerTableSize = 12;
extern MarkerRec marker[kMarkerTableSize];
// Clears every record of the table, as at start-up.
void resetMarkerTable();

// Self-inverse converters between host order and the stored big-endian form. The marker's
// run-time pointer word is cleared each time, in memory as well.
void MarkerConvertToHost(MarkerRec* record);
void AidParamConvertToHost(AidParam* record);
void BlockMarkerConvertToHost(BlockMarker* record);

namespace q7n::marker {
// The same conversions on raw record bytes (a record of `size` bytes is converted only as far as
// it reaches).
void convertMarkerBytes(void* record, std::size_t size);
void convertAidParamBytes(void* record, std::size_t size);
void convertBlockMarkerBytes(void* record, std::size_t size);
} // namespace q7n::marker
