/*
 * Turns object fields, list flags and preferences into panel values and menu items, and turns the
 * user's choices back into them. Panel values pass through a plain struct, so the object's range
 * and axis bits change only when the struct is written back. The menu is rebuilt from current
 * state each time, and a chosen tag is then dispatched to a helper that edits the object, its
 * attached list, its record or the whole side. Both menu entry points refuse an object without a
 * full-size record, and the helpers lean on that. Side-wide work walks the object list from its
 * head, and the side switch, widening and slow-capture request live in globals.
 */
#include "editor/params/cell_aid_area.h"

#include <cstdio>
#include <cstring>

#include "checks/matching/adjust_pos.h"
#include "checks/matching/right_angle_turn.h"
#include "editor/boardview/board_blocks.h"
#include "inspection/cellaid/cell_aid2.h"
#include "inspection/cellaid/cell_aid_correction.h"
#include "inspection/cellaid/simple_cell_aid.h"
#include "inspection/run_state.h"
#include "model/obj_moves.h"
#include "model/objects/obj_copy.h"
#include "model/objects/obj_lists.h"
#include "model/objects/undo.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"

namespace q7n::params {

namespace {

// Marks the axis word as written by the panel. Without this bit the other bits are not taken as
// axis settings, and reading clears them.
constexpr UInt16 kSetByPanel = 0x8000;
constexpr UInt16 kExtraPictures = 0x1;
constexpr UInt16 kNoCorrectionX = 0x4;
constexpr UInt16 kNoCorrectionY = 0x8;
constexpr SInt16 kChangedCellAid = 0x2;
constexpr SInt32 kTagBoth = 6, kTagYOnly = 7, kTagXOnly = 8;

} // namespace

// Reading can change the object, because an unmarked axis word is zeroed in place. A null object
// gives the struct's defaults, with both axes corrected.
CellAidPanelValues readCellAidPanel(OBJ** obj) {
    CellAidPanelValues v;
    if (!obj || !*obj) return v;
    if (!(obj::get<UInt16>(obj, kObjAxisLock) & kSetByPanel)) obj::set<UInt16>(obj, kObjAxisLock, 0);
    const UInt16 word = obj::get<UInt16>(obj, kObjAxisLock);
    v.range = obj::get<UInt8>(obj, kObjCellAidRange);
    v.extraPictures = (word & kExtraPictures) != 0;
    v.yOnly = (word & kNoCorrectionX) != 0;
    v.xOnly = (word & kNoCorrectionY) != 0;
    // Derived rather than stored: a word with neither axis bit set means both axes are corrected.
    v.both = !v.yOnly && !v.xOnly;
    return v;
}

// A tag outside 6 to 8 leaves the values as they were; otherwise exactly one of the three switches
// ends up on.
void chooseCellAidAxes(CellAidPanelValues& values, SInt32 tag) {
    if (tag < kTagBoth || tag > kTagXOnly) return;
    values.both = tag == kTagBoth;
    values.yOnly = tag == kTagYOnly;
    values.xOnly = tag == kTagXOnly;
}

void writeCellAidPanel(OBJ** obj, const CellAidPanelValues& values) {
    if (!obj || !*obj) return;
    // The field is one byte, so a larger range wraps: 300 is stored as 44, and 256 as 0.
    obj::set<UInt8>(obj, kObjCellAidRange, UInt8(values.range & 0xFF));
    // The word is built afresh, so bits from its earlier value do not survive. Y only with extra
    // pictures gives 0x8000 | 0x1 | 0x4 = 0x8005, which reads back as the same choice.
    UInt16 word = kSetByPanel;
    if (values.extraPictures) word |= kExtraPictures;
    // When both is on it wins, and the single-axis switches are ignored even if they are set.
    if (!values.both) {
        if (values.yOnly) word |= kNoCorrectionX;
        if (values.xOnly) word |= kNoCorrectionY;
    }
    obj::set<UInt16>(obj, kObjAxisLock, word);
    (**obj).changeBits = SInt16((**obj).changeBits | kChangedCellAid);
}

} // namespace q7n::params

// ---- The menu face --------------------------------------------------------------------------

Boolean gCellAid2Disenable = false;

namespace q7n::params {

namespace {

namespace adj = q7n::adjust;

constexpr std::size_t kSwitchWord = q7n::uni::kCellAidRotationOn;
constexpr UInt32 kFlagByte = 0xFFu;
constexpr UInt32 kCoaxialBit = 0x40u; // DOAL options: adjust it if coaxial
constexpr SInt32 kWidened = 48;
constexpr long kLimitFirst = 5;

template <class T> T field(AdjustPosList** list, std::size_t offset) {
    return adj::fieldOf<T>(list, offset);
}
template <class T> void setField(AdjustPosList** list, std::size_t offset, T v) {
    adj::setFieldOf(list, offset, v);
}

// A record shorter than kCellAidSize counts as none. Callers may dereference a non-null result
// directly.
UniObj** cellAidRecord(OBJ** obj) {
    UniObj** att = obj && *obj ? getUniversalHandle(obj, kCellAid2TypeUniversal) : nullptr;
    if (!att || std::size_t(GetHandleSize(reinterpret_cast<Handle>(att))) < q7n::uni::kCellAidSize)
        return nullptr;
    return att;
}
SInt32 switchWord(UniObj** att) {
    SInt32 v = 0;
    // Copied bytewise because the word sits at a byte offset in the record, so no alignment is
    // assumed.
    std::memcpy(&v, reinterpret_cast<const UInt8*>(*att) + kSwitchWord, sizeof v);
    return v;
}
void setSwitchWord(UniObj** att, SInt32 v) {
    std::memcpy(reinterpret_cast<UInt8*>(*att) + kSwitchWord, &v, sizeof v);
}

// A missing list reads as no flags and the setter below ignores it, so flag toggles on an object
// without a list do nothing.
UInt32 listFlags(AdjustPosList** list) {
    return list ? field<UInt32>(list, adj::kListAidFlags) : 0;
}
void setListFlags(AdjustPosList** list, UInt32 flags) {
    if (list) setField<UInt32>(list, adj::kListAidFlags, flags);
}

// The cell-aid objects of the current side that carry the record, in list order.
std::vector<OBJ**> cellAidObjectsOfSide() {
    std::vector<OBJ**> all;
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o))
        if ((**o).kind == kKindCELLA && cellAidRecord(o)) all.push_back(o);
    return all;
}

// Empty parts are kept, since the menu numbers parts by position: "a;;b" gives three parts, and an
// empty text gives one empty part.
std::vector<std::string> splitParts(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(';', from);
        parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) break;
        from = at + 1;
    }
    return parts;
}

// Item 11 or 12: a source that is set goes off with the object's lighting world; one that is off
// comes on alone, the other source and the fixed turn of the record cleared.
void toggleAngleSource(OBJ** obj, UInt32 bit, UInt32 other) {
    AdjustPosList** list = q7n::cellaid::attachedList(obj);
    UniObj** att = cellAidRecord(obj);
    // Switching a source on touches both the list's flags and the record's fixed turn, so nothing
    // changes unless both exist.
    if (!list || !att) return;
    const UInt32 flags = listFlags(list);
    if (flags & bit) {
        setListFlags(list, flags & ~bit);
        (**obj).worldNo = 0;
    } else {
        // Setting one bit clears the other, which keeps the two sources exclusive. With check 0x20
        // and marks 0x40, choosing marks on flags 0x21 gives (0x21 | 0x40) & ~0x20 = 0x41.
        setListFlags(list, (flags | bit) & ~other);
        setSwitchWord(att, 0);
    }
}

void toggleSideOff() {
    // The global is flipped first and then written to each list, so lists that disagreed before
    // end up equal. Objects without a list are passed over.
    gCellAid2Disenable = !gCellAid2Disenable;
    for (OBJ** o : cellAidObjectsOfSide())
        if (AdjustPosList** list = q7n::cellaid::attachedList(o))
            setField<SInt32>(list, adj::kListDisabled, gCellAid2Disenable ? 1 : 0);
}

void copyToSide(OBJ** obj) {
    AdjustPosList** mine = q7n::cellaid::attachedList(obj);
    UniObj** att = cellAidRecord(obj);
    if (!att) return;
    for (OBJ** o : cellAidObjectsOfSide()) {
        if (o == obj) continue;
        // Only the low byte is copied; the higher bits remain the target's own. Target 0x1203 and
        // source 0x41 give 0x1241. If either side has no list, this step is skipped, but the turn
        // and world below are still copied.
        if (AdjustPosList** list = q7n::cellaid::attachedList(o); list && mine)
            setListFlags(list, (listFlags(list) & ~kFlagByte) | (listFlags(mine) & kFlagByte));
        // The record lookup needs no null test here, because cellAidObjectsOfSide collects only
        // objects that have one.
        setSwitchWord(cellAidRecord(o), switchWord(att));
        (**o).worldNo = (**obj).worldNo;
    }
}

// The size of obj's rectangle in o's scale.
Point sizeIn(OBJ** obj, OBJ** o) {
    long w = (**obj).rect.right - (**obj).rect.left, h = (**obj).rect.bottom - (**obj).rect.top;
    // A zoomed object's rectangle is in doubled units, so a size is halved or doubled only when
    // the two objects differ. A zoomed width of 101 becomes 50 for an unzoomed object.
    const bool from = ((**obj).flags & kObjFlagZoomed) != 0, to = ((**o).flags & kObjFlagZoomed) != 0;
    if (from && !to) {
        w /= 2;
        h /= 2;
    } else if (!from && to) {
        w *= 2;
        h *= 2;
    }
    // Point holds the vertical value first, hence height before width.
    return Point{SInt16(h), SInt16(w)};
}

void clearResult(OBJ** o) {
    (**o).flags &= ~UInt32(kObjFlagNG);
    (**o).ngCode = 0;
    (**o).inspected = 0;
}

// The loop includes obj itself. Its own size comes out unchanged, so it stays a valid reference
// for the objects after it.
void resetSide(OBJ** obj) {
    bool other = false;
    for (OBJ** o : cellAidObjectsOfSide()) {
        // The flags are saved before the list is disposed, as they are lost with it. The record's
        // list field is then zeroed so that it does not keep referring to the disposed list.
        if (AdjustPosList** list = q7n::cellaid::attachedList(o)) {
            (**o).savedFlags = SInt32(listFlags(list));
            DisposeAdjustPosList(list);
            const UInt32 none = 0;
            std::memcpy(reinterpret_cast<UInt8*>(*cellAidRecord(o)) + q7n::uni::kCellAidList, &none, 4);
        }
        clearResult(o);
        const Point size = sizeIn(obj, o);
        const Rect r = (**o).rect;
        // The centre is kept while the size changes: 100 to 140 with a new width of 30 has centre
        // 120 and becomes 105 to 135. The sums are done in long so that two SInt16 edges cannot
        // overflow.
        const long cx = (long(r.left) + r.right) / 2, cy = (long(r.top) + r.bottom) / 2;
        (**o).rect.left = SInt16(cx - size.h / 2);
        (**o).rect.right = SInt16((**o).rect.left + size.h);
        (**o).rect.top = SInt16(cy - size.v / 2);
        (**o).rect.bottom = SInt16((**o).rect.top + size.v);
        disposePicHandle(o);
        // Stays false when obj is the only cell-aid object on the side, and then no slow capture
        // is requested.
        other = other || o != obj;
    }
    if (other) gMoreMoreSlowCapture = 1;
}

// One object of these kinds is enough to exclude its whole cell from receiving a copy. Since
// kKindCELLA is among them, a cell that already has cell aid gets no second one.
bool keepsNoCopy(OBJ** o) {
    const SInt16 kind = (**o).kind;
    return kind == kKindCELLA || kind < 0 || kind == 128 || kind == kKindIcon134 || kind == kKindKADO;
}

// Works in two passes: group the side's objects by stage position, then add a copy to each group
// that is not taken. refCon serves as the visited mark, so it is cleared before the first pass and
// again after the second.
void placeOnEveryCell(OBJ** obj) {
    clearUndo(nullptr);
    model::ClearObjRefcon();
    // The cells as they are before the copies join the side: each stage position once, with the
    // last object met there.
    struct Cell {
        SInt32 x, y;
        OBJ** last;
        bool taken;
    };
    std::vector<Cell> cells;
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
        // Already counted in the cell of an earlier object.
        if ((**o).refCon != 0) continue;
        Cell c{(**o).moveX, (**o).moveY, o, false};
        // The scan can start at o: an earlier object at this position would have marked o already.
        for (OBJ** p = o; p; p = q7n::obj::next(p)) {
            if ((**p).moveX != c.x || (**p).moveY != c.y) continue;
            (**p).refCon = 1;
            c.last = p;
            c.taken = c.taken || keepsNoCopy(p);
        }
        cells.push_back(c);
    }
    // The copies take their pictures on their own cells.
    disposePicHandle(obj);
    for (const Cell& c : cells) {
        if (c.taken) continue;
        OBJ** copy = newObj();
        // Failing to get a new object ends the placing, while a failed copy is disposed and only
        // that cell is skipped. Copies already placed stay.
        if (!copy) break;
        if (!copyObj(obj, copy)) {
            disposeObj(copy);
            continue;
        }
        (**copy).moveX = c.x;
        (**copy).moveY = c.y;
        (**copy).blockNo = (**c.last).blockNo;
        (**copy).blockFlags = (**c.last).blockFlags;
        (**copy).zMovePoint = (**c.last).zMovePoint;
        // The copy brings over the source's inspection result, which says nothing about the new
        // cell.
        clearResult(copy);
        (**copy).refCon = 1;
    }
    model::ClearObjRefcon();
    boardview::arrangeBlock();
    gMoreMoreSlowCapture = 1;
}

// Three outcomes: a released limit goes back to the stored one; a plain choice releases it until
// the next choice; with the Option key a new limit is asked for and the release ends at once.
void toggleLimitRelease(bool& released, const CellAidMenuJob& job) {
    // The preference holds hundredths, so 5 means 0.05. It is read at each call, so the last use
    // below picks up a value just written: typing 7 sets 0.07.
    const auto stored = [] { return float(prefs::read<SInt32>(kPrefTurnAngleLimit)) / 100.0f; };
    if (released) {
        released = false;
        setTurn2RightAngleLimit(stored());
        return;
    }
    released = true;
    setTurn2RightAngleLimit(1.0f);
    if (!job.optionKey) return;
    long value = kLimitFirst;
    // A cancelled question, a missing callback or a number outside 1 to 9 leaves the preference
    // untouched.
    if (job.askNumber && job.askNumber(&value, "limit (1 to 9)") && value >= 1 && value <= 9)
        prefs::write<SInt32>(kPrefTurnAngleLimit, SInt32(value));
    // A limit typed or refused, the release is over: the stored limit holds again.
    released = false;
    setTurn2RightAngleLimit(stored());
}

void togglePrefBit(std::size_t offset, UInt32 bit) {
    prefs::write<UInt32>(offset, prefs::read<UInt32>(offset) ^ bit);
}

} // namespace

// An object without the record gets an empty menu. Without a text callback the keys themselves
// serve as titles.
std::vector<CellAidMenuItem> cellAidMenu(OBJ** obj, const CellAidMenuContext& context) {
    std::vector<CellAidMenuItem> items;
    if (!cellAidRecord(obj)) return items;
    const auto text = [&](const char* key) { return context.text ? context.text(key) : std::string(key); };
    AdjustPosList** list = q7n::cellaid::attachedList(obj);
    const bool hasList = list != nullptr;
    const UInt32 flags = listFlags(list);
    // The flag means "no fine tuning", so the tick is inverted. hasList is tested too, because a
    // missing list reads as flags 0 and would otherwise show a tick.
    items.push_back(
        {kCellAidMenuFineTuning, text("STR130_36"), hasList, hasList && !(flags & kAidNoFineTuning), {}});
    items.push_back(
        {kCellAidMenuTemplate, text("STR130_37"), hasList, (flags & kAidTemplateAlways) != 0, {}});
    CellAidMenuItem angle{kCellAidMenuAngle, "Support an angle", true, false, {}};
    if (findAngleCheckInCellAid(obj))
        angle.sub.push_back({kCellAidMenuAngleCheck,
                             "Support an angle(AngleCheck)",
                             hasList,
                             (flags & kAidAngleFromCheck) != 0,
                             {}});
    angle.sub.push_back({kCellAidMenuAngleMarks,
                         "Correct Angle too with Fiducial Mark",
                         hasList,
                         (flags & kAidAngleFromMarks) != 0,
                         {}});
    items.push_back(angle);
    CellAidMenuItem side{kCellAidMenuSide, text("STR130_38"), true, false, {}};
    // Tags follow the order of the parts in the text, starting at 101. The coaxial item takes the
    // next number, so the text must have four parts for it to land on 105, the tag
    // cellAid2_ItemJob expects.
    SInt32 tag = kCellAidMenuSideOnOff;
    for (const std::string& part : splitParts(text("STR130_39")))
        side.sub.push_back({tag++, part, true, false, {}});
    if (context.doalMachine)
        side.sub.push_back({tag,
                            "Adjust it if coaxial",
                            true,
                            (prefs::read<UInt32>(kPrefDOALOptions) & kCoaxialBit) != 0,
                            {}});
    items.push_back(side);
    if (context.controlKey && hasList) {
        CellAidMenuItem points{kCellAidMenuPoints, text("STR130_40"), true, false, {}};
        const int n = field<UInt8>(list, adj::kListHistoryCount);
        for (int i = 0; i < n; ++i) {
            // History entries are 4-byte Points. The line shows the vertical value first: a first
            // entry with v 3 and h -2 reads "1 3,-2" and has tag 201.
            const Point p = field<Point>(list, adj::kListHistory + 4 * std::size_t(i));
            char line[32];
            std::snprintf(line, sizeof line, "%d %d,%d", i + 1, int(p.v), int(p.h));
            points.sub.push_back({kCellAidMenuFirstPoint + i, line, true, false, {}});
        }
        items.push_back(points);
        // One preference word backs two ticks: bit 0 for the alternate item and bit 1 for
        // moreMatch.
        const UInt32 retry = prefs::read<UInt32>(kPrefCellAidRetryMode);
        items.push_back(
            {kCellAidMenuWiden, "Temporarily widen correction area.", true, gCellAid2MoreOffset != 0, {}});
        items.push_back({kCellAidMenuLimitRelease,
                         "Angle measurement limit release",
                         true,
                         context.angleLimitReleased,
                         {}});
        items.push_back({kCellAidMenuAlternate, "Alternate.", true, (retry & 1u) != 0, {}});
        items.push_back({kCellAidMenuPercent, "Alt percent.", true, false, {}});
        items.push_back({kCellAidMenuMoreMatch, "moreMatch", true, (retry & 2u) != 0, {}});
    }
    return items;
}

// The list may be null here. The flag cases rely on listFlags and setListFlags accepting that, and
// toggleAngleSource checks for itself.
int cellAid2_ItemJob(OBJ** obj, SInt32 tag, bool& angleLimitReleased, const CellAidMenuJob& job) {
    if (tag == 0 || !cellAidRecord(obj)) return 0;
    AdjustPosList** list = q7n::cellaid::attachedList(obj);
    switch (tag) {
    case kCellAidMenuFineTuning:
        // Exclusive-or flips this one flag and keeps the others.
        setListFlags(list, listFlags(list) ^ kAidNoFineTuning);
        break;
    case kCellAidMenuTemplate:
        setListFlags(list, listFlags(list) ^ kAidTemplateAlways);
        break;
    case kCellAidMenuAngleCheck:
        toggleAngleSource(obj, kAidAngleFromCheck, kAidAngleFromMarks);
        break;
    case kCellAidMenuAngleMarks:
        toggleAngleSource(obj, kAidAngleFromMarks, kAidAngleFromCheck);
        break;
    case kCellAidMenuSideOnOff:
        toggleSideOff();
        break;
    case kCellAidMenuCopyToSide:
        copyToSide(obj);
        break;
    case kCellAidMenuResetSide:
        resetSide(obj);
        break;
    case kCellAidMenuPlaceSide:
        placeOnEveryCell(obj);
        break;
    case kCellAidMenuCoaxial:
        togglePrefBit(kPrefDOALOptions, kCoaxialBit);
        break;
    case kCellAidMenuWiden:
        // A global, not an object setting, so the widening is not tied to the object whose menu
        // was used.
        gCellAid2MoreOffset = gCellAid2MoreOffset != 0 ? 0 : kWidened;
        break;
    case kCellAidMenuLimitRelease:
        toggleLimitRelease(angleLimitReleased, job);
        break;
    case kCellAidMenuAlternate:
        togglePrefBit(kPrefCellAidRetryMode, 1u);
        break;
    case kCellAidMenuPercent:
        if (job.openPercentPanel) job.openPercentPanel();
        break;
    case kCellAidMenuMoreMatch:
        togglePrefBit(kPrefCellAidRetryMode, 2u);
        break;
    default: // the measured points are shown only
        break;
    }
    return 0;
}

} // namespace q7n::params
