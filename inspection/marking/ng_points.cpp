// The NG place list. Places are collected from the current side in list order; with the group
// judgement on, a group is one place: the walk passes over the rest of its instance (same group
// and sub-number) after taking it.
#include "inspection/marking/ng_points.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "camera/up_down_cam.h"
#include "inspection/board_listeners.h"
#include "inspection/board_position.h"
#include "inspection/marking/bad_marking.h"
#include "inspection/marking/marking_prefs.h"
#include "inspection/marking/review_editor.h"
#include "inspection/run_state.h"
#include "machine/loader_panel.h"
#include "model/objects/obj_groups.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_store.h"
#include "platform/base/natural_compare.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"

// The marking's settings by name.
using namespace q7n::marking;

// Turns the objects of the current side into a list of places and puts them in visiting order. A
// first walk counts the places, newBadNGList sizes a cleared list by that count, and a second walk
// with the same test and the same stepping fills it. sortNgPoints then orders the entries through
// one of the comparators, most of which fall back on the board position. remakeNgPoint can
// overwrite the first four entries with the board corners. Separately, the operator's category is
// written into the high byte of an object's ngCode, whose low byte the sort by NG type reads.
UInt8 g4ConerMaked = 0;

namespace {

bool groupJudgement() {
    return pref(kPrefGroupJudgement) != 0;
}

bool hidden(OBJ** o) {
    return ((**o).flags & kObjFlagHidden) != 0;
}

bool isNgPlace(OBJ** o) {
    // A hidden object fails both halves, since isDemoDe3DView tests for it too. In the
    // demonstration a 3D object is a place even without the NG flag.
    return (q7n::marking::hasNGFlag(o) && !hidden(o)) || isDemoDe3DView(o);
}

bool isActive(OBJ** o) {
    return (**o).kind >= 0 && !hidden(o);
}

// The object after o's place: with the group judgement on and o grouped, the first object whose
// group or sub-number differs from o's.
OBJ** afterPlace(OBJ** o) {
    OBJ** n = q7n::obj::next(o);
    // Group number 0 means ungrouped. Only a consecutive run is passed over: members of one
    // instance that are separated in the list by another object are met again as a new place.
    if (!groupJudgement() || (**o).groupNo == 0) return n;
    const SInt16 group = (**o).groupNo, sub = (**o).groupSubNo;
    while (n && (**n).groupNo == group && (**n).groupSubNo == sub) n = q7n::obj::next(n);
    return n;
}

// Must step exactly like collect, because the result sizes the entries that collect fills. In a
// group the walk moves singly until a member passes the test, so that member stands for the group,
// not necessarily its first.
template <class Take> int countPlaces(Take take) {
    int n = 0;
    for (OBJ** o = getHeadObj(); o;) {
        if (take(o)) {
            ++n;
            o = afterPlace(o);
        } else {
            o = q7n::obj::next(o);
        }
    }
    return n;
}

// The place of an object; EP and SLBL objects are marked at the field they belong to.
NGPointEntry entryOf(OBJ** o, bool withMarkingOffset) {
    NGPointEntry e{o, 0, 0};
    // These kinds return early, so the bad-mark offset below is never applied to them.
    if ((**o).kind == kKindEP || (**o).kind == kKindSLBL) {
        e.x = (**o).moveX;
        e.y = (**o).moveY;
        return e;
    }
    const LongPoint p = getObjRealLongPoint(o);
    e.x = p.h;
    e.y = p.v;
    // The offset is subtracted: an object at x 5000 with badMarkX 200 is entered at 4800. Either
    // component being set is enough.
    if (withMarkingOffset && ((**o).badMarkX != 0 || (**o).badMarkY != 0)) {
        e.x -= (**o).badMarkX;
        e.y -= (**o).badMarkY;
    }
    return e;
}

template <class Take> badNGList* collect(WindowRef window, int count, bool withMarkingOffset, Take take) {
    badNGList* list = newBadNGList(window, count);
    if (!list) return nullptr;
    int i = 0;
    // The bound on i keeps the walk inside the allocated entries even if more objects pass the
    // test than were counted.
    for (OBJ** o = getHeadObj(); o && i < count;) {
        if (take(o)) {
            list->entries[i++] = entryOf(o, withMarkingOffset);
            o = afterPlace(o);
        } else {
            o = q7n::obj::next(o);
        }
    }
    list->pointCount = i; // the side cannot change between the count and the walk, but stay inside
    return list;
}

int sign(long long v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// ---- texts of the comparators -------------------------------------------------------------------

bool validUtf8(std::string_view s) {
    // Each turn handles one character: n is the number of continuation bytes its lead byte
    // announces, and i then advances by n + 1. An empty string is valid.
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        if (c < 0x80)
            n = 0;
        else if ((c & 0xE0) == 0xC0 && c >= 0xC2)
            n = 1;
        else if ((c & 0xF0) == 0xE0)
            n = 2;
        else if ((c & 0xF8) == 0xF0 && c <= 0xF4)
            n = 3;
        else
            return false;
        // Catches a sequence cut off by the end: a two-byte lead at index 2 of a 3-byte string
        // gives 2 + 1 >= 3. It also keeps the loop below from reading past the text.
        if (i + n >= s.size()) return false;
        for (std::size_t k = 1; k <= n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n + 1;
    }
    return true;
}

// Two names: numerically when both are text of the system's encoding; otherwise byte by byte,
// the empty or shorter one first, equal names in position order.
int compareNames(std::string_view a, std::string_view b, const NGPointEntry* ea, const NGPointEntry* eb) {
    // A zero from the numeric comparison is returned as it is; only the byte comparison below
    // breaks ties by position.
    if (validUtf8(a) && validUtf8(b)) return q7n::compareNumerically(a, b);
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return compareLongPointXY(ea, eb);
}

// The returned view points into buf, so the caller's buffer must outlive it.
std::string_view stampName(OBJ** stamp, char (&buf)[kStampNameBufferSize]) {
    const std::size_t n = getStampNameText(stamp, buf);
    return std::string_view(buf, n);
}

} // namespace

// ---- the list -------------------------------------------------------------------------------------

int getBadMarkingNum() {
    return countPlaces(isNgPlace);
}

// A limit of 0 switches the check off. Reaching the limit is already too many: with a limit of 10,
// the tenth place triggers it, provided all edges are set.
bool checkTooManyNgs(long count) {
    const SInt32 limit = pref(kPrefTooManyNGLimit);
    return limit != 0 && count >= limit && q7n::marking::allEdgesSet();
}

// The markMode argument only decides whether the bad-mark offset is applied (mode 1). The list's
// own markMode field stays 0 from the cleared allocation, so the caller has to set it.
badNGList* getNgPoint(WindowRef window, long markMode, Boolean forMarking) {
    const int count = getBadMarkingNum();
    if (count == 0) return nullptr;
    if (forMarking && checkTooManyNgs(count))
        return newBadNGList(window, 4); // the caller puts the corners in
    return collect(window, count, markMode == 1, isNgPlace);
}

// The group judgement applies here too, so a group gives one entry. Positions are taken without
// the bad-mark offset.
badNGList* getOkNgPoint(WindowRef window) {
    const int count = countPlaces(isActive);
    if (count == 0) return nullptr;
    return collect(window, count, false, isActive);
}

void remakeNgPoint(badNGList* list) {
    // With fewer than four entries nothing is written and g4ConerMaked keeps its value.
    if (!list || !list->entries || list->pointCount < 4) return;
    list->markMode = 1;
    const LongRect& r = list->edgeRect;
    // The order runs round the board, so successive corners share an edge. The null objects matter
    // to the comparators, which must not dereference them.
    const NGPointEntry corners[4] = {{nullptr, r.left, r.top},
                                     {nullptr, r.right, r.top},
                                     {nullptr, r.right, r.bottom},
                                     {nullptr, r.left, r.bottom}};
    std::copy(std::begin(corners), std::end(corners), list->entries);
    g4ConerMaked = 1;
}

void disposeBadNGListPtr(badNGList* list) {
    if (!list) return;
    // The editor's parts go first, while the list's fields are still intact; the record itself
    // goes last because the worlds and entries are reached through it.
    disposeReviewEditorParts(list);
    if (list->workWorld) DisposeGWorld(list->workWorld);
    if (list->overlayWorld) DisposeGWorld(list->overlayWorld);
    if (list->entries) DisposePtr(reinterpret_cast<Ptr>(list->entries));
    DisposePtr(reinterpret_cast<Ptr>(list));
    q7n::inspection::tellNgListDisposed();
}

// ---- orders ---------------------------------------------------------------------------------------

int compareLongPointXY(const NGPointEntry* a, const NGPointEntry* b) {
    // One 64-bit key, y high and x as the unsigned low half: a negative x sorts after its row.
    const auto key = [](const NGPointEntry* e) {
        // y keeps its sign in the high half, so negative rows come first. In row 1, x = 5 gives
        // 0x1_00000005 and x = -1 gives 0x1_FFFFFFFF, hence 5 before -1.
        return static_cast<SInt64>((static_cast<UInt64>(static_cast<UInt32>(e->y)) << 32) |
                                   static_cast<UInt64>(static_cast<UInt32>(e->x)));
    };
    const SInt64 ka = key(a), kb = key(b);
    return ka < kb ? -1 : (ka > kb ? 1 : 0);
}

// Widened before subtracting: 2,000,000,000 minus -2,000,000,000 does not fit in 32 bits, and a
// wrapped difference would reverse the order.
int compareLongPointX(const NGPointEntry* a, const NGPointEntry* b) {
    return sign(static_cast<long long>(a->x) - b->x);
}

int compareLongPointY(const NGPointEntry* a, const NGPointEntry* b) {
    return sign(static_cast<long long>(a->y) - b->y);
}

// Higher stamp numbers come first; places of the same stamp follow by position.
int compareByStamp(const NGPointEntry* a, const NGPointEntry* b) {
    if (!a->object || !b->object) return compareLongPointXY(a, b);
    const SInt16 sa = (**a->object).stampNo, sb = (**b->object).stampNo;
    if (sa != sb) return sa > sb ? -1 : 1;
    return compareLongPointXY(a, b);
}

// Only the low byte counts, highest first, so a category recorded by SetTenKeyResult does not
// change the order. For 0x0912 and 0x0113 the types are 0x12 and 0x13, and the second comes first.
int compareNGType(const NGPointEntry* a, const NGPointEntry* b) {
    if (!a->object || !b->object) return compareLongPointXY(a, b);
    const int ta = UInt16((**a->object).ngCode) & 0xFF, tb = UInt16((**b->object).ngCode) & 0xFF;
    if (ta != tb) return ta > tb ? -1 : 1;
    return compareLongPointXY(a, b);
}

int compareNGComment(const NGPointEntry* a, const NGPointEntry* b) {
    if (!a->object || !b->object) return compareLongPointXY(a, b);
    char ca[256] = {}, cb[256] = {};
    getObjComment(a->object, ca);
    getObjComment(b->object, cb);
    const std::size_t la = std::strlen(ca), lb = std::strlen(cb);
    // Places without a comment come before those with one.
    if (la == 0 && lb != 0) return -1;
    if (lb == 0 && la != 0) return 1;
    // Bytes are compared as signed values, so 0x83 (-125) sorts before 'A' (65), and non-ASCII
    // text precedes ASCII.
    for (std::size_t i = 0; i < la && i < lb; ++i)
        if (ca[i] != cb[i]) return static_cast<SInt8>(ca[i]) < static_cast<SInt8>(cb[i]) ? -1 : 1;
    return compareLongPointXY(a, b); // equal, or one is the beginning of the other
}

int compareStampName(const NGPointEntry* a, const NGPointEntry* b) {
    if (!a->object || !b->object) return compareLongPointXY(a, b);
    OBJ** sa = getShapeObj3((**a->object).stampNo);
    OBJ** sb = getShapeObj3((**b->object).stampNo);
    // A stamp number that finds no stamp leaves no name to compare, so position decides.
    if (!sa || !sb) return compareLongPointXY(a, b);
    char na[kStampNameBufferSize] = {}, nb[kStampNameBufferSize] = {};
    return compareNames(stampName(sa, na), stampName(sb, nb), a, b);
}

int compareSymbol(const NGPointEntry* a, const NGPointEntry* b) {
    if (!a->object || !b->object) return compareLongPointXY(a, b);
    char sa[256] = {}, sb[256] = {};
    getObjSymbol(a->object, sa);
    getObjSymbol(b->object, sb);
    return compareNames(sa, sb, a, b);
}

// Ascending, unlike the stamp and type orders. Entries without an object compare equal instead of
// by position, so under the stable sort the corners keep their order round the board.
int sortByBlock(const NGPointEntry* a, const NGPointEntry* b) {
    if (!a->object || !b->object) return 0;
    const SInt16 ba = (**a->object).blockNo, bb = (**b->object).blockNo;
    if (ba != bb) return ba < bb ? -1 : 1;
    return compareLongPointXY(a, b);
}

static void sortEntries(NGPointEntry* first, NGPointEntry* last,
                        int (*compare)(const NGPointEntry*, const NGPointEntry*)) {
    // Stability matters: entries that compare equal stay in list order.
    std::stable_sort(first, last,
                     [compare](const NGPointEntry& a, const NGPointEntry& b) { return compare(&a, &b) < 0; });
}

// Sorting by position after remakeNgPoint would break the corners' order round the board, as the
// bottom left corner would then come before the bottom right one.
void sortNgPoints(badNGList* list, long sortKey) {
    if (!list || !list->entries || list->pointCount < 2) return;
    int (*compare)(const NGPointEntry*, const NGPointEntry*) = nullptr;
    switch (sortKey) {
    case 0:
        return;
    case 3:
        compare = compareNGComment;
        break;
    case 5:
        compare = compareByStamp;
        break;
    case 9:
        compare = compareNGType;
        break;
    case 17:
        compare = compareStampName;
        break;
    case 33:
        compare = compareSymbol;
        break;
    default:
        // Every key not listed above lands here, not only one default value.
        compare = gHasUpDownCam != 0 ? sortByBlock : compareLongPointXY;
        break;
    }
    sortEntries(list->entries, list->entries + list->pointCount, compare);
}

// ---- the operator's category --------------------------------------------------------------------

namespace {

UInt8 categoryOf(UInt16 code) {
    // Maps 0x5C01..0x5C5B to categories 10..100 (0x01 + 9 to 0x5B + 9). It must come before the
    // switch, where 0x5C01 would otherwise give 201; 0x5C00 lies outside the range and stays 9.
    if (pref(kPrefAutoReviewMode) != 1 && pref(kPrefTenKeyLetterMode) == 2 && code >= 0x5C01 &&
        code <= 0x5C5B)
        return UInt8((code & 0xFF) + 9);
    switch (code) {
    case 0x5300:
        return 1;
    case 0x5400:
        return 2;
    case 0x5500:
        return 3;
    case 0x5600:
        return 4;
    case 0x5700:
        return 5;
    case 0x5800:
        return 6;
    case 0x5900:
        return 7;
    case 0x5B00:
        return 8;
    case 0x5C00:
        return 9;
    case 0x5C01:
        return 201;
    // Unlisted codes, 0x5A00 among them, give category 0.
    default:
        return 0;
    }
}

// Replaces the high byte and keeps the NG type in the low one: 0x0112 with category 9 becomes
// 0x0912. Categories from 128 up make the stored SInt16 negative, so readers convert to UInt16
// before masking.
void setCategory(OBJ** o, UInt8 category) {
    (**o).ngCode = SInt16(UInt16((category << 8) | (UInt16((**o).ngCode) & 0xFF)));
}

} // namespace

void SetTenKeyResult(OBJ** obj, UInt16 code) {
    if (!obj) return;
    const UInt8 category = categoryOf(code);
    // Done for an unknown code as well, which resets an earlier category to 0.
    setCategory(obj, category);
    // The category spreads to the group only when the judged object itself has the NG flag.
    if (!groupJudgement() || (**obj).groupNo == 0 || !q7n::marking::hasNGFlag(obj)) return;
    OBJ **first = nullptr, **last = nullptr;
    if (GetGroupObj(obj, &first, &last) <= 0) return;
    for (OBJ** m = first; m; m = q7n::obj::next(m)) {
        // Members with errPic 0 keep their category. The test for last comes after this, so the
        // last member is included, and the walk stops there rather than running on through the
        // side's list.
        if ((**m).errPic != 0) setCategory(m, category);
        if (m == last) break;
    }
}

// ---- the 3D review ----------------------------------------------------------------------------------

OBJ** check3DNGinPack(OBJ** obj) {
    if (!obj || (**obj).kind != kKindPACK) return nullptr;
    SymbolObjUni** rec = q7n::pack::record(obj);
    const long n = q7n::pack::packEntries(rec);
    for (long i = 0; i < n; ++i) {
        OBJ** child = q7n::pack::instance(rec, i);
        if (!child) continue;
        // A chip always counts as 3D; other children only when their 3D inspection value is set.
        const bool threeD = (**child).kind == kKindCHIP || q7n::obj::get<UInt8>(child, kObj3DInspection) != 0;
        if (threeD && q7n::marking::hasNGFlag(child)) return child;
    }
    return nullptr;
}

bool isOpening3DView(OBJ**) {
    // The 3D view opens only with a registered stereo calibration, and the calibration service
    // never reports one.
    return false;
}

bool isDemoDe3DView(OBJ** obj) {
    // Hidden objects are refused here because isNgPlace relies on this function alone for its
    // demonstration case.
    if (!obj || (**obj).kind != kKind3D || hidden(obj)) return false;
    return isLoaderDemoMode() || ::getContRun() == 2;
}

// Cleared memory is part of the contract: worlds start null, which disposeBadNGListPtr tests
// before freeing, and entries start without an object at (0, 0).
badNGList* newBadNGList(WindowRef window, int count) {
    auto* list = reinterpret_cast<badNGList*>(NewPtrClear(sizeof(badNGList)));
    if (!list) return nullptr;
    list->entries = reinterpret_cast<NGPointEntry*>(NewPtrClear(Size(sizeof(NGPointEntry)) * count));
    // The record is released when the entries cannot be had, so callers get either a complete list
    // or null.
    if (!list->entries) {
        DisposePtr(reinterpret_cast<Ptr>(list));
        return nullptr;
    }
    list->window = window;
    list->pointCount = count;
    return list;
}
