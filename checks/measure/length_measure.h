// Length measurement: the distance along X and Y between a fiducial object and its targets, judged
// at the end of every run from the places where the objects' own checks found them.
//
// The link data is an attachment of type 15 on both partners: 36 + N bytes, the 32-byte header,
// the archive's length N at +32 in host (little-endian) order, then the typedstream archive of one
// array of dictionaries, one dictionary per entry. The fiducial holds a setting entry (dataType 0)
// per target, the target a result entry (dataType 1) per fiducial; each names its partner by the
// partner's 16-byte identifier (OBJ +444). Deviation entries (dataType 2) come only from stored
// programs and go at the next clearing.
//
// Invariants:
//  - An object never keeps an empty type-15 attachment: writing an empty array removes it.
//  - An attachment that does not read back (cut short, wrong length, not an array) reads as no
//    entries; it is never written over by a read.
//  - Partners are looked up among the current side's objects that are not hidden; the first
//    object with the identifier wins. One pass builds one identifier index and measures every
//    target through it.
//  - A target that its own check already made NG keeps its NG kind and flag; the measurement
//    still stores its result.
// Main thread only: the recheck list is one process-wide list.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "files/model_variation.h"
#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/system/property_list.h"

namespace q7n::measure {

// Entry keys and the kinds of entry under kLMDataType.
inline constexpr const char* kLMObjectID = "objectID";
inline constexpr const char* kLMDataType = "dataType";
inline constexpr const char* kLMDataName = "dataName";
inline constexpr const char* kLMDistanceX = "fiducial_distance_x";
inline constexpr const char* kLMAllowanceX = "fiducial_allowance_x";
inline constexpr const char* kLMAllowanceX2 = "fiducial_allowance_x2";
inline constexpr const char* kLMDistanceY = "fiducial_distance_y";
inline constexpr const char* kLMAllowanceY = "fiducial_allowance_y";
inline constexpr const char* kLMAllowanceY2 = "fiducial_allowance_y2";
inline constexpr const char* kLMNotInspectionX = "not_inspection_x";
inline constexpr const char* kLMPositionX = "inspection_position_x";
inline constexpr const char* kLMNotInspectionY = "not_inspection_y";
inline constexpr const char* kLMPositionY = "inspection_position_y";
inline constexpr const char* kLMDiffX = "diff_x";
inline constexpr const char* kLMDiffY = "diff_y";
inline constexpr const char* kLMResult = "result";
inline constexpr const char* kLMDiffD = "diff_d";

enum LMDataType : int { kLMSettingEntry = 0, kLMResultEntry = 1, kLMDeviationEntry = 2 };

// Which edges of the two rectangles an axis measures; any other value measures centres.
enum LMPosition : int { kLMCentres = 0, kLMFacingEdges = 1, kLMOuterEdges = 2 };

// Result codes of a result entry; above 99 is NG.
enum LMResultCode : int {
    kLMNotMeasured = 0,
    kLMWithinXY = 1,
    kLMWithinNoY = 2, // Y not judged (also neither axis)
    kLMWithinNoX = 3, // X not judged, Y judged
    kLMOutsideX = 101,
    kLMOutsideY = 102,
    kLMOutsideXY = 103,
};

// NG kinds (OBJ +42) the measurement gives a target.
inline constexpr SInt16 kLMNgKindMeasured = 127;
inline constexpr SInt16 kLMNgKindOutside = 128;

// Widening of each allowance bound (mm) when judging, so that a deviation on a bound stays within
// it whatever single precision made of it; far below the 0.01 mm of a board unit.
inline constexpr double kLMJudgeTolerance = 0.0005;

// Attachment layout.
inline constexpr std::size_t kLMArchiveLength = 32; // UInt32, host order
inline constexpr std::size_t kLMArchive = 36;

using ObjIdBytes = files::ObjectId;

// The object's identifier (OBJ +444); all zero when it has none.
inline ObjIdBytes objIdOf(OBJ** obj) {
    return obj && *obj ? files::objectIdOf(obj) : ObjIdBytes{};
}
bool isNullObjId(const ObjIdBytes& id);
// The identifier as the data value the entries keep under kLMObjectID.
plist::Value objIdValue(const ObjIdBytes& id);
// The entry's kLMObjectID when it is 16 bytes of data.
std::optional<ObjIdBytes> entryObjId(const plist::Value& entry);
// The entry's kLMDataType, or -1 when the entry is no dictionary or has none.
int entryDataType(const plist::Value& entry);

// The ten parameters of a setting entry, with the defaults of a new link for missing keys.
struct LMSetting {
    float distanceX = 0, allowanceX = 0, allowanceX2 = 0;
    float distanceY = 0, allowanceY = 0, allowanceY2 = 0;
    bool notInspectionX = false, notInspectionY = false;
    int positionX = kLMCentres, positionY = kLMCentres;
    // The band [min, max] of an axis' allowances, whatever their order.
    float lowerX() const { return allowanceX < allowanceX2 ? allowanceX : allowanceX2; }
    float upperX() const { return allowanceX < allowanceX2 ? allowanceX2 : allowanceX; }
    float lowerY() const { return allowanceY < allowanceY2 ? allowanceY : allowanceY2; }
    float upperY() const { return allowanceY < allowanceY2 ? allowanceY2 : allowanceY; }
};
LMSetting settingFromEntry(const plist::Value& entry);
// Writes the ten parameters into a dictionary entry (other keys stay).
void storeSetting(plist::Dict& entry, const LMSetting& s);
// A fresh setting entry naming the target (dataType 0, the parameters given) and a fresh result
// entry naming the fiducial (dataType 1, unmeasured).
plist::Value makeSettingEntry(const ObjIdBytes& target, const LMSetting& s);
plist::Value makeResultEntry(const ObjIdBytes& fiducial);

// Hash of an identifier: its bytes are random, so two of its words mixed suffice.
struct ObjIdHash {
    std::size_t operator()(const ObjIdBytes& id) const noexcept;
};

// The current side's objects that are not hidden, by identifier, the first one of an identifier
// kept. Built once per pass; objects without an identifier are left out.
class LMObjIndex {
public:
    LMObjIndex() = default;
    // Indexes the current side.
    static LMObjIndex ofCurrentSide();
    OBJ** find(const ObjIdBytes& id) const;
    std::size_t size() const { return map_.size(); }

private:
    std::unordered_map<ObjIdBytes, OBJ**, ObjIdHash> map_;
};

// The first non-hidden object of the current side with this identifier (a walk of the side: for a
// single look-up; a pass builds an LMObjIndex instead).
OBJ** findLengthMeasureObject(const ObjIdBytes& id);

// The setting entry of fiducial for target: the last one naming it in the array (its values are the
// ones a measurement uses), or null.
const plist::Value* settingEntryFor(const plist::Array& fiducialArray, const ObjIdBytes& target);

// Board position (units of 10 µm) of a measurement point.
struct LMRealPoint {
    long x = 0;
    long y = 0;
};

// The measurement points of one axis for a target and its fiducial (0 the centre, 1 the left / top
// edge, 2 the right / bottom edge) that a position value asks for; beyond: the target's taught
// centre lies right of (below) the fiducial's. The measurement and the editor's measure buttons
// both take their edges here.
struct EdgeChoice {
    short target = 0;
    short fiducial = 0;
};
EdgeChoice chooseEdges(int position, bool beyond);

} // namespace q7n::measure

// The entries of the object's type-15 attachment; empty for a null object, no attachment or one
// that does not read back.
q7n::plist::Array arrayFromObj(OBJ** obj);
// Replaces the object's type-15 attachment by the archive of array (a fresh 36 + N bytes, version
// 0); an empty array removes the attachment. False for a null object or when memory runs out (the
// old attachment then stays).
bool setArrayToObj(OBJ** obj, const q7n::plist::Array& array);

// The object is not null and has a type-15 attachment.
Boolean hasLengthMeasureData(OBJ** obj);
// Where the object was found in the last run: its rectangle, moved by its found offsets once it
// is finished.
Rect getResultObjRect(OBJ** obj);
// The board position of a measurement point of the object's result rectangle: h and v 0 the
// centre, 1 the left / top edge, 2 the right / bottom edge.
q7n::measure::LMRealPoint LengthMeasure_GetRealObjPoint(OBJ** obj, short h, short v);

// Measures and judges every fiducial link of one target (the second argument carries nothing).
void lengthMeasure(OBJ** target, long unused = 0);
// As lengthMeasure, the fiducials looked up in index.
void lengthMeasure(OBJ** target, const q7n::measure::LMObjIndex& index);
// The pass at the end of a run: every finished target of the current side with a result entry,
// except an object skipped for a bad mark.
void LengthMeasure_InspectionObjects();
// Clears the results of the object's entries and drops its deviation entries; the attachment goes
// when nothing is left.
void LengthMeasure_ClearInspectionResult(OBJ** obj);

// The recheck list of a re-inspection of selected objects.
void LengthMeasure_ClearRecheckObject();
void LengthMeasure_AddRecheckObject(OBJ** obj);
void LengthMeasure_RecheckObjects(long unused = 0);

// The verdict of the object's first measured result entry: false when there is none (judgement 1,
// ngKind 0); otherwise judgement 0 and ngKind 128 for an NG result, judgement 1 and ngKind 127.
Boolean LengthMeasure_GetInspectionResult(OBJ** obj, unsigned char* judgement, int* ngKind);
// The result text of the object's first result entry into text (at most capacity bytes, a C
// string in the current text encoding); false when there is no text.
Boolean LengthMeasure_GetInspectionResultString(OBJ** obj, char* text, long capacity,
                                                unsigned char withMessage, unsigned char withDetail);
