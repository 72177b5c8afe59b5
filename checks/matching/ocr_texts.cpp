// The result phrase, the line strings and the small result operations of OCR objects. Every text
// is built whole and then cut at the caller's buffer size, so a long read text never runs past a
// buffer.
#include "checks/matching/ocr_texts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "checks/matching/ocr_check.h"
#include "checks/matching/ocr_param.h"
#include "model/objects/obj_record.h"
#include "model/stamps/pack_record.h"
#include "platform/cocoa/small_controls.h"
#include "platform/system/text_encoding.h"

namespace {

using q7n::plist::Array;
using q7n::plist::Dict;
using q7n::plist::Value;

// The verdict words of the line strings: fixed, not translated.
constexpr char kOCRLanWords[5][32] = {"Match OK", "Match NG", "Read OK", "Read NG", ""};
// Size of each work buffer in OCR_GetInspectionResultStringForLAN: texts are cut at 1023 bytes
// there, before the marks are put around them.
constexpr std::size_t kOCRLanWorkSize = 1024;

// text into dst of size bytes, cut there, always ended (nothing for a buffer without room).
void ocrPutCut(char* dst, long size, const std::string& text) {
    if (!dst || size <= 0) return;
    // One byte is held back for the closing zero: "12345" into 4 bytes becomes "123". The test
    // above keeps a size of 0 from turning into a huge count.
    const std::size_t n = std::min<std::size_t>(text.size(), std::size_t(size - 1));
    std::memcpy(dst, text.data(), n);
    dst[n] = 0;
}

// The C text of a buffer of size bytes that may lack its end.
std::string ocrHeld(const char* src, long size) {
    if (!src || size <= 0) return {};
    // strnlen stops at size, so a buffer without a closing zero is read to its end and no further.
    return std::string(src, strnlen(src, std::size_t(size)));
}

std::string ocrLocalised(const char* key) {
    char buffer[1024] = {};
    GetCStringsByKey(key, buffer);
    // Ends the text by force, so the conversion to std::string below cannot run past the buffer.
    buffer[sizeof buffer - 1] = 0;
    return buffer;
}

// Null both for a missing key and for a value that is not an array; callers treat either as
// nothing read.
const Array* ocrResults(const Dict& d) {
    const auto it = d.find("result_string");
    return it == d.end() ? nullptr : it->second.array();
}

// An entry of another kind gives an empty text instead of being dropped, so the separators still
// show its place: "A", such an entry and "C" join as "A,,C" in the LAN text.
std::string ocrEntryText(const Value& entry) {
    const Dict* e = entry.dict();
    return e ? q7n::matching::ocrString(*e, "ocr_text") : std::string();
}

// Either code passes whatever ocr_proc says; the callers choose the matching words from ocr_proc
// themselves.
bool ocrPassingCode(SInt16 code) {
    return code == kOCRNGMatchOK || code == kOCRNGReadOK;
}

} // namespace

// The early returns leave the caller's text as it was. Past them the buffer is overwritten, and
// for a process other than 0 or 1 the short form is empty.
void OCR_GetInspectionResultString(OBJ** obj, char* text, long size, Boolean shortForm) {
    using namespace q7n::matching;
    if (!obj || !*obj || !text || size <= 0 || ocrEditorOpenOn(obj)) return;
    // The caller's buffer already holds the slot's own message (for example that OCR is not
    // available): it stays.
    if ((**obj).ngCode == kOCRNGMatch && !ocrRunHooks().resultMessage(kOCRMessageSlot).empty()) return;
    const auto param = paramFromObj(obj);
    if (!param) return;
    const std::int64_t proc = ocrInt(*param, "ocr_proc");
    const bool passed = ocrPassingCode((**obj).ngCode);
    std::string out;
    if (proc == 0)
        out = ocrLocalised(passed ? "OCR Match OK" : "OCR Match NG");
    else if (proc == 1)
        out = ocrLocalised(passed ? "OCR Read OK" : "OCR Read NG");
    if (!shortForm) {
        if (proc == 0)
            out += " [" + ocrString(*param, "match_string") + "]";
        else if (proc == 1)
            out += " ";
        // For process 1 with the entries "AB" and "12", " AB, 12" follows the verdict phrase.
        if (const Array* results = ocrResults(*param))
            for (std::size_t i = 0; i < results->size(); ++i) {
                if (i > 0) out += ", ";
                out += ocrEntryText((*results)[i]);
            }
    }
    ocrPutCut(text, size, out);
}

// Adds the verdict and the read texts to what the buffers already hold, while the scores replace
// theirs. It answers false only for a passing object whose sendToLAN is off, before a buffer is
// touched. A null object or one without a dictionary answers true and leaves the buffers
// unchanged.
Boolean OCR_MakeInspectionResultStringForLAN(OBJ** obj, char* ocr, long ocrSize, char* ocd, long ocdSize,
                                             char* ocs, long ocsSize) {
    using namespace q7n::matching;
    if (!obj || !*obj) return true;
    const auto param = paramFromObj(obj);
    if (!param) return true;
    const std::int64_t proc = ocrInt(*param, "ocr_proc");
    int word;
    if (ocrPassingCode((**obj).ngCode)) {
        // Only a passing result can be held back; a failing one goes out whatever sendToLAN says.
        // A missing key counts as off.
        if (!ocrBool(*param, "sendToLAN")) return false;
        word = proc == 1 ? 2 : 0;
    } else {
        // Index 4 is the empty word, for a failing object whose process is neither 0 nor 1.
        word = proc == 1 ? 3 : (proc == 0 ? 1 : 4);
    }

    std::string verdict = ocrHeld(ocd, ocdSize);
    // A buffer holding "Read OK" becomes "Read OK,Read NG" after a failed read; an empty one gets
    // the bare word.
    verdict += verdict.empty() ? kOCRLanWords[word] : std::string(",") + kOCRLanWords[word];
    ocrPutCut(ocd, ocdSize, verdict);

    const Array* results = ocrResults(*param);
    std::string texts = ocrHeld(ocr, ocrSize);
    if (results)
        for (std::size_t i = 0; i < results->size(); ++i) {
            if (i > 0) texts += ",";
            texts += ocrEntryText((*results)[i]);
        }
    ocrPutCut(ocr, ocrSize, texts);

    // openOCRParam wrote this flag, so it tells what the add-in answered when the settings were
    // last opened and stored, not what it would answer now.
    if (proc == 1 && ocrBool(*param, "halcon12_available")) {
        char number[32];
        // The threshold leads the scores: with a rate of 80 and first candidates A at 0.98 and B
        // at 0.75, the text is "80,A:98.0B:75.0".
        std::snprintf(number, sizeof number, "%d,", int(ocrInt(*param, "recognition_rate")));
        std::string scores = number;
        if (results)
            for (const Value& entry : *results) {
                const Value* conf = entry.find("ocr_confidences");
                const Array* chars = conf ? conf->array() : nullptr;
                if (!chars) continue;
                for (const Value& ch : *chars) {
                    const Array* candidates = ch.array();
                    // Only the first candidate of each character is used. A character without a
                    // usable one is left out of the scores, and its other candidates are not
                    // tried.
                    if (!candidates || candidates->empty() || !candidates->front().dict()) continue;
                    const Dict& best = *candidates->front().dict();
                    std::snprintf(number, sizeof number, ":%.1f", ocrReal(best, "confidence") * 100.0);
                    scores += ocrString(best, "class") + number;
                }
            }
        ocrPutCut(ocs, ocsSize, scores);
    }
    return true;
}

// Accepts an OCR object or a pack. On false the caller's buffers stay as they were.
Boolean OCR_GetInspectionResultStringForLAN(OBJ** obj, char* ocr, long ocrSize, char* ocd, long ocdSize,
                                            char* ocs, long ocsSize) {
    if (!obj || !*obj) return false;
    OBJ** src = nullptr;
    if ((**obj).kind == kKindOCR) {
        src = obj;
    } else if ((**obj).kind == kKindPACK) {
        if (SymbolObjUni** rec = q7n::pack::record(obj)) {
            const long n = q7n::pack::packEntries(rec);
            // The first OCR instance found stands for the whole pack; the loop stops there and
            // later ones are not reported.
            for (long i = 0; i < n && !src; ++i)
                if (OBJ** m = q7n::pack::instance(rec, i); m && *m && (**m).kind == kKindOCR) src = m;
        }
    }
    if (!src) return false;
    // Must start zeroed: OCR_MakeInspectionResultStringForLAN appends to what it finds, and may
    // leave the scores untouched.
    char texts[kOCRLanWorkSize] = {}, verdict[kOCRLanWorkSize] = {}, scores[kOCRLanWorkSize] = {};
    if (!OCR_MakeInspectionResultStringForLAN(src, texts, sizeof texts, verdict, sizeof verdict, scores,
                                              sizeof scores))
        return false;
    ocrPutCut(ocr, ocrSize, std::string("^OCR") + texts + "^/OCR");
    ocrPutCut(ocd, ocdSize, std::string("^OCD") + verdict + "^/OCD");
    // An empty score text means none were made, and the caller's ocs is then left alone instead of
    // receiving empty marks.
    if (scores[0]) ocrPutCut(ocs, ocsSize, std::string("^OCS") + scores + "^/OCS");
    return true;
}

// Rewrites the attachment without the read texts; the object's ngCode and the other keys stay.
void OCR_ClearInspectionResult(OBJ** obj) {
    if (!obj || !*obj) return;
    auto param = paramFromObj(obj);
    if (!param) return;
    param->erase("result_string");
    setParamToObj(obj, &*param);
}

// name must have room for kOCRStampNameSize bytes. It is emptied once the object qualifies, so a
// later false leaves an empty name, while a false from the first test leaves it unchanged.
Boolean OCR_GetRecommendStampName(OBJ** obj, char* name) {
    if (!obj || !*obj || !name || (**obj).kind != kKindOCR || (**obj).stampNo != 0) return false;
    name[0] = 0;
    auto param = paramFromObj(obj);
    if (!param) return false;
    const auto it = param->find("recommendName");
    if (it == param->end()) return false;
    bool offered = false;
    if (const std::string* text = it->second.string()) {
        // The cast matters where char is signed: bytes from 128 up would be negative there and
        // pass as ASCII.
        const bool ascii = std::all_of(text->begin(), text->end(),
                                       [](char ch) { return static_cast<unsigned char>(ch) < 128; });
        if (ascii && !text->empty()) {
            ocrPutCut(name, kOCRStampNameSize, *text);
            offered = true;
        }
    }
    // Offered once: the name goes with this answer.
    param->erase(it);
    // Also reached when the name was refused as empty, non-ASCII or not a text, so a refused name
    // is dropped as well.
    setParamToObj(obj, &*param);
    return offered;
}

namespace q7n::matching {

int ocrEffectiveDirection(OBJ** obj, const plist::Dict& param) {
    if (!obj || !*obj) return 0;
    const int stored = int(ocrInt(param, "ocr_direction"));
    // openOCRParam has already added the quarter turns to the dictionary being edited; adding them
    // here would turn it twice.
    if (ocrEditorOpenOn(obj)) return stored;
    // The second modulo brings a negative stored value into 0..3: -1 without a turn gives 3.
    // Stored 3 with 2 turns gives 1.
    return (((stored + ((**obj).rollFlag & 3)) % 4) + 4) % 4;
}

int ocrEffectiveDirection(OBJ** obj) {
    if (!obj || !*obj) return 0;
    const auto param = paramFromObj(obj);
    return param ? ocrEffectiveDirection(obj, *param) : 0;
}

// The upper four indexes are the directions with sendToLAN on: direction 3 gives 7 with it and 3
// without. ocrInt reads a stored true as 1.
int ocrDirectionIconIndex(OBJ** obj, const plist::Dict& param) {
    return (ocrInt(param, "sendToLAN") != 0 ? 4 : 0) + ocrEffectiveDirection(obj, param);
}

// Without an object or a dictionary the answer is 2, the same index ocrDirectionIconName falls
// back to, and not the 0 that ocrEffectiveDirection gives.
int ocrDirectionIconIndex(OBJ** obj) {
    if (!obj || !*obj) return 2;
    const auto param = paramFromObj(obj);
    return param ? ocrDirectionIconIndex(obj, *param) : 2;
}

std::string ocrDirectionIconName(int index) {
    char name[32];
    // With the editor open the direction is not reduced to 0..3, so an index can fall outside
    // 0..7; it then names OCR_DIR2.
    std::snprintf(name, sizeof name, "OCR_DIR%d", (index >= 0 && index < 8) ? index : 2);
    return name;
}

const char* TempCalibIconTransformer::transformedValue(long value) {
    // The limit belongs to the lower side: 100 leads to "145.png" and 101 to "144.png" in
    // transformedImage.
    return value <= 100 ? "145" : "144";
}
NSImagePtr TempCalibIconTransformer::transformedImage(long value) {
    return cocoa::namedImage(std::string(transformedValue(value)) + ".png");
}

} // namespace q7n::matching
