// How the lead-gap settings are written into a lead-gap object, so that every editor stores them
// the same way: the panel's controls as one record, read from the object at opening and written
// back on acceptance; what a cancel puts back; and the values a preview writes for the time of a
// pass. The controls are named after their numbers in the settings panel.
#pragma once

#include <string>

#include "checks/chip/lead_gap.h"

namespace q7n::chip {

struct LeadGapSettings {
    short gapLevel = 0;          // control 3, -15..15 (text 10)
    short leadLevel = 0;         // control 4, -15..15 (text 11)
    bool dotSmoothing = false;   // control 6
    bool grading = false;        // control 7
    bool localContrast = false;  // control 8
    bool arrange = false;        // control 9
    short detourLimit = 0;       // control 13, 0..15 (text 15)
    short pitchIndex = 0;        // control 14, 0..3 (text 16)
    bool autoPreview = false;    // control 17, a preview every 20 ticks
    bool endLeadSplit = false;   // control 25
    bool includeFillets = false; // control 28
    bool colourBoost = false;    // control 29
    bool revision = false;       // control 30
    short shadeLevel = 0;        // control 31, 0..5
    bool arrowTurn = false;      // control 33, rotated objects only
    bool frameTurn = false;      // control 34, rotated objects with included fillets only
    bool checkGapCount = false;  // control 35
    short lastGapCount = 0;      // text 36: the gap count of the last preview

    bool operator==(const LeadGapSettings&) const = default;
};

// The values a cancel puts back: the lead level with the word after it, the end-lead split and
// the option word, as they were when the panel opened.
struct LeadGapCancel {
    SInt16 leadLevel = 0;
    SInt16 leadContrast = 0;
    SInt16 endLeadSplit = 0;
    UInt16 options = 0;
};

// The values a preview replaces for the time of its pass.
struct LeadGapPreviewSaved {
    UInt16 gapFlags = 0;
    SInt16 gapLevel = 0;
};

// The panel's controls as the object holds them (text 36 starts at 0).
LeadGapSettings leadGapSettingsOf(OBJ** obj);
// Whether controls 33 and 34 are shown: 33 for rotated objects, 34 for rotated objects that judge
// included fillet objects while such objects exist.
bool leadGapArrowTurnShown(OBJ** obj);
bool leadGapFrameTurnShown(OBJ** obj, bool filletsExist);
// Writes the settings on acceptance (see the field comments); the learned gap count becomes text
// 36 with control 35 checked, 0 otherwise; sets the changed mark; the short-point list goes unless
// the object judges included fillet objects. Controls 33 and 34 are cleared where they are not
// shown.
void acceptLeadGapSettings(OBJ** obj, const LeadGapSettings& s, bool filletsExist);
LeadGapCancel leadGapCancelOf(OBJ** obj);
void cancelLeadGapSettings(OBJ** obj, const LeadGapCancel& saved);
// A preview writes the edited gap flags and gap level (put back by endLeadGapPreview) and the
// edited lead level, end-lead split and option bits 0 and 1 (kept; a cancel puts them back), and
// the lead-gap mark.
LeadGapPreviewSaved beginLeadGapPreview(OBJ** obj, const LeadGapSettings& s);
void endLeadGapPreview(OBJ** obj, const LeadGapPreviewSaved& saved);
// One preview pass of the third version over `lead` of the work world (a copy of the object's
// area): the gap count goes to text 36; a failed pass (-1) switches the automatic preview off.
// The pass's result.
short previewLeadGaps(GWorldPtr work, OBJ** obj, Rect lead, LeadGapSettings& s);
// The gap flag word the settings give, with the version bits of `oldFlags`.
UInt16 leadGapFlagsOf(const LeadGapSettings& s, UInt16 oldFlags);
// Texts 15 and 16: the detour limit ("F" for 15) and the pitch tolerance in percent.
std::string detourLimitText(short detourLimit);
std::string pitchToleranceText(short pitchIndex);

} // namespace q7n::chip
