// The scratch panel's list of picked colour points and its conversions to and from the record.
#include "checks/color/scratch_point_list.h"

#include <algorithm>

#include "checks/color/scratch_points.h"
#include "checks/color/solder_bridge.h"
#include "platform/ui/alerts.h"

namespace q7n::color {

namespace {

// Group limits of the list's colour mark.
constexpr long kGroupWide = 25;
constexpr long kGroupWider = 40;

long numberOf(const plist::Dict& entry, const char* key) {
    return long(plist::numberIn(entry, key));
}

// The swatch: the colour inside a 1-pixel white line inside a 1-pixel black frame.
plist::Data swatchOf(UInt8 red, UInt8 green, UInt8 blue) {
    plist::Data image;
    image.bytes.reserve(std::size_t(kSwatchWidth) * kSwatchHeight * 4);
    for (int y = 0; y < kSwatchHeight; ++y)
        for (int x = 0; x < kSwatchWidth; ++x) {
            const int ring = std::min(std::min(x, kSwatchWidth - 1 - x), std::min(y, kSwatchHeight - 1 - y));
            const UInt8 level = ring == 0 ? 0 : 255;
            const bool filled = ring > 1;
            image.bytes.insert(image.bytes.end(), {UInt8(255), filled ? red : level, filled ? green : level,
                                                   filled ? blue : level});
        }
    return image;
}

} // namespace

bool ScratchObjectHandler::objToArray(OBJ** obj) {
    if (!obj) return false;
    UniObj** record = getScratchUniversalHandle(obj);
    if (!record) return false;
    if ((**record).version != 0) {
        _Q7N_NSRunAlertPanel(kUnreadableVersionText, "", "OK", "", "");
        return false;
    }
    loading_ = true;
    for (const SpuitPoint& p : getSpuitPoints(obj).value_or(SpuitPoints{}))
        addSpuitPointToArray(p.x, p.y, p.red, p.green, p.blue, p.group, p.exclusion);
    loading_ = false;
    selection_.clear();
    return true;
}

long ScratchObjectHandler::arrayToObj(OBJ** obj) const {
    if (!obj) return 0;
    // An old record of points is renamed first, so that only it goes: a type-12 attachment that is
    // no record of points (colour-extraction statistics) is not the panel's to remove.
    getScratchUniversalHandle(obj);
    disposeUniversalType(obj, kScratchRefTypeUniversal);
    for (const plist::Dict& e : points_)
        addSpuitPointToObj(obj, numberOf(e, "x"), numberOf(e, "y"), numberOf(e, "red") % 256,
                           numberOf(e, "green") % 256, numberOf(e, "blue") % 256, numberOf(e, "group"),
                           numberOf(e, "exclusion"));
    return long(points_.size());
}

void ScratchObjectHandler::addSpuitPointToArray(long x, long y, long red, long green, long blue, long group,
                                                long exclusion) {
    plist::Dict entry;
    entry["x"] = x;
    entry["y"] = y;
    entry["red"] = red;
    entry["green"] = green;
    entry["blue"] = blue;
    entry["group"] = group;
    entry["exclusion"] = exclusion & 1;
    entry["image"] = swatchOf(UInt8(red), UInt8(green), UInt8(blue));
    entry["groupColor"] = colorOfGroup(group);
    points_.push_back(std::move(entry));
}

void ScratchObjectHandler::addSpuitPointToObj(OBJ** obj, long x, long y, long red, long green, long blue,
                                              long group, long exclusion) const {
    SpuitPoint p;
    p.x = SInt16(x);
    p.y = SInt16(y);
    p.red = UInt8(red);
    p.green = UInt8(green);
    p.blue = UInt8(blue);
    p.group = SInt16(group);
    p.exclusion = SInt16(exclusion);
    appendSpuitPoint(obj, p);
}

plist::Color ScratchObjectHandler::colorOfGroup(long group) {
    if (group < kGroupWide) return plist::Color{0, 0, 0, 1};
    if (group < kGroupWider) return plist::Color{0.7f, 0.3f, 0, 1};
    return plist::Color{1, 0, 0, 1};
}

} // namespace q7n::color
