// The result text of an object. A text is built as a std::string and cut to kResultTextMax bytes
// only when it is copied out, so no format step can run past the caller's buffer.
#include "inspection/results/result_text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "camera/digital_zoom.h"
#include "checks/matching/ocr_texts.h"
#include "files/barcode_change.h"
#include "inspection/board_view_port.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/judge/code_reading.h"
#include "inspection/results/result_hooks.h"
#include "model/objects/obj_info.h"
#include "model/settings/prefers.h"
#include "model/stamps/pack_record.h"
#include "platform/geometry/units.h"
#include "platform/log/message_strings.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/memory.h"

namespace {

using q7n::obj::get;

constexpr short kResultList = 138;
constexpr short kMoreResultList = 129;
constexpr UInt32 kFlagRedWorld = 0x200;         // bit 9
constexpr UInt32 kFlagBlackWhite = 0x10000;     // bit 16
constexpr UInt32 kFlagSearchLimits = 0x1000000; // bit 24
constexpr SInt16 kGroupShowResult = 0x800;      // group flags bit 11
constexpr OSType kSlblCode = 0x534C424C;        // 'SLBL'

// Runs the formatter twice: the first pass measures, the second writes into a string of that size.
// The argument list is copied first because a pass uses it up, and an error or empty result gives
// an empty string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    va_list a;
    va_start(a, fmt);
    va_list b;
    va_copy(b, a);
    const int n = std::vsnprintf(nullptr, 0, fmt, a);
    va_end(a);
    std::string out(n > 0 ? std::size_t(n) : 0, '\0');
    if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, b);
    va_end(b);
    return out;
}

// A localised text used as a format for one double: it is taken only when its one conversion is
// a plain %f (with flags, width and precision), so that a damaged string table cannot make the
// formatter read arguments that are not there; otherwise the fallback is used.
std::string oneFloatFormat(const std::string& text, const char* fallback) {
    // Walks the text for conversions, stepping over %% pairs. "From the Base line %0.2fmm" counts
    // one and is accepted; %ld or a lone % at the end gives the fallback at once, and a final
    // count of zero or two gives it too.
    int conversions = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        if (i + 1 < text.size() && text[i + 1] == '%') {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < text.size() && (std::strchr("0123456789.-+ #", text[j]) != nullptr)) ++j;
        if (j >= text.size() || text[j] != 'f') return fallback;
        ++conversions;
        i = j;
    }
    return conversions == 1 ? text : std::string(fallback);
}

std::string listText(short list, short index) {
    const char* s = getCStrings(list, index);
    return s ? std::string(s) : std::string();
}

std::string keyText(const char* key) {
    char buffer[1024] = {};
    GetCStringsByKey(key, buffer);
    return buffer;
}

SInt16 kindOf(OBJ** o) {
    return (**o).kind;
}
UInt32 flagsOf(OBJ** o) {
    return (**o).flags;
}
bool isNG(OBJ** o) {
    return (flagsOf(o) & kObjFlagNG) != 0;
}
int codeOf(OBJ** o) {
    return UInt16((**o).ngCode) & 0xFF;
}

bool prefBit(std::size_t offset, UInt8 bit) {
    return (q7n::prefs::read<UInt8>(offset) & bit) != 0;
}
bool prefSet(std::size_t offset) {
    return q7n::prefs::read<SInt32>(offset) != 0;
}

// The members of a pack, in entry order (none for another kind).
template <class F> OBJ** firstMember(OBJ** pack, F&& wanted) {
    // Another kind gives null here, so callers can ask about any object without testing its kind
    // first; null also covers a pack without a record or without a wanted member.
    if (kindOf(pack) != kKindPACK) return nullptr;
    SymbolObjUni** rec = q7n::pack::record(pack);
    if (!rec) return nullptr;
    const long n = q7n::pack::packEntries(rec);
    for (long i = 0; i < n; ++i)
        if (OBJ** m = q7n::pack::instance(rec, i); m && *m && wanted(m)) return m;
    return nullptr;
}

bool isCodeReading(OBJ** o) {
    const SInt16 k = kindOf(o);
    if (k >= 203 && k <= 208 && k != kKindEP) return true;
    return k == kKindPACK && get<SInt16>(o, kObjPackCode) != 0;
}

std::string positionText(OBJ** from, int value) {
    const bool zoomed = (flagsOf(from) & kObjFlagZoomed) != 0;
    const long real = q7n::camera::pixelToRealZoom(long(value), zoomed ? 1 : 0);
    char buffer[kLengthTextSize] = {};
    robLong2Str(buffer, SInt32(real));
    return buffer;
}

// The ball count of a solder-ball result block, 0 when the block is missing or not one.
long slblCount(OBJ** o) {
    Handle h = q7n::IdToHandle(get<UInt32>(o, kObjPointMem));
    // The block starts with a 4-byte code and holds the 2-byte count at offset 6, hence the
    // minimum of 8 bytes. memcpy reads both without relying on alignment.
    if (!h || !*h || GetHandleSize(h) < 8) return 0;
    OSType code;
    SInt16 count;
    std::memcpy(&code, *h, 4);
    std::memcpy(&count, *h + 6, 2);
    return code == kSlblCode ? count : 0;
}

// The free-text result of codes 100 and above, with the member's value appended.
std::string freeText(OBJ** obj, int c, unsigned char& detail) {
    std::string text;
    if (const char* m = getUniInspectionResultMessage(c - 100)) text = m;
    OBJ** src = obj;
    // For a pack the value comes from the first NG member whose kind and code fit the cases below;
    // code 109 is left out of this search. Without such a member the pack itself stays the source.
    if (kindOf(obj) == kKindPACK && c != 109) {
        OBJ** member = firstMember(obj, [c](OBJ** m) {
            if (!isNG(m)) return false;
            const int mc = codeOf(m);
            switch (kindOf(m)) {
            case kKindHISTs:
                return mc == 100;
            case kKindDONUT:
                return mc == 108;
            case kKindSLIT:
                return mc == 103 || mc == 104;
            case kKindOCR:
                return mc == c;
            default:
                return false;
            }
        });
        if (member) src = member;
    }
    const long score = (**src).score;
    switch (kindOf(src)) {
    case kKindHISTs:
        text += format(" %ld%%", score);
        break;
    case kKindSLIT:
        // The score is held in hundredths here, so 250 is shown as 2.50.
        text += format(" %0.2f", double(score) / 100);
        break;
    case kKindCCCC:
        text += format("  %ld/%d", score, int(get<SInt16>(src, kObjThreshold)));
        break;
    case kKindDONUT:
        if (codeOf(src) == 108) text += format("  %ld%%", long(get<SInt32>(src, kObjMeasureValue)));
        break;
    default:
        break;
    }
    char buffer[kResultTextMax + 1] = {};
    // detail is a reference to the caller's flag: clearing it for 127 and 128 keeps
    // GetResultString from asking for the length text again or adding a position. When the hook
    // answers false, the message built above stays.
    if (c == 127 || c == 128) {
        auto& hooks = q7n::inspection::resultHooks();
        if (hooks.LengthMeasure_GetInspectionResultString(obj, buffer, 512, 1, detail)) text = buffer;
        detail = 0;
    } else if (c == 131 || c == 134 || c == 138 || c == 139) {
        // The OCR text replaces the message, except where the check left its own message in the
        // slot (the buffer then keeps it).
        std::snprintf(buffer, sizeof buffer, "%s", text.c_str());
        ::OCR_GetInspectionResultString(obj, buffer, 512, detail);
        text = buffer;
    }
    return text;
}

// Maps a code to its entry in the result list. 0 means no entry: the caller then tries its own
// branches, and for codes 11, 12, 13, 15 and 16 without `all` none applies, so their base text
// stays empty.
short listIndexOf(int c, bool all) {
    switch (c) {
    case 0:
        return 15;
    case 1:
        return 16;
    case 2:
        return 17;
    case 3:
        return 18;
    case 4:
        return 19;
    case 5:
        return 20;
    case 6:
        return 21;
    case 7:
        return 23;
    case 8:
        return 26;
    case 9:
        return 27;
    case 10:
        return 28;
    case 11:
        return all ? 32 : 0;
    case 12:
        return all ? 33 : 0;
    case 13:
        return all ? 34 : 0;
    case 15:
        return all ? 35 : 0;
    case 16:
        return all ? 36 : 0;
    case 17:
        return 37;
    case 18:
        return 38;
    case 19:
        return 39;
    case 20:
        return 40;
    case 24:
        return 44;
    case 27:
        return 46;
    case 28:
        return 52;
    case 29:
        return 53;
    case 50:
        return 50;
    case 51:
        return 51;
    default:
        break;
    }
    // These codes share entry 22. Codes with a branch of their own in GetResultString, such as 21
    // to 23 and 54 to 59, are left out of the ranges, since a nonzero index here would hide that
    // branch.
    if (c == 14 || c == 25 || (c >= 31 && c <= 49) || c == 52 || c == 53 || (c >= 60 && c <= 99)) return 22;
    return 0;
}

void copyOut(const std::string& text, char* dst) {
    const std::size_t n = std::min(text.size(), kResultTextMax);
    std::memcpy(dst, text.data(), n);
    dst[n] = 0;
}

} // namespace

// Builds the text in stages: a base text from the code, then score or gap details, comment, length
// measurement and position. Some later stages replace the whole text, so their order decides what
// is shown. A null object or code 255 leaves dst empty.
void GetResultString(OBJ** obj, char* dst, unsigned char all, unsigned char detail,
                     unsigned char commentKind) {
    if (!dst) return;
    dst[0] = 0;
    if (!obj || !*obj) return;
    const int c = codeOf(obj);
    if (c == 255) return;
    const SInt16 kind = kindOf(obj);

    // The label, and the base-line distance of a pack that measures from base lines.
    std::string label = listText(kResultList, 47);
    const bool baseLinePack = kind == kKindPACK && get<SInt16>(obj, kObjBaseLineSwitch) != 0;
    if (baseLinePack) {
        if (get<SInt16>(obj, kObjBaseLineFoundH) != 0 || get<SInt16>(obj, kObjBaseLineFoundV) != 0) {
            const auto m = q7n::obj::measureOffsetOf(obj);
            // The offset with the larger magnitude is shown with its sign: h = -30 and v = 12 give
            // -0.30, the values being hundredths of a millimetre. On equal magnitudes v is taken.
            const int larger = std::abs(m.h) > std::abs(m.v) ? m.h : m.v;
            label = format(
                oneFloatFormat(keyText("From the Base line %0.2fmm"), "From the Base line %0.2fmm").c_str(),
                double(larger) / 100);
        } else {
            label = keyText("A base line isn't found.");
        }
    }

    // Position strings in board units.
    std::string x, y;
    bool positionFromMember = false;
    const bool groupShown = (**obj).groupNo != 0 && ((**obj).groupFlags & kGroupShowResult) != 0;
    // x and y are filled for a shown group, for a detailed text with the review option, or for an
    // object with search limits. A base-line pack skips this, so both stay empty for it.
    if (!baseLinePack &&
        (groupShown || (detail && prefBit(kPrefReviewOptions, 0x1)) || (flagsOf(obj) & kFlagSearchLimits))) {
        OBJ** from = obj;
        if (prefBit(kPrefPackOptions, 0x2) && (getSymbolObjFlag(obj) & 0x1)) {
            if (OBJ** first = firstMember(obj, [](OBJ**) { return true; })) {
                from = first;
                positionFromMember = true;
            }
        }
        const auto m = q7n::obj::measureOffsetOf(from);
        x = positionText(from, m.h);
        y = positionText(from, m.v);
        if (groupShown) label = listText(kResultList, 48);
    }

    // The text of the code.
    std::string text;
    const short index = listIndexOf(c, all != 0);
    if (index) {
        text = listText(kResultList, index);
    } else if (c == 21) {
        text = label + " X " + x;
        label.clear();
    } else if (c == 22) {
        text = label + " Y " + y;
    } else if (c == 23) {
        text = label + " X " + x + " Y " + y;
    } else if (c == 26) {
        // The angle is stored in tenths, so 125 prints as 12.5; kNoMeasuredAngle marks an angle
        // that was not measured and gets words in place of a number.
        const SInt16 angle = get<SInt16>(obj, kObjCellAidTheta);
        text = angle == kNoMeasuredAngle
                   ? keyText("Theta can't be measured")
                   : format("%s %0.1f", listText(kResultList, 45).c_str(), angle / 10.0);
    } else if (c == 30) {
        text = keyText("Blowhole founds");
    } else if (c == 54) {
        text = listText(kMoreResultList, 90);
    } else if (c == 55) {
        text = listText(kMoreResultList, 88);
    } else if (c == 56) {
        text = "There is no handle of CellAid2.";
    } else if (c >= 57 && c <= 59) {
        static const char* const keys[] = {"Missing of parts", "Parts loosens", "Parts Height Error"};
        text = keyText(keys[c - 57]);
        if (detail) text += "^3D ";
        text += format(" %.3f", get<SInt32>(obj, kObjMeasureValue) / 1000.0);
    } else if (c >= 100) {
        text = freeText(obj, c, detail);
    }

    // Scores, code reading and lead gaps of the plain verdict texts.
    if (index == 15 || index == 16 || index == 52 || index == 53) {
        // The entries let in here belong to codes 0, 1, 28 and 29. For code 29 the score's sign is
        // turned, so a score of -12 prints as 12%; the other three print it as it is.
        const long score = (**obj).score;
        if (kind == kKindRECT || kind == kKindOVAL || kind == kKindRGN || kind == kKindPOLY ||
            kind == kKindST05)
            text += index == 53 ? format(" %ld%%", -score) : format("%ld%%", score);
        if (detail && isCodeReading(obj) && isNG(obj)) text = "Read error";
        // A kKindICGAP object, or else the first such pack member with code 28 or 29, replaces the
        // text with its gap counts, expected then found: 2 expected and 4 found end in (2->4).
        OBJ** gap = kind == kKindICGAP ? obj : firstMember(obj, [](OBJ** m) {
            return kindOf(m) == kKindICGAP && (codeOf(m) == 28 || codeOf(m) == 29);
        });
        if (gap)
            text = format("%s(%d->%d)", keyText(index == 52 ? "too_many_gaps" : "too_few_gaps").c_str(),
                          int(get<UInt8>(gap, kObjGapExpected)), int(get<SInt8>(gap, kObjGapFound)));
    }

    if (commentKind) {
        const std::string comment = q7n::inspection::resultHooks().GetInspectCommnet(commentKind);
        if (!comment.empty()) text += "/" + comment;
    }
    // When there is a length measurement its text is appended and detail is cleared. That drops
    // the position suffix and lets the board-code branch further down apply to a code-reading
    // object.
    if (detail) {
        char buffer[kResultTextMax + 1] = {};
        if (q7n::inspection::resultHooks().LengthMeasure_GetInspectionResultString(obj, buffer, 128, 0, 1)) {
            text += buffer;
            detail = 0;
        }
    }
    if (detail && prefBit(kPrefReviewOptions, 0x1)) {
        const bool shape = kind == kKindRECT || kind == kKindOVAL || kind == kKindRGN || kind == kKindPOLY ||
                           kind == kKindST05 || kind == kKindSOLD;
        // A plain shape hides its position when either of the two flag bits is set; other kinds
        // hide it unless it was taken from a pack member. With x 1.25 and y 0.40 an open position
        // reads (1.25 0.40).
        const bool hidden =
            shape ? (flagsOf(obj) & (kFlagRedWorld | kFlagBlackWhite)) != 0 : !positionFromMember;
        text += hidden ? std::string("(* *)") : "(" + x + " " + y + ")";
    }
    // A code that no reader read has no text to show: its result says why.
    if (!detail && isCodeReading(obj) && codeOf(obj) != q7n::inspection::kCodeNGNoReader) {
        const std::string code = q7n::hooks::Hooks<q7n::files::BarcodeInputHooks>::get().boardBarcode();
        text = code.empty() ? std::string("Read error") : code;
    }
    if (kind == kKindV45 && get<UInt8>(obj, kObjSideCamResult) == 0) text = keyText("view45_Stamp");
    // Comes after the steps that replace the text, so the count survives them. A count of 0, which
    // also stands for an unusable block, adds nothing; 3 adds _3.
    if (kind == kKindSLBL && isNG(obj))
        if (const long n = slblCount(obj)) text += format("_%ld", n);
    copyOut(text, dst);
}

// Adds the angle to the plain result when ngCode is odd, a limit is set and the angle is above it:
// limit 50 and angle 72 add a colon, the list text and 7.2. An empty result gets no angle, and an
// angle equal to the limit is not enough.
void GetResult_ResultStr(OBJ** obj, char* dst) {
    GetResultString(obj, dst, 0, 0, 0);
    if (!dst || !dst[0] || !obj || !*obj) return;
    const SInt16 limit = get<SInt16>(obj, kObjThetaLimit);
    const SInt16 angle = get<SInt16>(obj, kObjCellAidTheta);
    if (!((**obj).ngCode & 1) || limit == 0 || !(limit < angle)) return;
    std::string text = dst;
    text += angle == kNoMeasuredAngle ? ":" + keyText("Theta can't be measured")
                                      : format(":%s %0.1f", listText(kResultList, 45).c_str(), angle / 10.0);
    copyOut(text, dst);
}

void GetResult_referenceStr(OBJ** obj, char* dst) {
    if (!dst) return;
    dst[0] = 0;
    if (!obj || !*obj) return;
    std::string text;
    char buffer[256] = {};
    if (prefSet(kPrefResultSymbol) && getObjSymbol(obj, buffer) && buffer[0])
        text = std::string(buffer) + ".";
    if (prefSet(kPrefResultComment)) {
        std::string comment;
        buffer[0] = 0;
        if (getObjComment(obj, buffer)) comment = buffer;
        // With this option the numbered inspection comment replaces the object's own, even when
        // the hook returns nothing. The number is the object's, or for a pack with 0 there, its
        // stamp number cut to one byte.
        if (prefBit(kPrefLabelStyle, 0x8)) {
            UInt8 number = get<UInt8>(obj, kObjInspectComment);
            if (!number && kindOf(obj) == kKindPACK) number = UInt8((**obj).stampNo);
            comment = q7n::inspection::resultHooks().GetInspectCommnet(number);
        }
        text += comment;
    }
    copyOut(text, dst);
}

// Joins symbol, full stop and comment for the message line, using the object's name when it has no
// comment; with nothing to show the line is cleared.
void drawCommentMsg(OBJ** obj) {
    auto& hooks = q7n::inspection::resultHooks();
    std::string text;
    if (obj && *obj) {
        char buffer[256] = {};
        if (prefSet(kPrefResultSymbol) && getObjSymbol(obj, buffer) && buffer[0])
            text = std::string(buffer) + ".";
        if (prefSet(kPrefResultComment)) {
            buffer[0] = 0;
            if (!getObjComment(obj, buffer) || !buffer[0]) getObjName(obj, buffer);
            text += buffer;
        }
    }
    if (text.empty()) {
        hooks.clearMsg();
        return;
    }
    // The name is read before drawing and written back after, so the buffer is given the name it
    // held before this message, whatever the draw does to it.
    const std::string shown = hooks.getDrawMsgName();
    hooks.drawMsgWithStyle(text, 12);
    hooks.setMegBuffer(shown);
}
