// Copies of objects, group instances and the cell.
#include "model/objects/duplicate.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "imaging/pixels/live_view_worlds.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/group_numbers.h"
#include "model/objects/obj_copy.h"
#include "model/objects/obj_groups.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/undo.h"
#include "model/objects/universal_convert.h"
#include "model/objects/universal_handle.h"
#include "model/objects/universal_impl.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alerts.h"

namespace q7n::model {

// The cached view of one run: list tail, group links and position index. It is kept between the
// calls of a run so that each copy need not walk the whole object list again; currentRun decides
// when it must be dropped.
struct DupRun::State {
    // The run that was open when this one began; the destructor makes it current again, so runs
    // must end in the reverse order of their start.
    State* outer = nullptr;
    // What the kept view was made of: a change of side or an erased record makes it stale.
    long side = -1;
    unsigned long erased = 0;
    // The last record known to be in the list, or null when not yet looked up. It may lag behind
    // the real end, because appendRecord walks on from it.
    OBJ** tail = nullptr;
    // True once updatePrevious has run for this view; dupGroupInstance then skips it until the
    // side changes or a record is erased.
    bool linksFresh = false;
    bool indexFresh = false;
    // The index: the side's objects by square of `cell` stage units around their move points,
    // each with its place in the list, so that the first of several found is the walk's first.
    long cell = 0;
    std::unordered_map<std::uint64_t, std::vector<std::pair<long, OBJ**>>> byCell;
};

namespace {

// Not owned: it points into the state_ of the innermost DupRun and is null while no run is open,
// which makes the functions below take their uncached paths.
DupRun::State* gRun = nullptr;

// The innermost open run, its view made fresh when the side changed under it; null outside runs.
DupRun::State* currentRun() {
    DupRun::State* r = gRun;
    if (!r) return nullptr;
    // An erased record could be the kept tail or sit in the index, and both hold bare handles, so
    // any change of the erase count drops everything instead of looking for the one concerned.
    if (r->side != gSide || r->erased != objectsErased()) {
        r->side = gSide;
        r->erased = objectsErased();
        r->tail = nullptr;
        r->linksFresh = false;
        r->indexFresh = false;
    }
    return r;
}

// Division rounding down, for b > 0. Plain division rounds towards zero and would put -5 and 5
// into the same square of size 10; here -5 gives -1, -10 gives -1 and -11 gives -2.
long floorDiv(long a, long b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

std::uint64_t cellKey(long cx, long cy) {
    // Both halves go through 32 bits first: a negative cy widened directly would set all the upper
    // bits and overwrite cx. For cx = -1, cy = 2 the key is 0xFFFFFFFF00000002.
    return (std::uint64_t(std::uint32_t(cx)) << 32) | std::uint32_t(cy);
}

// Rebuilds the index for squares of the given size, which must be above 0 because it divides by
// it. Deleted objects are entered too, so a reader has to test them itself.
void buildIndex(DupRun::State& r, long cell) {
    r.byCell.clear();
    r.cell = cell;
    long place = 0;
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o), ++place)
        r.byCell[cellKey(floorDiv((**o).moveX, cell), floorDiv((**o).moveY, cell))].push_back({place, o});
    r.indexFresh = true;
}

// A new record at the current side's tail.
OBJ** appendRecord() {
    // Within a run the search for the end starts at the kept tail, so a long series of copies does
    // not walk the list from its head each time. Records added by other means since then are still
    // passed over, as the loop goes on to the real end.
    DupRun::State* r = currentRun();
    if (!r) return newObj();
    OBJ** tail = r->tail ? r->tail : getHeadObj();
    if (tail)
        while (OBJ** n = q7n::obj::next(tail)) tail = n;
    OBJ** o = newObjBehind(tail);
    if (o) r->tail = o;
    return o;
}

// A pack placed moves its instances' move points with it: the index no longer knows them.
void placedMaybePack(OBJ** copy) {
    // Only the index is dropped: the tail and the group links do not depend on move points.
    if (gRun && (**copy).kind == kKindPACK) gRun->indexFresh = false;
}

} // namespace

// Opens a run nested in the current one. The new state starts with nothing fresh, so its first
// user builds what it needs.
DupRun::DupRun() : state_(std::make_unique<State>()) {
    state_->outer = gRun;
    gRun = state_.get();
}

DupRun::~DupRun() {
    gRun = state_->outer;
}

// Finds the group instance of obj and returns its member count, with the ends in first and last.
// Inside a run the previous-links are brought up to date once and GetGroupObj2 is used from then
// on; outside a run GetGroupObj does the whole work at each call.
long dupGroupInstance(OBJ** obj, OBJ*** first, OBJ*** last) {
    DupRun::State* r = currentRun();
    if (!r) return GetGroupObj(obj, first, last);
    if (!r->linksFresh) {
        updatePrevious();
        r->linksFresh = true;
    }
    return GetGroupObj2(obj, first, last);
}

// Appends a copy of from with rectangle r at the end of the current side's list. Null when from is
// null, no record can be made or copying fails; in the last case the new record is erased again,
// which also makes an open run refresh its view if the erase is counted.
OBJ** plainDupNewObj(Rect r, OBJ** from) {
    if (!from) return nullptr;
    OBJ** copy = appendRecord();
    if (!copy) return nullptr;
    if (!copyObj(from, copy)) {
        EraseObj(copy);
        return nullptr;
    }
    // The record only: the pictures, data and marker are given by the caller.
    disposePicHandle(copy);
    disposeDataHandle(copy);
    disposeBlockMarkerHandle(copy);
    (**copy).rect = r;
    return copy;
}

void leaveStandInGroup(OBJ** copy) {
    if ((**copy).groupNo != 0 && ((**copy).groupFlags & kObjGroupFlagStandIn) != 0) {
        (**copy).groupFlags = 0;
        (**copy).groupNo = 0;
        (**copy).groupSubNo = 0;
        disposeUniversalType(copy, kGroupTypeUniversal);
    }
}

void plainDupStopAlert(const char* text) {
    Str255 p{};
    // A Str255 holds its length in byte 0 and at most 255 characters after it, so longer text is
    // cut: "abc" becomes 3, a, b, c. The text must not be null.
    const std::size_t n = std::min<std::size_t>(std::strlen(text), 255);
    p[0] = static_cast<unsigned char>(n);
    std::memcpy(p + 1, text, n);
    doStopAlert2(p);
}

// Polls the button at the moment of the call, so a long copy loop has to ask repeatedly. GetMouse
// answers in the local coordinates of the current port, and stop must be given in the same ones.
bool plainDupStopRequested(const Rect* stop) {
    if (!stop || !Button()) return false;
    Point mouse{};
    GetMouse(&mouse);
    return PtInRect(mouse, stop);
}

} // namespace q7n::model

Q7N_HOOK_BAG(q7n::model::DupHooks)

namespace q7n::dup_local {
namespace {

constexpr long kStageMargin = 500;
constexpr short kMsgList = 128;
constexpr short kMsgOutsideTravel = 3;
constexpr std::size_t kSerialByte = 496 - 464; // within params464

bool cellFlag(OBJ** o) {
    return ((**o).flags & kObjFlagActiveCell) != 0;
}

// A deleted object stays in the list with this flag set, as delCell leaves it, so walks over the
// list have to test for it.
bool deleted(OBJ** o) {
    return ((**o).flags & kObjFlagHidden) != 0;
}

// A placed copy is a new object: it gets its id when it is first saved.
void clearId(OBJ** o) {
    std::memset((**o).objId, 0, sizeof((**o).objId));
}

bool isPlacedMarker(OBJ** o) {
    return (**o).kind == kKindMarker1 || (**o).kind == kKindMarker2;
}

// The world a zoom object (zoomView) or any other object of the board view lies in: the frame
// world while a zoom view is shown, else the board world; its bounds, empty without a world.
Rect liveWorldBounds(bool zoomView) {
    Rect r{0, 0, 0, 0};
    if (GWorldPtr world = zoomView ? gVDWorld : gWorld) GetPortBounds(world, &r);
    return r;
}

// The copy's own position-adjustment list (a deep copy of the source's) names the copy's move
// point, so the aid is measured in the copy's cell, not the source's.
void placeCellAidList(OBJ** copy) {
    // The copy must already have its move point, since that is what gets written. An attachment
    // too short for the 4-byte list id, or a list too short for the 8-byte point, is left
    // untouched rather than read or written past its end.
    UniObj** aid = getUniversalHandle(copy, kCellAid2TypeUniversal);
    if (!aid || std::size_t(GetHandleSize(reinterpret_cast<Handle>(aid))) < q7n::uni::kCellAidList + 4)
        return;
    UInt32 id = 0;
    std::memcpy(&id, q7n::uni::bytes(aid) + q7n::uni::kCellAidList, sizeof id);
    AdjustPosList** list = q7n::obj::fromId<AdjustPosList>(id);
    if (!list ||
        std::size_t(GetHandleSize(reinterpret_cast<Handle>(list))) < q7n::uni::kAdjustListMovePoint + 8)
        return;
    const SInt32 point[2] = {(**copy).moveX, (**copy).moveY};
    std::memcpy(reinterpret_cast<UInt8*>(*list) + q7n::uni::kAdjustListMovePoint, point, sizeof point);
}

} // namespace
} // namespace q7n::dup_local

namespace dpl = q7n::dup_local;

// The first object in list order that carries the cell flag, or null. A cell removed by delCell is
// not found, because the flag is cleared along with the hiding.
OBJ** activeCell() {
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o))
        if (dpl::cellFlag(o)) return o;
    return nullptr;
}

// Shifts move points by the distance the stage has travelled since before: from (100, 200) to
// (150, 180) the offset is (50, -20). With all equal to 0 only the cell's objects follow;
// otherwise every object not deleted does, together with the global view and the marking line.
void updatePosition(LongPoint before, short all) {
    auto& hooks = q7n::model::dupHooks();
    const LongPoint now = hooks.realPos();
    const LongPoint d{now.h - before.h, now.v - before.v};
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
        if (dpl::deleted(o)) continue;
        if (all != 0 || dpl::cellFlag(o)) hooks.offsetMovePoint(o, d.h, d.v);
    }
    if (all != 0) {
        hooks.offsetGlobalViewStart(d);
        hooks.offsetMarkingLine(d);
    }
    ++upeddata;
}

void delCell() {
    // Earlier undo state is cleared before the loop sets new marks, so the marks left afterwards
    // belong to this deletion. The objects are hidden, not erased, which keeps their records for
    // the undo.
    clearUndo(nullptr);
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
        if (!dpl::cellFlag(o)) continue;
        (**o).undoMark = kUndoMarkHideShow;
        (**o).flags = ((**o).flags & ~UInt32(kObjFlagActiveCell)) | kObjFlagHidden;
        undoJob = kUndoHideShow;
        if ((**o).kind < 0) q7n::model::dupHooks().disposeMarker(o);
    }
}

// Appends "(a.b)" to the symbol of obj, or of each member of its group instance when it belongs to
// a group. Objects without a symbol are skipped.
void anotherSym(OBJ** obj, short a, short b) {
    if (!obj) return;
    std::vector<OBJ**> targets;
    if ((**obj).groupNo != 0) {
        OBJ** first = nullptr;
        OBJ** last = nullptr;
        long count = q7n::model::dupGroupInstance(obj, &first, &last);
        // The instance is a stretch of the list bounded by count, so the walk ends there even
        // though the list goes on.
        for (OBJ** o = first; o && count-- > 0; o = q7n::obj::next(o)) targets.push_back(o);
    } else {
        targets.push_back(obj);
    }
    for (OBJ** o : targets) {
        char symbol[256] = {};
        if (!getObjSymbol(o, symbol) || symbol[0] == 0) continue;
        char text[300];
        std::snprintf(text, sizeof text, "%s(%d.%d)", symbol, a, b);
        // Symbols are kept to 15 characters: "R1" with 1 and 2 becomes "R1(1.2)", while
        // "CONNECTOR12" with 3 and 14 is cut to "CONNECTOR12(3.1".
        if (std::strlen(text) >= 16) text[15] = 0;
        setObjSymbol(o, text, 0);
    }
}

// Lets a new copy replace an old object whose move point lies near target. On success the old
// object is hidden, target is changed to its move point and the answer is 1; at most one object is
// replaced per call. Call it before the copy's move point is set, so that the snapped position is
// the one used.
short checkNearMiss(OBJ** copy, LongPoint* target, long distance) {
    if (!copy || !target) return 0;
    // The square is half open: with target 100 and distance 10 it takes move points from 90 to
    // 109. A distance of 0 or less matches nothing.
    const long left = target->h - distance, right = target->h + distance;
    const long top = target->v - distance, bottom = target->v + distance;
    const bool copySelected = ((**copy).flags & kObjFlagSelected) != 0;
    Rect grown = (**copy).rect;
    // Negative insets enlarge the rectangle by 3 on each side, which allows for small differences
    // between the old object's rectangle and the copy's.
    InsetRect(&grown, -3, -3);
    auto inSquare = [&](OBJ** o) {
        const long mx = (**o).moveX, my = (**o).moveY;
        return mx >= left && mx < right && my >= top && my < bottom;
    };
    // Whether the old object o is the one the copy replaces; when it is, it is deleted and the
    // copy snaps to its move point.
    auto takeOver = [&](OBJ** o) {
        if (o == copy || dpl::deleted(o) || !inSquare(o)) return false;
        const SInt32 ref = (**o).refCon;
        // A drag copy near the target is taken whatever its size. An object with reference value 0
        // is taken only when the copy is selected and its rectangle passes the test against the
        // grown one.
        bool take = ref == kRefDragCopy;
        if (!take && ref == 0 && copySelected) {
            const Rect r = (**o).rect;
            take = RectInRect(&r, &grown);
            if (take && (**o).kind < 0) q7n::model::dupHooks().disposeMarker(o);
        }
        if (!take) return false;
        *target = LongPoint{(**o).moveX, (**o).moveY};
        (**o).flags |= kObjFlagHidden;
        return true;
    };
    q7n::model::DupRun::State* run = q7n::model::currentRun();
    if (!run) {
        for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o))
            if (takeOver(o)) return 1;
        return 0;
    }
    // Besides answering early for an empty square, this keeps a distance of 0 from reaching
    // buildIndex as a divisor.
    if (right <= left || bottom <= top) return 0;
    // The squares are as large as the distance, so the search area touches at most three per axis.
    // With distance 10 and target 25 it spans 15 to 34, which is squares 1 to 3. Another distance
    // needs a rebuild.
    if (!run->indexFresh || run->cell != distance) q7n::model::buildIndex(*run, distance);
    std::vector<std::pair<long, OBJ**>> found;
    const long c = run->cell;
    for (long cx = q7n::model::floorDiv(left, c); cx <= q7n::model::floorDiv(right - 1, c); ++cx)
        for (long cy = q7n::model::floorDiv(top, c); cy <= q7n::model::floorDiv(bottom - 1, c); ++cy) {
            const auto bucket = run->byCell.find(q7n::model::cellKey(cx, cy));
            if (bucket == run->byCell.end()) continue;
            // A bucket also holds objects outside the search area, so the exact test is repeated
            // on the current move point.
            for (const auto& entry : bucket->second)
                if (inSquare(entry.second)) found.push_back(entry);
        }
    // Buckets are visited in order of position, not of the list. Sorting by the stored place makes
    // the same object win as in the plain walk above.
    std::sort(found.begin(), found.end());
    for (const auto& entry : found)
        if (takeOver(entry.second)) return 1;
    return 0;
}

// Replaces the data of to with a duplicate of from's. False when the source has none or memory is
// refused; the old data is disposed only after the duplicate exists, so to keeps it on failure.
Boolean dupData(OBJ** from, OBJ** to) {
    if (!from || !to) return false;
    // The source keeps its OK picture and note: a copy of the record never takes them over.
    Handle data = q7n::obj::dataHandle(from);
    if (!data || GetHandleSize(data) <= 0) return false;
    Handle copy = q7n::uni::duplicate(data);
    if (!copy) return false;
    // The duplicate is a separate handle, so an object-info record's mark is set on it explicitly.
    if (isObjInfoRecord(data)) markObjInfoRecord(copy);
    disposeDataHandle(to);
    (**to).dataHandle = q7n::HandleToId(copy);
    return true;
}

Boolean dupMarker(OBJ** from, OBJ** to) {
    if (!from || !to) return false;
    Handle record = q7n::obj::blockMarker(from);
    if (!record) return false;
    Handle copy = q7n::uni::duplicate(record);
    if (!copy) return false;
    disposeBlockMarkerHandle(to);
    (**to).blockMarker = q7n::HandleToId(copy);
    return true;
}

// Copies one object to position, given in the units of move points. The travel limit is tested
// before any record is made, so a refused position alerts and leaves the list unchanged. A
// distance other than 0 lets the copy replace a nearby object and snap to it.
OBJ** dupObj(OBJ** obj, LongPoint position, UInt8 withPictures, UInt8, long distance) {
    if (!obj) return nullptr;
    auto& hooks = q7n::model::dupHooks();
    if (!hooks.checkMoveLimit(position, dpl::kStageMargin)) {
        doMemError(dpl::kMsgList, dpl::kMsgOutsideTravel);
        return nullptr;
    }
    OBJ** copy = q7n::model::plainDupNewObj((**obj).rect, obj);
    if (!copy) return nullptr;
    (**copy).refCon = kRefDupCopy;
    (**copy).flags = (**obj).flags & ~UInt32(kObjFlagActiveCell);
    (**copy).filterParam62 = (**obj).filterParam62;
    (**copy).stampNo = (**obj).stampNo;
    (**copy).changeBits = (**obj).changeBits;
    dpl::clearId(copy);
    if (distance != 0) checkNearMiss(copy, &position, distance);
    // This follows checkNearMiss, which may have changed position, and comes before
    // placeCellAidList, which reads the move point from the copy.
    hooks.setMovePoint(copy, position.h, position.v);
    q7n::model::placedMaybePack(copy);
    if ((**obj).kind == kKindPACK && ((**obj).flags & kObjFlagSelected) == 0) hooks.clearPackChildren(obj);
    dpl::placeCellAidList(copy);
    if (withPictures) {
        if (!dupPicture(obj, copy)) return nullptr;
        dupData(obj, copy);
        if (dpl::isPlacedMarker(obj)) {
            dupMarker(obj, copy);
            hooks.updateMarkerPosition(copy);
        }
    }
    q7n::model::leaveStandInGroup(copy);
    setBeginningDay(copy);
    return copy;
}

// Copies the whole group instance that member belongs to and returns the last copy made; null when
// the position is outside the travel, the instance is empty or a record cannot be made.
OBJ** dupGroupObj(OBJ** member, LongPoint position, UInt8 withPictures, short block, long distance) {
    if (!member) return nullptr;
    auto& hooks = q7n::model::dupHooks();
    if (!hooks.checkMoveLimit(position, dpl::kStageMargin)) {
        doMemError(dpl::kMsgList, dpl::kMsgOutsideTravel);
        return nullptr;
    }
    OBJ** first = nullptr;
    OBJ** last = nullptr;
    long count = q7n::model::dupGroupInstance(member, &first, &last);
    // Raised once per call; each copy then reads the value with an argument of 0, so all the
    // copies share one new sub number.
    AddMaxGroupSubNum(1);
    if (count <= 0) return nullptr;
    // The members are read before any copy is appended, so the run cannot grow while it is read.
    std::vector<OBJ**> members;
    for (OBJ** o = first; o && count-- > 0; o = q7n::obj::next(o)) members.push_back(o);
    OBJ** made = nullptr;
    bool anySelected = false;
    for (OBJ** o : members) {
        OBJ** copy = q7n::model::appendRecord();
        if (!copy) return nullptr;
        copyObj(o, copy);
        dupData(o, copy);
        (**copy).undoMark = kUndoMarkAdded;
        undoJob = kUndoAdded;
        (**copy).refCon = kRefDupCopy;
        if ((**o).flags & kObjFlagSelected) anySelected = true;
        (**copy).flags &= ~UInt32(kObjFlagSelected | kObjFlagActiveCell);
        if (anySelected) (**copy).flags |= kObjFlagSelected;
        dpl::clearId(copy);
        // position is shared by the whole loop, so a snap made for one member also sets the place
        // of the members after it.
        if (distance != 0) checkNearMiss(copy, &position, distance);
        hooks.setMovePoint(copy, position.h, position.v);
        q7n::model::placedMaybePack(copy);
        (**copy).blockNo = block;
        if (!withPictures) disposePicHandle(copy);
        if (dpl::isPlacedMarker(o)) {
            dupMarker(o, copy);
            hooks.updateMarkerPosition(copy);
        }
        q7n::model::leaveStandInGroup(copy);
        setBeginningDay(copy);
        (**copy).groupSubNo = AddMaxGroupSubNum(0);
        made = copy;
    }
    return made;
}

// Computes the cell of copy (i, j) in a map of nx + 1 by ny + 1 cells, less a border of 1 on each
// side. The result is false for the source cell (0, 0), although out is filled for it as well.
Boolean getDupMapRect(Rect* out, const Rect* map, long nx, long ny, long i, long j, long pitchX,
                      long pitchY) {
    if (!out || !map || nx < 0 || ny < 0) return false;
    const long W = map->right - map->left, H = map->bottom - map->top;
    const long w = W / (nx + 1), h = H / (ny + 1);
    // The source sits at the side the copies move away from. With width 100, nx = 1 and a pitch of
    // 0 or more, i = 0 starts at 50 and i = 1 at 0; with a negative pitch the two change places.
    const long dh = pitchX >= 0 ? W * (nx - i) / (nx + 1) : W * i / (nx + 1);
    const long dv = pitchY >= 0 ? H * (ny - j) / (ny + 1) : H * j / (ny + 1);
    *out = Rect{short(map->top + dv + 1), short(map->left + dh + 1), short(map->top + dv + h - 1),
                short(map->left + dh + w - 1)};
    return !(i == 0 && j == 0);
}

// Answers 1 or 2 for an object that qualifies and 0 for one that does not. The first test also
// admits negative kinds. In a block only the listed code kinds are left, with 2; outside a block
// the serial byte decides, and only if allowNumbered is set.
short _canType(OBJ** obj, UInt8 allowNumbered) {
    if (!obj) return 0;
    const SInt16 kind = (**obj).kind;
    if (kind < 32 || (kind >= 134 && kind <= 136) || kind == kKind3DCA || kind == kKindZFocus ||
        kind == kKindEP)
        return 1;
    if ((**obj).blockNo != 0) {
        switch (kind) {
        case kKindBCIL:
        case kKindBCQR:
        case kKindBCDM:
        case kKindBC128:
        case kKindBC39L:
            return 2;
        default:
            return 0;
        }
    }
    return (allowNumbered != 0 && (**obj).params464[dpl::kSerialByte] != 0) ? 1 : 0;
}

// Fills the world the object lies in with copies of a selected object, edge to edge on the grid
// its own rectangle defines. All of them keep the source's move point; only their rectangles
// differ.
void makeTestObj(OBJ** obj) {
    if (!obj || ((**obj).flags & kObjFlagSelected) == 0) return;
    const bool zoom = ((**obj).flags & kObjFlagZoomed) != 0;
    const Rect area = dpl::liveWorldBounds((gWorld != gVDWorld) && zoom);
    Rect r = (**obj).rect;
    const short w = short(r.right - r.left), h = short(r.bottom - r.top);
    // An empty rectangle would tile forever.
    if (w <= 0 || h <= 0) return;
    while (r.left > area.left) OffsetRect(&r, short(-w), 0);
    // The loop above overshoots the edge by one step, and this takes it back. With left 25, width
    // 10 and the area starting at 0 it goes 15, 5, -5 and returns to 5.
    OffsetRect(&r, w, 0);
    while (r.top > area.top) OffsetRect(&r, 0, short(-h));
    OffsetRect(&r, 0, h);
    // Rows and columns stop at the first tile that would reach the area's far edge, so no tile is
    // cut off there.
    for (Rect row = r; row.bottom < area.bottom; OffsetRect(&row, 0, h)) {
        for (Rect tile = row; tile.right < area.right; OffsetRect(&tile, w, 0)) {
            OBJ** copy = q7n::model::plainDupNewObj(tile, obj);
            if (!copy) return;
            disposeUniversalType(copy, kLengthMeasureTypeUniversal);
            (**copy).flags = (**obj).flags & ~UInt32(kObjFlagActiveCell);
            (**copy).filterParam62 = (**obj).filterParam62;
            (**copy).stampNo = (**obj).stampNo;
            (**copy).changeBits = (**obj).changeBits;
            (**copy).moveX = (**obj).moveX;
            (**copy).moveY = (**obj).moveY;
            dpl::clearId(copy);
            dupPicture(obj, copy);
        }
    }
}

// Passes obj on unchecked, null included, and returns the panel's own answer.
short dupCell(OBJ** obj) {
    return q7n::model::dupHooks().cellPanel(obj);
}

short dupArrayObj(WindowPtr window) {
    return q7n::model::dupHooks().arrayPanel(window);
}

short set1cm(long* value) {
    return q7n::model::dupHooks().scalePanel(value);
}
