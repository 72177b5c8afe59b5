// The scratch setting panel's list of picked colour points, without its window: the conversions
// between an object's record of points and the list the panel shows, one dictionary per point.
//
// An entry holds "x", "y", "red", "green", "blue", "group" and "exclusion" (numbers), "image" (a
// 32 x 18 swatch as data: rows of 32 pixels of the bytes alpha, red, green, blue; filled with the
// colour, framed by a 1-pixel black line with a 1-pixel white line inside it) and "groupColor" (a
// colour: black below group 25, orange below 40, red from 40). The window of the panel shows the
// list and takes the operator's edits; this class keeps no window state beyond the selection and
// the loading flag the window reads to tell a load from an edit.
#pragma once

#include <cstddef>
#include <vector>

#include "model/objects/obj_record.h"
#include "platform/system/property_list.h"

namespace q7n::color {

inline constexpr int kSwatchWidth = 32;
inline constexpr int kSwatchHeight = 18;

class ScratchObjectHandler {
public:
    // The object's points appended to the list, in record order, and the selection cleared. False
    // for no object or no record; a record whose version is not 0 is refused with the alert "this
    // version is not readable." and nothing is shown.
    bool objToArray(OBJ** obj);
    // The object's record replaced by the list: its record removed (an old one of type 12 too), then
    // every entry appended in order (red, green and blue modulo 256). The number of entries.
    long arrayToObj(OBJ** obj) const;
    void addSpuitPointToArray(long x, long y, long red, long green, long blue, long group, long exclusion);
    void addSpuitPointToObj(OBJ** obj, long x, long y, long red, long green, long blue, long group,
                            long exclusion) const;
    static plist::Color colorOfGroup(long group);
    long countOfSpuitPoints() const { return long(points_.size()); }

    const std::vector<plist::Dict>& points() const { return points_; }
    std::vector<plist::Dict>& points() { return points_; }
    const std::vector<std::size_t>& selection() const { return selection_; }
    void setSelection(std::vector<std::size_t> rows) { selection_ = std::move(rows); }
    bool loading() const { return loading_; }

private:
    std::vector<plist::Dict> points_;
    std::vector<std::size_t> selection_;
    bool loading_ = false;
};

} // namespace q7n::color
