// The solder-ball object's defaults and what its setting panel edits, without the window.
//
// EditSloderBallModel holds the panel's parameter dictionary (keys as the controls are bound to
// them) and its labels, and alone converts between the dictionary and the records: the fields the
// check reads live in the object's stamp when it has one, else in the object itself
// (slblFieldsOf); the three colour sensitivities are machine-wide and live in the preference
// record too. Lengths are shown in millimetres and stored in board units of 10 µm, rounded to the
// nearest unit (a typed 0.29 is 28.999... in binary and must be stored as 29).
//
// The cell records list the camera fields of the current side with the number of visible
// solder-ball objects in each, for placing one object in every empty field and thinning fields
// that hold several. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/system/property_list.h"

// The defaults of a new solder-ball object: 0.40 mm largest and 0.10 mm smallest ball, chip side
// width 0.30 mm, no masking, detection level 0, the main light; its rectangle becomes a 59 × 59
// square (zoomed coordinates) about its old centre with one grey picture of that size.
void initSloderBallStamp(OBJ** obj);

namespace q7n::measure {

// Keys of the parameter dictionary.
inline constexpr const char* kSlblStampNameKey = "stampName";
inline constexpr const char* kSlblDiameterKey = "diameter";
inline constexpr const char* kSlblDiameterMinKey = "diameterMin";
inline constexpr const char* kSlblDiameterMinNoMaxKey = "diameterMinNoMax";
inline constexpr const char* kSlblRedSenseKey = "red_sense";
inline constexpr const char* kSlblBlueSenseKey = "blue_sense";
inline constexpr const char* kSlblWhiteSenseKey = "white_sense";
inline constexpr const char* kSlblToCellKey = "toCell";
inline constexpr const char* kSlblCutKey = "cut";
inline constexpr const char* kSlblObjDeMaskKey = "objDeMask";
inline constexpr const char* kSlblChipSideWidthKey = "chipSideWidth";
inline constexpr const char* kSlblDetectLevelKey = "detectLevel";
inline constexpr const char* kSlblCanUseParamKey = "canUseParam";

// The stamp-name line when the localisation has no "BallStampMsg".
inline constexpr const char* kSlblStampMsgDefault = "This setting is given for \"%s\" of the stamp.";
// The largest minimum diameter offered, mm.
inline constexpr double kSlblMinDiameterLimit = 0.4;

// One camera field of the current side: mp holds x (OBJ byte 34) in the high and y (byte 38) in
// the low 32 bits; the block fields are those of the first object found in the field.
struct SlblCell {
    std::uint64_t mp = 0;
    long sloderTypeCount = 0; // visible solder-ball objects in the field
    SInt16 blockNo = 0;
    SInt16 blockFlag = 0;
    SInt32 movePointZ_Block = 0;
};

// The fields of the current side's objects, in list order of their first object.
std::vector<SlblCell> sloderBall_included_in_all_cells();
// A copy of the edited object in every field without a solder-ball object; the number placed.
int slblPlaceInEmptyCells(OBJ** edited, const std::vector<SlblCell>& cells);
// Hides, in list order, all but one visible solder-ball object of every field holding several;
// the number hidden.
int slblThinOutCells(const std::vector<SlblCell>& cells);

// The record whose fields the check reads: the object's stamp when it has one, else the object.
OBJ** slblFieldsOf(OBJ** obj);

// The fields a trial writes, saved before it and put back after it.
struct SlblSavedFields {
    SInt16 diameter = 0, minDiameter = 0, detectLevel = 0, chipSideWidth = 0;
    UInt8 maskPlaced = 0;
    SInt8 red = 0, blue = 0, white = 0;
    UInt32 prefWord = 0; // the preference bytes of the three sensitivities and the byte after them
};
SlblSavedFields slblSaveFields(OBJ** fields);
void slblRestoreFields(OBJ** fields, const SlblSavedFields& saved);

class EditSloderBallModel {
public:
    plist::Dict values; // the parameters as the controls show them
    plist::Dict labels; // the localised control titles

    // Fills the 17 labels (each key's localised text, else the key) when there are none yet.
    void fillLabels();
    // What opening does to the records and shows: zero diameters and chip side width take their
    // defaults, the sensitivities are copied from the preferences into the fields' record, and
    // the dictionary is rebuilt from them.
    void open(OBJ** obj);
    // Steps of a trial: sensitivities that round to 0 tenths become 0, the values go into the
    // fields' record and the preferences, the minimum's limit follows the diameter and a minimum
    // above the diameter comes down to it.
    void writeTrial(OBJ** fields);
    // OK: the values go into the object and its stamp, and the preferences take the object's
    // sensitivities.
    void writeOK(OBJ** obj) const;
    // Sensitivities and detection level back to 0 (the reset button).
    void resetColours();

    double number(const char* key) const;
    void set(const char* key, double value);
    std::string text(const char* key) const;
};

} // namespace q7n::measure
