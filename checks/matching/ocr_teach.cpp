// Teaching an OCR object without the editor's window. Every step here is the one the editor runs
// at the same moment; the editor adds only what it shows and the stamp's other objects.
#include "checks/matching/ocr_teach.h"

#include <algorithm>
#include <string>

#include "checks/matching/ocr_check.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_record.h"
#include "model/stamps/stamp_copy.h"
#include "platform/system/alert_hook.h"
#include "review/velkora_addin.h"

namespace q7n::matching {

// storeEditedParam erases these just before the attachment is written, once the steps that read
// them are done; useStampName, for one, first decides whether recommendName is set. Only the top
// level is cleared, so the kindOfWorld inside a filter set stays. inCaseOfError and
// halcon12_available are not listed and remain in the stored dictionary.
const std::array<const char*, 9> kOCREditorKeys = {"result_string", "result",       "result_color",
                                                   "isNewObj",      "useStampName", "toolTips_confidence",
                                                   "kindOfWorld",   "fwGainIcon",   "viewIndex"};
// fillOCRParam gives these same keys their 0 or false in an older dictionary, so a key added here
// needs a default there as well.
const std::array<const char*, 7> kOCRFilterKeys = {"binary_level",  "reduction_blue", "reduction_green",
                                                   "reduction_red", "color_negative", "image_erode",
                                                   "image_dilate"};

// Fills gaps only, so a set copied from the object's dictionary keeps its own binary_level. The
// lighting is a snapshot: a later change to the object does not reach the set.
void initOCRFilterParam(OBJ** obj, plist::Dict& set) {
    if (set.count("filterName") == 0) set["filterName"] = plist::Value("setting 1");
    if (set.count("binary_level") == 0) set["binary_level"] = plist::Value(0);
    if (set.count("kindOfWorld") == 0) set["kindOfWorld"] = plist::Value(ocrKindOfWorldOf(obj));
}

std::optional<plist::Dict> objectToOCRParam(OBJ** obj, bool lotAutoPreservation) {
    if (!obj || !*obj) return std::nullopt;
    std::optional<plist::Dict> param;
    // An object without an attachment has no version; it skips both branches and gets a new
    // dictionary.
    const std::optional<UInt32> version = ocrParamVersion(obj);
    if (version && *version != 0) {
        runAlertPanel("", "this version is not readable.", "OK", "", "");
        return std::nullopt;
    }
    if (version) {
        param = paramFromObj(obj);
        // An attachment whose bytes cannot be read is edited as a new one.
        if (param) fillOCRParam(*param);
    }
    if (!param) param = newOCRParam(obj);
    if (lotAutoPreservation && param->count("filterArray") == 0) {
        // The copy is taken before filterArray is added, so the set does not contain the array it
        // goes into.
        plist::Dict set = *param;
        initOCRFilterParam(obj, set);
        for (const char* key : kOCRNonFilterKeys) set.erase(key);
        (*param)["filterArray"] = plist::Value(plist::Array{plist::Value(std::move(set))});
    }
    return param;
}

// Needs a valid object, which is dereferenced without a test. Run it once per opening, because
// each run adds the quarter turns to ocr_direction again.
int openOCRParam(OBJ** obj, plist::Dict& d, bool lotAutoPreservation) {
    int directionTurn = -1;
    d["viewIndex"] = plist::Value(lotAutoPreservation ? 1 : 0);
    if ((**obj).rollFlag != 0) {
        // rollFlag can be nonzero while its quarter bits are 0; the answer is then 0, not -1, and
        // the direction keeps its value.
        directionTurn = (**obj).rollFlag & kRollFlagQuarterMask;
        // Direction 3 on an object turned by 2 quarters opens as (3 + 2) % 4 = 1.
        d["ocr_direction"] = plist::Value(int((ocrInt(d, "ocr_direction", 0) + directionTurn) % 4));
    }
    d["kindOfWorld"] = plist::Value(ocrKindOfWorldOf(obj));
    d["inCaseOfError"] = plist::Value(int(OCR_HasKeyInput()));
    d["halcon12_available"] = plist::Value(review::VelkoraAddin_isHalconVersionAvaiable(12));
    return directionTurn;
}

void takeOCRFirstSetLighting(OBJ** obj, const plist::Array& filterSets, bool lotAutoPreservation) {
    if (!lotAutoPreservation || filterSets.empty()) return;
    if (const plist::Dict* first = filterSets.front().dict()) {
        // A set that names no lighting falls back to what the object already uses. Both fields are
        // written because either can be stale: 103 sets gain set 3 and clears the lighting kind, 4
        // does the reverse.
        const OCRWorldKind wk = decodeKindOfWorld(ocrInt(*first, "kindOfWorld", ocrKindOfWorldOf(obj)));
        (**obj).worldNo = wk.lighting;
        (**obj).gainSet = wk.gainSet;
    }
}

void typeOCRMatchText(plist::Dict& param, std::string_view typed) {
    // A missing match_string reads as empty, so empty typing adds no key to a dictionary that
    // lacks one.
    if (std::string(typed) != ocrString(param, "match_string"))
        param["match_string"] = plist::Value(std::string(typed));
}

// A plain lighting kind wins even when it comes later: sets of 103 and 2 give lighting 2, while
// 103 and 105 give gain set 3. Sets without a lighting, or with 0, are passed over.
OCRWorldKind ocrLightingOfSets(const plist::Array& sets) {
    OCRWorldKind out{};
    bool gainSeen = false;
    for (const plist::Value& v : sets) {
        const plist::Dict* set = v.dict();
        if (!set) continue;
        const std::int64_t kind = ocrInt(*set, "kindOfWorld", 0);
        if (kind >= 1 && kind <= 100) {
            out.lighting = UInt8(kind);
            out.gainSet = 0;
            return out;
        }
        if (kind > 100 && !gainSeen) {
            gainSeen = true;
            out.lighting = 0;
            out.gainSet = SInt16(kind - 100);
        }
    }
    return out;
}

namespace {

// Takes the dictionary by value, so the caller's own copy keeps the editor's keys and the turned
// direction.
void storeEditedParam(OBJ** o, plist::Dict param, const plist::Array& filterSets, bool lotAutoPreservation,
                      int directionTurn) {
    if (lotAutoPreservation && !filterSets.empty()) param["filterArray"] = plist::Value(filterSets);
    const SInt16 turns = (**o).rollFlag & kRollFlagQuarterMask;
    // directionTurn only tells that the opening turned the direction; the amount is read from the
    // object again. Adding 4 keeps the remainder from going negative: shown direction 1 with 2
    // turns gives (1 - 2 + 4) % 4 = 3.
    if (directionTurn >= 0 && (**o).rollFlag != 0)
        param["ocr_direction"] = plist::Value(int((ocrInt(param, "ocr_direction", 0) - turns + 4) % 4));
    // This has to follow the turning back, so that the remembered directions are free of the
    // object's rotation, and precede the erase below, which removes useStampName.
    if ((**o).stampNo == 0) {
        const int direction = int(ocrInt(param, "ocr_direction", 0));
        if (ocrIsVerticalShape(o))
            ocrRemembered().verticalDirection = direction;
        else
            ocrRemembered().horizontalDirection = direction;
        if (ocrBool(param, "useStampName", false))
            param["recommendName"] = plist::Value(ocrString(param, "match_string"));
        ocrRemembered().process = ocrInt(param, "ocr_proc", 0) != 0 ? 1 : 0;
    }
    const plist::Value* sets = param.count("filterArray") ? &param.at("filterArray") : nullptr;
    if (lotAutoPreservation && sets && sets->array()) {
        // The loop below writes into the dictionary that holds these sets, so it reads from a
        // copy.
        const plist::Array setsCopy = *sets->array();
        if (!setsCopy.empty())
            if (const plist::Dict* first = setsCopy.front().dict())
                for (const char* key : kOCRFilterKeys)
                    if (first->count(key)) param[key] = first->at(key);
        const OCRWorldKind wk = ocrLightingOfSets(setsCopy);
        (**o).worldNo = wk.lighting;
        (**o).gainSet = wk.gainSet;
    }
    for (const char* key : kOCREditorKeys) param.erase(key);
    if (param.count("inCaseOfError")) {
        const std::int64_t mode = ocrInt(param, "inCaseOfError", 0);
        // A mode of 2 or more is passed on as 2 but stored as 1, so 2 lasts for the running
        // program and does not travel with the object.
        OCR_setKeyInput(short(std::clamp<std::int64_t>(mode, 0, 2)));
        if (mode >= 2) param["inCaseOfError"] = plist::Value(1);
    }
    setParamToObj(o, &param);
}

} // namespace

void storeOCRParam(OBJ** o, const plist::Dict* param, const plist::Array& filterSets,
                   bool lotAutoPreservation, int directionTurn) {
    if (!o || !*o) return;
    if (param) storeEditedParam(o, *param, filterSets, lotAutoPreservation, directionTurn);
    setModifyDay(o);
    (**o).flags &= ~UInt32(kObjFlagNG);
    (**o).inspected = 0;
    ++upeddata;
}

bool teachOCRObj(OBJ** obj, std::string_view typed) {
    if (!obj || !*obj) return false;
    initOCRObj(obj);
    // Asked once, so that opening, lighting and storing agree on whether filter sets apply.
    const bool lot = isLotAutoPreservationAvailable();
    std::optional<plist::Dict> param = objectToOCRParam(obj, lot);
    if (!param) return false;
    const int turn = openOCRParam(obj, *param, lot);
    plist::Array sets;
    // The sets travel beside the dictionary from here on; storeOCRParam puts them back under
    // filterArray.
    if (auto it = param->find("filterArray"); it != param->end() && it->second.array())
        sets = *it->second.array();
    takeOCRFirstSetLighting(obj, sets, lot);
    typeOCRMatchText(*param, typed);
    storeOCRParam(obj, &*param, sets, lot, turn);
    return true;
}

} // namespace q7n::matching
