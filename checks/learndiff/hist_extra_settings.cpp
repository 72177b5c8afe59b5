// The extra settings' rules: the dictionary the sheet shows, its buttons, and what OK writes. The
// dictionary holds plain numbers and Booleans only, so the sheet binds its controls by key.
#include "checks/learndiff/hist_extra_settings.h"

#include <algorithm>
#include <cstdio>

#include "camera/doal_lighting.h"
#include "camera/live_view_step.h"
#include "checks/learndiff/hist_editor.h"
#include "checks/learndiff/hist_editor_entry.h"
#include "checks/learndiff/hist_editor_frames.h"
#include "checks/learndiff/hist_object.h"
#include "machine/lighting_state.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "platform/ui/alerts.h"

// Builds a flat dictionary from the edited object and the preference record, lets button tags
// change only that dictionary, and writes it back when the run ends with the OK code. openExtra
// sets the order: it resets the widening preferences and copies the editor's filter state into the
// object first, so the dictionary is read from values already prepared. dialogAction leaves a
// click flag in the dictionary, and HistExtraApply relies on it, together with the lighting kind
// noted at opening, to decide whether hardware is switched and a new picture taken.
Q7N_HOOK_BAG(q7n::learndiff::HistExtraHooks)

namespace q7n::learndiff {

HistExtraHooks& histExtraHooks() {
    return hooks::Hooks<HistExtraHooks>::get();
}

namespace {

using plist::Value;

// The top bit of the flag word's first byte at +204 (0x80 of the word in memory) blocks the angle.
constexpr UInt16 kExtraAngleLocked = 0x80;

// One nonzero link is enough; an object with both links zero counts as outside the list, and its
// angle is then not editable.
bool extraInObjectList(OBJ** obj) {
    return obj::get<UInt32>(obj, kObjNext) != 0 || obj::get<UInt32>(obj, kObjPrev) != 0;
}

UInt32 extraHistOptions() {
    return UInt32(prefs::read<SInt32>(kPrefHistOptions));
}

// Reads the word afresh and changes one bit, because the preview and all-colours options share it:
// clearing 0x2 in 0x3 leaves 0x1.
void setExtraHistOption(UInt32 bit, bool on) {
    const UInt32 word = on ? (extraHistOptions() | bit) : (extraHistOptions() & ~bit);
    prefs::write<SInt32>(kPrefHistOptions, SInt32(word));
}

// Two refreshes of the live view, so that the picture taken next shows the new lighting.
void extraRefreshLiveTwice() {
    doSGIdle();
    doSGIdle();
}

} // namespace

long extraInt(const Value& dict, std::string_view key) {
    return hist::intOf(dict, key);
}

double extraReal(const Value& dict, std::string_view key) {
    return hist::realOf(dict, key);
}

const char* extraCameraImage(long fwGainIndex) {
    return fwGainIndex != 0 ? kExtraOwnSetImage : kExtraNoSetImage;
}

// Numbering starts at 1 and stops at the first kind the hook refuses. Each kind adds exactly one
// title after the first item, which keeps kind n at index n, so a duplicate must be renamed and
// not skipped.
std::vector<std::string> HistExtraKindTitles(std::string_view firstItem) {
    std::vector<std::string> titles{std::string(firstItem)};
    std::string name, comment;
    for (long n = 1; histExtraHooks().GetInspectKind(n, &name, &comment); ++n) {
        std::string title = name;
        char suffix[24];
        // If kinds 1 and 2 are both named "A", the second becomes "A_2"; were "A_2" already taken,
        // the loop would append again and give "A_2_2".
        std::snprintf(suffix, sizeof suffix, "_%ld", n);
        while (std::find(titles.begin(), titles.end(), title) != titles.end()) title += suffix;
        titles.push_back(title);
        // Emptied so that a hook that leaves a string unset cannot pass on the previous kind's
        // text.
        name.clear();
        comment.clear();
    }
    return titles;
}

Value HistExtraDictionary(OBJ** obj) {
    plist::Dict d;
    const bool angleEditable =
        extraInObjectList(obj) && (obj::get<UInt16>(obj, kObjStampWord) & kExtraAngleLocked) == 0;
    d[std::string(kExtraObjAngle)] = Value(long(obj::get<SInt16>(obj, kObjRollAngle)));
    d[std::string(kExtraObjAngleEN)] = Value(angleEditable);
    d[std::string(kExtraKindOfWorld)] =
        Value(long(std::min<UInt8>(obj::get<UInt8>(obj, kObjKindOfWorld), kExtraLastKind)));
    d[std::string(kExtraKindOfWorldEN)] = Value(gHasDOAL != 0);
    // The preview bit is 0x1, so the masked word is already the 0 or 1 the control needs.
    d[std::string(kExtraImageRGB)] = Value(long(extraHistOptions() & kHistOptionPreview));
    d[std::string(kExtraImageRGBPercent)] = Value(long(prefs::read<SInt32>(kPrefHistPreviewStrength)));
    d[std::string(kExtraKindOfItem)] = Value(long(obj::get<UInt8>(obj, kObjKindOfItem)));
    d[std::string(kExtraAngleToAll)] = Value(0L);
    d[std::string(kExtraExpTrapArea)] = Value(long(prefs::read<SInt32>(kPrefHistExpandTrapArea)));
    d[std::string(kExtraExpHistPercent)] =
        Value(double(float(prefs::read<SInt32>(kPrefHistExpandLevel)) / 100.0f));
    d[std::string(kExtraFwGainIndex)] = Value(long(obj::get<SInt16>(obj, kObjFwGainIndex)));
    // Starts at 0 on each build; only a button that changes the camera set raises it, and without
    // it HistExtraApply leaves the stored set alone.
    d[std::string(kExtraClickFwGainIndex)] = Value(0L);
    d[std::string(kExtraGlobalSearch)] = Value(long(prefs::read<UInt8>(kPrefHistGlobalSearch)));
    d[std::string(kExtraLocalSearch)] = Value(long(prefs::read<UInt8>(kPrefHistLocalSearch)));
    d[std::string(kExtraAppendAllColor)] = Value((extraHistOptions() & hist::kHistOptionAllColours) != 0);
    return Value(std::move(d));
}

// Works on the dictionary and the sheet's own fields only, so nothing reaches the object before
// OK. If the value holds no dictionary, every tag is ignored, OK and Cancel included.
void dialogAction(HistExtraSheet& sheet, int tag, const HistExtraSetChooser& chooseSet) {
    plist::Dict* d = sheet.dict.dict();
    if (!d) return;
    switch (tag) {
    case kExtraTagOK:
        sheet.code = kExtraOK;
        break;
    case kExtraTagCancel:
        sheet.code = kExtraCancel;
        break;
    case kExtraTagDropSet:
        if (extraInt(sheet.dict, kExtraFwGainIndex) != 0 && extraInt(sheet.dict, kExtraKindOfWorld) != 0) {
            (*d)[std::string(kExtraFwGainIndex)] = Value(0L);
            sheet.cameraImage = kExtraNoSetImage;
            (*d)[std::string(kExtraClickFwGainIndex)] = Value(1L);
        }
        break;
    case kExtraTagChooseSet: {
        // A missing chooser is treated like one closed without a choice: the dictionary, click
        // flag and image all stay as they were.
        const int g = chooseSet ? chooseSet(int(extraInt(sheet.dict, kExtraFwGainIndex)), kExtraCalibDialog)
                                : kExtraNoSetChosen;
        if (g == kExtraNoSetChosen) break;
        // An own camera set and a lighting kind exclude each other.
        if (g != 0 && extraInt(sheet.dict, kExtraKindOfWorld) != 0)
            (*d)[std::string(kExtraKindOfWorld)] = Value(0L);
        (*d)[std::string(kExtraFwGainIndex)] = Value(long(g));
        (*d)[std::string(kExtraClickFwGainIndex)] = Value(1L);
        // Set 0 is a valid answer: it keeps the lighting kind, shows the no-set image and still
        // counts as a click.
        sheet.cameraImage = extraCameraImage(g);
        break;
    }
    default:
        break;
    }
}

// Lighting is handled before the camera set, and each switch is followed by live-view refreshes
// before its picture is taken. The remaining values are plain writes that need no new picture.
void HistExtraApply(OBJ** obj, const HistExtraSheet& sheet) {
    const Value& d = sheet.dict;
    HistEditorControls& c = histEditor().controls;
    if (extraInt(d, kExtraObjAngleEN) != 0)
        obj::set<SInt16>(obj, kObjRollAngle, SInt16(extraInt(d, kExtraObjAngle)));
    if (gHasDOAL) {
        // An own camera set forces kind 0. With set 3 in the dictionary and an opening kind of 2,
        // the result is 0, which differs from 2, so the lighting is switched off kind 2 even if
        // the sheet still shows a kind.
        const UInt8 kind = extraInt(d, kExtraFwGainIndex) != 0 ? 0 : UInt8(extraInt(d, kExtraKindOfWorld));
        // Comparing with the kind shown at opening avoids a needless switch and picture. A stored
        // kind above 6 is shown as 6, and leaving it there keeps the record's original value.
        if (kind != sheet.shownKind && kind != kExtraLastKind) {
            ::SwitchWorld(kind);
            extraRefreshLiveTwice();
            // Stored before TakeNewPicture, so the object already carries its new kind when the
            // picture is taken.
            obj::set<UInt8>(obj, kObjKindOfWorld, kind);
            TakeNewPicture(obj);
        }
    }
    if (extraInt(d, kExtraClickFwGainIndex) != 0) {
        ++c.hasTempGain;
        obj::set<SInt16>(obj, kObjFwGainIndex, SInt16(extraInt(d, kExtraFwGainIndex)));
        extraRefreshLiveTwice();
        // The bits are added to the word, which keeps the object's other filter states, and are in
        // place before the picture is taken.
        obj::set<UInt16>(obj, kObjFilterState,
                         UInt16(obj::get<UInt16>(obj, kObjFilterState) | kExtraSetStateBits));
        TakeNewPicture(obj);
    }
    setExtraHistOption(kHistOptionPreview, extraInt(d, kExtraImageRGB) != 0);
    const long strength = extraInt(d, kExtraImageRGBPercent);
    // Only negative entries get the default; 0 is kept as a real strength.
    prefs::write<SInt32>(kPrefHistPreviewStrength, SInt32(strength < 0 ? kExtraDefaultStrength : strength));
    obj::set<UInt8>(obj, kObjKindOfItem, UInt8(extraInt(d, kExtraKindOfItem)));
    gAngleToAll = extraInt(d, kExtraAngleToAll) != 0;
    prefs::write<SInt32>(kPrefHistExpandTrapArea, SInt32(extraInt(d, kExtraExpTrapArea)));
    // The value is entered as a float; scaled in float, 0.29 stays 29 and 2.5 gives 250.
    prefs::write<SInt32>(kPrefHistExpandLevel, SInt32(float(extraReal(d, kExtraExpHistPercent)) * 100.0f));
    prefs::write<UInt8>(kPrefHistGlobalSearch, UInt8(extraInt(d, kExtraGlobalSearch)));
    prefs::write<UInt8>(kPrefHistLocalSearch, UInt8(extraInt(d, kExtraLocalSearch)));
    setExtraHistOption(hist::kHistOptionAllColours, extraInt(d, kExtraAppendAllColor) != 0);
    // Both counters rise on every OK, even when no value differs from before.
    ++upeddata;
    ++c.edited;
}

bool openExtra(const HistExtraRunner& run) {
    // Cleared ahead of the checks, so a refused or cancelled opening also leaves it false; only
    // HistExtraApply can turn it on.
    gAngleToAll = false;
    // Held in a local for the whole run, so OK writes to the object the sheet was opened for even
    // if gParam changes meanwhile.
    OBJ** obj = gParam;
    if (!obj) return false;
    if (obj != gSelObj) {
        _Q7N_NSRunAlertPanel(std::string(kExtraNotSelected).c_str(), "", "OK", nullptr, nullptr);
        return false;
    }
    HistExtraSheet sheet;
    sheet.cameraImage = extraCameraImage(obj::get<SInt16>(obj, kObjFwGainIndex));
    // The check's two widenings hold only until the next opening.
    prefs::write<SInt32>(kPrefHistExpandTrapArea, 0);
    prefs::write<SInt32>(kPrefHistExpandLevel, 0);
    const HistEditorControls& c = histEditor().controls;
    obj::set<UInt16>(obj, kObjHistPreFilter, UInt16(c.preFilter ? 1 : 0));
    if (c.contrast)
        obj::set<UInt16>(obj, kObjHistOptions,
                         UInt16(obj::get<UInt16>(obj, kObjHistOptions) | kObjHistContrast));
    // Must follow the two resets above, or the sheet would show the previous widenings and OK
    // would store them again.
    sheet.dict = HistExtraDictionary(obj);
    // Taken from the dictionary and not the record, so it carries the same limit of 6 as the value
    // HistExtraApply compares it with.
    sheet.shownKind = UInt8(extraInt(sheet.dict, kExtraKindOfWorld));
    sheet.code = kExtraRunning;
    // Without a runner the result counts as Cancel, yet the preparation above has been done and
    // the function still answers true.
    const int code = run ? run(sheet) : kExtraCancel;
    if (code == kExtraOK) HistExtraApply(obj, sheet);
    return true;
}

} // namespace q7n::learndiff
