// The search-limit editor's working copies and rules.
#include "editor/tools/edit/find_limit_edit.h"

#include <algorithm>
#include <cmath>

#include "model/settings/board_units.h"

namespace q7n::edit {
namespace {

long shownSize(long typed) {
    return std::clamp(typed, 0L, 127L);
}
// Each half is clamped before packing so that a large size cannot spill into the other byte: v 300
// and h 20 pack to 0xFF14.
UInt16 packed(long v, long h) {
    return UInt16((std::clamp(v, 0L, 255L) << 8) | std::clamp(h, 0L, 255L));
}

} // namespace

void FindLimitEdit::myInit(OBJ** obj) {
    obj_ = obj;
    if (!obj_) return;
    flag_ = (**obj_).flags;
    findVH_ = obj::get<UInt16>(obj_, kObjFindVH);
    limitVH_ = obj::get<UInt16>(obj_, kObjLimitVH);
    pullDown_ = 0;
    // The find bit is looked at first and wins when both bits are set. A limit bit with a zero
    // size counts as no setting, so it loads as choice 1.
    int choice = 1;
    if (flag_ & kObjFlagFindVH)
        choice = findVH_ != 0 ? 3 : 2;
    else if (flag_ & kObjFlagLimitVH)
        choice = limitVH_ != 0 ? 4 : 1;
    v1_ = findVH_ >> 8;
    h1_ = findVH_ & 0xFF;
    v3_ = limitVH_ >> 8;
    h3_ = limitVH_ & 0xFF;
    // The four field values must be loaded by now: setting the choice runs RadioHit, which for
    // choices 3 and 4 packs the sizes again from them.
    setRadioTag(choice);
    setLimitLong(v3_, h3_);
}

void FindLimitEdit::setRadioTag(int tag) {
    radioTag_ = std::clamp(tag, 1, 4);
    RadioHit();
}

void FindLimitEdit::ReadTexts() {
    findVH_ = packed(v1_, h1_);
    limitVH_ = packed(v3_, h3_);
}

void FindLimitEdit::RadioHit() {
    switch (radioTag_) {
    case 1:
        flag_ &= ~(kObjFlagFindVH | kObjFlagLimitVH);
        // Only the packed copies are zeroed. The field values stay, so going back to choice 3 or 4
        // brings the earlier sizes back.
        findVH_ = limitVH_ = 0;
        break;
    case 2:
        flag_ = (flag_ | kObjFlagFindVH) & ~kObjFlagLimitVH;
        findVH_ = limitVH_ = 0;
        break;
    case 3:
        ReadTexts();
        flag_ = (flag_ | kObjFlagFindVH) & ~kObjFlagLimitVH;
        limitVH_ = 0;
        break;
    default:
        ReadTexts();
        flag_ = (flag_ | kObjFlagLimitVH) & ~kObjFlagFindVH;
        findVH_ = 0;
        break;
    }
}

void FindLimitEdit::setV1(long typed) {
    v1_ = shownSize(typed);
    RadioHit();
}
void FindLimitEdit::setH1(long typed) {
    h1_ = shownSize(typed);
    RadioHit();
}
void FindLimitEdit::setV3(long typed) {
    v3_ = shownSize(typed);
    setLimitLong(v3_, h3_);
    RadioHit();
}
void FindLimitEdit::setH3(long typed) {
    h3_ = shownSize(typed);
    setLimitLong(v3_, h3_);
    RadioHit();
}

void FindLimitEdit::setLimitLong(long v, long h) {
    const unsigned char zoomed = obj_ && ((**obj_).flags & kObjFlagZoomed) ? 1 : 0;
    auto mm = [zoomed](long pixels) {
        return std::trunc(double(model::pixelToRealZoom(pixels, zoomed)) / 100.0 * 1000.0) / 1000.0;
    };
    v2_ = mm(v);
    h2_ = mm(h);
}

void FindLimitEdit::pullDownChanged(int index) {
    pullDown_ = std::clamp(index, 0, kPullDownItems - 1);
    if (pullDown_ == 0 || !obj_) return;
    const Rect r = (**obj_).rect;
    // Index 1 divides by 2 and index 4 by 5: an object 60 high and 100 wide at index 2 gives 60 /
    // 3 = 20 for both directions.
    const long s = std::min<long>(r.bottom - r.top, r.right - r.left) / (pullDown_ + 1);
    if (radioTag_ == 4) {
        v3_ = h3_ = s;
        setLimitLong(s, s);
    } else if (radioTag_ == 3) {
        v1_ = h1_ = s;
    }
    RadioHit();
}

void FindLimitEdit::writeToObject() const {
    if (!obj_) return;
    (**obj_).flags = flag_;
    // demo() saves and restores exactly the flag word and these two sizes around this call; a
    // further value written here must be added there too.
    obj::set<UInt16>(obj_, kObjFindVH, findVH_);
    obj::set<UInt16>(obj_, kObjLimitVH, limitVH_);
}

} // namespace q7n::edit
