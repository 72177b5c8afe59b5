// How far the pattern search of one object may reach: no special setting (choice 1), the default
// find area (2), a find area of given vertical and horizontal size (3) or a search limit of given
// long (vertical) and short (horizontal) size (4). Sizes are pixels, packed V << 8 | H; the
// fields show 0..127, the packing takes each byte 0..255. The edited values stay in working copies
// until OK writes them into the object.
#pragma once

#include "model/objects/obj_record.h"

namespace q7n::edit {

class FindLimitEdit {
public:
    // The choices of the size pop-up: 0 "Manual", 1 "1/2" … 4 "1/5" of the object's smaller side.
    static constexpr int kPullDownItems = 5;

    // Loads the object's flag word, find area and search limit and the choice they make.
    void myInit(OBJ** obj);
    // The choice handling: the bits and sizes of the current choice.
    void RadioHit();
    // The packed sizes from the fields.
    void ReadTexts();
    // A typed size (the field then shows it within 0..127); V3 and H3 also give the millimetres.
    void setV1(long typed);
    void setH1(long typed);
    void setV3(long typed);
    void setH3(long typed);
    void setRadioTag(int tag);
    void pullDownChanged(int index);
    // The millimetre values of a search limit in pixels, three decimals truncated.
    void setLimitLong(long v, long h);
    // Writes the working copies into the object.
    void writeToObject() const;
    // Puts the working copies into the object for the moment and back; the show runs between.
    template <class Show> void demo(Show&& show) {
        if (!obj_) return;
        const UInt32 flags = (**obj_).flags;
        const UInt16 find = obj::get<UInt16>(obj_, kObjFindVH), limit = obj::get<UInt16>(obj_, kObjLimitVH);
        writeToObject();
        show();
        (**obj_).flags = flags;
        obj::set<UInt16>(obj_, kObjFindVH, find);
        obj::set<UInt16>(obj_, kObjLimitVH, limit);
    }

    OBJ** object() const { return obj_; }
    int radioTag() const { return radioTag_; }
    long v1() const { return v1_; }
    long h1() const { return h1_; }
    long v3() const { return v3_; }
    long h3() const { return h3_; }
    double v2() const { return v2_; }
    double h2() const { return h2_; }
    int pullDownIndex() const { return pullDown_; }
    UInt32 flag() const { return flag_; }
    UInt16 findVH() const { return findVH_; }
    UInt16 limitVH() const { return limitVH_; }

private:
    OBJ** obj_ = nullptr;
    UInt32 flag_ = 0;
    UInt16 findVH_ = 0;
    UInt16 limitVH_ = 0;
    int radioTag_ = 1;
    long v1_ = 0, h1_ = 0, v3_ = 0, h3_ = 0;
    double v2_ = 0, h2_ = 0;
    int pullDown_ = 0;
};

} // namespace q7n::edit
