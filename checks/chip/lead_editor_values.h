// The values of the IC lead editor, apart from its widgets: the control dictionary and its keys
// with the conversions to and from the lead record, the label colours, the balance state and the
// NG count shown after a test, the lighting pop-up table, the editor's value transformers, the
// label keys, what a trap's least-match change does to the traps, the lead-count question on OK,
// and what OK stores into the object, its stamp and the stamp's other objects.
//
// The control dictionary holds integers only (the colours excepted); the window binds one control
// to each key and observes the keys of leadEditorObservedKeys().
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>

#include "checks/chip/ic_param.h"
#include "model/objects/obj_record.h"
#include "platform/system/property_list.h"

namespace q7n::chip {

namespace leadkey {
inline constexpr const char* kICDetectType = "IC_DetectType"; // IC_DetectType - 1 (pop-up index)
inline constexpr const char* kLeadNGLevel = "LeadNGLevel";
inline constexpr const char* kLeadRejectOutLevel = "LeadRejectOutLevel";
inline constexpr const char* kLeadRejectPatternLevel = "LeadRejectPatternLevel";
inline constexpr const char* kLeadBodySideShrink = "LeadBodySideShrink";
inline constexpr const char* kGapAllowLevel = "GapAllowLevel";
inline constexpr const char* kGapBypassLevel = "GapBypassLevel";
inline constexpr const char* kGapBothEnds = "gapBothEnds";
inline constexpr const char* kGapLeftP = "gapLeftP";
inline constexpr const char* kGapRightP = "gapRightP";
inline constexpr const char* kLeadBalance = "leadBalance";
inline constexpr const char* kLeadBalanceErr = "leadBalanceErr"; // colour of the balance label
// Per lead part k (0 to 4): "LW%d" part end, "LS%d" sensitivity, "LC%d" judged, "LE%d" label colour.
inline constexpr const char* kPartSizeFormat = "LW%d";
inline constexpr const char* kPartSensFormat = "LS%d";
inline constexpr const char* kPartCheckFormat = "LC%d";
inline constexpr const char* kPartColourFormat = "LE%d";
} // namespace leadkey

// The lead parts the editor shows (the record holds six entries; the sixth is not edited).
inline constexpr int kLeadEditorParts = 5;

// "LW3", "LE0" ...: a per-part key.
std::string leadPartKey(const char* format, int part);
// The keys whose change makes the editor test again: the eleven named keys, then "LW%d", "LS%d"
// and "LC%d" of the five parts.
std::span<const std::string> leadEditorObservedKeys();

// Writes the record into the control dictionary.
void check_param2mUIControl(const IC_Check_Param* param, plist::Dict& control);
// Reads the control dictionary into the record; nothing for an empty dictionary. The part ends
// are first made to rise by at least 5 (a sixth end of 200 behind them): an end closer than that
// to the next becomes the next minus 5 (0 below 5), and the dictionary takes the new value, so
// the caller keeps its object out of reach of the dictionary's observers meanwhile.
void mUIControl2check_param(plist::Dict& control, IC_Check_Param* param);

// Whether a side's found leads stand as a row of leads does: at least two, their centres at steps
// within a quarter of the mean step and no longer than a third of the picture along the row (the
// finder takes a row for leads only at 3 periods or more), the row reaching over kLeadRowShare of
// the picture along it (the frame is drawn round the body and its leads, and a row of leads spans
// most of the body's side). The finder's bands also catch marking, laminate between two rows or a
// body edge, which give a count no row of leads has.
inline constexpr double kLeadRowShare = 0.4;
bool leadsFormARow(const plist::Value& side);
// The expected lead counts from a test's side dictionaries ("item" side, "num" count); the others 0.
// A side whose leads form no row learns 0, as a side without leads; the answer holds one bit
// (1 << item) for each side so refused.
int update_numofLead(const plist::Array& sides, IC_Check_Param* param);
// What the editor says of the refused sides of update_numofLead ("" when none).
std::string noLeadsMessage(int refusedSides);

// The label colours: "LE%d" red where parts[k] is non-zero, else black; "leadBalanceErr" from
// parts[9]: -1 light grey, other non-zero red, 0 black. Null parts: all black.
void LeadPartColorChange(const int* parts, plist::Dict& control);
// parts[9] of LeadPartColorChange holds the balance state.
inline constexpr int kLeadBalancePart = 9;
inline constexpr std::size_t kLeadPartFlags = 10;

// The balance state of a test's record: 0 good or not asked, 1 NG, -1 nothing measured.
int leadBalanceState(const IC_Check_Param& param);
// The NG count the editor shows after a test (hidden when 0).
int leadNGCountShown(int ngMarks, int balanceState);

// The lighting kind of a lighting pop-up index (leads and traps alike), and the index that shows
// a kind.
int lightingKindOfPopupIndex(int index);
int lightingPopupIndexOfKind(int kind);

// The editor's value transformers.
inline constexpr const char* kMatchLimitToMaskTransfer = "MatchLimitToMaskTransfer";
inline constexpr const char* kNotMatchLimitToMaskTransfer = "NotMatchLimitToMaskTransfer";
inline constexpr const char* kNSArrayControllerCountTransfer = "NSArrayControllerCountTransfer";
inline constexpr float kMaskMatchLimit = -0.01f;   // a trap set as mask
inline constexpr float kUnmaskedMatchLimit = 0.5f; // a trap set back from mask
bool matchLimitToMask(double matchLimit);
float maskToMatchLimit(bool mask);
bool notMatchLimitToMask(double matchLimit);
long arrayControllerCountTransfer(long count);

// The keys of the editor's labels, and each key with its localised text (the key itself where
// the strings have none).
std::span<const char* const> leadEditorLabelKeys();
plist::Dict leadEditorLabelTexts();

// After a trap's least match changed: masks (negative least match) are drawn green, leave their OR
// group and search nothing; every other trap is drawn orange.
inline const plist::Color kMaskTrapColor{0.0f, 1.0f, 0.0f, 1.0f};
inline const plist::Color kPlainTrapColor{1.0f, 0.5f, 0.0f, 1.0f};
void matchLimitChanged(plist::Array& traps);

// Whether OK must ask about the lead counts: the record kept at opening expects leads and the
// counts now differ from it.
bool leadCountsDiffer(const IC_Check_Param& kept, const IC_Check_Param& now);
// "Inherit": the counts of the kept record back into the edited one.
void inheritLeadCounts(const IC_Check_Param& kept, IC_Check_Param* now);

// The detect type of a record from the sides that expect leads: left or right only 2, top or
// bottom only 3, both pairs or none 1.
SInt16 icDetectTypeOfCounts(const IC_Check_Param& param);

// What OK stores. The controls are read into the record (see mUIControl2check_param), the record
// is turned back into the object's orientation and the traps prepared for storing
// (ZeroAngleBodyPaths). A free object takes the traps as its attachment 101, the detect type from
// its counts and the record as its attachment 100. For an object of a stamp, every object of that
// stamp on board sides A and B and in the stamp list loses its attachment 100, has its own trap
// list stripped and takes the object's lighting kind; the stamp takes the record (100) and the
// traps (101); pack members of that stamp lose 100 and 101. The program counts one change.
void applyLeadEditorOK(OBJ** obj, plist::Dict& control, IC_Check_Param* param, plist::Array& traps);

} // namespace q7n::chip
