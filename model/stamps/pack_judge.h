// Pack judgement and child instances: the dispatcher SymObject and what it needs.
//
// Every operation on the children of a pack goes through SymObject, which walks the pack record,
// makes the children's run-time instances when they are missing (PrepareCopyobj) and applies one
// of eighteen operations to each instance. Operation 2 judges the pack in the inspection step:
// each child is moved to its place (pack offset once, parent's found offset, pack angle), judged
// by the inspection run's checkObjOne (reached through q7n::hooks::Hooks<q7n::model::PackHooks>::get()),
// moved back, and folded into the pack's result. Operation 3 builds the pack's NG picture at the end of an
// inspection.
//
// Instances are OBJ copies of the stamps, linked into no side list, owned by their entries.
#pragma once

#include "model/objects/obj_record.h"
#include "model/objects/universal_convert.h"

// The operations of SymObject.
enum SymObjectOp : long {
    kSymMake = 1,             // make the instances (and refit the pack rectangle)
    kSymJudge = 2,            // judge every child
    kSymNgPicture = 3,        // build the pack's NG display
    kSymGainPass = 4,         // clear NG of the current gain set's children, finished = value
    kSymGainPending = 5,      // the gain set of a child in gain set `value`
    kSymFilletFirst = 6,      // a child without gain set, not finished, flag bit 9
    kSymFilletInRect = 7,     // a child with flag bit 9 meeting a rectangle
    kSymCountBit9 = 8,        // children with flag bit 9
    kSymCountGain = 9,        // children in gain set `value`
    kSymWorldOfGain = 10,     // image-world number of a child in gain set `value`
    kSymStamp180 = 11,        // drop instances of a stamp whose 180 flag changed
    kSymDropNamed = 12,       // drop instances of a named stamp
    kSymCountWorlds = 13,     // children with an image-world number
    kSymCountGainWorlds = 14, // children of the current gain set with an image-world number
    kSymScoreSum = 15,        // sum of the judgement scores
    kSymReset = 16,           // clear flag bits 3 and 28, finished = value
    kSymCount = 17,           // the entry count
    kSymGainClear = 18,       // clear NG of the current gain set's children, finished = 0
};

// Pack offset (+202): low byte horizontal, high byte vertical. Found offset (+184): high byte
// horizontal, low byte vertical. Both are signed bytes.
constexpr std::size_t kObjPackOffset = kObjKindWords198 + 4; // +202
constexpr std::size_t kObjFoundOffset = kObjMeasureOffset;   // +184, the measure offset
constexpr std::size_t kObjBarcodePack = kObjParams336 + 56;  // +392, 16-bit
constexpr std::size_t kObjNgSubCode = kObjParams402 + 18;    // +420, 16-bit
constexpr std::size_t kObjStereo = kObjKindBytes460 + 1;     // +461
// +219: bit 1 while a child is judged as part of a pack.
constexpr UInt8 kPackCheckBit = 0x2;
// Flag word bits the judgement uses besides those of obj_record.h.
constexpr UInt32 kObjFlagFillet = 0x200;       // bit 9
constexpr UInt32 kObjFlagOwnPercent = 0x1000;  // bit 12
constexpr UInt32 kObjFlagBarcodeNg = 0x800000; // bit 23
constexpr UInt32 kObjFlagBit28 = 0x10000000;   // bit 28

// The dispatcher. param is read as a pointer to a 32-bit value by operations 4, 5, 9, 10 and 16,
// as a Rect* by 7, as a stamp OBJ** by 11, as a name char* by 12 and as a long* by 15. Returns 0
// for a null object, a non-pack or a pack without record; -1 for operation 1 on a pack under
// edit.
long SymObject(OBJ** pack, long op, void* param);
// SymObject on every object of sides 0 and 1; stops at the first -1. Operation 12 gives the sum
// of the results, every other the last result.
long AllSymObject(long op, void* param);
// The entry's instance: the existing one, or a new one made from the stamp; null when memory is
// short. `entry` is the entry's index in the pack's record.
OBJ** PrepareCopyobj(OBJ** pack, long entry, OBJ** stamp);
// The barcode-pack rule: unless the OK child is hidden, every other instance becomes NG with code
// 1, finished, without flag bit 23; the pack is OK.
void setBarcodePackResult(OBJ** pack, OBJ** okChild);
// True when the other children leave at most the given one to check.
bool isLastCheckObjectInPack(OBJ** pack, OBJ** child);
// The total placement shift of a child for its check (pack offset, parent's found offset under
// follow parents when the parent is not NG, and the pack angle's shift).
void GetSymbolObjChildrenOffset(OBJ** pack, SymbolObjUni** record, OBJ** child, int* dh, int* dv);

// Signed bytes of the offset words.
struct ByteOffset {
    int h = 0;
    int v = 0;
};
ByteOffset packOffsetOf(OBJ** obj);  // +202
ByteOffset foundOffsetOf(OBJ** obj); // +184
void setFoundOffset(OBJ** obj, ByteOffset o);
