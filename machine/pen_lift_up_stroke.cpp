// The marking pen's lift-up stroke panel without its window.

#include "machine/pen_lift_up_stroke.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "machine/service_setup.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/keyboard_mouse.h"

Q7N_HOOK_BAG(q7n::machine::PenLiftUpHooks)

namespace q7n::machine {

SetMarkPenLiftUpStroke* gSetMarkPenLiftUpStroke = nullptr;

namespace {

// Owns the one panel; gSetMarkPenLiftUpStroke is a plain pointer to the same object, so the two
// are set and cleared together.
std::unique_ptr<SetMarkPenLiftUpStroke>& penLiftUpOwner() {
    static std::unique_ptr<SetMarkPenLiftUpStroke> owner;
    return owner;
}

constexpr SInt16 kLiftUpBlockKindMax = 31;

} // namespace

// The panel object is reused for each opening, so everything left from the last object is reset
// first.
void SetMarkPenLiftUpStroke::setUp(OBJ** obj) {
    selobj = obj;
    value = 0;
    blockNoMem = 0;
    blockMenu.clear();
    markedItem = -1;
    fullHeight = false;
    markingObject = obj != nullptr && (**obj).kind == kKindMKNG;
    if (markingObject) {
        blockNoMem = obj::get<SInt16>(obj, kObjNgMarkLink);
        // One item per run of objects with the same block number, in list order.
        SInt16 last = 0;
        // Skipped objects leave last unchanged: blocks 2, 0, 2, 5, 2 give the items Non, 2, 5, 2.
        // A number that returns after another one is listed again.
        for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
            const SInt16 block = (**o).blockNo;
            if ((**o).kind > kLiftUpBlockKindMax || block == 0 || block == last) continue;
            last = block;
            if (blockMenu.empty()) {
                blockMenu.emplace_back("Non");
                if (blockNoMem == 0) markedItem = 0;
            }
            // The size before the push is the index of the item about to be added. When a block is
            // listed twice, its later item ends up marked.
            if (block == blockNoMem) markedItem = int(blockMenu.size());
            blockMenu.push_back(std::to_string(block));
        }
        if (blockMenu.empty())
            (**obj).blockNo = 0;
        else
            fullHeight = true;
    }
    value = GetMarkPenLiftUpStroke();
    char text[32];
    // The stroke is kept in tenths of a millimetre: 15 becomes "1.5".
    std::snprintf(text, sizeof text, "%0.1f", double(value) / 10.0);
    strokeText = text;
}

int SetMarkPenLiftUpStroke::myAction(short tag) {
    return tag == kLiftUpOK || tag == kLiftUpCancel ? int(tag) : 0;
}

void SetMarkPenLiftUpStroke::blockSelectAction(const std::string& title) {
    blockNoMem = SInt16(std::atoi(title.c_str()));
}

void SetMarkPenLiftUpStroke::okJob() {
    const double mm = std::atof(strokeText.c_str());
    // An untouched text compares equal, since "1.5" and 15 / 10.0 round to the same double; the
    // marking unit is then not written.
    if (mm != double(value) / 10.0) {
        ::setCursor(watchCursor);
        SetMMCBPenUpStroke(mm);
        ::setCursor(0);
    }
    // Only a marking object keeps a block at this place; other kinds keep their own settings there.
    if (selobj && (**selobj).kind == kKindMKNG) obj::set<SInt16>(selobj, kObjNgMarkLink, blockNoMem);
}

void disposeSetMarkPenLiftUpStroke() {
    penLiftUpOwner().reset();
    gSetMarkPenLiftUpStroke = nullptr;
}

// The panel stays allocated after the run, cancelled or not, until disposeSetMarkPenLiftUpStroke.
// setUp has to come before the run, because the window shows what it prepared.
Boolean Open_SetMarkPenLiftUpStroke(OBJ** obj) {
    if (!gSetMarkPenLiftUpStroke) {
        penLiftUpOwner() = std::make_unique<SetMarkPenLiftUpStroke>();
        gSetMarkPenLiftUpStroke = penLiftUpOwner().get();
    }
    gSetMarkPenLiftUpStroke->setUp(obj);
    const int result = hooks::Hooks<PenLiftUpHooks>::get().runPenLiftUpPanel();
    if (result != kLiftUpOK) return false;
    gSetMarkPenLiftUpStroke->okJob();
    return true;
}

} // namespace q7n::machine
