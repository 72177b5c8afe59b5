// NG history snapshots.
#include "model/objects/ng_history.h"

#include "model/objects/obj_copy.h"
#include "model/objects/obj_lists.h"
#include "platform/system/clock.h"

using namespace q7n::obj;

CHistoryContent::CHistoryContent() : date(q7n::time::macSecondsNow()), side(gSide) {}

// Frees only this snapshot's copies; the older snapshots go with the next pointer.
CHistoryContent::~CHistoryContent() {
    clearObj(objects);
}

CHistory::~CHistory() {
    // Unlinked one by one so that a long history does not recurse through its destructors.
    while (head_) head_ = std::move(head_->next);
}

// The snapshot is built apart and linked in last, so a failed copy leaves the history and its
// count untouched. A side without NG objects still adds an empty snapshot.
Boolean CHistory::registNGObjs() {
    auto snap = std::make_unique<CHistoryContent>();
    for (OBJ** o = getHeadObj(); o; o = next(o)) {
        const UInt32 f = (**o).flags;
        if (!(f & kObjFlagNG) || (f & kObjFlagHidden)) continue;
        OBJ** copy = newObj(&snap->objects);
        if (!copy || !copyObj(o, copy)) return false; // the snapshot frees what it holds
        (**copy).flags |= kObjFlagNG;
        ++snap->count;
    }
    // The old head must move into the new snapshot before head_ is overwritten.
    snap->next = std::move(head_);
    head_ = std::move(snap);
    ++count_;
    return true;
}

const CHistoryContent* CHistory::snapshot(long n) const {
    if (n < 0) return nullptr;
    const CHistoryContent* c = head_.get();
    for (; c && n > 0; --n) c = c->next.get();
    return c;
}

// Null also comes back for a snapshot that holds no objects; snapshot() tells the two cases apart.
OBJ** CHistory::getPastObj(long n) const {
    const CHistoryContent* c = snapshot(n);
    return c ? c->objects : nullptr;
}
