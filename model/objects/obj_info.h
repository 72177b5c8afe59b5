// The information record of a board object: its inspection statistics, name or comment, symbol,
// number, note and OK picture.
//
// The record is the object's data handle (+84) when that handle was made or read as one: the code
// that makes a record (newObjInfoHandle) or reads it from a file (markObjInfoRecord) records the
// block's kind in the handle table. Any other data block (a stamp's name text, even one of exactly
// 100 bytes) is not an information record, whatever its size or bytes, and every accessor treats
// such an object as having none.
//
// Layout (100 bytes, packed, host order in memory; the file code converts it):
//   +0  beginning day   seconds since 1904 when the statistics started
//   +4  modify day      seconds since 1904 of the last change
//   +8  total checks    +12 total NGs    +16 object number
//   +20 8 bytes reserved, +28 32-bit reserved
//   +32 note            handle id of a zero-terminated text owned by the record (run time only)
//   +36 two 32-bit words reserved
//   +44 OK picture tag  'jpeg' while +48 holds an OK picture
//   +48 OK picture      handle id of JPEG data owned by the record (run time only)
//   +52 name            32 bytes, zero-terminated, at most 31; a first byte 1 marks a comment
//   +84 symbol          16 bytes, zero-terminated, at most 15: the part reference
//
// Invariants: the note and the OK picture belong to exactly one record. A copy of a record
// (object copies, setObjDatas) never takes them over; the record keeps its own.
#pragma once

#include <cstddef>
#include <cstring>

#include "model/objects/obj_record.h"

#pragma pack(push, 2)
struct ObjInfo {
    UInt32 beginningDay; // +0
    UInt32 modifyDay;    // +4
    UInt32 totalChecks;  // +8
    UInt32 totalNGs;     // +12
    SInt32 objNumber;    // +16
    UInt8 reserved20[8]; // +20
    SInt32 reserved28;   // +28
    UInt32 notePtr;      // +32 note text (handle id)
    SInt32 reserved36[2];
    UInt32 okPictureTag; // +44 'jpeg' when +48 holds an OK picture
    UInt32 okPicture;    // +48 OK picture (handle id)
    char name[32];       // +52
    char symbol[16];     // +84
};
#pragma pack(pop)

enum ObjInfoOffset : std::size_t {
    kInfoBeginningDay = 0,
    kInfoModifyDay = 4,
    kInfoTotalChecks = 8,
    kInfoTotalNGs = 12,
    kInfoObjNumber = 16,
    kInfoNote = 32,
    kInfoOkPictureTag = 44,
    kInfoOkPicture = 48,
    kInfoName = 52,
    kInfoSymbol = 84,
};

constexpr long kObjInfoSize = 100;
static_assert(sizeof(ObjInfo) == kObjInfoSize);
static_assert(offsetof(ObjInfo, notePtr) == kInfoNote);
static_assert(offsetof(ObjInfo, okPictureTag) == kInfoOkPictureTag);
static_assert(offsetof(ObjInfo, okPicture) == kInfoOkPicture);
static_assert(offsetof(ObjInfo, name) == kInfoName);
static_assert(offsetof(ObjInfo, symbol) == kInfoSymbol);

constexpr int kObjNameMax = 31;   // bytes of a name or comment (first byte 1 included)
constexpr int kObjSymbolMax = 15; // bytes of a symbol
constexpr char kObjCommentMark = 1;
constexpr UInt32 kOkPictureTag = FOUR_CHAR_CODE("jpeg");
// Bytes each of the eight caller buffers of getObjInfo and getObjInfo2 must hold.
constexpr std::size_t kObjInfoTextSize = 128;

// A field of an information record handle; the caller has checked the size.
template <typename T> inline T infoField(Handle info, std::size_t offset) {
    T v;
    std::memcpy(&v, *info + offset, sizeof(T));
    return v;
}
template <typename T> inline void setInfoField(Handle info, std::size_t offset, T v) {
    std::memcpy(*info + offset, &v, sizeof(T));
}

// ---- Record life ------------------------------------------------------------------------------

// The kind the handle table records for an information record's block.
constexpr q7n::HandleKind kObjInfoKind = FOUR_CHAR_CODE("info");
// Whether the block was made or read as an information record (and still has its size).
bool isObjInfoRecord(Handle data);
// Records a block read from a file as an information record, after its handle ids (note, OK
// picture) are cleared: ids in a file name nothing of this process. False for a block that is
// not 100 bytes long, which stays a plain block.
bool markObjInfoRecord(Handle data);
// The same for a block the caller has just made `size` bytes long: its size is not asked again.
bool markObjInfoRecord(Handle data, long size);
// A new cleared information record.
Handle newObjInfoHandle();

short checkDataSize(OBJ** obj);
Handle getObjInfoHandle(OBJ** obj);
Boolean setBeginningDay(OBJ** obj);
Boolean setModifyDay(OBJ** obj);
// 0 an existing record was reset, 1 a record was made, 2 memory ran short.
short clearInfo(OBJ** obj);
short clearObjDatas();
Boolean getObjDatas(OBJ** obj, ObjInfo* out);
// Copies a record in; the object's own note and OK picture stay (the copy's handle ids are not
// taken over).
Boolean setObjDatas(OBJ** obj, const ObjInfo* in);
// texts: eight buffers of kObjInfoTextSize bytes.
Boolean getObjInfo(OBJ** obj, char** texts);
void getObjInfo2(const ObjInfo* info, char** texts);

// ---- Statistics -------------------------------------------------------------------------------

void ttlCheckUp(OBJ** obj, short n);
void ttlNgkUp(OBJ** obj, short n);
UInt32 getTtlChecks(OBJ** obj);
UInt32 getTtlNgs(OBJ** obj);
void setTTLCounter(OBJ** obj, unsigned long checks, unsigned long ngs);
Boolean clearTTLNGCounter(OBJ** obj);

// ---- Names, comments and symbols ----------------------------------------------------------------
// Output buffers hold at least 32 bytes (names) or 16 bytes (symbols).

Boolean getObjName(OBJ** obj, char* out);
Boolean setObjName(OBJ** obj, const char* text);
Boolean setObjNameForGroup(OBJ** obj, const char* text);
Boolean getObjComment(OBJ** obj, char* out);
Boolean setObjComment(OBJ** obj, const char* text);
Boolean getObjNameOrComment(OBJ** obj, char* out);
long getObjNameCount();
Boolean convertObjName2Comment(OBJ** obj);
long convertObjName2Comment();
Boolean getObjSymbol(OBJ** obj, char* out);
Boolean getObjSymbol(OBJ** obj, char* out, unsigned char group);
Boolean setObjSymbol(OBJ** obj, const char* text, unsigned char group);
long getMarkerPercent(OBJ** obj);
Boolean setObjNumber(OBJ** obj, long number);
long getObjNumber(OBJ** obj);

// ---- Note ---------------------------------------------------------------------------------------
// The note is a block owned by the record. setObjNotePtr stores a copy of the text (the caller
// keeps its own buffer); a null text clears the note.

char* getObjNotePtr(OBJ** obj);
Boolean setObjNotePtr(OBJ** obj, const char* text);
void clearObjNotePtr(OBJ** obj);
void clearAllObjNotePtr();

// ---- OK picture ---------------------------------------------------------------------------------

Handle ReadOKPicture(OBJ** obj);
long ClearOKPicture(OBJ** obj);
short KillOKPictureID(OBJ** obj);
short WriteOKPicture(OBJ** obj, GWorldPtr world, Rect r);

// ---- Past-result record ------------------------------------------------------------------------

constexpr long kPastResultSize = 132;
// Empties the object's past-result record: a 132-byte record is zero-filled, any other is
// replaced by a new zeroed 132-byte one. The record, or null when memory is short.
Handle clearPast(OBJ** obj);
