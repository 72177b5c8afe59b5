// The morphing edit (dialog 191): the operator memorises the stage position of a board feature
// (item 7; the program's objects are overlaid on the live picture as a guide), drives the stage
// to where that feature lies on the new board and presses the button of its corner (items 3 to
// 6: top left, top right, bottom right, bottom left, which are also check boxes). Once all four
// corners are set, OK (item 1) moves every object's move point by the remapping between the two
// quadrilaterals; Cancel (item 2) leaves the program as it was. Item 9 shows the instructions.
//
// A corner button is active only right after item 7, so every corner takes a fresh reference;
// OK is active only when every corner is set. At most one dialog is open (gMorphingEdit).
#pragma once

#include "platform/geometry/geometry_types.h"
#include "ui/window.h"

namespace q7n::boardview {

enum : short {
    kMorphOK = 1,
    kMorphCancel = 2,
    kMorphTopLeft = 3,
    kMorphTopRight = 4,
    kMorphBottomRight = 5,
    kMorphBottomLeft = 6,
    kMorphMemorise = 7,
    kMorphGroup = 8,
    kMorphInstructions = 9,
};

class MorphingEdit : public ui::CFDialog {
public:
    // Takes the stage position as the reference and shows the window; without dialog 191 there
    // is no window (dialog() null).
    MorphingEdit();
    ~MorphingEdit() override;

    void Update(EventRecord& event) override;
    void Draw() override;
    // True closes the dialog.
    Boolean HandleItemHit(short item) override;

    const LongPoint* before() const { return fBefore; }
    const LongPoint* after() const { return fAfter; }
    LongPoint reference() const { return fReference; }
    bool referenceSet() const { return fReferenceSet != 0; }

private:
    static constexpr int kCorners = 4;
    LongPoint fBefore[kCorners]{};
    LongPoint fAfter[kCorners]{};
    SInt32 fGridWidth = 2;
    SInt32 fGridHeight = 2;
    LongPoint fReference{};
    UInt8 fReferenceSet = 0;
};

// The open dialog, or null.
extern MorphingEdit* gMorphingEdit;

// With Option held, the automatic move-point adjustment instead; otherwise the morphing dialog,
// unless one is open.
void doMorphingEdit();

} // namespace q7n::boardview
