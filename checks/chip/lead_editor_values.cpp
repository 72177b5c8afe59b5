// The IC lead editor's values apart from its widgets. The control dictionary is the one place the
// window's controls read and write; the record is moved into it on opening and after a reset, and
// read back from it before every test and on OK. What OK stores follows who governs the object: a
// free object keeps its record and traps itself, an object of a stamp hands them to the stamp, and
// every other holder of that stamp's values drops its own copy so that the stamp governs alone.
#include "checks/chip/lead_editor_values.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "checks/chip/ic_body.h"
#include "checks/chip/ic_body_editor.h"
#include "checks/chip/ic_check.h"
#include "checks/chip/ic_result_archive.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_copy.h"
#include "model/stamps/stamp_store.h"
#include "platform/resources/resources.h"

namespace q7n::chip {

namespace {

// The record's single fields and their keys; the detect type is shown as a pop-up index.
struct LevFieldKey {
    const char* key;
    SInt16 IC_Check_Param::*field;
};
// Each row here is used three times: as an observed key, when the record fills the controls, and
// when the controls are read back. A field added here therefore joins all three at once. The
// detect type is left out because its control value is one lower than the record's, and each place
// handles it on its own line.
constexpr LevFieldKey kLevFields[] = {
    {leadkey::kLeadNGLevel, &IC_Check_Param::LeadNGLevel},
    {leadkey::kLeadRejectOutLevel, &IC_Check_Param::LeadRejectOutLevel},
    {leadkey::kLeadRejectPatternLevel, &IC_Check_Param::LeadRejectPatternLevel},
    {leadkey::kLeadBodySideShrink, &IC_Check_Param::LeadBodySideShrink},
    {leadkey::kGapAllowLevel, &IC_Check_Param::GapAllowLevel},
    {leadkey::kGapBypassLevel, &IC_Check_Param::GapBypassLevel},
    {leadkey::kGapBothEnds, &IC_Check_Param::gapBothEnds},
    {leadkey::kGapLeftP, &IC_Check_Param::gapLeftP},
    {leadkey::kGapRightP, &IC_Check_Param::gapRightP},
    {leadkey::kLeadBalance, &IC_Check_Param::leadBalance},
};

// The per-part arrays and their key formats.
struct LevPartKey {
    const char* format;
    SInt16 (IC_Check_Param::*parts)[6];
};
// The loops over these rows stop at kLeadEditorParts, so the sixth entry of each record array is
// neither shown nor overwritten.
constexpr LevPartKey kLevParts[] = {
    {leadkey::kPartSizeFormat, &IC_Check_Param::partLeadSize},
    {leadkey::kPartSensFormat, &IC_Check_Param::partLeadSens},
    {leadkey::kPartCheckFormat, &IC_Check_Param::partLeadChek},
};

// Part ends must rise by more than this; the end behind the last edited one.
constexpr int kLevPartEndGap = 5;
constexpr int kLevLastPartEnd = 200;

constexpr plist::Color kLevRed{1.0f, 0.0f, 0.0f, 1.0f};
constexpr plist::Color kLevBlack{0.0f, 0.0f, 0.0f, 1.0f};
constexpr plist::Color kLevLightGrey{2.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f, 1.0f};

// Pop-up index to lighting kind: the first two items both mean the plain camera image.
constexpr int kLevLightingKinds[] = {0, 0, 2, 3, 4, 5};

// Each string is both the lookup key for the localised text and the fallback shown without one, so
// its spelling, trailing underscores included, must match the string resources exactly.
constexpr const char* kLevLabelKeys[] = {"Display",
                                         "Default",
                                         "Lead",
                                         "NG_Sensitivity",
                                         "lighting",
                                         "Light_Main",
                                         "Light_Main_DOAL",
                                         "Light_DOAL",
                                         "Light_Side_Body",
                                         "Light_Side_DOAL",
                                         "Part",
                                         "Area",
                                         "Sens",
                                         "Shoulder",
                                         "Slope",
                                         "Lead2",
                                         "Tip",
                                         "Pad",
                                         "Lead_details",
                                         "Tip_detection_level",
                                         "Lead_exclusion",
                                         "Body_side_shortening",
                                         "Lead_width_range_1",
                                         "Lead_width_range_2",
                                         "Gap",
                                         "Brightness_Gap",
                                         "Detection_bypass",
                                         "Shortening_the_body_side_",
                                         "Shortening_tip_side_",
                                         "Include_both_ends",
                                         "Body_trap",
                                         "LeadLengthBalance",
                                         "NG_Sensitivity_Tool",
                                         "lighting_Tool",
                                         "Part_Tool",
                                         "Area_Tool",
                                         "Sens_Tool",
                                         "LeadLengthBalance_Tool",
                                         "Lead_exclusion_Tool",
                                         "Tip_detection_level_Tool",
                                         "Body_side_shortening_Tool",
                                         "Lead_width_range_1_Tool",
                                         "Lead_width_range_2_Tool",
                                         "Brightness_Gap_Tool",
                                         "Detection_bypass_Tool",
                                         "Shortening_the_body_side_Tool",
                                         "Shortening_tip_side_Tool",
                                         "Include_both_ends_Tool",
                                         "auto",
                                         "blur",
                                         "match",
                                         "divide"};

// A control value as a record word; nothing when the key is missing or holds no number.
std::optional<SInt16> lev_word(const plist::Dict& control, const std::string& key) {
    // A lookup with find leaves the dictionary as it is; the subscript operator would add an empty
    // entry for a missing key.
    const auto it = control.find(key);
    if (it == control.end()) return std::nullopt;
    const std::optional<double> n = it->second.number();
    if (!n) return std::nullopt;
    // The clamp comes before the narrowing cast, so 40000 becomes 32767 instead of wrapping to a
    // negative word. Fractions are cut off: 2.9 gives 2.
    return SInt16(std::clamp<double>(*n, -32768.0, 32767.0));
}

// Makes the part ends in the dictionary rise by at least kLevPartEndGap, each judged on the ends as
// they were read.
void lev_spreadPartEnds(plist::Dict& control, const IC_Check_Param& param) {
    // One slot more than the edited parts, so that the last part also has a next end to be
    // compared with. A part without a usable control value is judged on the record's end.
    int ends[kLeadEditorParts + 1];
    for (int k = 0; k < kLeadEditorParts; ++k)
        ends[k] = lev_word(control, leadPartKey(leadkey::kPartSizeFormat, k)).value_or(param.partLeadSize[k]);
    ends[kLeadEditorParts] = kLevLastPartEnd;
    for (int k = 0; k < kLeadEditorParts; ++k) {
        // With ends 60 and 62 the difference is 2, so the first becomes 57. A difference of
        // exactly 5 is left alone. The last part is compared with 200, so an end of 198 becomes
        // 195.
        if (ends[k + 1] - ends[k] >= kLevPartEndGap) continue;
        // A next end below 5 would make the result negative, so it is held at 0.
        const int end = ends[k + 1] < kLevPartEndGap ? 0 : ends[k + 1] - kLevPartEndGap;
        control[leadPartKey(leadkey::kPartSizeFormat, k)] = end;
    }
}

// A trap without a least match, or with one that is not a number, counts as 0 and so is no mask.
bool lev_isMask(const plist::Dict& trap) {
    const auto it = trap.find(kTrapMatchLimit);
    return it != trap.end() && it->second.number().value_or(0) < 0;
}

int lev_sum(const SInt16 (&counts)[4]) {
    int sum = 0;
    for (SInt16 n : counts) sum += n;
    return sum;
}

void lev_dropRecordAndTraps(OBJ** o) {
    disposeUniversalType(o, kICLeadTypeUniversal);
    disposeUniversalType(o, kICLead2TypeUniversal);
}

// Pack members placed from the stamp lose their own record and traps.
void lev_clearPackMembers(OBJ** pack, SInt16 stampNo) {
    // The record is asked for only on objects of kind kKindPACK; for all others the function ends
    // here, which lets the caller pass every object it walks over.
    SymbolObjUni** rec = (**pack).kind == kKindPACK ? pack::record(pack) : nullptr;
    if (!rec) return;
    const long entries = pack::packEntries(rec);
    for (long i = 0; i < entries; ++i) {
        // A pack may hold members of several stamps; those of other stamps keep their record and
        // traps.
        if (pack::stampNumber(rec, i) != stampNo) continue;
        if (OBJ** member = pack::instance(rec, i)) lev_dropRecordAndTraps(member);
    }
}

} // namespace

std::string leadPartKey(const char* format, int part) {
    char key[16];
    // The format must take exactly one int. The key is cut to 15 characters, which is ample for
    // the two-letter formats: "LW%d" with part 3 gives "LW3".
    std::snprintf(key, sizeof key, format, part);
    return key;
}

std::span<const std::string> leadEditorObservedKeys() {
    // Built once on the first call and kept until the program ends, so the returned span stays
    // valid for callers that hold on to it.
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k{leadkey::kICDetectType};
        for (const LevFieldKey& f : kLevFields) k.emplace_back(f.key);
        for (const LevPartKey& p : kLevParts)
            for (int part = 0; part < kLeadEditorParts; ++part) k.push_back(leadPartKey(p.format, part));
        return k;
    }();
    return keys;
}

void check_param2mUIControl(const IC_Check_Param* param, plist::Dict& control) {
    if (!param) return;
    // The record counts detect types from 1 and the pop-up from 0, so type 3 is shown as index 2;
    // mUIControl2check_param adds the 1 back.
    control[leadkey::kICDetectType] = int(param->IC_DetectType) - 1;
    for (const LevFieldKey& f : kLevFields) control[f.key] = int(param->*f.field);
    for (const LevPartKey& p : kLevParts)
        for (int k = 0; k < kLeadEditorParts; ++k)
            control[leadPartKey(p.format, k)] = int((param->*p.parts)[k]);
}

void mUIControl2check_param(plist::Dict& control, IC_Check_Param* param) {
    // An empty dictionary has to be turned away before the spreading below, which would otherwise
    // fall back to the record's ends and could write keys into it.
    if (!param || control.empty()) return;
    // This must precede the part loop at the end, which reads the corrected ends back out of the
    // dictionary into the record.
    lev_spreadPartEnds(control, *param);
    // Here and in the loops below, a missing or non-numeric control leaves the record's own value
    // standing.
    if (const std::optional<SInt16> type = lev_word(control, leadkey::kICDetectType))
        param->IC_DetectType = SInt16(*type + 1);
    for (const LevFieldKey& f : kLevFields)
        if (const std::optional<SInt16> v = lev_word(control, f.key)) param->*f.field = *v;
    for (const LevPartKey& p : kLevParts)
        for (int k = 0; k < kLeadEditorParts; ++k)
            if (const std::optional<SInt16> v = lev_word(control, leadPartKey(p.format, k)))
                (param->*p.parts)[k] = *v;
}

bool leadsFormARow(const plist::Value& side) {
    const long item = dictInteger(side, ickey::kItem, -1);
    const plist::Value* frames = side.find(ickey::kLeadFrames);
    if (item < 0 || item > 3 || !frames || !frames->array()) return false;
    // Left and right rows run down the picture, top and bottom ones across it.
    const bool down = item < 2;
    struct Span {
        double start, end;
    };
    std::vector<Span> leads;
    for (const plist::Value& lead : *frames->array()) {
        const plist::Value* r = lead.find(ickey::kLeadRect);
        const plist::Geometry* g = r ? r->geometry() : nullptr;
        // A lead without a rectangle is passed over and does not count towards the two that are
        // needed.
        if (!g) continue;
        leads.push_back(down ? Span{g->y, g->y + g->height} : Span{g->x, g->x + g->width});
    }
    if (leads.size() < 2) return false;
    // The steps below are taken between neighbours, so the leads must first be in order along the
    // row, whatever their order in the archive.
    std::sort(leads.begin(), leads.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    const auto centre = [](const Span& s) { return (s.start + s.end) / 2; };
    // The steps between neighbours add up to the distance from first to last centre, so that
    // distance over the number of steps is their mean: centres 10, 20, 30 and 40 give 30 / 3 = 10.
    const double mean = (centre(leads.back()) - centre(leads.front())) / double(leads.size() - 1);
    // Leads lying on top of each other have no step to measure. The mean can even be negative,
    // since the sort goes by start and not by centre.
    if (mean <= 0) return false;
    // With a mean step of 10, steps from 7.5 to 12.5 pass; a single step outside that range
    // refuses the whole side.
    for (std::size_t k = 1; k < leads.size(); ++k)
        if (std::abs(centre(leads[k]) - centre(leads[k - 1]) - mean) > mean / 4) return false;
    const plist::Value* size = side.find(ickey::kVimSize);
    const plist::Geometry* picture = size ? size->geometry() : nullptr;
    // Without a picture size the two tests against the picture cannot be made, and even spacing
    // alone decides.
    if (!picture) return true;
    const double along = down ? picture->height : picture->width;
    // The strip's lead frequency is at least 3 periods over a strip no longer than the picture.
    if (mean > along / 3) return false;
    // Measured from the start of the first lead to the end of the last: in a picture 500 long the
    // row must reach over at least 200.
    return leads.back().end - leads.front().start >= kLeadRowShare * along;
}

int update_numofLead(const plist::Array& sides, IC_Check_Param* param) {
    if (!param) return 0;
    // Clearing first makes a side that is absent from the test, or refused below, end at 0 instead
    // of keeping an earlier count.
    std::fill(std::begin(param->numofLead), std::end(param->numofLead), SInt16(0));
    int refused = 0;
    for (const plist::Value& side : sides) {
        const long item = dictInteger(side, ickey::kItem, -1);
        // A side outside the four is ignored rather than written past the counts.
        if (item < 0 || item >= long(std::size(param->numofLead))) continue;
        if (!leadsFormARow(side)) {
            // Refusing sides 0 and 2 gives 1 + 4 = 5, which noLeadsMessage turns into "left, top".
            refused |= 1 << item;
            continue;
        }
        // The count learned is the side's own "num" entry, not the number of rectangles
        // leadsFormARow examined.
        param->numofLead[item] = SInt16(dictInteger(side, ickey::kNum));
    }
    return refused;
}

std::string noLeadsMessage(int refusedSides) {
    // The order follows the side item numbers, which are also the bit positions in refusedSides.
    static constexpr const char* kSideNames[] = {"left", "right", "top", "bottom"};
    std::string sides;
    for (int item = 0; item < 4; ++item) {
        if ((refusedSides & (1 << item)) == 0) continue;
        if (!sides.empty()) sides += ", ";
        sides += kSideNames[item];
    }
    return sides.empty() ? std::string() : "no leads found on this side: " + sides;
}

void LeadPartColorChange(const int* parts, plist::Dict& control) {
    for (int k = 0; k < kLeadEditorParts; ++k)
        control[leadPartKey(leadkey::kPartColourFormat, k)] = parts && parts[k] != 0 ? kLevRed : kLevBlack;
    // A non-null parts array must hold kLeadPartFlags entries, since the balance state sits at
    // index 9, well behind the five part flags.
    const int balance = parts ? parts[kLeadBalancePart] : 0;
    control[leadkey::kLeadBalanceErr] = balance == -1 ? kLevLightGrey : balance != 0 ? kLevRed : kLevBlack;
}

int leadBalanceState(const IC_Check_Param& param) {
    if (param.leadBalance == 0) return 0;
    // A balance of 0 means that pair of sides was not measured. With a limit of 80, left/right 0
    // gives -1 for now, 70 gives 1 and 90 gives 0.
    int state = param.leadBalanceLR == 0 ? -1 : param.leadBalanceLR < param.leadBalance ? 1 : 0;
    if (param.leadBalanceTB != 0) {
        // A measured top/bottom pair lifts the "nothing measured" state left by the other pair,
        // but not an NG: at limit 80, 0 and 90 give 0, while 70 and 90 stay 1.
        if (param.leadBalanceLR == 0) state = 0;
        if (param.leadBalanceTB < param.leadBalance) state = 1;
    }
    return state;
}

int leadNGCountShown(int ngMarks, int balanceState) {
    // The balance adds at most one NG, even when both pairs fall short; the state -1 adds none.
    return ngMarks + (balanceState == 1 ? 1 : 0);
}

int lightingKindOfPopupIndex(int index) {
    // An index outside the table, such as a negative one, falls back to the plain camera image.
    if (index < 0 || index >= int(std::size(kLevLightingKinds))) return 0;
    return kLevLightingKinds[index];
}

int lightingPopupIndexOfKind(int kind) {
    // The kind can serve as its own index only because kinds 2 to 5 stand at positions 2 to 5 of
    // kLevLightingKinds; reordering that table would break this. Index 1 does not survive the
    // round trip: it gives kind 0, which is shown at index 0.
    return kind >= 0 && kind < int(std::size(kLevLightingKinds)) ? kind : 0;
}

bool matchLimitToMask(double matchLimit) {
    // A least match of exactly 0 is not a mask.
    return matchLimit < 0;
}

float maskToMatchLimit(bool mask) {
    // The earlier limit is not remembered: a trap set to 0.8, made a mask and set back comes out
    // at 0.5.
    return mask ? kMaskMatchLimit : kUnmaskedMatchLimit;
}

bool notMatchLimitToMask(double matchLimit) {
    return !matchLimitToMask(matchLimit);
}

long arrayControllerCountTransfer(long count) {
    // A count of 5 gives 4 and a count of 1 gives 0; an empty list stays at 0 and does not go to
    // -1.
    return count == 0 ? 0 : count - 1;
}

std::span<const char* const> leadEditorLabelKeys() {
    return kLevLabelKeys;
}

plist::Dict leadEditorLabelTexts() {
    plist::Dict texts;
    for (const char* key : kLevLabelKeys) texts[key] = res::localizedString(key).value_or(key);
    return texts;
}

void matchLimitChanged(plist::Array& traps) {
    for (plist::Value& v : traps) {
        plist::Dict* trap = v.dict();
        if (!trap) continue;
        // Setting a mask back restores only the colour; the OR flag and search value cleared while
        // it was a mask stay cleared.
        if (lev_isMask(*trap)) {
            (*trap)[kTrapColor] = kMaskTrapColor;
            (*trap)[kTrapMatchOr] = false;
            (*trap)[kTrapSearch] = 0;
        } else {
            (*trap)[kTrapColor] = kPlainTrapColor;
        }
    }
}

bool leadCountsDiffer(const IC_Check_Param& kept, const IC_Check_Param& now) {
    // A kept record without any leads expects nothing, so whatever was found now raises no
    // question.
    if (lev_sum(kept.numofLead) == 0) return false;
    int differences = 0;
    // Absolute differences per side keep a shift between sides from cancelling out: counts of 10
    // and 10 against 9 and 11 differ by 2, although the totals agree.
    for (std::size_t i = 0; i < std::size(kept.numofLead); ++i)
        differences += std::abs(int(kept.numofLead[i]) - int(now.numofLead[i]));
    return differences > 0;
}

void inheritLeadCounts(const IC_Check_Param& kept, IC_Check_Param* now) {
    if (now) std::copy(std::begin(kept.numofLead), std::end(kept.numofLead), std::begin(now->numofLead));
}

SInt16 icDetectTypeOfCounts(const IC_Check_Param& param) {
    // One side of a pair is enough: counts 8, 0, 0, 0 give 2, and 8, 0, 8, 0 give 1.
    const bool leftRight = param.numofLead[0] != 0 || param.numofLead[1] != 0;
    const bool topBottom = param.numofLead[2] != 0 || param.numofLead[3] != 0;
    if (leftRight && !topBottom) return 2;
    if (topBottom && !leftRight) return 3;
    return 1;
}

void applyLeadEditorOK(OBJ** obj, plist::Dict& control, IC_Check_Param* param, plist::Array& traps) {
    if (!obj || !*obj || !param) return;
    // The controls are read before the turn below, because they hold the values in the orientation
    // shown in the editor; read afterwards, they would overwrite the turned record.
    mUIControl2check_param(control, param);
    ZeroAngleCheck_Param_angle(rollFlag2Angle((**obj).rollFlag), param, 0);
    ZeroAngleBodyPaths(obj, traps);
    const UInt8 lighting = (**obj).worldNo;
    // Stamp number 0 marks a free object.
    const SInt16 n = (**obj).stampNo;
    if (n == 0) {
        // Only a free object has its detect type derived from the counts, and this must happen
        // before LeadParams2OH stores the record. An object of a stamp passes on the type chosen
        // in the control.
        GetBodyPaths(obj, traps);
        param->IC_DetectType = icDetectTypeOfCounts(*param);
        LeadParams2OH(obj, param);
    } else {
        for (long side : {kSideA, kSideB, kSideStamp})
            for (OBJ** o = getHeadObjSide(side); o; o = q7n::obj::next(o)) {
                if ((**o).stampNo == n) {
                    disposeUniversalType(o, kICLeadTypeUniversal);
                    dietBodyParam_OH(o, traps.size());
                    (**o).worldNo = lighting;
                }
                // This stands outside the stamp test because a pack with another stamp number, or
                // none, can still hold members of this stamp.
                lev_clearPackMembers(o, n);
            }
        // The stamp is written after the sweep, since the sweep also walks the stamp list and
        // could strip there what had just been stored.
        if (OBJ** stamp = getShapeObj2(n)) {
            LeadParams2OH(stamp, param);
            GetBodyPaths(stamp, traps);
        }
    }
    // Reached by both branches, so one OK counts as one change however many objects it touched;
    // the early return above counts none.
    ++upeddata;
}

} // namespace q7n::chip
