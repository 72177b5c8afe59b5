// The NG-count line stop, the clearing and drawing of continuous NG, and the board size check.
#include "model/stamps/qfbs_rules.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/markers/marker_record.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_memory.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/stamps/pack_record.h"
#include "platform/base/not_yet.h"
#include "platform/resources/resources.h"
#include "platform/toolbox/image_codecs.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alerts.h"

namespace {

using q7n::prefs::read;

// Turns the NG results of objects into line stops, blink lists and marks on screen, and shifts a
// program to the machine's board. After a board, countUpQFBSObj walks the current side, raises or
// clears the two counters of each counted object and lets checkQFBCountOver turn them into
// ngStopState. getQFBSResult, getBlinkList and putQFBSFlags read that mark, so the counting has to
// come first. Continuous NG is separate and works on ngCount and ngLimit, in a pack also on those
// of its children. The board size check stands apart and moves objects, markers and the marking
// line by one common shift.
constexpr short kQfbsMarkNone = 0, kQfbsMarkNGs = 1, kQfbsMarkTotal = 2;
constexpr short kBoardSizeList = 129, kCautionLarger = 26, kCautionSmaller = 27, kNoteShifted = 28;
constexpr int kConfigBoardWidth = 30, kConfigBoardHeight = 31;

// The PACK test returns before the range test, so a PACK with a nonzero kObjPackCode cannot be let
// in by the range of kinds 0 to 31.
bool qfbsCounted(OBJ** obj) {
    if (q7n::obj::isHidden(obj)) return false;
    const SInt16 kind = (**obj).kind;
    if (kind == kKindPACK) return q7n::obj::get<SInt16>(obj, kObjPackCode) == 0;
    return (kind >= 0 && kind <= 31) || (kind >= 134 && kind <= 136) || kind == kKindEP;
}

bool qfbsIsNG(OBJ** obj) {
    return ((**obj).flags & kObjFlagNG) != 0;
}

void clearQfbsCounts(OBJ** obj) {
    (**obj).ngStopState = kQfbsMarkNone;
    (**obj).ngStopCounters[0] = 0;
    (**obj).ngStopCounters[1] = 0;
}

bool continuousNGRuleOn() {
    return read<SInt32>(kPrefContinuousNGShown) != 0;
}

// Every child instance of a pack, or none.
std::vector<OBJ**> continuousNGChildren(OBJ** pack) {
    std::vector<OBJ**> children;
    if ((**pack).kind != kKindPACK) return children;
    SymbolObjUni** rec = q7n::pack::record(pack);
    // A pack without a record counts as one without children, so callers can loop over the result
    // without a test of their own.
    if (!rec) return children;
    const long n = q7n::pack::packEntries(rec);
    for (long i = 0; i < n; ++i)
        if (OBJ** child = q7n::pack::instance(rec, i)) children.push_back(child);
    return children;
}

// A limit of 0 means no limit and is tested first, as otherwise a count of 0 would already reach
// it. With a limit of 3, a count of 3 goes back to 0 and a count of 2 stays.
void clearReachedNGCount(OBJ** obj) {
    if ((**obj).ngLimit != 0 && (**obj).ngCount >= (**obj).ngLimit) (**obj).ngCount = 0;
}

constexpr short kQfbsIconNGs = 135, kQfbsIconTotal = 136;

// The colour icon resources/cicn/<number>.png, read on first use and kept (also when missing, so
// that a missing icon is not looked for on every drawing).
const std::optional<q7n::codec::ArgbImage>& qfbsIcon(short number) {
    // A map leaves its entries in place when others are added, so the reference returned for one
    // icon stays valid after another is loaded.
    static std::map<short, std::optional<q7n::codec::ArgbImage>> kept;
    auto it = kept.find(number);
    if (it != kept.end()) return it->second;
    std::optional<q7n::codec::ArgbImage> icon;
    std::ifstream in(q7n::res::file("cicn", number, "png"), std::ios::binary);
    if (in) {
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                              std::istreambuf_iterator<char>());
        icon = q7n::codec::decodePng(bytes);
        // A damaged icon is kept as empty, like a missing one, so the fault is reported once and
        // not on every drawing.
        if (!icon || icon->width <= 0 || icon->height <= 0) {
            q7n::reportFault("qfbs", "damaged colour icon " + std::to_string(number));
            icon.reset();
        }
    }
    return kept.emplace(number, std::move(icon)).first->second;
}

} // namespace

short qfbsMarkIcon(short mark) {
    switch (mark) {
    case 1:
    case 3:
        return kQfbsIconNGs;
    case 2:
        return kQfbsIconTotal;
    default:
        return 0;
    }
}

void putQFBSFlags(OBJ** obj, Rect* r) {
    if (!obj || !r) return;
    const short number = qfbsMarkIcon((**obj).ngStopState);
    if (number == 0) return;
    const auto& icon = qfbsIcon(number);
    if (!icon) return;
    // The icon's own bounds centred in r; pixels with alpha below one half are transparent.
    const long left = r->left + (r->right - r->left - icon->width) / 2;
    const long top = r->top + (r->bottom - r->top - icon->height) / 2;
    for (long y = 0; y < icon->height; ++y) {
        const std::uint8_t* row = icon->row(y);
        for (long x = 0; x < icon->width; ++x) {
            const std::uint8_t* px = row + std::size_t(x) * 4;
            // The four bytes of a pixel are alpha, red, green and blue, in that order.
            if (px[0] < 128) continue;
            // Multiplying by 257 spreads 8 bits over the full 16-bit range: 255 becomes 65535 and
            // 128 becomes 32896.
            const RGBColor c{UInt16(px[1] * 257), UInt16(px[2] * 257), UInt16(px[3] * 257)};
            SetCPixel(short(left + x), short(top + y), &c);
        }
    }
}

void countUpQFBS(OBJ** obj) {
    if (!obj || !qfbsCounted(obj)) return;
    if (qfbsIsNG(obj)) {
        ++(**obj).ngStopCounters[0];
        ++(**obj).ngStopCounters[1];
    } else {
        clearQfbsCounts(obj);
    }
}

// The total is tested first so that the NG-count test can overrule its mark. Reaching the total
// alone restarts counter 1 and leaves the row in counter 0 running. With limits of 3 and 10, a
// third NG in a row gives mark 1 and zeroes both. The mark is written on each call, so an earlier
// one goes away when no limit is reached. Limits below 1 must already be stored as kQFBSNever,
// since a count of 0 meets a limit of 0.
short checkQFBCountOver(OBJ** obj) {
    if (!obj) return kQfbsMarkNone;
    short mark = kQfbsMarkNone;
    if ((**obj).ngStopCounters[1] >= read<SInt32>(kPrefQFBSNGsTTL)) {
        mark = kQfbsMarkTotal;
        (**obj).ngStopCounters[1] = 0;
    }
    if ((**obj).ngStopCounters[0] >= read<SInt32>(kPrefQFBSNGs)) {
        // Both limits at once count as the NG-count limit.
        mark = kQfbsMarkNGs;
        (**obj).ngStopCounters[0] = 0;
        (**obj).ngStopCounters[1] = 0;
    }
    (**obj).ngStopState = mark;
    return mark;
}

long countUpQFBSObj() {
    if (read<SInt32>(kPrefQFBSOnOff) == 0) return 0;
    long result = 0;
    long ngObjects = 0;
    for (OBJ** obj = getHeadObj(); obj; obj = q7n::obj::next(obj)) {
        if (!qfbsCounted(obj)) continue;
        // Raised for good and bad objects alike; clearQfbsCounts below sets it back to 0 unless
        // the object is NG.
        ++(**obj).ngStopCounters[1];
        // A bad mark found NG only says the board is to be skipped.
        const bool badMark = (**obj).kind == kKindBADM || (**obj).kind == kKindLBADM;
        if (qfbsIsNG(obj) && !badMark) {
            ++(**obj).ngStopCounters[0];
            ++ngObjects;
        } else {
            clearQfbsCounts(obj);
        }
        // The walk goes on after a mark, because the remaining objects still need their counters
        // updated for this board.
        if (checkQFBCountOver(obj) != kQfbsMarkNone) result = 1;
    }
    // A limit of 0 switches this test off. ngObjects covers this one board, with bad marks left
    // out, and does not depend on rows of NG boards.
    const SInt32 manyNG = read<SInt32>(kPrefQFBManyNGStop);
    if (manyNG != 0 && ngObjects >= manyNG) {
        clearQFBS();
        return 1;
    }
    return result;
}

long getQFBSResult() {
    for (OBJ** obj = getHeadObj(); obj; obj = q7n::obj::next(obj))
        if ((**obj).ngStopState != kQfbsMarkNone) return 1;
    return 0;
}

Handle getBlinkList(OBJ** first) {
    if (read<SInt32>(kPrefQFBSOnOff) == 0 || !first) return nullptr;
    // The ids are gathered first because the size of the handle depends on their number. The
    // handle is new on each call and not kept here, so the caller has to dispose of it.
    std::vector<UInt32> ids;
    for (OBJ** obj = first; obj; obj = q7n::obj::next(obj))
        if ((**obj).ngStopState != kQfbsMarkNone) ids.push_back(q7n::HandleToId(q7n::obj::asHandle(obj)));
    if (ids.empty()) return nullptr;
    Handle list = newHandle(long(ids.size() * sizeof(UInt32)));
    if (!list) return nullptr;
    std::memcpy(*list, ids.data(), ids.size() * sizeof(UInt32));
    return list;
}

void clearContinuousNG(OBJ** obj) {
    if (!obj) return;
    (**obj).ngCount = 0;
    for (OBJ** child : continuousNGChildren(obj)) (**child).ngCount = 0;
}

void clearContinuousNGForCellMode(OBJ** obj) {
    if (!obj || !continuousNGRuleOn()) return;
    for (OBJ** child : continuousNGChildren(obj)) clearReachedNGCount(child);
    clearReachedNGCount(obj);
}

std::string continuousNGText(OBJ** obj) {
    if (!obj || !continuousNGRuleOn() || (**obj).ngLimit == 0) return {};
    char text[16];
    std::snprintf(text, sizeof text, "%d/%d", int((**obj).ngCount), int((**obj).ngLimit));
    return text;
}

void drawContinuousNG(OBJ** obj, Rect r) {
    const std::string text = continuousNGText(obj);
    if (text.empty()) return;
    MoveTo(short(r.left + 2), short(r.bottom - 2));
    DrawText(text.data(), 0, short(text.size()));
}

// Type 1 reduces the difference by the board edge: with an edge of 5, a dx of 100 gives 95 and
// -100 gives -95, while 0 takes the second case and gives 5. Types -1, 0, 2 and 3 shift by the
// edges alone, and a type outside -1 to 3 returns the difference unchanged.
LongPoint boardSizeShift(long dx, long dy, long type) {
    const long edgeX = read<SInt32>(kPrefBoardEdgeX), edgeY = read<SInt32>(kPrefBoardEdgeY);
    if (type < -1 || type > 3) return {SInt32(dx), SInt32(dy)};
    if (type != 1) return {SInt32(edgeX), SInt32(edgeY)};
    return {SInt32(dx > 0 ? dx - edgeX : dx + edgeX), SInt32(dy > 0 ? dy - edgeY : dy + edgeY)};
}

void checkPCBsize(long type) {
    const long programX = myConfig[kConfigBoardWidth], programY = myConfig[kConfigBoardHeight];
    if (programX == 0 || programY == 0) return;
    const long machineX = read<SInt32>(kPrefStageTravelX), machineY = read<SInt32>(kPrefStageTravelY);
    if (programX == machineX && programY == machineY) return;
    const long dx = machineX - programX, dy = machineY - programY;
    // One shorter side is enough for the smaller-board text. A machine of 500 by 400 and a program
    // of 450 by 420 give dx 50 and dy -20, so kCautionSmaller is shown.
    const short caution = dx >= 0 && dy >= 0 ? kCautionLarger : kCautionSmaller;
    if (doCautionNoIdle(kBoardSizeList, caution) != 1) return;

    const LongPoint shift = boardSizeShift(dx, dy, type);
    auto& hooks = q7n::hooks::Hooks<q7n::model::DupHooks>::get();
    {
        // getHeadObj takes the list of the current side, so gSide has to be set before each walk.
        SideScope scope(gSide);
        for (long side = kSideA; side <= kSideB; ++side) {
            gSide = side;
            for (OBJ** obj = getHeadObj(); obj; obj = q7n::obj::next(obj)) {
                hooks.offsetMovePoint(obj, shift.h, shift.v);
                if ((**obj).kind >= -3 && (**obj).kind <= -1 && q7n::obj::blockMarker(obj))
                    hooks.updateMarkerPosition(obj);
            }
            // Comes after the walk, because the view's start is taken from the move points that
            // were just shifted.
            q7n::hooks::Hooks<q7n::model::BoardSizeHooks>::get().storeMoveAreaStart(side);
            for (int i = 0; i < 2; ++i) {
                // Each side has two neighbouring markers, so side 1 uses entries 2 and 3. An entry
                // of type 0 is not moved.
                MarkerRec& m = marker[2 * side + i];
                if (m.type == 0) continue;
                m.x += shift.h;
                m.y += shift.v;
            }
        }
    }
    hooks.offsetMarkingLine(shift);
    doNoteNoIdle(kBoardSizeList, kNoteShifted);
}
