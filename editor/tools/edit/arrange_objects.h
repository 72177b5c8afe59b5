// Arranging the selected frames against one another: align their tops, vertical centres,
// bottoms, lefts, horizontal centres or rights, give them the same height or width, or stack them
// edge to edge. Each operation applies at once; turning its box off again puts back the state
// before it (one backup per object, so only the latest operation turned on). Ending with OK keeps
// the result and leaves the state before arranging for the Edit menu's undo; any other end
// restores it.
//
// Measures: an object that moves with its group stands for its group's rectangle in the
// alignments and the reference; sizes and stacking use its own frame. With two worlds (the board
// world is not the live frame's) an object without the zoom flag is measured zoomed and moves by
// half the computed offset.
#pragma once

#include <vector>

#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::edit {

// The panel's check boxes 5 to 14, read and set by tag.
class ArrangeBoxes {
public:
    virtual ~ArrangeBoxes() = default;
    virtual bool boxState(short tag) const = 0;
    virtual void setBoxState(short tag, bool on) = 0;
};

// Item tags.
enum : short {
    kArrangeOK = 1,
    kArrangeCancel = 2,
    kArrangeTop = 5,
    kArrangeVCentre = 6,
    kArrangeBottom = 7,
    kArrangeSameHeight = 8,
    kArrangeStackV = 9,
    kArrangeLeft = 10,
    kArrangeHCentre = 11,
    kArrangeRight = 12,
    kArrangeSameWidth = 13,
    kArrangeStackH = 14,
};

// One selected object with its frame as the selection list gave it.
struct ArrangeEntry {
    OBJ** obj = nullptr;
    Rect frame{};
};

class CArrangeObject {
public:
    // Takes the current side's selection (markers never take part: they are deselected) and
    // saves its state for undo; every box goes off.
    explicit CArrangeObject(ArrangeBoxes* boxes);
    // Keeps the objects when the result is OK, else brings back the state before arranging.
    ~CArrangeObject();
    CArrangeObject(const CArrangeObject&) = delete;
    CArrangeObject& operator=(const CArrangeObject&) = delete;

    // One click by tag; true for OK and Cancel (the panel then stops).
    bool HandleItemHit(short tag);
    // Applies one operation (tags 5 to 14) to the selected objects.
    void Arrange(short tag);

    long count() const { return long(sel_.size()); }
    const Rect& reference() const { return ref_; }
    long meanHeight() const { return meanHeight_; }
    long meanWidth() const { return meanWidth_; }
    short result = kArrangeCancel;

private:
    void backUp();
    void restore();
    std::vector<ArrangeEntry> sel_;
    std::vector<OBJ**> backup_; // one fresh record per entry
    Rect ref_{0, 0, 0, 0};
    long meanHeight_ = 0;
    long meanWidth_ = 0;
    ArrangeBoxes* boxes_;
};

// Orders of selection entries by the top, respectively left, edge of their frames.
int sortObjListRectV(const void* a, const void* b);
int sortObjListRectH(const void* a, const void* b);

// How many objects of the current side are selected, as the selection list counts them.
long countSelectedForArrange();

} // namespace q7n::edit
