// The result line of a re-checked object. The text is built as a std::string, so no format step
// can run past a buffer; the line itself keeps what fits.
#include "editor/boardview/recheck_message.h"
#include "editor/boardview/draw_support.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "checks/matching/ocr_texts.h"
#include "checks/measure/length_measure.h"
#include "editor/boardview/board_coords.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/results/result_hooks.h"
#include "model/objects/board_display.h"
#include "model/objects/edit_hooks.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "model/stamps/pack_record.h"
#include "platform/geometry/units.h"
#include "platform/log/message_strings.h"
#include "platform/qd/view_ports.h"
#include "platform/resources/resources.h"
#include "platform/system/hooks.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::boardview {

namespace {

using obj::get;

constexpr short kResultList = 138;
constexpr short kMoreResultList = 129;
constexpr short kWeakColourNote = 30;          // list 138: the note of a weak colour replacement
constexpr UInt16 kWeakColourBit = 0x200;       // result code word: bit 1 of the high byte
constexpr UInt32 kFlagAlwaysShift = 0x1000000; // object flags bit 24
constexpr UInt8 kPrefShowShift = 0x1;          // preference byte 1538, bit 0: plain shapes show it
constexpr UInt8 kPrefAppendComment = 0x8;      // preference byte 1838, bit 3
constexpr long kLengthTextRoom = 256;
constexpr long kOcrTextRoom = 256;

constexpr RGBColor kGoodColour{0, 0, 0xFFFF};
constexpr RGBColor kNGColour{0xFFFF, 0, 0};

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, args);
    va_end(args);
    std::string out(n > 0 ? std::size_t(n) : 0, '\0');
    if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, again);
    va_end(again);
    return out;
}

std::string listText(short list, short index) {
    return getCStrings(list, index);
}

std::string localised(const char* key) {
    return res::localizedString(key).value_or(key);
}

// The codes below 100 whose text is an entry of a numbered list: codes first..last take the
// entries from `index` on (step 1), or all the same entry (step 0).
struct ListRange {
    int first;
    int last;
    short list;
    short index;
    short step;
};
constexpr ListRange kListTexts[] = {
    {0, 0, kResultList, 15, 1},       {1, 6, kResultList, 16, 1},       {7, 7, kResultList, 23, 1},
    {8, 10, kResultList, 26, 1},      {11, 13, kResultList, 32, 1},     {14, 14, kResultList, 22, 0},
    {15, 20, kResultList, 35, 1},     {21, 23, kResultList, 41, 1},     {24, 24, kResultList, 44, 1},
    {25, 25, kResultList, 22, 0},     {26, 27, kResultList, 45, 1},     {28, 29, kResultList, 52, 1},
    {31, 49, kResultList, 22, 0},     {50, 51, kResultList, 50, 1},     {52, 53, kResultList, 22, 0},
    {54, 54, kMoreResultList, 90, 1}, {55, 55, kMoreResultList, 88, 1},
};

// The text of a result code by the table; empty for a code the table does not name.
std::string codeText(OBJ** o, int code) {
    for (const ListRange& r : kListTexts)
        if (code >= r.first && code <= r.last)
            return listText(r.list, short(r.index + r.step * (code - r.first)));
    switch (code) {
    case 30:
        return localised("Blowhole founds");
    case 56:
        return "There is no handle of CellAid2.";
    case 57:
    case 58:
    case 59: {
        static const char* const keys[] = {"Missing of parts", "Parts loosens", "Parts Height Error"};
        return localised(keys[code - 57]) + format(" %.3f", get<SInt32>(o, kObjMeasureValue) / 1000.0);
    }
    default:
        break;
    }
    if (code >= 100) return getUniInspectionResultMessage(code - 100);
    return {};
}

// What the free-text codes add after their message: the measured value of the kinds that have
// one, the length measure's and the OCR's own texts.
std::string freeTextAddition(OBJ** o, int code) {
    std::string text;
    switch ((**o).kind) {
    case kKindHISTs:
        text += format(" %ld%%", long((**o).score));
        break;
    case kKindSLIT:
        text += format(" %0.2f", double((**o).score) / 100);
        break;
    case kKindDONUT:
        if (code == 108) text += format("  %ld%%", long(get<SInt32>(o, kObjMeasureValue)));
        break;
    default:
        break;
    }
    if (code == 127 || code == 128) {
        char buffer[kLengthTextRoom] = {};
        // The length measure writes in the set-up's encoding; the message line shows UTF-8.
        if (LengthMeasure_GetInspectionResultString(o, buffer, kLengthTextRoom, 1, 0))
            text += GetNSStringFromCString(buffer);
    } else if (code == 131 || code == 134 || code == 138 || code == 139) {
        char buffer[kOcrTextRoom] = {};
        OCR_GetInspectionResultString(o, buffer, kOcrTextRoom, false);
        text += buffer;
    }
    return text;
}

// The lead-gap object that explains a gap result: the object itself, or the first lead-gap child
// of a pack with a gap result.
OBJ** gapObject(OBJ** o) {
    if ((**o).kind == kKindICGAP) return o;
    if ((**o).kind != kKindPACK) return nullptr;
    SymbolObjUni** rec = pack::record(o);
    if (!rec) return nullptr;
    const long n = pack::packEntries(rec);
    for (long i = 0; i < n; ++i) {
        OBJ** child = pack::instance(rec, i);
        if (!child || !*child || (**child).kind != kKindICGAP) continue;
        const int code = UInt16((**child).ngCode) & 0xFF;
        if (code == 28 || code == 29) return child;
    }
    return nullptr;
}

bool isPlainShape(SInt16 kind) {
    return kind == kKindRECT || kind == kKindOVAL || kind == kKindRGN || kind == kKindPOLY ||
           kind == kKindST05;
}

bool showsShift(OBJ** o, int code) {
    if (code >= 21 && code <= 23) return true;
    if ((**o).flags & kFlagAlwaysShift) return true;
    return !((**o).flags & kObjFlagNG) && (prefs::read<UInt8>(kPrefReviewOptions) & kPrefShowShift) &&
           isPlainShape((**o).kind);
}

// The position shift: a pack measured from base lines gives the larger shift in millimetres,
// every other object shows the meter and takes its text.
std::string shiftText(OBJ** o) {
    const obj::MeasureOffset m = obj::measureOffsetOf(o);
    if ((**o).kind == kKindPACK && get<SInt16>(o, kObjBaseLineSwitch) != 0) {
        if (get<SInt16>(o, kObjBaseLineFoundH) == 0 && get<SInt16>(o, kObjBaseLineFoundV) == 0)
            return localised("A base line isn't found.");
        const int larger = std::abs(m.h) > std::abs(m.v) ? m.h : m.v;
        return format(" %0.2fmm", double(larger) / 100);
    }
    const unsigned char zoomed = ((**o).flags & kObjFlagZoomed) ? 1 : 0;
    const long x = pixelToRealZoom(long(m.h), zoomed);
    const long y = pixelToRealZoom(long(m.v), zoomed);
    drawXYMeter(x, y);
    char meter[2 * kLengthTextSize + 8] = {};
    getXYMeterStr(x, y, meter);
    return std::string(" ") + meter;
}

bool isGoodCode(UInt16 word) {
    const int code = word & 0xFF;
    if (code == 0 || code == 8 || code == 50) return true;
    switch (word) {
    case 105:
    case 106:
    case 110:
    case 127:
    case 129:
    case 132:
    case 134:
    case 138:
    case 141:
    case 143:
        return true;
    default:
        return false;
    }
}

// Draws the line in a colour: the main window's foreground is what the message line takes.
void drawInColour(const std::string& text, const RGBColor& colour) {
    CGrafPtr port = gMainWin ? GetWindowPort(gMainWin) : nullptr;
    const q7n::qd::SavedPort saved(port, q7n::qd::IfNoneWasCurrent::leaveAsIs);
    if (port) RGBForeColor(&colour);
    q7n::model::boardDisplay::drawMsg(text);
    if (port) {
        SetPort(port);
        RGBForeColor(&draw::kBlack);
    }
}

} // namespace

void rechekResultMessage(OBJ** o) {
    if (!o || !*o) return;
    const SInt16 kind = (**o).kind;
    if ((kind >= kKindBCIL && kind <= kKindBCDM) || kind == kKindBC128 || kind == kKindBC39L) return;
    // A pack's code word: a code-reading pack shows its code, not a result line.
    if (kind == kKindPACK && get<SInt16>(o, kObjPackCode) != 0) return;

    const UInt16 word = UInt16((**o).ngCode);
    const int code = word & 0xFF;
    std::string text = codeText(o, code);
    if (code >= 100) text += freeTextAddition(o, code);
    if (word & kWeakColourBit) text += listText(kResultList, kWeakColourNote);

    if (code == 28 || code == 29) {
        const long score = (**o).score;
        text += format(" %ld%%", code == 29 ? -score : score);
        if (OBJ** gap = gapObject(o)) {
            const auto key = res::localizedString(code == 28 ? "too_many_gaps" : "too_few_gaps");
            text = format("%s(%d->%d)", key.value_or("gap error").c_str(),
                          int(get<UInt8>(gap, kObjGapExpected)), int(get<SInt8>(gap, kObjGapFound)));
        }
    }

    // The length measure's text carries its own shift.
    if (code != 127 && code != 128 && showsShift(o, code)) text += shiftText(o);

    if (get<SInt16>(o, kObjThetaValid) != 0) {
        const SInt16 theta = get<SInt16>(o, kObjCellAidTheta);
        if (theta == kNoMeasuredAngle)
            text = localised("Theta can't be measured");
        else
            text += format(" theta=%0.1f", theta / 10.0);
    } else if (kind == kKindANGLE) {
        text = localised("Theta can't be measured");
    }

    if ((prefs::read<UInt8>(kPrefLabelStyle) & kPrefAppendComment) && ((**o).flags & kObjFlagNG)) {
        const std::string comment =
            inspection::resultHooks().GetInspectCommnet(short(get<UInt8>(o, kObjInspectComment)));
        if (!comment.empty()) text += "/" + comment;
    }

    drawInColour(text, isGoodCode(word) ? kGoodColour : kNGColour);
}

void drawXYMeter(long x, long y) {
    char text[2 * kLengthTextSize + 8] = {};
    getXYMeterStr(x, y, text);
    q7n::model::boardDisplay::drawMsg(text);
}

} // namespace q7n::boardview
