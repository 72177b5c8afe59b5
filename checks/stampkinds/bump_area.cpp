// The bump object's sizes in pixels, its bump area and the open state of its panel.
#include "checks/stampkinds/bump_area.h"

#include <string>
#include <vector>

#include "checks/stampkinds/bump_check.h"
#include "platform/base/pascal_strings.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alert_forwarders.h"
#include "platform/ui/keyboard_mouse.h"

namespace q7n::stampkinds {

namespace {

bool bumpPanelOpen = false;

// Shared edges count as inside, so a rectangle also lies inside an equal one. Resize_C4Bump relies
// on that for a drag that ends where it began.
bool bumpRectInside(const Rect& inner, const Rect& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

std::string bumpLocalised(const char* key) {
    char text[256] = {};
    return GetCStringsByKey(key, text);
}

} // namespace

BumpArea getBumpArea(OBJ** obj) {
    BumpArea a;
    a.top = obj::get<SInt16>(obj, kObjBumpArea);
    a.left = obj::get<SInt16>(obj, kObjBumpArea + 2);
    a.height = obj::get<SInt16>(obj, kObjBumpArea + 4);
    a.width = obj::get<SInt16>(obj, kObjBumpArea + 6);
    return a;
}

void setBumpArea(OBJ** obj, const BumpArea& a) {
    obj::set<SInt16>(obj, kObjBumpArea, a.top);
    obj::set<SInt16>(obj, kObjBumpArea + 2, a.left);
    obj::set<SInt16>(obj, kObjBumpArea + 4, a.height);
    obj::set<SInt16>(obj, kObjBumpArea + 6, a.width);
}

// Works on numbers alone and stores nothing; the caller writes the result with setBumpArea. Words
// the dragged handle does not govern come from old unchanged.
BumpArea bumpAreaAfterDrag(const Rect& objRect, const BumpArea& old, const Rect& newRect, short partCode) {
    BumpArea a = old;
    const short newWidth = short(newRect.right - newRect.left),
                newHeight = short(newRect.bottom - newRect.top);
    // An object without an area has top and left 0, so its new area starts at the object's own
    // corner. With left 10 and a new rectangle 80 wide, the width becomes 70.
    if (partCode == kBumpPartBottomRight) {
        // The bottom-right handle keeps the area's top-left corner and ends it at the new corner.
        a.width = short(newWidth - a.left);
        a.height = short(newHeight - a.top);
        return a;
    }
    // The top-left handle moves the area's top-left corner; its bottom-right corner stays.
    a.top = short(newRect.top - objRect.top);
    a.left = short(newRect.left - objRect.left);
    // The old right edge, old.left + old.width, is held fixed: left 10 and width 40 end at 50, so
    // a new left of 20 gives width 30. A width of 0 means there is no old edge to hold, and the
    // new rectangle's width is taken.
    a.width = old.width == 0 ? newWidth : short(old.width + old.left - a.left);
    a.height = old.height == 0 ? newHeight : short(old.height + old.top - a.top);
    return a;
}

bool Opened_C4Bump() {
    return bumpPanelOpen;
}

void setC4BumpOpened(bool open) {
    bumpPanelOpen = open;
}

} // namespace q7n::stampkinds

void calc_B4BumpSizeOfPix(OBJ** obj, double* standardArea, double* minimumArea) {
    using namespace q7n::stampkinds;
    if (!obj || !*obj) return;
    // The defaults are written before the out pointers are looked at, so a call with both null
    // still repairs the object.
    if (q7n::obj::get<SInt16>(obj, kObjBumpDiameter) <= 0)
        q7n::obj::set<SInt16>(obj, kObjBumpDiameter, kBumpStdSizeDefault);
    if (q7n::obj::get<SInt16>(obj, kObjBumpMinDiameter) <= 0)
        q7n::obj::set<SInt16>(obj, kObjBumpMinDiameter, kBumpMinSizeDefault);
    if (standardArea) *standardArea = bumpPixelArea(obj, q7n::obj::get<SInt16>(obj, kObjBumpDiameter));
    if (minimumArea) *minimumArea = bumpPixelArea(obj, q7n::obj::get<SInt16>(obj, kObjBumpMinDiameter));
}

short Resize_C4Bump(OBJ** obj, Rect newRect, short partCode, Point mouse) {
    using namespace q7n::stampkinds;
    if (!obj || !*obj) return 0;
    if (partCode != kBumpPartBottomRight && partCode != kBumpPartTopLeft) return 0;
    const BumpArea old = getBumpArea(obj);
    if ((**obj).rollFlag != 0) {
        // The area's words are kept for the unturned object; a turned one cannot take a new area.
        if (old.none()) return 0;
        ErrorX(q7n::PascalString(bumpLocalised(kBumpTurnedText)).p());
        return 1;
    }
    const Rect objRect = (**obj).rect;
    // A drag that leaves the whole object inside the new rectangle cannot mark out a part of it,
    // so no question is asked: the area is dropped and the board view resizes.
    if (bumpRectInside(objRect, newRect)) {
        setBumpArea(obj, BumpArea{});
        return 0;
    }
    const std::vector<std::string> items{bumpLocalised(kBumpMenuNone), bumpLocalised(kBumpMenuFrame)};
    const short chosen =
        q7n::hooks::Hooks<q7n::ui::UiInputHooks>::get().popUpTextMenu(items, mouse, 0, false);
    // Answer 2 is the frame entry, the second in items. Other answers fall through to the ordinary
    // resize.
    if (chosen == 2) {
        setBumpArea(obj, bumpAreaAfterDrag(objRect, old, newRect, partCode));
        return 1;
    }
    // The old area is placed by the object's rectangle before the drag. If the new rectangle cuts
    // it at an edge, it is dropped rather than trimmed.
    if (!old.none()) {
        Rect placed{short(objRect.top + old.top), short(objRect.left + old.left),
                    short(objRect.top + old.top + old.height), short(objRect.left + old.left + old.width)};
        if (!bumpRectInside(placed, newRect)) setBumpArea(obj, BumpArea{});
    }
    return 0;
}
