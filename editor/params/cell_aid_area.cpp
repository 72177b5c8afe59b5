/*
 * Carries a cell-aid object's search range and axis locks between the object record and a plain
 * value struct: the values are read, the axis choice changes the struct alone, and writing stores
 * them back. The record notes the axis left uncorrected while the struct names the one still
 * corrected, so the flags cross over. Reading can itself change the record.
 */
#include "editor/params/cell_aid_area.h"

#include "inspection/cellaid/simple_cell_aid.h"

namespace q7n::params {

namespace {

constexpr UInt16 kSetByPanel = 0x8000;
constexpr UInt16 kExtraPictures = 0x1;
constexpr UInt16 kNoCorrectionX = 0x4;
constexpr UInt16 kNoCorrectionY = 0x8;
constexpr SInt16 kChangedCellAid = 0x2;
constexpr SInt32 kTagBoth = 6, kTagYOnly = 7, kTagXOnly = 8;

} // namespace

CellAidPanelValues readCellAidPanel(OBJ** obj) {
    CellAidPanelValues v;
    if (!obj || !*obj) return v;
    // The reset goes into the record itself, so bits stored without the mark never reach the
    // switches and both axes start as corrected.
    if (!(obj::get<UInt16>(obj, kObjAxisLock) & kSetByPanel)) obj::set<UInt16>(obj, kObjAxisLock, 0);
    const UInt16 word = obj::get<UInt16>(obj, kObjAxisLock);
    v.range = obj::get<UInt8>(obj, kObjCellAidRange);
    v.extraPictures = (word & kExtraPictures) != 0;
    v.yOnly = (word & kNoCorrectionX) != 0;
    v.xOnly = (word & kNoCorrectionY) != 0;
    v.both = !v.yOnly && !v.xOnly;
    return v;
}

void chooseCellAidAxes(CellAidPanelValues& values, SInt32 tag) {
    if (tag < kTagBoth || tag > kTagXOnly) return;
    values.both = tag == kTagBoth;
    values.yOnly = tag == kTagYOnly;
    values.xOnly = tag == kTagXOnly;
}

void writeCellAidPanel(OBJ** obj, const CellAidPanelValues& values) {
    if (!obj || !*obj) return;
    obj::set<UInt8>(obj, kObjCellAidRange, UInt8(values.range & 0xFF));
    UInt16 word = kSetByPanel;
    if (values.extraPictures) word |= kExtraPictures;
    // Y only with extra pictures gives 0x8000 + 0x1 + 0x4 = 0x8005.
    if (!values.both) {
        if (values.yOnly) word |= kNoCorrectionX;
        if (values.xOnly) word |= kNoCorrectionY;
    }
    obj::set<UInt16>(obj, kObjAxisLock, word);
    (**obj).changeBits = SInt16((**obj).changeBits | kChangedCellAid);
}

} // namespace q7n::params
