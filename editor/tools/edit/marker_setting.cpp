// The marker setting's rules. The working record is the only copy the panel edits; the object's
// record follows it at every write-back, so the two differ only between an edit and its
// write-back, or while another object is selected.
#include "editor/tools/edit/marker_setting.h"

#include <algorithm>

#include "editor/boardview/obj_geometry.h"
#include "inspection/markers/marker_map.h"
#include "inspection/markers/marker_objects.h"
#include "inspection/markers/marker_search.h"
#include "inspection/obj_selection.h"
#include "inspection/view_zoom.h"
#include "machine/lighting_state.h"
#include "machine/side_lamp.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/stamps/obj_offsets.h"
#include "platform/cocoa/small_controls.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alerts.h"
#include "platform/ui/keyboard_mouse.h"

namespace q7n::edit {
namespace {

using markers::field;
using markers::setField;

constexpr SInt16 kBrightMark = 0x7fff;
// The frame keys of dialog mode (virtual key codes).
constexpr int kKeyF1 = 122, kKeyF2 = 120;
constexpr short kKeyStep = 10, kSizeStep = 5, kViewInset = 10, kMinViewSize = 33;
// The highest size tolerance the field shows; a stored value beyond it is shown clipped.
constexpr SInt16 kMaxTolerance = 100;
constexpr SInt32 kMaxEdgeLevel = 10;

short gDialogMode = 0;

// Marker kinds are the negative ones.
bool isMarker(OBJ** obj) {
    return obj && *obj && (**obj).kind < 0;
}

SInt16 clampTo(SInt32 v, SInt32 lo, SInt32 hi) {
    return SInt16(std::clamp(v, lo, hi));
}

// A field limited to its range, the limited value shown again.
SInt32 limitedNumber(TagForm& form, SInt32 tag, SInt32 lo, SInt32 hi) {
    // The field is written only when the value had to change: 5000 typed into a field of 0 to 3000
    // comes back as 3000 and is shown so.
    const SInt32 v = form.number(tag);
    const SInt32 limited = std::clamp(v, lo, hi);
    if (limited != v) form.setNumber(tag, limited);
    return limited;
}

// The side lamp as the record's bit asks: on steadily, or off as a search leaves it.
void switchSideLamp(bool on) {
    if (on)
        machine::setSideLamp(1);
    else
        markers::sideLampOffAfterSearch();
}

bool sideLampUsable() {
    return gHasSideLamp != 0 && gHasDOAL == 0;
}

bool pictureSearchOn() {
    return (UInt32(myConfig[kConfigMarkerSearchFlags]) & kConfigAutoAdjustMarkerBit) != 0;
}

// Objects that belong to a block are passed over; null when the side has no such object outside a
// block.
OBJ** firstOnSide(short kind) {
    for (OBJ** o = getHeadObj(); o; o = obj::next(o))
        if (*o && (**o).kind == kind && (**o).blockNo == 0) return o;
    return nullptr;
}

// The frame, moved or resized, may be applied: not empty and, in the view, inside the live view
// inset by 10; a resized one also at least 33 x 33 view pixels.
bool frameFits(OBJ** obj, Rect frame, bool sized) {
    // The frame is a copy and is turned into view coordinates only for this test; the caller goes
    // on with its own rectangle in board coordinates.
    if (EmptyRect(&frame)) return false;
    RectToViewRect(&frame, obj);
    Rect inside = tvRect;
    InsetRect(&inside, kViewInset, kViewInset);
    if (frame.left < inside.left || frame.top < inside.top || frame.right > inside.right ||
        frame.bottom > inside.bottom)
        return false;
    // The minimum size holds for resizing only, so a frame that is already smaller can still be
    // moved.
    return !sized || (frame.right - frame.left >= kMinViewSize && frame.bottom - frame.top >= kMinViewSize);
}

} // namespace

// The cross bit overrides the match type, so a record with both reads as 3. Without it the low
// byte alone counts: a match type of 0x0101 gives 1.
short markerShapeOf(const MarkerRec& record) {
    if (field<UInt8>(record, kMarkerShapeFlags) & 1) return 3;
    return short(field<SInt16>(record, kMarkerMatchType) & 0xff);
}

void convertOlderSizeTolerance(MarkerRec& record) {
    // A non-zero height marks the older form. The conversion ends by zeroing it, so a second run
    // changes nothing.
    if (field<SInt16>(record, kMarkerMaxHeight) == 0) return;
    const SInt16 oldSize = field<SInt16>(record, kMarkerMaxWidth);
    const SInt16 nominal = field<Point>(record, kMarkerNominalSize).h;
    // The older form held the allowed width; its share of the nominal width, over 100 %, is the
    // tolerance. Without a nominal width there is nothing to compare with.
    SInt16 tolerance = 0;
    // An allowed width of 60 with a nominal width of 50 gives 120 - 100 = 20 percent.
    if (nominal != 0) tolerance = SInt16(SInt16(SInt16(oldSize * 100) / nominal) - 100);
    setField<SInt16>(record, kMarkerMaxWidth, tolerance);
    setField<SInt16>(record, kMarkerMaxHeight, 0);
}

// Looks the record up through the selected object at each call; null when the object has no marker
// record, which callers must check.
MarkerRec* MarkerSettingModel::mp() const {
    BlockMarker* bm = markers::blockMarkerOf(selobj_);
    return bm ? &bm->marker : nullptr;
}

bool MarkerSettingModel::setUp(TagForm& form, OBJ** obj, long cm) {
    if (!isMarker(obj)) return false;
    // Set before the record is looked up, because mp() goes through selobj_. The state of the
    // previous object is reset here too, including an earlier choice to ignore deviations.
    selobj_ = obj;
    cm_ = cm;
    firstSliderClick_ = 0;
    cantCentering_ = false;
    markerType_ = 0;
    const MarkerRec* stored = mp();
    if (!stored) {
        _Q7N_NSRunAlertPanel("", "No perpar marker handle", "OK", nullptr, nullptr);
        return false;
    }
    mk_ = *stored;
    // The working record names the object being set up, whatever id the stored copy carried.
    setField<UInt32>(mk_, kMarkerFilterObj, UInt32(HandleToId(reinterpret_cast<Handle>(obj))));

    form.setEnabled(kMKSideLampBox, sideLampUsable());
    const short shape = markerShapeOf(mk_);
    // Shape 3, the cross, sits in column 2 and shape 1 in column 1; everything else shows as
    // column 0.
    form.setColumn(kMKShapeMatrix, shape == 3 ? 2 : (shape == 1 ? 1 : 0));
    form.setColumn(kMKPolarityMatrix, field<SInt16>(mk_, kMarkerColor) == 0 ? 1 : 0);
    // Types 0, 1 and 2 are shown one column further right and type 3 in column 0. A type outside 0
    // to 3 also shows as column 0, without changing the record.
    static constexpr SInt32 kColorCell[4] = {1, 2, 3, 0};
    const SInt16 color = field<SInt16>(mk_, kMarkerBWType);
    form.setColumn(kMKColorMatrix, color >= 0 && color < 4 ? kColorCell[color] : 0);
    form.setValue(kMKLevelSlider, double(field<SInt32>(mk_, kMarkerBWLevel)));
    form.setText(kMKMessage, "");
    setUp2(form);
    checkSubMarker(form);
    return true;
}

void MarkerSettingModel::enableCentering(TagForm& form) {
    const bool counted = field<SInt32>(mk_, kMarkerDotCount) != 0;
    const UInt32 flags = field<UInt32>(mk_, kMarkerFlags);
    form.setEnabled(kMKDotCountBox, counted);
    // Centering needs a memorized dot count, a marker not yet confirmed and no bar through
    // cantCentering_.
    form.setEnabled(kMKCentering, counted && !(flags & kMKFuncConfirmed) && !cantCentering_);
}

void MarkerSettingModel::setUp2(TagForm& form) {
    UInt32 flags = field<UInt32>(mk_, kMarkerFlags);
    // A stored dot count implies its flag, even when the record came without it.
    if (field<SInt32>(mk_, kMarkerDotCount) != 0) flags |= kMKFuncDotCount;
    setField<UInt32>(mk_, kMarkerFlags, flags);
    for (SInt32 bit = 0; bit < 4; ++bit) form.setState(kMKFlagBox0 + bit, (flags >> bit) & 1);
    form.setState(kMKDotCountBox, (flags & kMKFuncDotCount) ? 1 : 0);
    form.setState(kMKSideLampBox, (flags & kMKFuncSideLamp) ? 1 : 0);
    // Opening the panel switches the lamp itself and not just its box, so the live picture matches
    // the marker's setting.
    switchSideLamp((flags & kMKFuncSideLamp) != 0);
    enableCentering(form);
    // Must precede the tolerance field below, which would otherwise show an older record's width
    // as a percentage. Only the working record is converted; the object follows at the next
    // write-back.
    convertOlderSizeTolerance(mk_);
    // A record from a file may hold values the fields do not take; they are shown clipped and
    // reach the record only with the next edit.
    form.setNumber(kMKTolerance, clampTo(field<SInt16>(mk_, kMarkerMaxWidth), 0, kMaxTolerance));
    form.setNumber(kMKShapePar, field<SInt32>(mk_, kMarkerShapeParam));
    form.setNumber(kMKEdgeLevel, clampTo(field<SInt32>(mk_, kMarkerCountTolerance), 0, kMaxEdgeLevel));
    // Settle time and retries come from the preferences and not from the marker's record, so
    // changing them is not limited to this marker.
    form.setNumber(kMKSettleTime, std::clamp<SInt32>(prefs::read<SInt32>(kPrefMarkerSettleTime), 0, 3000));
    form.setNumber(kMKRetryCount, clampTo(prefs::read<SInt16>(kPrefMarkerRetryCount), 1, 10));
    if (isShowSubMarkerDiffAuto_)
        form.setNumber(kMKSubMarkerLimit, clampTo(prefs::read<SInt32>(kPrefMarkerDeviationLimit), 0, 10));
    form.setState(kMKPictureSearchBox, pictureSearchOn() ? 1 : 0);
}

void MarkerSettingModel::checkSubMarker(TagForm& form) {
    // Works on the board's current selection, which may differ from the object the panel was set
    // up for. The stretch box is offered only for a second marker outside a block, and only while
    // the side has no third one.
    OBJ** sel = gSelObj;
    if (!sel || !*sel || (**sel).kind != kKindMarker2 || (**sel).blockNo != 0 || firstOnSide(kKindMarker3)) {
        form.setHidden(kMKStretchBox, true);
        return;
    }
    form.setHidden(kMKStretchBox, false);
    BlockMarker* bm = markers::blockMarkerOf(sel);
    UInt32 stored = bm ? field<UInt32>(bm->marker, kMarkerFlags) : 0;
    OBJ** master = firstOnSide(kKindMarker1);
    // Without a first marker there is nothing to contradict the pair, so it counts as fitting.
    const bool pairFits = !master || checkMarkersPoints_forSub(master, sel) != -1;
    if (!pairFits && bm) {
        stored &= ~kMKFuncStretch;
        setField<UInt32>(bm->marker, kMarkerFlags, stored);
        // The bit must leave the working record too, or the next write-back would put it into the
        // object again.
        if (sel == selobj_)
            setField<UInt32>(mk_, kMarkerFlags, field<UInt32>(mk_, kMarkerFlags) & ~kMKFuncStretch);
    }
    form.setState(kMKStretchBox, (stored & kMKFuncStretch) ? 1 : 0);
    form.setEnabled(kMKStretchBox, pairFits);
}

void MarkerSettingModel::setShape(SInt32 tag) {
    UInt8 flags = field<UInt8>(mk_, kMarkerShapeFlags);
    // The cross also gets match type 0; the bit set below is what tells it from the round shape.
    // The other bits of the flag byte are kept.
    setField<SInt16>(mk_, kMarkerMatchType, tag == kMKSquare ? 1 : 0);
    flags = tag == kMKCross ? UInt8(flags | 1) : UInt8(flags & ~1);
    setField<UInt8>(mk_, kMarkerShapeFlags, flags);
}

void MarkerSettingModel::rebuildFuncFlag(TagForm& form) {
    const UInt32 old = field<UInt32>(mk_, kMarkerFlags);
    // Confirmation and stretch are carried over because no box read here stands for them. Other
    // old bits survive only if a box or the dot count sets them again.
    UInt32 flags = (old & (kMKFuncConfirmed | kMKFuncStretch)) | kMKFuncCurrent;
    for (SInt32 bit = 0; bit < 4; ++bit)
        if (form.state(kMKFlagBox0 + bit)) flags |= UInt32(1) << bit;
    if (form.state(kMKDotCountBox) || field<SInt32>(mk_, kMarkerDotCount) != 0) flags |= kMKFuncDotCount;
    if (form.state(kMKSideLampBox)) flags |= kMKFuncSideLamp;
    setField<UInt32>(mk_, kMarkerFlags, flags);
}

void MarkerSettingModel::HandleItemHit2(TagForm& form, SInt32 tag, bool shrunk) {
    // A shrunk panel's fields are not read, so the record and the preferences keep their values.
    if (shrunk) return;
    if (tag == kMKPictureSearchBox) {
        UInt32 word = UInt32(myConfig[kConfigMarkerSearchFlags]);
        // The configuration word holds further flags, so only this one bit is changed.
        word = form.state(kMKPictureSearchBox) ? (word | kConfigAutoAdjustMarkerBit)
                                               : (word & ~kConfigAutoAdjustMarkerBit);
        myConfig[kConfigMarkerSearchFlags] = SInt32(word);
    }
    setField<SInt16>(mk_, kMarkerMaxWidth, clampTo(form.number(kMKTolerance), -32768, 32767));
    setField<SInt32>(mk_, kMarkerShapeParam, form.number(kMKShapePar));
    setField<SInt32>(mk_, kMarkerCountTolerance, limitedNumber(form, kMKEdgeLevel, 0, kMaxEdgeLevel));
    rebuildFuncFlag(form);
    // Touching this box on a marker with a dot count withdraws the confirmation, so centering
    // becomes available again unless cantCentering_ bars it. It must follow rebuildFuncFlag, which
    // carries the old confirmation over.
    if (tag == kMKFlagBox3 && field<SInt32>(mk_, kMarkerDotCount) != 0) {
        setField<UInt32>(mk_, kMarkerFlags, field<UInt32>(mk_, kMarkerFlags) & ~kMKFuncConfirmed);
        form.setEnabled(kMKCentering, !cantCentering_);
    }
    if (gHasSideLamp) {
        UInt32 flags = field<UInt32>(mk_, kMarkerFlags) & ~kMKFuncSideLamp;
        const bool on = form.state(kMKSideLampBox) != 0;
        if (on) flags |= kMKFuncSideLamp;
        setField<UInt32>(mk_, kMarkerFlags, flags);
        switchSideLamp(on);
    }
    prefs::write<SInt32>(kPrefMarkerSettleTime, limitedNumber(form, kMKSettleTime, 0, 3000));
    prefs::write<SInt16>(kPrefMarkerRetryCount, SInt16(limitedNumber(form, kMKRetryCount, 1, 10)));
    if (isShowSubMarkerDiffAuto_)
        prefs::write<SInt32>(kPrefMarkerDeviationLimit, limitedNumber(form, kMKSubMarkerLimit, 0, 10));
}

void MarkerSettingModel::myAction(TagForm& form, SInt32 tag, bool shrunk) {
    switch (tag) {
    case kMKOK: {
        UInt32 flags = field<UInt32>(mk_, kMarkerFlags) | kMKFuncConfirmed;
        // OK with Shift held leaves the marker unconfirmed, which keeps centering available the
        // next time.
        if (checkKey(kKeyMaskShift)) flags &= ~kMKFuncConfirmed;
        setField<UInt32>(mk_, kMarkerFlags, flags);
        prefs::bumpUpdateFlag();
        break;
    }
    case kMKRound:
    case kMKSquare:
    case kMKCross:
        setShape(tag);
        break;
    case kMKColorAT:
        setField<SInt16>(mk_, kMarkerBWType, 3);
        break;
    case kMKColorRed:
    case kMKColorGreen:
    case kMKColorBlue:
        // Relies on the three tags being consecutive: red gives 0, green 1 and blue 2.
        setField<SInt16>(mk_, kMarkerBWType, SInt16(tag - kMKColorRed));
        break;
    case kMKWhiteMark:
        setField<SInt16>(mk_, kMarkerColor, kBrightMark);
        break;
    case kMKBlackMark:
        setField<SInt16>(mk_, kMarkerColor, 0);
        break;
    // These buttons change nothing in the record here, but they still reach the write-back below.
    case kMKCentering:
    case kMKResize:
    case kMKFilter:
        break;
    case kMKStretchBox: {
        const bool on = form.state(kMKStretchBox) != 0;
        UInt32 flags = field<UInt32>(mk_, kMarkerFlags) & ~kMKFuncStretch;
        if (on) flags |= kMKFuncStretch;
        setField<UInt32>(mk_, kMarkerFlags, flags);
        // Any answer but the first button takes the bit out again and clears the box, before the
        // write-back below can pass it on.
        if (on && myCautiontWithLocalized("Enable stretch marker?", "OK", "Cancel") != 1) {
            setField<UInt32>(mk_, kMarkerFlags, flags & ~kMKFuncStretch);
            form.setState(kMKStretchBox, 0);
        }
        break;
    }
    default:
        HandleItemHit2(form, tag, shrunk);
        break;
    }
    // While another object is selected, edits stay in the working record; OK writes them to the
    // panel's object all the same.
    if (isMarker(selobj_) && (selobj_ == gSelObj || tag == kMKOK)) writeBack();
}

void MarkerSettingModel::writeBack() {
    if (MarkerRec* stored = mp()) *stored = mk_;
}

// Does not write back: edits still waiting in the working record do not reach the object here.
void MarkerSettingModel::close() {
    markers::sideLampOffAfterSearch();
    inspection::selObj(nullptr);
}

void MarkerSettingModel::setMkRect(Rect r) {
    // Changes the working record only; the object gets the rectangle at the next write-back.
    setField(mk_, kMarkerSearchRect, r);
}

void MarkerSettingModel::keyStep() {
    OBJ** sel = gSelObj;
    if (!sel || !*sel) return;
    const UInt32 arrows =
        checkArrowKey(kKeyMaskLeftArrow | kKeyMaskRightArrow | kKeyMaskUpArrow | kKeyMaskDownArrow);
    if (arrows) {
        short dh = 0, dv = 0;
        // With opposite keys held the later test wins, so left beats right and up beats down. Two
        // keys of different axes move the frame diagonally.
        if (arrows & kKeyMaskRightArrow) dh = kKeyStep;
        if (arrows & kKeyMaskLeftArrow) dh = -kKeyStep;
        if (arrows & kKeyMaskDownArrow) dv = kKeyStep;
        if (arrows & kKeyMaskUpArrow) dv = -kKeyStep;
        Rect moved = (**sel).rect;
        OffsetRect(&moved, dh, dv);
        if (frameFits(sel, moved, false)) model::OffsetObj(sel, dh, dv);
        // An arrow key ends the step even when the move was refused, so F1 and F2 count only
        // without arrows.
        return;
    }
    const auto& keys = input::inputState();
    short grow = 0;
    if (keys.keyDown(kKeyF2))
        grow = kSizeStep;
    else if (keys.keyDown(kKeyF1))
        grow = -kSizeStep;
    if (grow == 0) return;
    Rect sized = (**sel).rect;
    // A negative inset enlarges: F2 moves each edge out by 5, so a frame 40 wide becomes 50, and
    // F1 makes it 30. A size that does not fit is dropped whole and not cut to the limit.
    InsetRect(&sized, short(-grow), short(-grow));
    if (frameFits(sel, sized, true)) boardview::ReSizeObj(sel, sized);
}

// The mode is one value for the whole program, not one for each panel model.
void setMarkerSettingDialogMode(short mode) {
    gDialogMode = mode;
}

short markerSettingDialogMode() {
    return gDialogMode;
}

} // namespace q7n::edit
