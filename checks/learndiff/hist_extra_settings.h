// The histogram editor's extra settings: the options of the edited histogram stamp that are not on
// the editor's panes (angle, lighting kind, own camera and lighting set, NG kind) and the histogram
// options of the preference record (channel preview and its strength, the check's two widenings,
// the defaults of new stamps, all-colour sets for new frames), shown as one dictionary and applied
// on OK. The sheet above (checks/learndiff/panels/hist_extra_sheet.h) only shows the dictionary and
// hands its buttons to dialogAction.
//
// Guarantees:
//  - Opening for another object than the selected one shows the refusal and changes nothing.
//  - Every opening clears the expand-trap-area switch and the expand-histogram value; only OK
//    writes what the sheet holds (expand-histogram x 100, truncated; a negative strength as 75).
//  - Choosing a camera set while a lighting kind is set clears the lighting kind, so the object
//    never keeps both.
//
// Main thread only, like the editor.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/system/property_list.h"

namespace q7n::learndiff {

// Keys of the sheet's dictionary.
inline constexpr std::string_view kExtraObjAngle = "obj_angle";
inline constexpr std::string_view kExtraObjAngleEN = "obj_angleEN";
inline constexpr std::string_view kExtraKindOfWorld = "kindOfWorld";
inline constexpr std::string_view kExtraKindOfWorldEN = "kindOfWorldEN";
inline constexpr std::string_view kExtraImageRGB = "imageRGB";
inline constexpr std::string_view kExtraImageRGBPercent = "imageRGBpercent";
inline constexpr std::string_view kExtraKindOfItem = "kindOfItem";
inline constexpr std::string_view kExtraAngleToAll = "angleToAll";
inline constexpr std::string_view kExtraExpTrapArea = "expTrapArea";
inline constexpr std::string_view kExtraExpHistPercent = "expHistPercent";
inline constexpr std::string_view kExtraFwGainIndex = "fwGainIndex";
inline constexpr std::string_view kExtraClickFwGainIndex = "ClickfwGainIndex";
inline constexpr std::string_view kExtraGlobalSearch = "global_search";
inline constexpr std::string_view kExtraLocalSearch = "local_search";
inline constexpr std::string_view kExtraAppendAllColor = "append_all_color";

// Tags of the sheet's buttons.
enum HistExtraTag : int {
    kExtraTagOK = 1,
    kExtraTagCancel = 2,
    kExtraTagDropSet = 4,    // back to the standard camera set (the lighting kind stays)
    kExtraTagChooseSet = 10, // the temporary camera-set chooser
};
// Codes the sheet's run stops with; it keeps running while the code is kExtraRunning.
inline constexpr int kExtraOK = 1;
inline constexpr int kExtraCancel = 2;
inline constexpr int kExtraRunning = -1002;

// The camera button's images: the object has its own camera set, or not.
inline constexpr const char* kExtraOwnSetImage = "144";
inline constexpr const char* kExtraNoSetImage = "145";
// The dialog code the temporary camera-set chooser is opened with, and its answer for no choice.
inline constexpr short kExtraCalibDialog = 197;
inline constexpr int kExtraNoSetChosen = -1;

// The largest lighting kind the sheet shows; a kind of 6 is never switched to on OK.
inline constexpr UInt8 kExtraLastKind = 6;
// The channel-preview strength a negative entry is stored as.
inline constexpr SInt32 kExtraDefaultStrength = 75;
// Bits of the histogram options word of the preference record.
inline constexpr UInt32 kHistOptionPreview = 0x1;
// The object's filter-state bits the choice of an own camera set marks (filtered, new picture).
inline constexpr UInt16 kExtraSetStateBits = kObjEditFiltered | kObjEditNewPicture;

// The refusal when the edited object is not the selected one.
inline constexpr std::string_view kExtraNotSelected = "Because the same frame is not chosen, cannot do it.";

// The sheet's state while it runs: its one dictionary, the camera button's image, the lighting
// kind it opened with and the code it stops with.
struct HistExtraSheet {
    q7n::plist::Value dict;
    std::string cameraImage;
    UInt8 shownKind = 0;
    int code = kExtraRunning;
};

// Calls of the extra settings upward.
struct HistExtraHooks {
    static constexpr const char* kHookBag = "checks.learndiff.histExtra";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // The name of NG kind n in the show/hide kinds table; false when there is no such kind (no
    // table: no kinds).
    Slot<bool(long n, std::string* name, std::string* comment)> GetInspectKind{
        "GetInspectKind", [](long, std::string*, std::string*) { return false; }};
};
HistExtraHooks& histExtraHooks();

// A value of the dictionary as an integer (Booleans 0/1, reals truncated) or as a real; 0 when
// missing.
long extraInt(const q7n::plist::Value& dict, std::string_view key);
double extraReal(const q7n::plist::Value& dict, std::string_view key);

// The camera button's image for a camera set number (0 = none).
const char* extraCameraImage(long fwGainIndex);

// The NG-kind pop-up's titles: the first item kept, then one per kind of the table (kind n at
// index n); a title already present gets "_n" appended until it is new.
std::vector<std::string> HistExtraKindTitles(std::string_view firstItem);

// The dictionary of the object as the Data model fills it (preference values as they are now).
q7n::plist::Value HistExtraDictionary(OBJ** obj);

// The sheet's buttons by tag. The chooser opens the temporary camera-set chooser with the current
// set and the dialog code and answers the chosen set or kExtraNoSetChosen.
using HistExtraSetChooser = std::function<int(int currentSet, short dialog)>;
void dialogAction(HistExtraSheet& sheet, int tag, const HistExtraSetChooser& chooseSet);

// Writes an OK'd dictionary into the object and the preference record (the camera and lighting
// switches included, each followed by a new picture) and counts the change.
void HistExtraApply(OBJ** obj, const HistExtraSheet& sheet);

// Runs the sheet for the edited object (gParam): refuses another object than the selected one,
// prepares the object and the dictionary, runs the sheet through `run` (which answers its stop
// code) and applies it on OK. False when no sheet was run.
using HistExtraRunner = std::function<int(HistExtraSheet& sheet)>;
bool openExtra(const HistExtraRunner& run);

} // namespace q7n::learndiff

extern template class q7n::hooks::Hooks<q7n::learndiff::HistExtraHooks>;
