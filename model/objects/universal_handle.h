// Universal handles: typed attachments of an object record.
//
// Each feature that needs more data per object than the record holds keeps it in an attachment
// of its own type number, chained from the record's field +162. An object holds at most one
// attachment per type. Every attachment starts with a 32-byte header; its payload follows at
// +32 and belongs to the feature that owns the type.
//
// Pointer fields inside payloads (data blocks, lists, texts, instances) hold 32-bit handle ids,
// as the record does; the model allocates the blocks it owns as handles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/objects/obj_record.h"

#pragma pack(push, 2)
struct UniObj {
    SInt32 type;        // +0
    SInt32 version;     // +4  version or sub-type of the payload
    SInt32 reserved[5]; // +8  cleared whenever the attachment is added to an object
    UInt32 next;        // +28 next attachment of the same object
};
#pragma pack(pop)
static_assert(sizeof(UniObj) == 32);
using UniObjHandle = UniObj**;

constexpr std::size_t kUniHeaderSize = 32;

// Type numbers: one shared enum for the whole system.
enum UniversalType : SInt32 {
    ReplaceColorTypeUniversal = 1,
    kPicListTypeUniversal = 2,
    kGroupTypeUniversal = 4,
    SolPasteTypeUniversal = 5,
    ExtraPartTypeUniversal = 6,
    SymbolObjTypeUniversal = 7,
    SymbolEdiRefTypeUniversal = 8,
    kCellAid2TypeUniversal = 9,
    kHistDeChecksUniversal = 10,
    kChipDataTypeUniversal = 11,
    kV45DataTypeUniversal = 12,
    kScratchRefTypeUniversal = 13,
    kColorExtractTypeUniversal = 14,
    kLengthMeasureTypeUniversal = 15,
    kOCRSettingTypeUniversal = 16,
    k3DChipTypeUniversal = 17,
    kStereoCellAidTypeUniversal = 18,
    kBarcodeStringTypeUniversal = 20,
    kPackageNameTypeUniversal = 21,
    kSolderBridgeTypeUniversal = 22,
    kThroughHoleTypeUniversal = 23,
    kStampInfoTypeUniversal = 24,
    kICLeadTypeUniversal = 100,
    kICLead2TypeUniversal = 101,
    kICCheckParamTypeUniversal = 102,
    kTempRunTypeUniversal = 1000,
};

// Sizes (header included) that newUniversalHandleTypes allocates; 0 for a type whose owner
// builds its attachment itself.
long universalTypeSize(long type);

// Payload places the model knows.
namespace q7n::uni {
// Type 2: version 1 picture list, version 2 data block.
constexpr std::size_t kPicListCount = 32;   // 32-bit number of pictures (version 1)
constexpr std::size_t kPicListEntries = 48; // entry i at 48 + 16 i, picture handle first
constexpr std::size_t kPicListEntrySize = 16;
constexpr std::size_t kDataWordsFirst = 32; // versions 2 and type 10: words +32 .. +76
constexpr std::size_t kDataLength = 80;     // length of the data block
constexpr std::size_t kDataBlock = 84;      // the data block
constexpr std::size_t kDataSecond = 88;     // second block
constexpr std::size_t kDataRecordSize = 92; // bytes a record needs to hold +80 .. +91
// Type 6: extra part.
constexpr std::size_t kExtraRun32 = 32;
constexpr std::size_t kExtraRun44 = 44;
constexpr std::size_t kExtraWorld1 = 48;
constexpr std::size_t kExtraWorld2 = 52;
constexpr std::size_t kExtraWorld3 = 56;
constexpr std::size_t kExtraName = 60;
// Type 4: group record; the find-area extent in pixels, vertical then horizontal.
constexpr std::size_t kGroupFindExtentV = 144; // 16-bit
constexpr std::size_t kGroupFindExtentH = 146; // 16-bit
// Type 7: pack record, 78-byte head then one 350-byte entry per child.
constexpr std::size_t kPackCount = 32;        // 32-bit child count
constexpr std::size_t kPackRect = 36;         // 4 x 16-bit top, left, bottom, right
constexpr std::size_t kPackRotationFlag = 44; // 16-bit
constexpr std::size_t kPackFloat1 = 46;       // float centre x, converted by value
constexpr std::size_t kPackFloat2 = 50;       // float centre y
constexpr std::size_t kPackCenterX = kPackFloat1;
constexpr std::size_t kPackCenterY = kPackFloat2;
constexpr std::size_t kPackFlags = 54;         // 32-bit; bit 0 follow parents
constexpr std::size_t kPackFirstNgDetail = 58; // byte
constexpr std::size_t kPackHeadSize = 78;
constexpr std::size_t kPackEntrySize = 350;
// Within an entry.
constexpr std::size_t kPackEntryFlags = 0;     // 32-bit, 0x00020000 when made
constexpr std::size_t kPackOffsetX = 4;        // double
constexpr std::size_t kPackOffsetY = 12;       // double
constexpr std::size_t kPackAngle = 20;         // 32-bit degrees 0..359
constexpr std::size_t kPackStampNumber = 24;   // 16-bit
constexpr std::size_t kPackNgFrameFlags = 30;  // 32-bit, from the child's +50
constexpr std::size_t kPackNgFrameWidth = 34;  // 16-bit
constexpr std::size_t kPackNgFrameHeight = 36; // 16-bit
constexpr std::size_t kPackPlacedCenter = 38;  // two 16-bit words
constexpr std::size_t kPackRefCon = 42;        // 32-bit transient sort key
constexpr std::size_t kPackAnchorKey = 46;     // 32-bit
constexpr std::size_t kPackOkPatternMask = 50; // 32-bit
constexpr std::size_t kPackAltGroup = 54;      // 32-bit
constexpr std::size_t kPackJudgeOption = 58;   // byte
constexpr std::size_t kPackNameHash = 62;      // 32-bit
constexpr std::size_t kPackStampName = 90;     // char[256], zero-terminated
constexpr std::size_t kPackStampNameSize = 256;
constexpr std::size_t kPackInstance = 346; // OBJ handle id of the child instance
constexpr UInt32 kPackEntryMade = 0x00020000;
// Type 8: the reference record of a temporary object standing for a child of a pack being edited.
constexpr std::size_t kEditRefPack = 32;          // OBJ handle id of the pack (run time)
constexpr std::size_t kEditRefInstance = 36;      // OBJ handle id of the child instance (run time)
constexpr std::size_t kEditRefStartX = 40;        // float: centre when made; the moved distance after
constexpr std::size_t kEditRefStartY = 44;        // float
constexpr std::size_t kEditRefAnchorKey = 48;     // 32-bit, the entry's anchorKey
constexpr std::size_t kEditRefOkPatternMask = 52; // 32-bit, the entry's okPatternMask
constexpr std::size_t kEditRefAltGroup = 56;      // 32-bit, the entry's altGroup
constexpr std::size_t kEditRefJudgeOption = 60;   // 32-bit, the entry's judgeOption
constexpr std::size_t kEditRefSize = 104;
// Type 9: cell aid.
constexpr std::size_t kCellAidRotationOn = 32; // 32-bit switch: the cell turned by the stored angle
constexpr std::size_t kCellAidList = 80;       // the position-adjustment list
constexpr std::size_t kCellAidSize = 84;
constexpr std::size_t kCellAidWord36 = 36;
constexpr std::size_t kAdjustListSize = 3298;
constexpr std::size_t kAdjustListMovePoint = 24; // 2 × s32, x then y: where the list was taught
constexpr std::size_t kAdjustListRecords = 3278; // five 32-bit record references
constexpr int kAdjustRecordCount = 5;
constexpr std::size_t kAdjustRecordSize = 1120;
constexpr std::size_t kAdjustRecordDataLength = 1108;
constexpr std::size_t kAdjustRecordData = 1112;
constexpr std::size_t kAdjustRecordFloat = 1116; // the id of the record's work buffer
// The handle kind of a record's work buffer. A record copied byte for byte names the work buffer of
// the original, or one freed since: only a block of this kind is a record's work buffer.
constexpr q7n::HandleKind kAdjustWorkBufferKind = 0x4150776B;                                      // 'APwk'
constexpr std::size_t kAdjustFlatFixed = kAdjustListSize + kAdjustRecordCount * kAdjustRecordSize; // 8,898
// Type 10: histogram-difference frames.
constexpr std::size_t kHistBlockSize = 17672;
constexpr std::size_t kHistBlockRecord = 17668;
constexpr std::size_t kHistRecordSize = 16;
// Frees a frame record with its mask buffer and the mask's pixels.
void disposeHistBlock(Handle block);
// An independent copy of a frame record, its mask buffer and pixels; null when one cannot be made.
Handle copyHistBlock(Handle block);
// Types 21 and 24: texts at +32.
constexpr std::size_t kText = 32;
} // namespace q7n::uni

// ---- List operations --------------------------------------------------------------------------

UniObj** getUniversalHandle(OBJ** obj, long type);
UniObj** newUniversalHandleTypes(OBJ** obj, long type);
void addUniversalHandleTypes(OBJ** obj, UniObj** attachment);
void disposeUniversalType(OBJ** obj, long type);
UniObj** detachUniversalType(OBJ** obj, long type);
void DisposeUniversalHandle(UniObj** attachment);
void copyUniversalHandleType(OBJ** from, OBJ** to, long type);
// 0 on success, -2 when a duplication failed (the attachments copied so far stay).
short copyUniversalHandle(OBJ** from, OBJ** to);
long getUniversalHandleSize(UniObj** attachment);
long getObjUniversalHandleSize(OBJ** obj);
void updateUniversalHandle(OBJ** obj);

// ---- Attachments whose payload is a byte string (an archive) -----------------------------------

// Replaces the object's attachment of the type with a new one: the header (version 0) and the
// bytes at +32. False, the object unchanged, when the attachment cannot be allocated.
bool setUniversalPayload(OBJ** obj, long type, std::span<const std::uint8_t> payload);
// A copy of the bytes from +32 of the object's attachment of the type (empty when it is no longer
// than its header); nothing when the object has none.
std::optional<std::vector<std::uint8_t>> getUniversalPayload(OBJ** obj, long type);

// ---- Stamp information text (type 24) and package name (type 21) ----------------------------

void setStampInfoUniversal(OBJ** obj, unsigned ignored, unsigned length, const void* text);
// Copies the text into out (outSize bytes, zero-terminated); false when the object has none.
Boolean getStampInfoUniversal(OBJ** obj, unsigned ignored, char* out, std::size_t outSize = 256);
void setPackageNameToObject(OBJ** obj, const char* name);
Boolean getPackageNameFromObject(OBJ** obj, char* out, std::size_t outSize = 256);

// ---- Barcodes and separated inspection -------------------------------------------------------

int isBarcodeType(int kind);
Boolean isBarcodeObject(OBJ** obj);
Boolean isTargetObjectOfSeparatedInspection(OBJ** obj);
// The first object of the current side still to inspect (shown, its block not skipped, not judged
// yet or to be judged again, and this machine's in a separated inspection), or none.
OBJ** HasNoFinishObj();
void setMachineNumberAt(long x, long y, int number);
void setMachineNumberOfActiveCell(int number);
void setMachineNumberInBlock(int block, int number);
int getMachineNumberInBlock(int block);
int selectMachineNumber(int mode, OBJ** obj);
