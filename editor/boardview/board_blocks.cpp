// Board blocks of the current side.
#include "editor/boardview/board_blocks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "camera/up_down_cam.h"
#include "editor/boardview/obj_geometry.h"
#include "editor/boardview/view_hooks.h"
#include "files/variation_menu.h"
#include "model/objects/board_display.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_memory.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "platform/base/pascal_strings.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/string_wrappers.h"
#include "platform/ui/alerts.h"

namespace q7n::boardview {

namespace {

using q7n::obj::get;
using q7n::obj::next;
using q7n::obj::set;

constexpr short kBlockMessages = 129;
constexpr SInt16 kMaxBlockNo = 32767;

// Switched by enableBlockSel and kept between calls; doBlocking refuses to make a block while it
// is 0.
UInt8 blockSelFlag = 0;

SInt16 objectNumber(OBJ** o) {
    return SInt16(getObjNumber(o));
}

// The flag word is handled as unsigned here and in setBlockFlags, so masking with ~ and setting
// bits is free of sign extension.
UInt16 blockFlags(OBJ** o) {
    return UInt16((**o).blockFlags);
}
void setBlockFlags(OBJ** o, UInt16 f) {
    (**o).blockFlags = SInt16(f);
}

bool isActiveCell(OBJ** o) {
    return ((**o).flags & kObjFlagActiveCell) != 0;
}

SInt16 badBlockLink(OBJ** o) {
    return get<SInt16>(o, kObjBadBlockLink);
}
// Such a mark has its block number in the link and not in blockNo. Code that renumbers or removes
// blocks has to treat the link as well, or the mark would point to the wrong block.
bool linkOutsideBlock(OBJ** o) {
    return (**o).kind == kKindB_NB && get<UInt8>(o, kObjBadBlockLinkKept) == 0;
}

// A key without a translation is shown as it is.
std::string localized(const char* key) {
    return q7n::res::localizedString(key).value_or(key);
}

void errorText(const std::string& text) {
    Str255 p{};
    toPascal(text, p);
    doErrorOut2(p);
}

// One object with its sort keys copied out, so the sorts in arrangeBlock compare plain numbers and
// need not follow handles. The obj pointer is borrowed from the list.
struct SortEntry {
    OBJ** obj = nullptr;
    SInt16 block = 0;
    SInt16 orderKey = 0;
    SInt16 number = 0;
    SInt32 groupKey = 0;
};

// The group number fills the upper 16 bits and the sub number is added to it: group 2 with sub
// number 3 gives 2 * 65536 + 3 = 131075. An object with both at 0 has key 0, which arrangeBlock
// takes as belonging to no group. The sum is unsigned so that a large group number wraps instead
// of overflowing.
SInt32 groupKeyOf(OBJ** o) {
    return SInt32(std::uint32_t(UInt16((**o).groupNo)) * 65536u + std::uint32_t(SInt32((**o).groupSubNo)));
}

} // namespace

// Sort rank of a kind inside its block, lower first; 0 marks an ordinary object, which
// arrangeBlock orders by group and number instead. With badMarkFirst, kKindBADM rises from -6 to
// -12 and the kinds from kKindPTPCB to kKindB_NB each move back one place, so the ranks stay
// distinct. kKindICGAP has a rank of its own only while it is in no group.
SInt16 blockOrderKey(SInt16 kind, UInt16 groupNo, bool badMarkFirst) {
    switch (kind) {
    case kKindKADO:
        return -15;
    case kKindIcon133:
        return -14;
    case kKindIcon134:
        return -13;
    case kKindPTPCB:
        return badMarkFirst ? -11 : -12;
    case kKindBADM:
        return badMarkFirst ? -12 : -6;
    case kKindMarker1:
        return badMarkFirst ? -10 : -11;
    case kKindMarker2:
        return badMarkFirst ? -9 : -10;
    case kKindMarker3:
        return badMarkFirst ? -8 : -9;
    case kKindBC39:
        return badMarkFirst ? -7 : -8;
    case kKindB_NB:
        return badMarkFirst ? -6 : -7;
    case kKindLBADM:
        return -5;
    case kKindZFocus:
        return -4;
    case kKindCELLA:
        return -3;
    case kKind3DCA:
        return -2;
    case kKindICGAP:
        return groupNo == 0 ? -1 : 0;
    case kKindSLBL:
        return 32000;
    default:
        return 0;
    }
}

// Puts the current side's list in order by block, then by rank, group and number inside the block,
// and renumbers the group indexes on the way. The sorting is done on a copy of the keys and the
// list is relinked at the very end. Returns the number of groups, and 0 for an empty list.
short arrangeBlock() {
    OBJ** head = getHeadObj();
    if (!head) return 0;
    long count = 0;
    bool created = false;
    for (OBJ** o = head; o; o = next(o)) {
        ++count;
        // Objects without an info handle are given one here. Only when that happened for at least
        // one object are the numbers dealt out again below.
        if (!getObjInfoHandle(o) && setBeginningDay(o)) created = true;
    }
    if (created) {
        long n = 0;
        for (OBJ** o = head; o; o = next(o)) {
            SInt16 kind = (**o).kind;
            // A negative number is kept and uses up no new one; the kinds left out by the next
            // test also keep the number they have.
            if (getObjNumber(o) < 0) continue;
            if (kind < 32 || kind == kKindSLBL || kind == kKindEP || kind == kKindFLXD) setObjNumber(o, ++n);
        }
    }

    // The entries come from the memory the program watches, so that a shortage is told to the
    // operator and leaves the list as it was.
    Ptr memory = newPtrClear(long((std::size_t(count) + 1) * sizeof(SortEntry)));
    // The links and group indexes are still untouched here, so giving up leaves the list in its
    // old order.
    if (!memory) return memLessMsg();
    // Frees the entry memory on whatever way the function is left. Entries need no destructor
    // calls, as they hold only plain values.
    struct FreeEntries {
        Ptr p;
        ~FreeEntries() { DisposePtr(p); }
    } freeEntries{memory};
    auto* first = reinterpret_cast<SortEntry*>(memory);
    // The memory is raw, so each entry is constructed in place before it is used through the span.
    for (std::size_t i = 0; i <= std::size_t(count); ++i) new (first + i) SortEntry{};
    std::span<SortEntry> entries(first, std::size_t(count) + 1);
    {
        std::size_t i = 0;
        for (OBJ** o = head; o; o = next(o), ++i)
            entries[i] = SortEntry{o, (**o).blockNo, 0, objectNumber(o), groupKeyOf(o)};
    }
    auto body = entries.first(std::size_t(count));

    // Group indexes become 1, 2, 3 ... in the order of (group number, old index).
    std::stable_sort(body.begin(), body.end(), [](const SortEntry& a, const SortEntry& b) {
        // Sorting by group key brings the members of a group next to each other, which the
        // numbering loop below relies on to see where a new group starts.
        return a.groupKey != b.groupKey ? a.groupKey < b.groupKey : a.number < b.number;
    });
    short groups = 0;
    SInt32 lastKey = 0;
    for (SortEntry& e : body) {
        // Keys 0, 65537, 65537 and 196609 leave the first object alone and give the others the
        // indexes 1, 1 and 2. The entries keep their old keys, so the later sorts still see the
        // same groups.
        if (e.groupKey == 0) continue;
        if (groups == 0 || e.groupKey != lastKey) {
            ++groups;
            lastKey = e.groupKey;
        }
        (**e.obj).groupSubNo = groups;
    }

    // Block is the first key here so that the objects of a block form one unbroken run, which the
    // loop below cuts out and orders by itself. Objects in no block, number 0, come before the
    // numbered blocks.
    std::stable_sort(body.begin(), body.end(), [](const SortEntry& a, const SortEntry& b) {
        if (a.block != b.block) return a.block < b.block;
        if (a.groupKey != b.groupKey) return a.groupKey < b.groupKey;
        return a.number < b.number;
    });

    const bool badMarkFirst = (q7n::prefs::read<UInt8>(kPrefBlockOrderOptions) & 0x4) != 0;
    for (std::size_t start = 0; start < body.size();) {
        std::size_t end = start;
        while (end < body.size() && body[end].block == body[start].block) ++end;
        // The span is a view into the same entries, so sorting the run reorders the whole array in
        // place and cannot move an object into another block.
        auto run = body.subspan(start, end - start);
        for (SortEntry& e : run) {
            e.orderKey = blockOrderKey((**e.obj).kind, UInt16((**e.obj).groupNo), badMarkFirst);
            if ((**e.obj).kind == kKindSLBL) e.groupKey = 32000;
        }
        std::stable_sort(run.begin(), run.end(), [](const SortEntry& a, const SortEntry& b) {
            return a.orderKey != b.orderKey ? a.orderKey < b.orderKey : a.number < b.number;
        });
        // Negative ranks are in front after the sort above, so the first 0 is where the ordinary
        // objects begin. From there on the run is sorted again by group, which keeps a group's
        // members together even when their object numbers are far apart. A run without rank 0
        // gives its end here and the second sort does nothing.
        auto plain = std::find_if(run.begin(), run.end(), [](const SortEntry& e) { return e.orderKey == 0; });
        std::stable_sort(plain, run.end(), [](const SortEntry& a, const SortEntry& b) {
            return a.groupKey != b.groupKey ? a.groupKey < b.groupKey : a.number < b.number;
        });
        start = end;
    }

    // There is at least one entry, since an empty list returned at the start.
    setHeadObj(body.front().obj);
    // Both links of each object are rewritten from its place in the array, with null at the two
    // ends; no old link survives, so the former order does not matter.
    for (std::size_t i = 0; i < body.size(); ++i) {
        q7n::obj::setPrev(body[i].obj, i ? body[i - 1].obj : nullptr);
        q7n::obj::setNext(body[i].obj, i + 1 < body.size() ? body[i + 1].obj : nullptr);
    }
    return groups;
}

namespace {

// Gives every used block number its rank among the used numbers; the bad-block marks that lie
// outside their block follow through their link.
void compactBlockNumbers() {
    // Marks outside their block take their linked number into blockNo for a while, so that they
    // are counted and mapped like other objects. The last loop moves the mapped number back into
    // the link and sets blockNo to 0 again.
    OBJ** head = getHeadObj();
    for (OBJ** o = head; o; o = next(o))
        if (linkOutsideBlock(o)) (**o).blockNo = badBlockLink(o);
    std::vector<int> used(kMaxBlockNo + 1, 0);
    for (OBJ** o = head; o; o = next(o)) {
        SInt16 b = (**o).blockNo;
        if (b >= 1 && b <= kMaxBlockNo - 1) ++used[std::size_t(b)];
    }
    std::vector<SInt16> mapped(kMaxBlockNo + 1, 0);
    SInt16 rank = 0;
    // Walking the numbers upwards keeps the blocks in their order: used numbers 2, 5 and 9 become
    // 1, 2 and 3.
    for (int b = 1; b <= kMaxBlockNo - 1; ++b)
        if (used[std::size_t(b)]) mapped[std::size_t(b)] = ++rank;
    for (OBJ** o = head; o; o = next(o)) {
        SInt16 b = (**o).blockNo;
        if (b >= 1 && b <= kMaxBlockNo - 1) (**o).blockNo = mapped[std::size_t(b)];
        if (linkOutsideBlock(o)) {
            set<SInt16>(o, kObjBadBlockLink, (**o).blockNo);
            (**o).blockNo = 0;
        }
        // These links are dropped rather than mapped, so none is left pointing at an old block
        // number.
        if ((**o).kind == kKindMKNG) set<SInt16>(o, kObjNgMarkLink, 0);
    }
}

} // namespace

// Makes one new block from the active cells. All checks and the height question come before the
// first change, so a false return leaves the objects as they were. Afterwards the numbers are
// compacted, the list is arranged and the map is updated, in that order.
Boolean doBlocking() {
    OBJ** head = getHeadObj();
    bool anyActive = false;
    for (OBJ** o = head; o; o = next(o)) anyActive = anyActive || isActiveCell(o);
    if (!anyActive || !blockSelFlag) {
        doNote(kBlockMessages, 33);
        return false;
    }
    SInt16 maxBlock = 0;
    int forbidden = 0, kadoOrBnb = 0, first = 0, second = 0, third = 0;
    for (OBJ** o = head; o; o = next(o)) {
        // The highest number is taken over all objects, the kind counts below only over the active
        // ones.
        maxBlock = std::max(maxBlock, (**o).blockNo);
        if (!isActiveCell(o)) continue;
        switch ((**o).kind) {
        case kKindIcon133:
        case kKindIcon134:
            ++forbidden;
            break;
        case kKindKADO:
        case kKindB_NB:
            ++kadoOrBnb;
            break;
        case kKindMarker1:
            ++first;
            break;
        case kKindMarker2:
            ++second;
            break;
        case kKindMarker3:
            ++third;
            break;
        default:
            break;
        }
    }
    if (forbidden) {
        doNote(kBlockMessages, 34);
        return false;
    }
    // One first marker and one second marker are allowed in a block, but not two of the same; a
    // third marker is refused even when single.
    if (first >= 2) {
        doNote(kBlockMessages, 37);
        return false;
    }
    if (second >= 2) {
        doNote(kBlockMessages, 38);
        return false;
    }
    if (third) {
        errorText(localized("include the third marker."));
        return false;
    }
    if (kadoOrBnb) {
        errorText(localized("What is inappropriate for the block is included."));
        return false;
    }

    bool heightChosen = false;
    long height = 0;
    // The height is settled only when no Z focus stamp exists and getHasUpDownCam gives 3.
    // Otherwise heightChosen stays false and the loop below leaves the cells' heights and special
    // bits untouched.
    if (existZFocusStamp() != 0) {
        Write2Log("existZfocusStamp:no z block");
    } else if (getHasUpDownCam() == 3) {
        heightChosen = true;
        std::vector<long> heights;
        try {
            for (OBJ** o = head; o; o = next(o))
                if (isActiveCell(o)) heights.push_back(get<SInt32>(o, kObjBlockHeight));
        } catch (const std::bad_alloc&) {
            heights.clear();
        }
        // std::unique drops only neighbouring equals, so the sort must come first; heights 5, 0, 5
        // become 5, 0. A single height is taken without asking, and with several the operator
        // chooses or gives up.
        std::sort(heights.begin(), heights.end(), std::greater<>());
        heights.erase(std::unique(heights.begin(), heights.end()), heights.end());
        if (heights.size() == 1) {
            height = heights.front();
        } else if (heights.size() >= 2) {
            if (!viewHooks().selectMovePointZ(heights, &height)) return false;
        }
    }

    // The new block gets a number above those in use and falls into place through compaction. If
    // blocks 1, 2 and 3 exist and all of block 2 is active, those cells become 4; the used numbers
    // 1, 3 and 4 then turn into 1, 2 and 3.
    SInt16 block = maxBlock >= kMaxBlockNo ? SInt16(1) : SInt16(maxBlock + 1);
    for (OBJ** o = head; o; o = next(o)) {
        if (!isActiveCell(o)) continue;
        (**o).blockNo = block;
        if (heightChosen) {
            // The special bit follows the height: it is cleared first and set again only for a
            // height other than 0, so a cell coming from a special block does not bring the bit
            // along.
            setBlockFlags(o, UInt16(blockFlags(o) & ~kObjBlockSpecial));
            set<SInt32>(o, kObjBlockHeight, SInt32(height));
            if (height != 0) setBlockFlags(o, UInt16(blockFlags(o) | kObjBlockSpecial));
        }
    }
    // Numbers are compacted before the list is arranged, because arrangeBlock sorts by them.
    compactBlockNumbers();
    arrangeBlock();
    q7n::model::boardDisplay::updateMap();
    return true;
}

// Dissolves a block. When it holds a first or second marker or a bad mark, the operator is asked
// before anything is changed. The other blocks keep their numbers, so a gap can remain until the
// next doBlocking.
Boolean doUnBlocking(short block) {
    OBJ** head = getHeadObj();
    bool markers = false, badMark = false;
    for (OBJ** o = head; o; o = next(o)) {
        if ((**o).blockNo != block) continue;
        SInt16 kind = (**o).kind;
        markers = markers || kind == kKindMarker1 || kind == kKindMarker2;
        badMark = badMark || kind == kKindBADM;
    }
    if (markers || badMark) {
        std::string list = std::string(markers ? "Marker," : "") + (badMark ? "BadMarking," : "");
        Str255 format{};
        GetIndString(format, kBlockMessages, 36);
        std::string f(reinterpret_cast<const char*>(format + 1), format[0]);
        std::string text;
        // The names are put in place of "%s" by hand, so the message text from the resource is not
        // used as a printf format. A text without "%s" gets the list, such as
        // "Marker,BadMarking,", at its end.
        if (auto at = f.find("%s"); at != std::string::npos)
            text = f.substr(0, at) + list + f.substr(at + 2);
        else
            text = f + list;
        Str255 message{}, second{};
        toPascal(text, message);
        // Answer 1 goes on with the removal; any other answer leaves the block as it is.
        if (doCaution2(message, second) != 1) return false;
    }
    for (OBJ** o = head; o; o = next(o)) {
        if ((**o).blockNo != block) continue;
        (**o).blockNo = 0;
        (**o).blockFlags = 0;
        SInt16 kind = (**o).kind;
        // Markers go back to being plain kKindRECT objects and give up their block marker handle.
        // The third marker is included here although it raises no question above.
        if (kind == kKindMarker1 || kind == kKindMarker2 || kind == kKindMarker3) {
            disposeBlockMarkerHandle(o);
            (**o).kind = kKindRECT;
        } else if (kind == kKindBADM) {
            (**o).kind = kKindRECT;
            (**o).stampNo = 0;
        }
    }
    // Links from outside to the removed block are set to 0, as they would otherwise attach
    // themselves to a later block that gets the same number.
    for (OBJ** o = head; o; o = next(o)) {
        if ((**o).kind == kKindMKNG && get<SInt16>(o, kObjNgMarkLink) == block)
            set<SInt16>(o, kObjNgMarkLink, 0);
        if (linkOutsideBlock(o) && badBlockLink(o) == block) set<SInt16>(o, kObjBadBlockLink, 0);
    }
    q7n::model::boardDisplay::updateMap();
    return Boolean(UInt8(arrangeBlock()));
}

namespace {

// With any false there was no object to average, and h and v mean nothing.
struct CellMean {
    bool any = false;
    double h = 0, v = 0;
};

// The mean cell position (move point) of the objects of a block that carry no work mark.
CellMean blockMean(SInt16 block) {
    double sh = 0, sv = 0;
    long n = 0;
    for (OBJ** o = getHeadObj(); o; o = next(o)) {
        // refCon is the mark setBlockNo leaves on objects it has renumbered. Leaving those out
        // keeps a block that has just received number b from being taken for the old block b.
        if ((**o).blockNo != block || (**o).refCon != 0) continue;
        sh += double((**o).moveX);
        sv += double((**o).moveY);
        ++n;
    }
    if (n == 0) return {};
    return CellMean{true, sh / double(n), sv / double(n)};
}

// Where the distance walk begins: the second marker outside any block, else the first marker
// outside any block, else an object of the lowest-numbered block. Without any of them it is (0,
// 0).
LongPoint renumberStart() {
    auto cellOf = [](SInt16 kind) -> OBJ** {
        for (OBJ** o = getHeadObj(); o; o = next(o))
            if ((**o).kind == kind && (**o).blockNo == 0) return o;
        return nullptr;
    };
    if (OBJ** m = cellOf(kKindMarker2)) return LongPoint{(**m).moveX, (**m).moveY};
    LongPoint p{0, 0};
    if (OBJ** m = cellOf(kKindMarker1)) p = LongPoint{(**m).moveX, (**m).moveY};
    // A zero in either coordinate counts as no start found, so a first marker at (0, 500) also
    // leads to the search for the lowest block.
    if (p.h == 0 || p.v == 0) {
        SInt16 lowest = 0;
        OBJ** first = nullptr;
        for (OBJ** o = getHeadObj(); o; o = next(o)) {
            SInt16 b = (**o).blockNo;
            // The strict comparison keeps the first object in list order for the lowest number
            // found.
            if (b > 0 && (lowest == 0 || b < lowest)) {
                lowest = b;
                first = o;
            }
        }
        if (first) p = LongPoint{(**first).moveX, (**first).moveY};
    }
    return p;
}

} // namespace

// Numbers the blocks along a chain of nearest neighbours: from the start point the block with the
// nearest mean becomes 1, the block nearest to that one becomes 2, and so on. With the start at 0
// and blocks 1, 2 and 3 at 30, 10 and 20 along one axis, block 2 becomes 1, block 3 becomes 2 and
// block 1 becomes 3.
void renumberBlocksByDistance() {
    int highest = 0;
    for (OBJ** o = getHeadObj(); o; o = next(o)) highest = std::max(highest, int((**o).blockNo));
    LongPoint start = renumberStart();
    double ph = start.h, pv = start.v;
    // Marks left by earlier work would hide objects from blockMean and setBlockNo, so refCon must
    // be clear before the first pass.
    ClearObjRefcon();
    int nextNumber = 1;
    for (int pass = 0; pass < highest; ++pass) {
        int winner = 0;
        float best = 2147483648.0f;
        CellMean winnerMean;
        for (int b = 1; b <= highest; ++b) {
            CellMean m = blockMean(SInt16(b));
            if (!m.any || (m.h == ph && m.v == pv)) continue;
            float d = float(std::sqrt((m.h - ph) * (m.h - ph) + (m.v - pv) * (m.v - pv)));
            // With equal distances the lower old number wins, as only a smaller distance replaces
            // the best one.
            if (d < best) {
                best = d;
                winner = b;
                winnerMean = m;
            }
        }
        // Unused numbers below highest leave passes without a winner. nextNumber does not advance
        // in them, so the new numbers have no gaps.
        if (winner == 0) continue;
        // setBlockNo also marks the objects, which takes this block out of the following passes.
        // Its mean, not one of its objects, is the point the next distance is measured from.
        setBlockNo(winner, nextNumber++);
        ph = winnerMean.h;
        pv = winnerMean.v;
    }
    ClearObjRefcon();
    arrangeBlock();
}

// Runs the pop-up menu of the block the object belongs to. False means there was no block or no
// usable choice; true means a menu command was handled, even if the operator backed out of a
// question inside it.
Boolean blockEdit(OBJ** obj) {
    if (!obj || (**obj).blockNo == 0) return false;
    const SInt16 block = (**obj).blockNo;
    int markers = 0, objects = 0;
    bool special = false;
    Rect marks{0, 0, 0, 0};
    for (OBJ** o = getHeadObj(); o; o = next(o)) {
        if ((**o).blockNo != block) continue;
        // The special bit is read before hidden objects are skipped, so a hidden object can make
        // the block special while it stays out of the counts and the shaded rectangle.
        special = special || (blockFlags(o) & kObjBlockSpecial);
        if ((**o).flags & kObjFlagHidden) continue;
        SInt16 kind = (**o).kind;
        if (kind == kKindMarker1 || kind == kKindMarker2)
            ++markers;
        else
            ++objects;
        Rect cell = (**o).kindRect;
        // The first cell replaces the empty starting rectangle, so the shaded area does not
        // stretch to the origin.
        if (EmptyRect(&marks))
            marks = cell;
        else
            UnionRect(&marks, &cell, &marks);
    }
    viewHooks().shadeCellMapBlock(marks);

    char title[32];
    std::snprintf(title, sizeof title, "Block No.%d", int(block));
    // The object the menu was opened on decides for the whole block. The same value serves as the
    // show argument in item 1, so a hidden block is shown and a visible one hidden.
    const bool hidden = (blockFlags(obj) & kObjBlockHidden) != 0;
    const std::string first = localized(hidden ? "Block_enable" : "Block_disable");
    const short item = viewHooks().doPopUpMenu_MENU159(title, first.c_str());
    const bool separated = (q7n::prefs::read<UInt8>(kPrefSeparatedFlags) & 0x2) != 0;
    switch (item) {
    case 1:
        blockShowHide(block, hidden);
        break;
    case 2:
        doUnBlocking(block);
        break;
    case 3: {
        char info[160];
        std::snprintf(info, sizeof info, "Information Block No.%d\rMarkers %d\rObjects %d", int(block),
                      markers, objects);
        std::string text = info;
        if (special) text += "\ris a special block.";
        const short request = viewHooks().Open_UpDownCam_Win(text.c_str());
        // Answer 2 renumbers by distance at once; answer 4 opens the optimize window. refCon is
        // cleared before that window opens, and the list is arranged only when the window returns
        // something other than 0.
        if (request == 2) {
            renumberBlocksByDistance();
            q7n::model::boardDisplay::updateMap();
        } else if (request == 4) {
            ClearObjRefcon();
            if (viewHooks().Open_OptimizeBlock_Win(getMaxBlockNo()) != 0) {
                ClearObjRefcon();
                arrangeBlock();
            }
            q7n::model::boardDisplay::updateMap();
        }
        break;
    }
    case 5:
    case 6:
    case 7:
    case 8:
        // Items 5 to 8 stand for machine numbers 0 to 3 and are taken only while the separated bit
        // of the preferences is set; otherwise they end like an unknown item. This way out returns
        // before upeddata is set below.
        if (separated) {
            setMachineNumberInBlock(block, item - 5);
            return true;
        }
        q7n::model::boardDisplay::updateMap();
        return false;
    default:
        q7n::model::boardDisplay::updateMap();
        return false;
    }
    upeddata = 1;
    return true;
}

// Only the hidden bit of the block flags changes; block number, links and list order stay as they
// are.
void blockShowHide(short block, Boolean show) {
    for (OBJ** o = getHeadObj(); o; o = next(o)) {
        if ((**o).blockNo != block) continue;
        UInt16 f = blockFlags(o);
        setBlockFlags(o, show ? UInt16(f & ~kObjBlockHidden) : UInt16(f | kObjBlockHidden));
    }
    q7n::model::boardDisplay::updateMap();
}

// Each object renumbered is marked in refCon and skipped by later calls, so a series such as 1 to
// 2 and then 2 to 1 swaps two blocks instead of merging them. The caller clears refCon before the
// series and again after it, as renumberBlocksByDistance does.
void setBlockNo(int from, int to) {
    for (OBJ** o = getHeadObj(); o; o = next(o)) {
        if ((**o).refCon != 0) continue;
        if ((**o).blockNo == from) {
            (**o).blockNo = SInt16(to);
            (**o).refCon = 1;
        } else if (linkOutsideBlock(o) && badBlockLink(o) == from) {
            set<SInt16>(o, kObjBadBlockLink, SInt16(to));
            (**o).refCon = 1;
        }
    }
}

// Hidden objects count here, unlike in getMaxBlockNo, so the number given does not collide with a
// block whose objects are all hidden. Above 32766 there is no next number in the range and 1 is
// returned.
short getNewBlockNo() {
    SInt16 highest = 0;
    for (OBJ** o = getHeadObj(); o; o = next(o)) highest = std::max(highest, (**o).blockNo);
    if (highest > kMaxBlockNo - 1 || highest < 0) return 1;
    return short(highest + 1);
}

// Looks only at objects without the hidden flag and gives 0 when none of them is in a block.
int getMaxBlockNo() {
    int highest = 0;
    for (OBJ** o = getHeadObj(); o; o = next(o))
        if (!((**o).flags & kObjFlagHidden)) highest = std::max(highest, int((**o).blockNo));
    return highest;
}

// Adds the visible objects of each block to counts, indexed by block number, so the caller clears
// the entries first and needs highest + 1 of them for a full count. A number beyond the span is
// not counted but still enters the returned maximum.
int getExistingBlockNo(std::span<int> counts) {
    int highest = 0;
    for (OBJ** o = getHeadObj(); o; o = next(o)) {
        SInt16 b = (**o).blockNo;
        if (((**o).flags & kObjFlagHidden) || b <= 0) continue;
        if (std::size_t(b) < counts.size()) ++counts[std::size_t(b)];
        highest = std::max(highest, int(b));
    }
    return highest;
}

// The search starts at the head of the list and may return obj itself. For an object in block 0 it
// looks among the objects that are in no block.
OBJ** getMarkerInBlock(short kind, OBJ** obj) {
    if (!obj) return nullptr;
    SInt16 block = (**obj).blockNo;
    for (OBJ** o = getHeadObj(); o; o = next(o))
        if ((**o).blockNo == block && (**o).kind == kind) return o;
    return nullptr;
}

// Moves an object behind the last one of a block and gives it that object's block and machine
// numbers. The walk stops at the end of the first run of the block, so the list must have been
// arranged with each block in one piece.
void insertBlockObj(OBJ** obj, short block) {
    if (!obj || block == 0) return;
    OBJ** last = nullptr;
    for (OBJ** o = getHeadObj(); o; o = next(o)) {
        if ((**o).blockNo != block) continue;
        last = o;
        while (next(last) && (**next(last)).blockNo == block) last = next(last);
        break;
    }
    if (!last || !next(last)) return;
    (**obj).blockNo = (**last).blockNo;
    (**obj).machineNo = (**last).machineNo;
    // The object already stands at the end of the block; relinking it would tie it to itself and
    // break the chain.
    if (next(last) == obj || last == obj) return;
    // Out of its old place ...
    OBJ** before = q7n::obj::prev(obj);
    OBJ** after = next(obj);
    // Without a predecessor the object was the head, so the head moves on to its successor.
    if (before)
        q7n::obj::setNext(before, after);
    else
        setHeadObj(after);
    if (after) q7n::obj::setPrev(after, before);
    // ... and in behind the block's last object.
    OBJ** follow = next(last);
    // The old successor was read before this line; once last points to obj, the rest of the list
    // can be reached only through follow.
    q7n::obj::setNext(last, obj);
    q7n::obj::setPrev(obj, last);
    q7n::obj::setNext(obj, follow);
    if (follow) q7n::obj::setPrev(follow, obj);
}

namespace {

// The block colours of colour table 128, read once; empty when the resource is missing or
// damaged (every block then has black and nothing is painted).
const std::vector<RGBColor>& blockColourTable() {
    // The lambda runs on the first call only, and its result is kept for the program's life. That
    // holds for an empty result too, so a missing resource is not looked for again.
    static const std::vector<RGBColor> table = [] {
        std::vector<RGBColor> entries;
        auto bytes = q7n::res::rawFile("clut_128.txt");
        if (!bytes) return entries;
        std::istringstream in(std::string(bytes->begin(), bytes->end()));
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream fields(line);
            long r = -1, g = -1, b = -1;
            // One line without three numbers from 0 to 65535 rejects the whole table, because
            // dropping just that line would shift the colours of all blocks after it. Blank lines
            // and lines starting with # are passed over before this.
            if (!(fields >> r >> g >> b) || r < 0 || g < 0 || b < 0 || r > 65535 || g > 65535 || b > 65535)
                return std::vector<RGBColor>{};
            entries.push_back(RGBColor{UInt16(r), UInt16(g), UInt16(b)});
        }
        // The last entry is the blend weight and not a block colour, so a usable table has at
        // least two entries. This also keeps the divisor in blockBackground from being 0.
        if (entries.size() < 2) entries.clear();
        return entries;
    }();
    return table;
}

} // namespace

// Looks up the colour of a block and, given a frame, also paints it. Block 0 or an empty table
// gives black and paints nothing.
RGBColor blockBackground(short block, const Rect* frame) {
    RGBColor black{0, 0, 0};
    const auto& table = blockColourTable();
    if (block == 0 || table.empty()) return black;
    const int n = int(table.size()) - 1;
    // Colours repeat after n blocks: with 9 entries n is 8, so blocks 1 and 9 both use entry 0.
    // Adding n before the second modulo keeps the index in range for negative numbers, block -1
    // giving (-2 + 8) % 8 = 6.
    RGBColor colour = table[std::size_t(((block - 1) % n + n) % n)];
    if (frame) {
        RGBColor weight = table[std::size_t(n)];
        // The last table entry sets how strongly the blend mode mixes the colour with what is
        // already drawn. Pen mode and foreground colour are put back to patCopy and black
        // afterwards, so later drawing is not blended.
        OpColor(&weight);
        RGBForeColor(&colour);
        PenMode(blend);
        PaintRect(frame);
        PenMode(patCopy);
        RGBForeColor(&black);
    }
    return colour;
}

void enableBlockSel(Boolean on) {
    blockSelFlag = on ? 1 : 0;
}

Boolean getBlockCellFlag() {
    return blockSelFlag != 0;
}

} // namespace q7n::boardview
