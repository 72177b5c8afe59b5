// The OCR check of an OCR object and the operations the inspection run calls around it.
//
// Invariants:
//  - Nothing reads an image unless the add-in's reading is usable and switched on (availability 2).
//  - The check keeps nothing between calls besides what it writes into the object and its
//    dictionary; the object's rectangle is the same after the check as before, also when an
//    exception from the add-in client or the archiver passes through.
//  - A set whose picture cannot be made (no memory for a world or a buffer) leaves the object NG
//    with a message, never passed unread; a set of another gain set leaves the object untouched.
//  - The key input backs up the three barcode texts only while its panel is open, and every loader
//    frame goes through the machine's one sender (28 ms apart).
#include "checks/matching/ocr_check.h"

#include <algorithm>
#include <cmath>

#include "camera/live_view_step.h"
#include "checks/matching/ocr_client.h"
#include "checks/matching/ocr_param.h"
#include "files/barcode_change.h"
#include "machine/barcode_reader.h"
#include "machine/controller_events.h"
#include "machine/doors_signals.h"
#include "machine/loader_channel.h"
#include "machine/loader_hooks.h"
#include "machine/machine_events.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_record.h"
#include "model/settings/prefers.h"
#include "review/velkora_addin.h"

Q7N_HOOK_BAG(q7n::matching::OCRRunHooks)
Q7N_HOOK_BAG(q7n::matching::OCREditorHooks)

using namespace q7n;
using namespace q7n::matching;

namespace {

// Preference bits: the add-in switch (word at 2086), lot auto-preservation (word at 2122) and the
// key-input mode (word at 2030: bit 4 key input at the run, bit 5 text input in the review).
constexpr UInt32 kOCRSwitchBit = 0x1;
constexpr UInt32 kLotAutoPreservationBit = 0x20;
constexpr UInt32 kKeyInputRunBit = 0x10;
constexpr UInt32 kKeyInputReviewBit = 0x20;

constexpr std::uint64_t kDistanceMax = UINT64_MAX;
// 2^64: the first double that no longer converts to a 64-bit unsigned integer.
constexpr double kTwoTo64 = 18446744073709551616.0;

bool oc_isNG(OBJ** obj) {
    return ((**obj).flags & kObjFlagNG) != 0;
}

plist::Array oc_readError() {
    return {plist::Value(plist::Dict{{"ocr_text", plist::Value(kOCRReadError)}})};
}

const std::string* oc_textOf(const plist::Value& result) {
    const plist::Value* t = result.find("ocr_text");
    return t ? t->string() : nullptr;
}

// UTF-16 units of a UTF-8 text; a malformed byte counts as one unit of its own value.
std::u16string oc_utf16(std::string_view s) {
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        char32_t cp = extra == 3 ? (c & 0x07) : extra == 2 ? (c & 0x0F) : extra == 1 ? (c & 0x1F) : c;
        bool ok = c < 0x80 || (extra > 0 && c < 0xF8);
        for (int k = 1; ok && k <= extra; ++k) {
            if (i + std::size_t(k) >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        }
        if (!ok) {
            out.push_back(char16_t(c));
            ++i;
            continue;
        }
        i += std::size_t(extra) + 1;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}

// The best candidate's confidence of character i; none when the result has no candidate there.
std::optional<double> oc_bestConfidence(const plist::Value& result, std::size_t i) {
    const plist::Value* all = result.find("ocr_confidences");
    const plist::Array* chars = all ? all->array() : nullptr;
    if (!chars || i >= chars->size()) return std::nullopt;
    const plist::Array* candidates = (*chars)[i].array();
    if (!candidates || candidates->empty()) return std::nullopt;
    const plist::Value* confidence = (*candidates)[0].find("confidence");
    return confidence ? confidence->number() : std::nullopt;
}

// Compared in single precision, as the add-in reports its confidences, so that a confidence of
// exactly the rate passes whichever width it arrived in.
bool oc_belowRate(double confidence, std::int64_t ratePercent) {
    return float(confidence) < float(ratePercent) / 100.0f;
}

struct OCReadRules {
    std::u16string pattern;
    const plist::Array* advanced = nullptr; // one entry per position, when it applies
    bool rateCheck = false;
    std::int64_t rate = 80;
};

bool oc_fitsPattern(const plist::Value& result, const std::u16string& text, const OCReadRules& r) {
    if (text.size() != r.pattern.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i], p = r.pattern[i];
        const int cls = c <= 0xFF ? OCR_kindOfFormat(static_cast<unsigned char>(c)) : 0;
        if (cls == 1) {
            if (p == u'@' || p == u'?' || p == u'+') return false;
        } else {
            if (p == u'$') return false;
            if (p == u'@' && cls != 2 && cls != 3) return false;
            if (p == u'?' && cls != 2) return false;
            if (p == u'+' && cls != 3) return false;
        }
        if (r.advanced && i < r.advanced->size()) {
            const plist::Value* letters = (*r.advanced)[i].find("letters");
            const std::string* allowed = letters ? letters->string() : nullptr;
            if (allowed && !allowed->empty() && oc_utf16(*allowed).find(c) == std::u16string::npos)
                return false;
        }
        if (r.rateCheck) {
            const std::optional<double> confidence = oc_bestConfidence(result, i);
            if (confidence && oc_belowRate(*confidence, r.rate)) return false;
        }
    }
    return true;
}

// The add-in's availability answer, asked once by the review layer and remembered there.
bool oc_available() {
    return isOCRAvaiable() == 2;
}

// The gain set now applied; 0 when none.
SInt16 oc_appliedGainSet() {
    const long g = hooks::Hooks<machine::MachineEventHooks>::get().GetUserTempGainNumber();
    return g > 0 ? SInt16(g) : SInt16(0);
}

void oc_noteMessage(const char* text) {
    auto& run = ocrRunHooks();
    if (run.resultMessage(kOCRMessageSlot).empty()) run.setResultMessage(kOCRMessageSlot, text);
}

// The verdict of one judged set in the object, by process (other processes keep code 0).
void oc_setVerdict(OBJ** obj, std::int64_t process, bool passed) {
    if (passed) {
        (**obj).flags &= ~kObjFlagNG;
        if (process == 0) (**obj).ngCode = kOCRNGMatchOK;
        if (process == 1) (**obj).ngCode = kOCRNGReadOK;
        return;
    }
    (**obj).flags |= kObjFlagNG;
    if (process == 0) (**obj).ngCode = kOCRNGMatch;
    if (process == 1) (**obj).ngCode = kOCRNGRead;
}

// The dictionaries of the filter sets of `param` (its `filterArray`); the one the open editor
// selected when it edits this very object.
std::vector<plist::Dict> oc_filterSets(OBJ** obj, const plist::Dict& param) {
    std::vector<plist::Dict> sets;
    const auto it = param.find("filterArray");
    const plist::Array* all = it == param.end() ? nullptr : it->second.array();
    if (!all) return sets;
    if (ocrEditorOpenOn(obj)) {
        const int index = ocrEditorHooks().selectedFilterIndex();
        if (index >= 0 && std::size_t(index) < all->size())
            if (const plist::Dict* d = (*all)[std::size_t(index)].dict()) {
                sets.push_back(*d);
                return sets;
            }
    }
    for (const plist::Value& v : *all)
        if (const plist::Dict* d = v.dict()) sets.push_back(*d);
    return sets;
}

// Puts the object's rectangle back whichever way the check ends.
class OCRectKeeper {
public:
    explicit OCRectKeeper(OBJ** obj) : obj_(obj), rect_((**obj).rect) {}
    ~OCRectKeeper() {
        if (obj_ && *obj_) (**obj_).rect = rect_;
    }
    OCRectKeeper(const OCRectKeeper&) = delete;
    OCRectKeeper& operator=(const OCRectKeeper&) = delete;

private:
    OBJ** obj_;
    Rect rect_;
};

class OCRImageOwner {
public:
    ~OCRImageOwner() { freeOCRImage(&image); }
    OCRImage image;
};

// The first reported result's text; empty without one.
std::string oc_firstText(const plist::Dict& param) {
    const auto it = param.find("result_string");
    const plist::Array* results = it == param.end() ? nullptr : it->second.array();
    if (!results || results->empty()) return {};
    const std::string* text = oc_textOf(results->front());
    return text ? *text : std::string();
}

// A machine with the maker's in-line loader on the controller line.
bool oc_inLine() {
    return GetVelkoraInlineType() != 0 && gVelkoraInlineType != 0;
}

} // namespace

short isOCRAvaiable() {
    const int answer = review::VelkoraAddin_isHalconAvaiable();
    if (answer != 1) return short(answer);
    return short((prefs::read<UInt32>(kPrefAddInSwitch) & kOCRSwitchBit) + 1);
}

bool isLotAutoPreservationAvailable() {
    return oc_available() && (prefs::read<UInt32>(kPrefCustomerOptions) & kLotAutoPreservationBit) != 0;
}

short OCR_HasKeyInput() {
    const UInt32 word = prefs::read<UInt32>(kPrefOCRKeyInput);
    if (word & kKeyInputReviewBit) return 2;
    if (word & kKeyInputRunBit) return 1;
    return 0;
}

void OCR_setKeyInput(short mode) {
    UInt32 word = prefs::read<UInt32>(kPrefOCRKeyInput) & ~(kKeyInputRunBit | kKeyInputReviewBit);
    if (mode == 2) word |= kKeyInputReviewBit;
    if (mode == 1) word |= kKeyInputRunBit;
    prefs::write<UInt32>(kPrefOCRKeyInput, word);
}

Boolean CheckOCR(WindowRef window, GWorldPtr world, OBJ** obj, int mode) {
    if (!obj || !*obj) return false;
    (**obj).flags &= ~kObjFlagNG;
    (**obj).ngCode = 0;
    if (!oc_available()) {
        (**obj).flags |= kObjFlagNG;
        (**obj).ngCode = kOCRNGMatch;
        oc_noteMessage(kOCRNotAvailableMessage);
        return false;
    }

    OCRectKeeper keepRect(obj);
    std::optional<plist::Dict> found = paramFromObj(obj);
    if (!found) return true; // nothing to read
    plist::Dict& param = *found;

    std::vector<plist::Dict> sets;
    if (isLotAutoPreservationAvailable()) sets = oc_filterSets(obj, param);
    if (sets.empty()) {
        param["kindOfWorld"] = plist::Value(static_cast<long long>(ocrKindOfWorldOf(obj)));
        sets.push_back(param);
    }

    const std::int64_t process = ocrInt(param, "ocr_proc", 0);
    const SInt16 applied = oc_appliedGainSet();
    const bool editorOpen = ocrEditorOpenOn(obj);
    bool lastFailed = false;
    for (const plist::Dict& set : sets) {
        // A set of another gain set is judged in the capture of its own set.
        if (decodeKindOfWorld(ocrInt(set, "kindOfWorld", 0)).gainSet != applied) continue;
        OCRImageOwner picture;
        const OCRImageStatus status = prepareOCRImage(window, world, obj, param, set, mode, &picture.image);
        if (status == OCRImageStatus::NoWorld) {
            if (!oc_isNG(obj)) break;
            continue;
        }
        if (status == OCRImageStatus::NoMemory) {
            // Not read is not passed: the object is NG and says why.
            oc_setVerdict(obj, process, false);
            oc_noteMessage(kOCRNoImageMessage);
            lastFailed = true;
            continue;
        }
        const std::optional<plist::Array> results = ocrImage(&picture.image.buffer, nullptr, 0, &param);
        if (editorOpen) ocrEditorHooks().clearDebugLog();
        OCRJudgement judged = judgeOCRResults(param, results);
        if (process == 1 && editorOpen) ocrEditorHooks().showDebugLog(judged.all);
        param["result_string"] = plist::Value(std::move(judged.reported));
        setParamToObj(obj, &param);
        oc_setVerdict(obj, process, judged.passed);
        if (!judged.passed) ocrRunHooks().setResultMessage(kOCRMessageSlot, "");
        lastFailed = !judged.passed;
        if (!oc_isNG(obj)) break;
    }
    return !lastFailed;
}

Boolean OCR_KeyInput(OBJ** obj) {
    if (!obj || !*obj || (**obj).kind != kKindOCR || !oc_available()) return false;
    std::optional<plist::Dict> param = paramFromObj(obj);
    if (!param || ocrInt(*param, "ocr_proc", 0) != 1 || OCR_HasKeyInput() != 1) return false;

    const bool inLine = oc_inLine();
    if (inLine) {
        machine::sendLoaderFrame("\x02"
                                 "E1\r\n");
        if (gVelkoraInlineType != 0) machine::sendLoaderFrame("\x02RRB\r\n");
    }
    MMCBErrorSignal(true);
    gPassDoSGIdle = 1;

    auto& reader = machine::barcodeReaderHooks();
    auto& run = ocrRunHooks();
    const std::string board = reader.GetRollPrinterBarCodeNumber();
    const std::string last = run.OCR_GetRollPrinterBarCodeNumberLast();
    const std::string sheet = run.OCR_GetRollPrinterBarCodeSheetStr();
    // The panel offers the text read.
    run.OCR_SetRollPrinterBarCodeNumberLast(oc_firstText(*param).c_str());

    bool typed = false;
    if (getBarCode_Keyboard() == 1) {
        const auto it = param->find("result_string");
        const plist::Array* results = it == param->end() ? nullptr : it->second.array();
        if (results && !results->empty()) {
            plist::Value first = results->front();
            if (plist::Dict* d = first.dict())
                d->insert_or_assign("ocr_text", plist::Value(reader.GetRollPrinterBarCodeNumber()));
            (*param)["result_string"] = plist::Value(plist::Array{std::move(first)});
        }
        setParamToObj(obj, &*param);
        (**obj).ngCode = kOCRNGReadOK;
        (**obj).flags &= ~kObjFlagNG;
        typed = true;
    }

    // The board's text first: storing it also rewrites the other two.
    reader.SetRollPrinterBarCodeNumber(board.c_str());
    run.OCR_SetRollPrinterBarCodeNumberLast(last.c_str());
    run.OCR_SetRollPrinterBarCodeSheetStr(sheet.c_str());
    gPassDoSGIdle = 0;
    if (inLine) machine::sendLoaderFrame("\x02RR0\r\n");
    MMCBErrorSignal(false);
    return typed;
}

Boolean OCR_SetToBarcode(OBJ** obj) {
    if (!obj || !*obj || (**obj).kind != kKindOCR) return false;
    const std::optional<plist::Dict> param = paramFromObj(obj);
    if (!param || ocrInt(*param, "ocr_proc", 0) != 1 || !ocrBool(*param, "toBarcode")) return false;
    auto& reader = machine::barcodeReaderHooks();
    reader.SetRollPrinterBarCodeNumber("");
    bool set = false;
    if (!oc_isNG(obj)) {
        const auto it = param->find("result_string");
        const plist::Array* results = it == param->end() ? nullptr : it->second.array();
        if (results && !results->empty()) {
            const std::string* text = oc_textOf(results->front());
            reader.SetRollPrinterBarCodeNumber(text ? text->c_str() : "");
            set = true;
        }
    }
    ocrRunHooks().OCR_SetRollPrinterBarCodeNumberLast("");
    const SInt16 block = (**obj).blockNo;
    machine::loaderHooks().addBlockBarCodeNumber(reader.GetRollPrinterBarCodeNumber(),
                                                 block != 0 ? long(block) : -1L);
    return set;
}

Boolean OCR_SetInspectionLighting(OBJ** obj, SInt16 gainSet) {
    if (!obj || !*obj || !isLotAutoPreservationAvailable()) return false;
    const std::optional<plist::Dict> param = paramFromObj(obj);
    if (!param) return false;
    const auto it = param->find("filterArray");
    const plist::Array* sets = it == param->end() ? nullptr : it->second.array();
    if (!sets) return false;
    for (const plist::Value& v : *sets) {
        const plist::Dict* set = v.dict();
        if (!set) continue;
        const OCRWorldKind kind = decodeKindOfWorld(ocrInt(*set, "kindOfWorld", 0));
        if (kind.gainSet != gainSet) continue;
        (**obj).worldNo = gainSet != 0 ? UInt8(0) : kind.lighting;
        (**obj).gainSet = gainSet;
        return true;
    }
    return false;
}

void OCR_ResetInspectionLighting() {
    if (!isLotAutoPreservationAvailable()) return;
    const SInt16 applied = oc_appliedGainSet();
    if (applied == 0) return;
    for (OBJ** o = getHeadObj(); o; o = obj::next(o))
        if ((**o).kind == kKindOCR && (**o).gainSet == applied) OCR_SetInspectionLighting(o, 0);
}

namespace q7n::matching {

OCRJudgement judgeOCRResults(const plist::Dict& param, const std::optional<plist::Array>& results) {
    OCRJudgement j;
    if (!results || results->empty()) {
        j.reported = oc_readError();
        return j;
    }
    j.all = *results;
    const std::int64_t process = ocrInt(param, "ocr_proc", 0);
    std::vector<std::size_t> candidates;
    std::string expected;
    if (process == 0) {
        expected = ocrString(param, "match_string");
        for (std::size_t i = 0; i < results->size(); ++i) {
            const std::string* text = oc_textOf((*results)[i]);
            if (!text) continue;
            if (*text == expected) {
                j.passed = true;
                j.reported = {(*results)[i]};
                return j;
            }
            candidates.push_back(i);
        }
    } else if (process == 1) {
        OCReadRules rules;
        rules.pattern = oc_utf16(ocrString(param, "format_string"));
        rules.rateCheck = ocrBool(param, "check_by_recognition_rate");
        rules.rate = ocrInt(param, "recognition_rate", 80);
        if (ocrBool(param, "is_advanced_settings")) {
            const auto it = param.find("advancedFormat");
            if (it != param.end()) rules.advanced = it->second.array();
        }
        if (rules.pattern.empty()) {
            const plist::Value& first = results->front();
            const std::string* text = oc_textOf(first);
            const std::size_t length = text ? oc_utf16(*text).size() : 0;
            j.passed = true;
            for (std::size_t i = 0; rules.rateCheck && i < length; ++i) {
                const std::optional<double> confidence = oc_bestConfidence(first, i);
                if (confidence && oc_belowRate(*confidence, rules.rate)) j.passed = false;
            }
            j.reported = {first};
            return j;
        }
        for (std::size_t i = 0; i < results->size(); ++i) {
            const std::string* text = oc_textOf((*results)[i]);
            if (text && oc_fitsPattern((*results)[i], oc_utf16(*text), rules)) {
                j.passed = true;
                j.reported = {(*results)[i]};
                return j;
            }
            if (text) candidates.push_back(i);
        }
    } else {
        j.reported = oc_readError();
        return j;
    }

    if (candidates.size() >= 2) {
        std::size_t best = candidates.front();
        std::uint64_t bestDistance = kDistanceMax;
        bool first = true;
        for (std::size_t i : candidates) {
            const std::uint64_t d = ocrCandidateDistance(expected, *oc_textOf((*results)[i]));
            if (first || d < bestDistance) {
                best = i;
                bestDistance = d;
                first = false;
            }
        }
        j.reported = {(*results)[best]};
    } else if (candidates.size() == 1) {
        j.reported = *results;
    } else {
        j.reported = oc_readError();
    }
    return j;
}

std::uint64_t ocrCandidateDistance(std::string_view expected, std::string_view text) {
    const std::u16string m = oc_utf16(expected), t = oc_utf16(text);
    const std::size_t length = std::max(m.size(), t.size());
    std::uint64_t distance = 0;
    for (std::size_t j = 0; j < length; ++j) {
        const unsigned a = j < m.size() ? m[j] : 0u, b = j < t.size() ? t[j] : 0u;
        const std::uint64_t d = a > b ? a - b : b - a;
        if (d == 0) continue;
        if (a != 0 && b != 0) {
            distance = distance > kDistanceMax - d ? kDistanceMax : distance + d;
            continue;
        }
        // A missing character weighs by its place; beyond 2^64 the distance stays at the largest
        // value instead of an undefined conversion.
        const double weighed = double(d) * std::pow(10.0, double(j)) + double(distance);
        distance = weighed < kTwoTo64 ? std::uint64_t(weighed) : kDistanceMax;
    }
    return distance;
}

bool ocrEditorOpenOn(OBJ** obj) {
    return obj != nullptr && ocrEditorHooks().current_obj() == obj;
}

} // namespace q7n::matching
