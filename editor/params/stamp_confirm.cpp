/*
 * Works out what the update confirmation shows for a changed object and what its answer means to
 * the stamp commands. changeShapeSetUp derives the texts, open choices and option record from the
 * object's change bits, group state and differences from its stamp. switchCarry alters that same
 * record when the carry box changes, and changeShapeAnswer reads it last, together with the
 * pressed button.
 */
#include "editor/params/stamp_confirm.h"

#include <cstring>

#include "model/settings/prefers.h"
#include "model/stamps/stamp_store.h"

namespace q7n::params {

namespace {

constexpr UInt16 kChangeOwnZoom = 0x80;     // bit 7: the zoom was changed on the object alone
constexpr UInt16 kChangeRecipe = 0x200;     // bit 9
constexpr UInt16 kChangeLighting = 0x400;   // bit 10
constexpr UInt16 kChangeLighting2 = 0x800;  // bit 11
constexpr SInt16 kGroupShowsFolder = 0x200; // +172 bit 9: the group is named by its folder
constexpr int kBlockZoom = 0x1;
constexpr int kBlockForm = 0x2;

void add(ChangeShapeSetUp& s, const char* key, bool warning, bool literal = false) {
    s.texts.push_back({key, literal, warning});
}

} // namespace

ChangeShapeSetUp changeShapeSetUp(OBJ** obj, OBJ** stamp, SInt32 rememberedCarry) {
    ChangeShapeSetUp s;
    const OBJ& o = **obj;
    const UInt16 change = UInt16(o.changeBits);

    int blocking = 0;
    // Without a stamp the comparison is skipped, but the object's own zoom bit can still block
    // below.
    if (stamp) {
        const OBJ& st = **stamp;
        if (((o.flags ^ st.flags) & kObjFlagZoomed) != 0) blocking |= kBlockZoom;
        if ((o.kind == kKindICGAP && o.rollRectFlag != st.rollRectFlag) ||
            (o.kind == kKindPOLY && st.kind == kKindRECT))
            blocking |= kBlockForm;
    }
    if ((change & kChangeOwnZoom) != 0) blocking |= kBlockZoom;
    if (o.kind == kKindPACK) s.groupEnabled = false;

    if (OBJ** named = getShapeObj2(o.stampNo)) {
        char name[kStampNameBufferSize] = {};
        getStampNameText(named, name);
        s.stampName = name;
    }
    const bool grouped = o.groupNo != 0;
    const bool standsAlone = (o.groupFlags & kObjGroupFlagStandIn) != 0;
    if (grouped) {
        s.newEnabled = false;
        if (!standsAlone && (o.groupFlags & kGroupShowsFolder) != 0) {
            const char separator = char(prefs::read<UInt8>(kPrefSeparatorChar));
            // Cuts at the last separator: with / as separator, top/left/R12 becomes top/left. A
            // name without one stays whole, and option 5 is set either way.
            if (const auto cut = s.stampName.rfind(separator); cut != std::string::npos)
                s.stampName.resize(cut);
            s.options[5] = 1;
        }
    }
    add(s, "STR143_7", false);

    // A blocked update lists the reasons instead of the changes and leaves options 1 to 3 at 0;
    // New stays open unless the object is grouped.
    if (blocking != 0) {
        if (blocking & kBlockForm) add(s, "STR143_16", true);
        if (blocking & kBlockZoom) add(s, "STR143_17", true);
        add(s, "STR143_21", false);
        s.carryShown = false;
        s.groupShown = false;
        s.updateEnabled = false;
    } else {
        if (change & kObjChangeFilter) add(s, "STR143_9", true);
        if (change & kObjChangeOutline) add(s, "STR143_8", true);
        if (change & kObjChangeMask) {
            add(s, "STR143_10", true);
            s.options[2] = 1;
        }
        if (change & kObjChangePictures) {
            add(s, "STR143_15", true);
            s.carryOn = true;
            // The lock makes switchCarry return without touching the options, so changed pictures
            // keep the carry on.
            s.carryLocked = true;
            s.options[3] = 1;
        }
        if (change & kObjChangeKind) add(s, "STR143_16", true);
        if (change & kObjChangeMerged) add(s, "UpDateStamp", true, true);
        if (change & kObjChangeReplaceColor) add(s, "STR143_18", true);
        if (change & kChangeLighting) add(s, "STR143_19", true);
        if (change & kChangeLighting2) add(s, "STR143_19", true);
        if (change & kChangeRecipe) add(s, "STR143_20", true);
        add(s, "STR143_11", false);
        // The remembered box counts just for a changed outline or kind. With pictures alone
        // changed, the carry box is hidden, option 1 stays 0 and option 3 is 1.
        if (change & (kObjChangeOutline | kObjChangeKind)) {
            add(s, "STR143_12", false);
            if ((change & kObjChangePictures) != 0 || rememberedCarry != 0) s.carryOn = true;
            s.options[1] = s.carryOn ? 1 : 0;
        } else {
            s.carryShown = false;
            add(s, "STR143_13", false);
        }
        if (grouped && !standsAlone) s.groupShown = false;
    }
    s.options[0] = 0;
    s.options[4] = 0;
    return s;
}

void switchCarry(ChangeShapeSetUp& setUp, bool on) {
    if (setUp.carryLocked) return;
    setUp.carryOn = on;
    setUp.options[2] = on ? 1 : 0;
}

model::ChangeShapeAnswer changeShapeAnswer(const ChangeShapeSetUp& setUp, int button, bool groupBox) {
    model::ChangeShapeAnswer a;
    // A button value other than 2 or 3 answers 1, the cancel tag.
    a.choice = short(button == kChangeShapeUpdate || button == kChangeShapeNew ? button : 1);
    a.takeOutline = UInt8(setUp.options[1]);
    a.animate = UInt8(setUp.options[2]);
    a.dropPictures = UInt8(setUp.options[3]);
    a.turnStamp = UInt8(groupBox ? 1 : 0);
    a.groupEdit = UInt8(setUp.options[5]);
    return a;
}

} // namespace q7n::params
