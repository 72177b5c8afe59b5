// The services on IC objects and stamps around the check: the stored result, the NG places as
// board positions, turning objects and stamps with their records, clearing the body traps after
// a resize, and the IC type store at run start.
//
// Objects of a stamp are the records of board sides A and B with its number (and, for clearing
// traps, the stamp side too). Every operation here leaves objects of other kinds alone.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "checks/chip/ic_body.h"
#include "checks/chip/ic_check.h"
#include "checks/chip/ic_result_archive.h"
#include "checks/chip/ic_type_store.h"
#include "files/stamp_reference_pictures.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/board_position.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_store.h"
#include "model/turns/obj_rolls.h"
#include "model/turns/turn_geometry.h"
#include "platform/cocoa/cocoa_geometry.h"
#include "platform/resources/resources.h"
#include "platform/system/typed_stream.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alerts.h"

namespace {

using q7n::obj::next;

constexpr const char* kIccTurnTooBig =
    "Rotation not possible because stamp size is too big, can not include in the view.";

bool iccController = false;

bool iccIsIC(OBJ** obj) {
    return obj && *obj && (**obj).kind == kKindICType;
}

// Calls f for every record of the sides whose stamp number is n.
template <class F> void iccForStampObjects(std::initializer_list<long> sides, SInt16 n, F&& f) {
    for (long side : sides)
        for (OBJ** o = getHeadObjSide(side); o; o = next(o))
            if ((**o).stampNo == n) f(o);
}

// The image an object of the board lies in: the live frame for one placed at double zoom, else
// the board image; the empty rectangle when there is none.
Rect iccViewBounds(OBJ** obj) {
    GWorldPtr world = ((**obj).flags & kObjFlagZoomed) ? gVDWorld : gWorld;
    if (!world) return Rect{0, 0, 0, 0};
    return (**GetGWorldPixMap(world)).bounds;
}

bool iccInside(const Rect& r, const Rect& bounds) {
    return r.top >= bounds.top && r.left >= bounds.left && r.bottom <= bounds.bottom &&
           r.right <= bounds.right;
}

void iccTurnAboutCentre(OBJ** o, short angle) {
    const Rect r = (**o).rect;
    doRollObj(o, angle, (double(r.left) + r.right) / 2.0, (double(r.top) + r.bottom) / 2.0);
}

// The error rectangles of a side's gap list merged along a row or column: a rectangle sharing
// its origin x or y with the run so far joins it; any other ends the run. The run still open at
// the end of the list is a place too, so that a single gap error is never lost.
void iccMergeGapPlaces(const q7n::plist::Value& side, std::vector<q7n::plist::Geometry>& places) {
    const q7n::plist::Value* gaps = side.find(q7n::chip::ickey::kGapErrorFrames);
    if (!gaps || !gaps->array()) return;
    bool open = false;
    q7n::plist::Geometry run{};
    for (const q7n::plist::Value& v : *gaps->array()) {
        const q7n::plist::Geometry* g = v.geometry();
        if (!g) continue;
        if (!open) {
            run = *g;
            open = true;
        } else if (g->x == run.x || g->y == run.y) {
            const double x0 = std::min(run.x, g->x), y0 = std::min(run.y, g->y);
            const double x1 = std::max(run.x + run.width, g->x + g->width);
            const double y1 = std::max(run.y + run.height, g->y + g->height);
            run = q7n::plist::Geometry{q7n::plist::Geometry::Kind::Rect, x0, y0, x1 - x0, y1 - y0};
        } else {
            places.push_back(run);
            run = *g;
        }
    }
    if (open) places.push_back(run);
}

void iccNGLeadPlaces(const q7n::plist::Value& side, std::vector<q7n::plist::Geometry>& places) {
    using namespace q7n::chip;
    const q7n::plist::Value* leads = side.find(ickey::kLeadFrames);
    if (!leads || !leads->array()) return;
    for (const q7n::plist::Value& lead : *leads->array()) {
        if (dictInteger(lead, ickey::kLeadNG) == 0) continue;
        const q7n::plist::Value* r = lead.find(ickey::kLeadRect);
        if (r && r->geometry()) places.push_back(*r->geometry());
    }
}

} // namespace

int GetICType_LeadRealPos(OBJ** obj, LongPoint** places) {
    if (places) *places = nullptr;
    if (!places || !iccIsIC(obj) || ((**obj).flags & kObjFlagNG) == 0) return 0;
    const auto sides = q7n::chip::unihandle2Array(obj);
    if (!sides) return 0;
    std::vector<q7n::plist::Geometry> rects;
    for (const q7n::plist::Value& side : *sides) {
        iccMergeGapPlaces(side, rects);
        iccNGLeadPlaces(side, rects);
    }
    if (rects.empty()) return 0;
    auto* out = static_cast<LongPoint*>(std::malloc(rects.size() * sizeof(LongPoint)));
    if (!out) return 0;
    const Rect frame = (**obj).rect;
    const LongPoint move{(**obj).moveX, (**obj).moveY};
    const unsigned char zoomed = ((**obj).flags & kObjFlagZoomed) ? 1 : 0;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const q7n::plist::Geometry& g = rects[i];
        Rect r = NSRect2Rect(NSRect{{CGFloat(g.x), CGFloat(g.y)}, {CGFloat(g.width), CGFloat(g.height)}},
                             float(frame.bottom - frame.top));
        OffsetRect(&r, frame.left, frame.top);
        out[i] = getRealLongPoint(move, &r, zoomed);
    }
    *places = out;
    return int(rects.size());
}

void ICType_LocateTurn(OBJ** obj, int angle) {
    if (!iccIsIC(obj)) return;
    q7n::chip::makeICController();
    q7n::chip::roll_ICTypeObj(obj, angle);
}

void ICType_StampTurn(OBJ** obj, int angle) {
    if (angle == 0 || !iccIsIC(obj)) return;
    q7n::chip::makeICController();
    q7n::chip::roll_ICTypeStamp(obj, angle);
}

int ICResizeBodyTrap(OBJ** obj) {
    if (!iccIsIC(obj) || !q7n::chip::icControllerMade()) return 0;
    const std::string text = q7n::res::localizedString("all_trap_clear").value_or("all_trap_clear");
    if (_Q7N_NSRunAlertPanel(text.c_str(), "", "OK", "Cancel", "") == 0) return -1;
    const SInt16 n = (**obj).stampNo;
    if (n != 0)
        iccForStampObjects({kSideA, kSideB, kSideStamp}, n, [](OBJ** o) {
            disposeUniversalType(o, kICLead2TypeUniversal);
            disposeUniversalType(o, kICCheckParamTypeUniversal);
        });
    return 1;
}

void startUp_IC_DB_Clear() {
    ::new_ICTypeObj_DB();
}

namespace q7n::chip {

int& gICTypeDBSW() {
    static int sw = 0;
    return sw;
}

bool icControllerMade() {
    return iccController;
}

void makeICController() {
    iccController = true;
}

void update_unihandle(std::optional<std::span<const std::uint8_t>> result, OBJ** obj) {
    if (!obj || !*obj) return;
    if (!result) {
        disposeUniversalType(obj, kICCheckParamTypeUniversal);
        return;
    }
    setICResultAttachment(obj, *result);
}

std::optional<plist::Array> unihandle2Array(OBJ** obj) {
    return getICResultAttachment(obj);
}

void roll_ICTypeObj(OBJ** obj, int angle) {
    if (!obj || !*obj) return;
    const SInt16 n = (**obj).stampNo;
    if (n == 0 || !getShapeObj2(n)) return;
    const auto turn = short(angle);
    bool fits = true;
    iccForStampObjects({kSideA, kSideB}, n, [&](OBJ** o) {
        Rect r = (**o).rect;
        turnRect(&r, turn);
        const Rect bounds = iccViewBounds(o);
        if (!EmptyRect(&bounds) && !iccInside(r, bounds)) fits = false;
    });
    if (!fits) {
        _Q7N_NSRunAlertPanel(kIccTurnTooBig, "", "OK", "", "");
        return;
    }
    iccForStampObjects({kSideA, kSideB}, n, [&](OBJ** o) {
        iccTurnAboutCentre(o, turn);
        disposeUniversalType(o, kICLeadTypeUniversal);
        disposeUniversalType(o, kICLead2TypeUniversal);
    });
    // Members of packs placed from the stamp take the turn too; the pack's place is computed again.
    for (long side : {kSideA, kSideB})
        for (OBJ** o = getHeadObjSide(side); o; o = next(o)) {
            SymbolObjUni** rec = (**o).kind == kKindPACK ? q7n::pack::record(o) : nullptr;
            if (!rec) continue;
            const long entries = q7n::pack::packEntries(rec);
            for (long i = 0; i < entries; ++i) {
                if (q7n::pack::stampNumber(rec, i) != n) continue;
                q7n::pack::setPackRect(rec, Rect{0, 0, 0, 0});
                q7n::pack::setAngle(rec, i, q7n::pack::angle(rec, i) + angle);
            }
        }
    ++upeddata;
}

void roll_ICTypeStamp(OBJ** obj, int angle) {
    if (!obj || !*obj || (**obj).stampNo == 0) return;
    OBJ** stamp = getShapeObj2((**obj).stampNo);
    if (!stamp) return;
    UniObj** u = getUniversalHandle(stamp, kICLeadTypeUniversal);
    const long payload = u ? GetHandleSize(reinterpret_cast<Handle>(u)) - long(kUniHeaderSize) : 0;
    if (payload <= 0) return;
    // The stamp's record and traps are read before anything goes, so that a stamp given as its own
    // object keeps them.
    IC_Check_Param param;
    std::memset(&param, 0, sizeof param);
    std::memcpy(&param, reinterpret_cast<const char*>(*u) + kUniHeaderSize,
                std::size_t(std::min<long>(payload, kICParamPayloadSize)));
    std::optional<plist::Array> traps = bodyTrapsOf(stamp);
    if (obj != stamp) {
        disposeUniversalType(obj, kICLeadTypeUniversal);
        disposeUniversalType(obj, kICLead2TypeUniversal);
    }
    iccTurnAboutCentre(stamp, short(angle));
    (**stamp).rollFlag = 0;
    update_copyobjPic(obj);
    ZeroAngleCheck_Param_angle(short(angle), &param, 0);
    LeadParams2OH(stamp, &param);
    if (traps && !traps->empty()) {
        const Rect r = (**stamp).rect;
        rollBodyTraps(*traps, angle, r.right - r.left, r.bottom - r.top);
        update_unihandle_ICBody(stamp, typedstream::archive(plist::Value(*traps)));
    }
}

} // namespace q7n::chip
