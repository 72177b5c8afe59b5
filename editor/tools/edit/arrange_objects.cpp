// Arranging the selected frames.
#include "editor/tools/edit/arrange_objects.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "camera/live_view_step.h"
#include "editor/boardview/obj_geometry.h"
#include "editor/boardview/obj_selection.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/view_zoom.h"
#include "model/obj_moves.h"
#include "model/objects/group_record.h"
#include "model/objects/obj_copy.h"
#include "model/objects/obj_lists.h"
#include "model/objects/undo.h"
#include "platform/toolbox/memory.h"

namespace q7n::edit {
namespace {

// While this bit is set in groupFlags, a grouped object is measured by its own frame, not its
// group's rectangle.
constexpr SInt16 kGroupMovesAlone = 0x1;

// Group number 0 means no group, so both tests must pass before the group's rectangle stands for
// the object.
bool movesWithGroup(OBJ** o) {
    return (**o).groupNo != 0 && ((**o).groupFlags & kGroupMovesAlone) == 0;
}

// A divisor of 2 goes with measuredFrame zooming the rectangle: offsets computed from such a frame
// must be divided by it before they reach the object. With a reference top of 100 and a measured
// top of 80, the object moves by 20 / 2 = 10.
long divisorOf(OBJ** o) {
    return (gWorld != gVDWorld && ((**o).flags & kObjFlagZoomed) == 0) ? 2 : 1;
}

// The object's frame in the coordinates it is measured in: its group's rectangle when it moves
// with the group and the group is asked for, zoomed where its divisor is 2.
Rect measuredFrame(OBJ** o, bool groupRect) {
    Rect r = (groupRect && movesWithGroup(o)) ? GetGroupRect(o) : (**o).rect;
    if (divisorOf(o) == 2) UnZoomToZoomRect(&r);
    return r;
}

long roundHalfAway(double v) {
    return long(v > 0 ? v + 0.5 : v - 0.5);
}

// The entries are copied out of the handle one by one and the handle is disposed here. An id that
// no longer resolves to an object is dropped, so the result can be shorter than count.
std::vector<ArrangeEntry> selectionList() {
    std::vector<ArrangeEntry> out;
    long count = 0;
    Rect bounds{};
    Handle list = boardview::getSelList(&count, &bounds);
    if (!list) return out;
    for (long i = 0; i < count; ++i) {
        boardview::SelListEntry e{};
        std::memcpy(&e, *list + i * long(sizeof e), sizeof e);
        if (OBJ** o = obj::fromId<OBJ>(e.obj)) out.push_back({o, e.frame});
    }
    DisposeHandle(list);
    return out;
}

} // namespace

int sortObjListRectV(const void* a, const void* b) {
    return static_cast<const ArrangeEntry*>(a)->frame.top - static_cast<const ArrangeEntry*>(b)->frame.top;
}
int sortObjListRectH(const void* a, const void* b) {
    return static_cast<const ArrangeEntry*>(a)->frame.left - static_cast<const ArrangeEntry*>(b)->frame.left;
}

long countSelectedForArrange() {
    return long(selectionList().size());
}

CArrangeObject::CArrangeObject(ArrangeBoxes* boxes) : boxes_(boxes) {
    if (boxes_)
        for (short tag = kArrangeTop; tag <= kArrangeStackH; ++tag) boxes_->setBoxState(tag, false);
    UpDateGroupCenter();
    // Objects of negative kind must lose the selected flag before selectionList runs, or they
    // would enter the means and be moved.
    for (OBJ** o = getHeadObj(); o; o = obj::next(o))
        if ((**o).kind < 0) (**o).flags &= ~UInt32(kObjFlagSelected);
    sel_ = selectionList();
    // Leaving here keeps n above zero for the divisions below; the destructor makes the same test,
    // since no clones were made for an empty selection.
    if (sel_.empty()) return;
    long top = 0, left = 0, bottom = 0, right = 0, height = 0, width = 0;
    // Edges are summed from group rectangles but sizes from own frames. Each selected member adds
    // its group's rectangle again, so a group weighs in the reference by its number of selected
    // members.
    for (const ArrangeEntry& e : sel_) {
        const Rect f = measuredFrame(e.obj, true);
        top += f.top;
        left += f.left;
        bottom += f.bottom;
        right += f.right;
        const Rect own = measuredFrame(e.obj, false);
        height += own.bottom - own.top;
        width += own.right - own.left;
    }
    const long n = count();
    // Integer means drop the fraction: tops 10, 20 and 25 give 55 / 3 = 18. The reference is fixed
    // here and does not follow later moves.
    ref_ = Rect{short(top / n), short(left / n), short(bottom / n), short(right / n)};
    meanHeight_ = height / n;
    meanWidth_ = width / n;
    // The clones hold the state before any operation, for doUnDo; backup_ is separate and is
    // overwritten whenever an operation is turned on.
    clearUndo(nullptr);
    for (const ArrangeEntry& e : sel_) makeClone(e.obj);
    // Slot i of backup_ belongs to sel_[i]. NewHandleClear can return null, which is why every
    // user of a slot tests it.
    for (std::size_t i = 0; i < sel_.size(); ++i)
        backup_.push_back(reinterpret_cast<OBJ**>(NewHandleClear(kObjBaseSize)));
    backUp();
}

CArrangeObject::~CArrangeObject() {
    for (OBJ** b : backup_)
        if (b) EraseObj(b);
    // result starts as Cancel, so destruction without an OK click also undoes.
    if (result != kArrangeOK && !sel_.empty()) doUnDo();
}

void CArrangeObject::backUp() {
    for (std::size_t i = 0; i < sel_.size(); ++i) {
        if (!backup_[i]) continue;
        copyObj(sel_[i].obj, backup_[i]);
        copyClearedValues(sel_[i].obj, backup_[i]);
    }
}

void CArrangeObject::restore() {
    for (std::size_t i = 0; i < sel_.size(); ++i) {
        if (!backup_[i]) continue;
        copyObj(backup_[i], sel_[i].obj);
        copyClearedValues(backup_[i], sel_[i].obj);
    }
}

// The box is expected to show its new state already when the click arrives. Turning Top on and
// then Left saves the top-aligned state as the backup, so turning Left off returns to that state,
// not to the start.
bool CArrangeObject::HandleItemHit(short tag) {
    bool stop = false;
    switch (tag) {
    case kArrangeOK:
    case kArrangeCancel:
        result = tag;
        stop = true;
        break;
    case kArrangeTop:
    case kArrangeVCentre:
    case kArrangeBottom:
    case kArrangeLeft:
    case kArrangeHCentre:
    case kArrangeRight: {
        const bool on = boxes_ && boxes_->boxState(tag);
        // One alignment at a time; the sizes and stacks 8 and 9 go off with them, 13 and 14 stay.
        if (boxes_)
            for (short t = kArrangeTop; t <= kArrangeRight; ++t) boxes_->setBoxState(t, on && t == tag);
        if (on) {
            // The backup must be taken before Arrange, because restore can only return to what it
            // holds.
            backUp();
            Arrange(tag);
        } else {
            restore();
        }
        break;
    }
    case kArrangeSameHeight:
    case kArrangeStackV:
    case kArrangeSameWidth:
    case kArrangeStackH:
        if (boxes_ && boxes_->boxState(tag)) {
            backUp();
            Arrange(tag);
        } else {
            restore();
        }
        break;
    default:
        break;
    }
    doSGIdle();
    return stop;
}

void CArrangeObject::Arrange(short tag) {
    if (tag < kArrangeTop || tag > kArrangeStackH) return;
    // A group moves once however many of its members are selected.
    model::ClearObjRefcon();
    switch (tag) {
    case kArrangeTop:
    case kArrangeBottom:
    case kArrangeLeft:
    case kArrangeRight:
        for (const ArrangeEntry& e : sel_) {
            const Rect f = measuredFrame(e.obj, true);
            const long d = divisorOf(e.obj);
            long dh = 0, dv = 0;
            // The division truncates toward zero: a distance of 15 with divisor 2 moves the object
            // by 7.
            if (tag == kArrangeTop) dv = (ref_.top - f.top) / d;
            if (tag == kArrangeBottom) dv = (ref_.bottom - f.bottom) / d;
            if (tag == kArrangeLeft) dh = (ref_.left - f.left) / d;
            if (tag == kArrangeRight) dh = (ref_.right - f.right) / d;
            model::OffsetObjects(e.obj, dh, dv);
        }
        return;
    case kArrangeVCentre:
    case kArrangeHCentre:
        for (const ArrangeEntry& e : sel_) {
            const Rect f = measuredFrame(e.obj, true);
            const long d = divisorOf(e.obj);
            if (tag == kArrangeVCentre) {
                // Halving in floating point keeps half pixels until the difference is taken:
                // centres 20.5 and 10 give 10.5, truncated to 10.
                const long diff = long((ref_.top + ref_.bottom) / 2.0 - (f.top + f.bottom) / 2.0);
                model::OffsetObjects(e.obj, 0, diff / d);
            } else {
                const long diff = long((ref_.left + ref_.right) / 2.0 - (f.left + f.right) / 2.0);
                model::OffsetObjects(e.obj, diff / d, 0);
            }
        }
        return;
    case kArrangeSameHeight:
    case kArrangeSameWidth:
        for (const ArrangeEntry& e : sel_) {
            Rect f = measuredFrame(e.obj, false);
            const long d = divisorOf(e.obj);
            // Resizing moves only the bottom or right edge, so the old centre is kept to shift the
            // frame back onto it. A frame from 10 to 30 given height 30 ends at 40; its centre
            // goes from 20 to 25, and the correction of -5 leaves it at 5 to 35.
            const double oldH = (f.left + f.right) / 2.0, oldV = (f.top + f.bottom) / 2.0;
            if (tag == kArrangeSameHeight)
                f.bottom = short(f.top + meanHeight_);
            else
                f.right = short(f.left + meanWidth_);
            const long corrH = roundHalfAway(oldH - (f.left + f.right) / 2.0);
            const long corrV = roundHalfAway(oldV - (f.top + f.bottom) / 2.0);
            // The frame returns to the object's own coordinates before the shift, which is why the
            // correction, still in zoomed units, is divided by d.
            if (d == 2) ZoomToUnZoomRect(&f);
            OffsetRect(&f, short(double(corrH) / double(d)), short(double(corrV) / double(d)));
            boardview::ReSizeObj(e.obj, f);
        }
        return;
    case kArrangeStackV:
    case kArrangeStackH: {
        const bool vertical = tag == kArrangeStackV;
        // Earlier operations may have moved the objects, so the frames are measured afresh before
        // sorting.
        for (ArrangeEntry& e : sel_) e.frame = measuredFrame(e.obj, false);
        // A copy is sorted because the order of sel_ has to keep matching backup_.
        std::vector<ArrangeEntry> sorted = sel_;
        std::qsort(sorted.data(), sorted.size(), sizeof(ArrangeEntry),
                   vertical ? sortObjListRectV : sortObjListRectH);
        std::vector<Rect> moved;
        Rect united = sorted.front().frame;
        moved.push_back(united);
        for (std::size_t i = 1; i < sorted.size(); ++i) {
            Rect r = sorted[i].frame;
            // This reference is used only before the push_back below, which may reallocate the
            // vector.
            const Rect& before = moved.back();
            if (vertical)
                OffsetRect(&r, 0, short(before.bottom - r.top));
            else
                OffsetRect(&r, short(before.right - r.left), 0);
            moved.push_back(r);
            UnionRect(&united, &r, &united);
        }
        // The finished stack is shifted as a whole so that its centre falls on the reference's
        // centre.
        const long shiftH =
            roundHalfAway((ref_.left + ref_.right) / 2.0 - (united.left + united.right) / 2.0);
        const long shiftV =
            roundHalfAway((ref_.top + ref_.bottom) / 2.0 - (united.top + united.bottom) / 2.0);
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            OffsetRect(&moved[i], short(shiftH), short(shiftV));
            OBJ** o = sorted[i].obj;
            // A grouped object stays where it is, yet its frame has already taken up its place in
            // the stack.
            if ((**o).groupNo != 0) continue;
            const long d = divisorOf(o);
            const Rect& own = sorted[i].frame;
            // Only the offset along the stacking direction is applied; the other axis of the
            // object is left unchanged.
            if (vertical)
                model::OffsetObjects(o, 0, (moved[i].top - own.top) / d);
            else
                model::OffsetObjects(o, (moved[i].left - own.left) / d, 0);
        }
        return;
    }
    default:
        return;
    }
}

} // namespace q7n::edit
