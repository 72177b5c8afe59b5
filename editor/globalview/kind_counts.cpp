/*
 * Walks the current side's object list from getHeadObj through obj::next and tests objects either
 * against a kind code (matchesKindCode) or against their item kind (useKind), then counts them or
 * changes their show/hide bits. A caller can read the kind table row by row with
 * getParamForVuzoShowHide until it returns false, and pass the codes found there to
 * showHideForVuzoShowHide. Packs need extra care, since their children hang on the pack's record
 * and are reached through it. No count is cached, so a number holds only until the list or the
 * flags change.
 */
#include "editor/globalview/kind_counts.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "editor/globalview/global_view_port.h"
#include "model/objects/board_display.h"
#include "model/objects/obj_groups.h"
#include "model/objects/obj_lists.h"
#include "model/settings/sys_config.h"
#include "model/stamps/pack_judge.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_store.h"

SInt16 q7n::globalview::gVLListUpdate = 0;

namespace q7n::globalview {

// The row order is the index that getParamForVuzoShowHide takes. The row with code -1 must stay
// last, because objTypeNameCount scans for it without any other bound. Rows 1001 to 1008 carry
// empty names because their text is fetched from the configuration at lookup.
const ObjTypeName objTypeNameUS[] = {
    {0, "rectangle"},
    {1, "ellipse"},
    {2, "region"},
    {4, "polygon"},
    {5, "IC lead"},
    {6, "cell aid"},
    {10, "print solder"},
    {kKindCodePosition, "position"},
    {kKindCodeTheta, "theta"},
    {kKindCodeFilletMatch, "solder fillet(match)"},
    {kKindCodeFilletWave, "solder fillet(wave)"},
    {14, "packing type"},
    {206, "Find extra"},
    {16, "Check by the histograms"},
    {17, "DoughnutType"},
    {18, "SlitWidthType"},
    {19, "ScratchType"},
    {20, "MatrixType"},
    {21, "AngleCheckType"},
    {22, "View45Type"},
    {23, "C4Type"},
    {24, "View45Calc"},
    {25, "ChipType"},
    {27, "OCRType"},
    {134, "SolderBallType"},
    {135, "FlexiPCBType"},
    {199, "zFocusType"},
    {198, "3DCellAidType"},
    {30, "Detect Bridging"},
    {1001, ""},
    {1002, ""},
    {1003, ""},
    {1004, ""},
    {1005, ""},
    {1006, ""},
    {1007, ""},
    {1008, ""},
    {-1, ""},
};

namespace {

constexpr UInt32 kFlagPosition = 0x1000000; // bit 0 of the flags' highest byte (+53)
constexpr UInt32 kFlagFillet = 0x200;       // bit 9
constexpr UInt32 kFlagWave = 0x40000000;    // bit 30

// Objects whose undo state keeps them hidden take no part on their own.
bool keptByUndo(OBJ** o) {
    return (**o).undoMark == 1;
}

// The handle must be live: keptByUndo dereferences it before matchesKindCode makes its own null
// check.
bool counted(OBJ** o, SInt32 code) {
    return !keptByUndo(o) && matchesKindCode(o, code);
}

void setShown(OBJ** o, bool show) {
    if (show)
        (**o).flags &= ~kShowHideBits;
    else
        (**o).flags |= kShowHideBits;
}

// The child objects a pack holds of its own (children without one are stamps only).
template <class F> void eachOwnChild(OBJ** pack, F&& f) {
    // The entry count and the record are read once, so f must not add or remove entries of the
    // pack. The callbacks used below touch only flags and counters.
    if ((**pack).kind != kKindPACK) return;
    SymbolObjUni** rec = pack::record(pack);
    const long n = pack::packEntries(rec);
    for (long i = 0; i < n; ++i)
        if (OBJ** child = pack::instance(rec, i); child && *child) f(child);
}

} // namespace

std::size_t objTypeNameCount() {
    std::size_t n = 0;
    while (objTypeNameUS[n].code != -1) ++n;
    return n;
}

bool matchesKindCode(OBJ** obj, SInt32 code) {
    if (!obj || !*obj) return false;
    const OBJ& o = **obj;
    // Code 1003 gives 1003 - 1000 = 3 and so matches an object with gainSet 3. An object can match
    // several codes, for example its kind and its gain set, so the counts of different rows may
    // overlap.
    if (o.gainSet == code - kKindCodeGainSet || o.kind == code) return true;
    switch (code) {
    case kKindCodePosition:
        return (o.flags & kFlagPosition) != 0;
    case kKindCodeTheta:
        // A first word other than 0 is enough here, but chips are left out whatever that word
        // holds.
        return o.kindWords198[0] != 0 && o.kind != kKindCHIP;
    case kKindCodeFilletMatch:
        // Bit 9 makes the object a fillet and bit 30 then chooses between the two codes, so the
        // flags never satisfy both.
        return (o.flags & kFlagFillet) != 0 && (o.flags & kFlagWave) == 0;
    case kKindCodeFilletWave:
        return (o.flags & kFlagFillet) != 0 && (o.flags & kFlagWave) != 0;
    default:
        return false;
    }
}

long getCountForVuzoShowHide(SInt32 code) {
    long count = 0;
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        if ((**o).kind == kKindPACK && pack::record(o)) {
            // For code 1002 the gain asked for is 2. A pack with three such children adds 3 and
            // skips the ordinary test, which would otherwise add the pack itself on top. A pack
            // without such children falls through and is tested like a plain object.
            SInt32 gain = code - kKindCodeGainSet;
            const long n = SymObject(o, kSymCountGain, &gain);
            if (n > 0) {
                count += n;
                continue;
            }
        }
        if (counted(o, code)) ++count;
    }
    return count;
}

long getCountForVuzoShowHide2(long itemKind) {
    long count = 0;
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        // A pack can count for itself and again for its children: one that matches and holds two
        // matching children adds 3.
        if (!keptByUndo(o) && (**o).useKind == itemKind) ++count;
        if ((**o).kind != kKindPACK) continue;
        SymbolObjUni** rec = pack::record(o);
        const long n = pack::packEntries(rec);
        for (long i = 0; i < n; ++i) {
            OBJ** child = pack::instance(rec, i);
            if (!child || !*child) {
                // A child without an instance of its own is judged by the stamp of that name. The
                // name is copied into its own string first, so it stays valid while the lookup
                // runs.
                const std::string name(pack::stampName(rec, i));
                child = getStampWithNameNoSetNowStamp(name.c_str());
                rec = pack::record(o); // the lookup may have moved memory
            }
            if (child && *child && (**child).useKind == itemKind) ++count;
        }
    }
    return count < 0 ? 0 : count;
}

bool getParamForVuzoShowHide(long index, char* name, SInt32* code, long* count) {
    // Set before the range test, so a failed call still leaves a count of 0, while name and code
    // stay untouched. Each of the three output pointers may be null.
    if (count) *count = 0;
    if (index < 0 || std::size_t(index) >= objTypeNameCount()) return false;
    const ObjTypeName& row = objTypeNameUS[index];
    if (code) *code = row.code;
    if (name) {
        // The configured names are indexed from zero: code 1001 reads entry 0 and code 1008 entry
        // 7.
        const std::string text = row.code > kKindCodeGainSet && row.code <= kKindCodeGainSet + 8
                                     ? config::customSetName(std::size_t(row.code - kKindCodeGainSet - 1))
                                     : std::string(row.name);
        // The limit is the 128 bytes of the table's name field, so a longer configured name is cut
        // to 127 bytes and still ends in a zero.
        std::snprintf(name, sizeof(row.name), "%s", text.c_str());
    }
    if (count) *count = getCountForVuzoShowHide(row.code);
    return true;
}

long showHideForVuzoShowHide(SInt32 code, bool show) {
    long count = 0;
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        if (!counted(o, code)) continue;
        ++count;
        if ((**o).groupNo == 0) {
            setShown(o, show);
            continue;
        }
        OBJ** first = nullptr;
        OBJ** last = nullptr;
        GetGroupObj(o, &first, &last);
        // Without both ends of the group there is no range to walk, so the object is changed
        // alone.
        if (!first || !last) {
            setShown(o, show);
            continue;
        }
        // Everything in list order from first to last is set, including members that do not match
        // the code themselves. Moving o to last afterwards keeps a group with several matching
        // members from being counted more than once.
        for (OBJ** m = first; m; m = obj::next(m)) {
            setShown(m, show);
            if (m == last) break;
        }
        o = last; // the walk goes on after the group
    }
    model::boardDisplay::updateMap();
    return count;
}

long showHideForVuzoShowHide2(long itemKind, bool show, bool redraw) {
    long count = 0;
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        if ((**o).useKind == itemKind && !keptByUndo(o)) {
            setShown(o, show);
            ++count;
            continue;
        }
        eachOwnChild(o, [&](OBJ** child) {
            if ((**child).useKind != itemKind) return;
            setShown(child, show);
            ++count;
        });
    }
    // With redraw false the flags change but the map does not, so a caller switching several item
    // kinds can redraw once at the end.
    if (redraw) model::boardDisplay::updateMap();
    return count;
}

long resetDontDelete() {
    long count = 0;
    auto unmark = [&count](OBJ** o) {
        // Only the panel's mark is tested, and both bits are cleared together. A second call
        // therefore returns 0 until something is hidden through the panel again.
        if (((**o).flags & kObjFlagHiddenForMoment) == 0) return;
        (**o).flags &= ~kShowHideBits;
        ++count;
    };
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        unmark(o);
        eachOwnChild(o, unmark);
    }
    return count;
}

void VLListUpdate() {
    // Only leaves the request; nothing is rebuilt here, so repeated calls amount to one.
    gVLListUpdate = -1;
}

void OpenVLList(bool show) {
    if (show)
        globalViewPort().Open_VuzoShowHide();
    else
        globalViewPort().hide_VuzoShowHide_window();
}

bool isVLListVisible() {
    return globalViewPort().Is_VuzoShowHide_OpenWin();
}

void CloseVLList2() {
    auto& port = globalViewPort();
    port.hide_VuzoShowHide_window();
    port.reset_VuzoShowHide_window(1);
    for (long side : {0L, 1L}) {
        // getHeadObj follows the current side, so the scope has to live until the inner walk ends.
        // Unlike resetDontDelete, this walk does not look at the mark and also shows objects
        // hidden by other means.
        SideScope scope(side);
        for (OBJ** o = getHeadObj(); o; o = obj::next(o)) (**o).flags &= ~kShowHideBits;
    }
}

} // namespace q7n::globalview
