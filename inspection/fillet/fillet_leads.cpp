/*
 * Judges an object that covers an IC lead-gap object at each of the lead rectangles in the global
 * lead list, and a masked fillet object part by part. CheckIncudeFilletRect chooses the covering
 * object; CheckIncudeFilletObj moves it from lead to lead, judges it there, adds a short point to
 * the gap object for each judged lead and merges the NG results into both objects. The list must
 * therefore be filled before that call. ICLeadInFilletAdjust brings covering objects over from
 * neighbouring fields, which the choice needs because it compares field positions for equality.
 * MaskObjToEachFrame stands apart: it judges temporary copies made from the rectangles of
 * maskParts.
 */
#include "inspection/fillet/fillet_leads.h"

#include <algorithm>
#include <cstdlib>
#include <deque>

#include "camera/digital_zoom.h"
#include "checks/matching/boardview_port.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/fillet/fillet_hooks.h"
#include "inspection/fillet/fillet_judge.h"
#include "inspection/fillet/short_points.h"
#include "inspection/judge/dispatch.h"
#include "inspection/ng_pictures.h"
#include "inspection/object_picture.h"
#include "inspection/view_zoom.h"
#include "machine/run_port.h"
#include "model/obj_moves.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/obj_copy.h"
#include "model/objects/obj_judge_fields.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/settings/board_units.h"
#include "model/stamps/pack_geometry.h"
#include "model/stamps/pack_judge.h"
#include "model/stamps/pack_record.h"
#include "model/turns/turn_geometry.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/geometry/rotation.h"
#include "platform/qd/marks.h"
#include "platform/qd/pictures.h"
#include "platform/system/stopwatch.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"

namespace {

namespace jf = q7n::obj::judge;

constexpr UInt32 kFlagNG = 1u << 3;
constexpr UInt32 kFlagAskInclusion = 1u << 7;
constexpr UInt32 kFlagZoomed = 1u << 20;
constexpr UInt32 kFlagIncluded = 1u << 27;
constexpr UInt32 kFlagInclusionDone = 1u << 28;
constexpr UInt8 kRunFlagNoFrame = 0x1;
constexpr SInt16 kPointGood = 8;
constexpr SInt16 kPointNG = 4;
constexpr SInt16 kLeadNG = 19;
// Added to kLeadNG when the gap object was NG already: 19 stands for a lead NG alone, 19 + 8 = 27
// for both. Bit 8 is clear in 19, so it can be tested separately.
constexpr SInt16 kLeadGapNGBit = 8;

short width(const Rect& r) {
    return short(r.right - r.left);
}
short height(const Rect& r) {
    return short(r.bottom - r.top);
}
// The overlap must have a positive area. Rectangles that only share an edge, one ending at 10 and
// the other starting at 10, do not meet, and an empty rectangle meets nothing.
bool meets(const Rect& a, const Rect& b) {
    return std::max(a.left, b.left) < std::min(a.right, b.right) &&
           std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}
bool emptyRect(const Rect& r) {
    return r.left >= r.right || r.top >= r.bottom;
}
Rect boundsOf(GWorldPtr w) {
    PixMapHandle pm = GetGWorldPixMap(w);
    return pm ? (**pm).bounds : Rect{0, 0, 0, 0};
}

// The first test is a range, so it depends on the numeric order of the kinds from kKindRECT to
// kKindPOLY.
bool coveringKind(SInt16 kind) {
    return (kind >= kKindRECT && kind <= kKindPOLY) || kind == kKindPACK || kind == kKindHISTs;
}

void setNoFrame(OBJ** o, bool on) {
    UInt8 flags = q7n::obj::get<UInt8>(o, jf::kRunFlags);
    flags = on ? UInt8(flags | kRunFlagNoFrame) : UInt8(flags & ~kRunFlagNoFrame);
    q7n::obj::set<UInt8>(o, jf::kRunFlags, flags);
}

// The covering object's geometry while it visits the leads.
struct SavedGeometry {
    Rect rect, rect2;
    RgnHandle mask = nullptr;
    Handle poly = nullptr;

    // The mask and the outline are copied in full, because the loop over the leads maps the
    // object's own region and polygon in place.
    explicit SavedGeometry(OBJ** c) : rect((**c).rect), rect2((**c).rect2) {
        if (RgnHandle m = q7n::obj::maskRgn(c)) {
            mask = NewRgn();
            CopyRgn(m, mask);
        }
        if (PolyHandle p = q7n::obj::poly(c)) {
            poly = reinterpret_cast<Handle>(p);
            // HandToHand replaces the handle in poly by a new copy. On failure poly still names
            // the object's own outline, so it is set to null to keep the destructor from disposing
            // of that.
            if (HandToHand(&poly) != noErr) poly = nullptr;
        }
    }
    ~SavedGeometry() {
        if (mask) DisposeRgn(mask);
        if (poly) DisposeHandle(poly);
    }
    // A copy would dispose of the same two handles a second time.
    SavedGeometry(const SavedGeometry&) = delete;
    SavedGeometry& operator=(const SavedGeometry&) = delete;

    void restore(OBJ** c) const {
        (**c).rect = rect;
        (**c).rect2 = rect2;
        // The contents go back into the object's own handles, so whatever refers to those handles
        // stays valid.
        if (RgnHandle m = q7n::obj::maskRgn(c); m && mask) CopyRgn(mask, m);
        if (PolyHandle p = q7n::obj::poly(c); p && poly) {
            // Resizing can move the block, so both handles are dereferenced only afterwards.
            const Size n = GetHandleSize(poly);
            SetHandleSize(reinterpret_cast<Handle>(p), n);
            BlockMoveData(*poly, *reinterpret_cast<Handle>(p), n);
        }
    }
};

// C placed on lead L: centred on it, kept inside the world, and only along the lead-gap object's
// longer side (a tall lead-gap object moves C vertically, a wide one horizontally).
Rect placeOnLead(const Rect& own, const Rect& lead, const Rect& gapRect, const Rect& bounds) {
    Rect r = own;
    centerRectRect(&lead, &r);
    putInRectInRect(&bounds, &r);
    // The coordinate across the gap object's longer side comes back from own. With a gap object
    // 100 high and 40 wide, a covering object at top 10, bottom 30 and a lead centred at 70, the
    // result has top 60, bottom 80 and its old left and right. A square gap object counts as wide.
    if (height(gapRect) > width(gapRect)) {
        r.left = own.left;
        r.right = own.right;
    } else {
        r.top = own.top;
        r.bottom = own.bottom;
    }
    return r;
}

// Where an object's place is not given in the record: the pack-only bit (search only inside the
// lead-gap object's own pack) and the turn-with-pack bit have no agreed place, so both read clear.
bool packOnly(OBJ**) {
    return false;
}
bool turnsWithPack(OBJ**) {
    return false;
}

// The object's rectangle in the zoomed view.
Rect zoomedRect(OBJ** o) {
    Rect r = (**o).rect;
    // Objects of either zoom become comparable once those without the zoomed flag are converted.
    if (!((**o).flags & kFlagZoomed)) UnZoomToZoomRect(&r);
    return r;
}

bool turnedPack(OBJ** p) {
    return (**p).rollAngle != 0 && (**p).rollRectFlag == 0 && (**p).kind != kKindLBADM;
}

// The pack's rectangle (zoomed view) moved by its found shift: horizontal in the low byte,
// vertical in the high byte.
Rect shiftedPackRect(OBJ** p) {
    Rect r = zoomedRect(p);
    const UInt16 shift = q7n::obj::get<UInt16>(p, kObjPackOffset);
    // The bytes are signed: a shift of 0x02FF moves the rectangle by -1 horizontally and +2
    // vertically.
    OffsetRect(&r, SInt8(shift & 0xFF), SInt8(shift >> 8));
    return r;
}

// r moved so that its centre turns about the centre of about by the angle.
Rect turnAbout(Rect r, const Rect& about, short angle) {
    // DoublePoint takes v before h, while fRollPoint and fMoveRect take h first. Only the centre
    // turns and the size stays: after half a turn about h 50, a rectangle centred at h 60 is
    // centred at h 40.
    DoublePoint c{(r.top + r.bottom) / 2.0, (r.left + r.right) / 2.0};
    fRollPoint((about.left + about.right) / 2.0, (about.top + about.bottom) / 2.0, angle, &c);
    fMoveRect(&r, c.h, c.v);
    return r;
}

bool rectInside(const Rect& a, const Rect& b) {
    return a.left >= b.left && a.top >= b.top && a.right <= b.right && a.bottom <= b.bottom;
}

// The turned geometry an object takes for the inclusion check, given back afterwards.
struct TurnedGeometry {
    // Null until save is called; the destructor then has nothing to give back.
    OBJ** obj = nullptr;
    Rect rect{}, rect2{};
    SInt16 rollRectFlag = 0, rollAngle = 0;
    UInt32 poly = 0;
    PolyHandle made = nullptr; // the temporary outline

    void save(OBJ** o) {
        obj = o;
        rect = (**o).rect;
        rect2 = (**o).rect2;
        rollRectFlag = (**o).rollRectFlag;
        rollAngle = (**o).rollAngle;
        // Only the id is kept. The object's own outline is not copied, since the temporary one
        // takes its place rather than overwriting it.
        poly = (**o).poly;
    }
    // The old outline id is put back before the temporary outline is disposed of, so the object
    // never refers to a disposed handle.
    ~TurnedGeometry() {
        if (!obj) return;
        (**obj).rect = rect;
        (**obj).rect2 = rect2;
        (**obj).rollRectFlag = rollRectFlag;
        (**obj).rollAngle = rollAngle;
        (**obj).poly = poly;
        if (made) DisposeHandle(reinterpret_cast<Handle>(made));
    }
};

// Where the covering object goes for a lead of a lead-gap object judged as a rotated shape: in the
// gap object's upright frame (centred on from) the lead gives the coordinate along its longer side
// and the covering object keeps its own across it; that point, carried to the frame's place on the
// board (centred on to), is turned by the gap object's angle. The covering object keeps its size.
Rect placeOnTurnedLead(const Rect& own, const Rect& lead, const Rect& upright, DoublePoint from,
                       DoublePoint to, short angle, const Rect& bounds) {
    DoublePoint c{(own.top + own.bottom) / 2.0, (own.left + own.right) / 2.0};
    fRollPoint(to.h, to.v, -angle, &c); // the covering object's centre in the upright frame
    c.v += from.v - to.v;
    c.h += from.h - to.h;
    DoublePoint q = c;
    // With angle 0, from at (h 100, v 50), to at (h 300, v 80) and a tall frame, a covering centre
    // at (305, 80) becomes (105, 50) in the upright frame. A lead centred at v 65 makes it (105,
    // 65), which goes back to the board as (305, 95).
    if (height(upright) > width(upright))
        q.v = (lead.top + lead.bottom) / 2.0;
    else
        q.h = (lead.left + lead.right) / 2.0;
    q.v += to.v - from.v;
    q.h += to.h - from.h;
    fRollPoint(to.h, to.v, angle, &q);
    Rect r = own;
    fMoveRect(&r, q.h, q.v);
    // The limit is applied after the turn because bounds is given in board coordinates; near the
    // edge the object can end up off the lead's centre.
    putInRectInRect(&bounds, &r);
    return r;
}

DoublePoint centreOf(const Rect& r) {
    return DoublePoint{(r.top + r.bottom) / 2.0, (r.left + r.right) / 2.0};
}

// The same object is judged once per lead, so for kinds other than fillet the NG flag and the
// inspected mark of the lead before are cleared first. The caller reads the NG flag straight
// afterwards.
Boolean judgeCovering(WindowRef window, GWorldPtr world, OBJ** c) {
    if ((**c).flags & kObjFlagFillet) return checkObjOneFillet(window, world, c);
    (**c).flags &= ~kFlagNG;
    (**c).inspected = 0;
    return q7n::inspection::judgeHooks().checkObjOneInWorld(window, world, c);
}

} // namespace

// Members of the field's packs are tried first, then the objects of the field list. A gap object
// with a gain set gets no covering object. Callers must test the result and not *pack, which can
// be set although null is returned.
OBJ** CheckIncudeFilletRect(OBJ** gap, OBJ*** pack) {
    if (pack) *pack = nullptr;
    if (!gap || (**gap).gainSet != 0) return nullptr;
    // g stays in the gap object's own zoom for the field phase, while r is in the zoomed view and
    // may be turned below.
    const Rect g = (**gap).rect;
    const UInt32 zoom = (**gap).flags & kFlagZoomed;
    PolyHandle gapPoly = q7n::obj::poly(gap);
    Rect r = zoomedRect(gap);
    // A pack member is linked into no list; it turns with its pack.
    const bool member = !q7n::obj::next(gap) && !q7n::obj::prev(gap);
    const bool gapTurned =
        (**gap).rollAngle != 0 && (**gap).rollRectFlag == 0 && (member || turnsWithPack(gap));
    // Whether a hit lies under the gap object: inside its polygon when it has one.
    const auto under = [&](OBJ** o) {
        PolyHandle own = q7n::obj::poly(o);
        // Without a gap polygon everything passes. With one, an object that has no polygon of its
        // own passes only when it is of kind kKindHISTs.
        return !gapPoly || (own && PolyInPoly(own, gapPoly)) || (!own && (**o).kind == kKindHISTs);
    };

    // Pack phase: the members of the packs of the field.
    OBJ** found = nullptr;      // the pack of the last hit
    OBJ** examined = nullptr;   // the last pack examined
    bool memberOfFound = false; // the gap object is a member of that pack
    if (member) {
        for (OBJ** p = getHeadObj(); p; p = q7n::obj::next(p)) {
            if ((**p).kind != kKindPACK || (**p).moveX != (**gap).moveX || (**p).moveY != (**gap).moveY ||
                q7n::obj::isHidden(p))
                continue;
            SymbolObjUni** rec = q7n::pack::record(p);
            if (!rec) continue;
            // Noted before the position tests, so the reordering after this loop works on the last
            // pack that has a record, even when nothing in it was hit.
            examined = p;
            const long n = q7n::pack::packEntries(rec);
            bool isMember = false;
            for (long i = 0; i < n && !isMember; ++i) isMember = q7n::pack::instance(rec, i) == gap;
            // Turned once, at the pack the gap object belongs to; r keeps the turned place for
            // later packs and for the field phase.
            if (turnedPack(p) && isMember && gapTurned) r = turnAbout(r, zoomedRect(p), (**p).rollAngle);
            const Rect packRect = shiftedPackRect(p);
            // A pack is searched when it holds the whole gap rectangle or when the gap object is
            // one of its members, wherever that member lies.
            if (!rectInside(r, packRect) && !isMember) continue;
            OBJ** last = nullptr;
            for (long i = q7n::pack::followParents(rec) ? 1 : 0; i < n; ++i) {
                OBJ** m = q7n::pack::instance(rec, i);
                if (!m || m == gap || ((**m).flags & kFlagZoomed) != zoom) continue;
                // Members judged already are passed over, so repeated calls move on to the
                // remaining ones.
                if ((**m).inspected && !packOnly(gap)) continue;
                const Rect mr = zoomedRect(m);
                if (!meets(mr, r) || (**m).kind == kKindICGAP || q7n::obj::isHidden(m)) continue;
                // Set on the rectangle hit alone, before the polygon test. The field phase uses
                // this pack's turn even if no member is returned.
                if (pack) *pack = p;
                found = p;
                memberOfFound = isMember;
                if (gapPoly) {
                    if (under(m)) return m;
                } else {
                    // Without a gap polygon the last hit in entry order wins, whereas with one the
                    // first member under it is returned at once.
                    last = m; // the overlap is a positive area: the rectangles meet
                }
            }
            if (last) return last;
        }
    }
    if (packOnly(gap)) return nullptr;

    // The members already judged under the gap object go after the others in the last pack.
    if (SymbolObjUni** rec = examined ? q7n::pack::record(examined) : nullptr) {
        const long n = q7n::pack::packEntries(rec);
        bool subOrders = false;
        for (long i = 0; i < n; ++i) {
            // Order numbers for the sort. With three entries of which the second is judged
            // already, the numbers become 1, 102, 3 and the second goes last.
            q7n::pack::setRefCon(rec, i, SInt32(i + 1));
            subOrders = subOrders || q7n::pack::anchorKey(rec, i) != 0;
        }
        bool marked = false;
        for (long i = 0; i < n; ++i) {
            OBJ** m = q7n::pack::instance(rec, i);
            if (!m || !(**m).inspected || (**m).kind == kKindICGAP || !meets(zoomedRect(m), r) || !under(m))
                continue;
            q7n::pack::setRefCon(rec, i, q7n::pack::refCon(rec, i) + 100);
            // The anchor keys are raised only if some entry has one that is not zero; a pack
            // without them keeps them all at 0.
            if (subOrders) q7n::pack::setAnchorKey(rec, i, q7n::pack::anchorKey(rec, i) + 10);
            marked = true;
        }
        if (marked)
            SortSymbolObj(examined, rec);
        else
            SymObjectClearRefcon(rec); // the order words are 0 outside a sort
    }

    // Field phase: an object of the field inside the gap object; under a turned pack, one that
    // lies in the pack once turned with it.
    const bool turnedWithPack = found && gapTurned;
    const Rect packRect = found ? shiftedPackRect(found) : Rect{0, 0, 0, 0};
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
        if (o == gap || (**o).moveX != (**gap).moveX || (**o).moveY != (**gap).moveY) continue;
        if (!coveringKind((**o).kind) || q7n::obj::isHidden(o) || ((**o).flags & kFlagZoomed) != zoom)
            continue;
        const Rect own = (**o).rect;
        // Nothing wider or higher than the gap object can be moved along its leads as a covering
        // object. Equal size is accepted.
        if (width(own) > width(g) || height(own) > height(g)) continue;
        if (turnedWithPack) {
            const Rect t = turnAbout(own, zoomedRect(found), (**found).rollAngle);
            // When the gap object is a member of the pack, meeting the pack is not enough: the
            // turned object must meet the turned gap rectangle as well.
            if (!meets(t, packRect) || (memberOfFound && !meets(t, r))) continue;
        } else if (!meets(own, g)) {
            continue;
        }
        if (gapPoly && !RectInPoly(&own, gapPoly)) continue;
        (**o).flags |= kFlagIncluded;
        // A pack hit earlier is handed over with the field object, so that the caller turns the
        // object by that pack's angle. Only objects found here get the included flag; pack members
        // returned above do not.
        if (pack) *pack = found;
        return o;
    }
    return nullptr;
}

// True also when there is nothing to judge, so the result says only whether the check ran through.
// The outcome is in the flags and NG codes of both objects.
Boolean CheckIncudeFilletObj(WindowRef window, GWorldPtr world, OBJ** gap) {
    if (!gap || (**gap).gainSet != 0) return true;
    OBJ** pack = nullptr;
    OBJ** c = CheckIncudeFilletRect(gap, &pack);
    if (!c) return true;
    GWorldPtr judged = ((**c).flags & kObjFlagFillet) ? q7n::camera::GetRedWorldPtr(c) : world;
    if (!judged) return false;

    // A covering object without pictures learns one from the world where it stands. No lead is
    // visited and the gap object is not marked as done, so a later call can still judge it.
    if ((**c).picNum <= 0) {
        const Boolean learnt = q7n::inspection::addObjPicture(judged, c, false);
        if (learnt) (**c).inspected = 1;
        (**c).inspectTime = SInt32(stop_timer());
        if (q7n::machine::runPort().inspectBreak()) return false;
        return learnt;
    }

    // Under a turned pack the covering object takes the pack's angle, and a plain lead-gap object
    // is judged as the rectangle turned back by it.
    TurnedGeometry coverTurn, gapTurn;
    const short packAngle = pack ? (**pack).rollAngle : short(0);
    Rect upright = (**gap).rect;          // the gap object's upright frame
    DoublePoint from = centreOf(upright); // its centre where the leads were found
    DoublePoint to = from;                // and on the board
    if (packAngle != 0 && (**c).rollRectFlag == 0) {
        coverTurn.save(c);
        (**c).rollAngle = packAngle;
        // Only a plain rectangle is converted. A gap object with an outline or a rotated shape
        // keeps its own geometry.
        if ((**gap).rollRectFlag == 0 && !q7n::obj::poly(gap)) {
            gapTurn.save(gap);
            // A QuickDraw polygon of five points, a closed rectangle, takes 2 bytes for the size,
            // 8 for the box and 5 * 4 for the points: 30.
            gapTurn.made = reinterpret_cast<PolyHandle>(NewHandleClear(30));
            if (gapTurn.made) {
                rectPoly(gapTurn.made, &upright);
                (**gap).rect = rollPoly(gapTurn.made, -packAngle, nullptr);
                (**gap).rect2 = upright;
                (**gap).poly = q7n::obj::toId(gapTurn.made);
                (**gap).rollRectFlag = 1;
                (**gap).rollAngle = SInt16(-packAngle);
                if (gap != pack) {
                    // the frame turns with the pack, in the zoomed view
                    Rect place = zoomedRect(gap);
                    place = turnAbout(place, zoomedRect(pack), packAngle);
                    if (!((**gap).flags & kFlagZoomed)) ZoomToUnZoomRect(&place);
                    // Only to moves. from stays where the leads were found, and placeOnTurnedLead
                    // uses the difference to carry points between the two frames.
                    to = centreOf(place);
                }
            }
        }
    }
    // Read after the conversion above. If the temporary outline could not be allocated, the flag
    // is still 0 and the plain placement is used.
    const bool gapRotated = (**gap).rollRectFlag != 0;
    // A gap object that was a rotated shape from the start has its upright frame in rect2, centred
    // on the same point, so from and to are equal.
    if (gapRotated && !gapTurn.obj) {
        upright = (**gap).rect2;
        from = to = centreOf(upright);
    }

    // A copy, so the loop does not depend on the global list staying unchanged while objects are
    // judged.
    std::vector<Rect> leads;
    if (gleadRectList) leads.assign(gleadRectList, gleadRectList + gleadCount);
    const Rect bounds = boundsOf(judged);
    Boolean answer = true;
    long timeSum = 0;
    int ngLeads = 0;
    {
        // The destructor only frees the copies. restore must run after each judgement, before any
        // exit from the loop, so that every lead starts from the taught place.
        const SavedGeometry saved(c);
        for (const Rect& lead : leads) {
            if (emptyRect(lead)) continue;
            const Rect placed =
                gapRotated ? placeOnTurnedLead(saved.rect, lead, upright, from, to, (**gap).rollAngle, bounds)
                           : placeOnLead(saved.rect, lead, (**gap).rect, bounds);
            (**c).rect = placed;
            if (gapRotated || (**c).rollRectFlag != 0) {
                // the second rectangle goes where the rectangle went
                (**c).rect2 = saved.rect2;
                fMoveRect(&(**c).rect2, (placed.left + placed.right) / 2.0,
                          (placed.top + placed.bottom) / 2.0);
                putInRectInRect(&bounds, &(**c).rect2);
            }
            // The region and the outline are mapped from the saved rectangle, which holds only
            // because restore put them back there after the previous lead.
            if (RgnHandle m = q7n::obj::maskRgn(c)) MapRgn(m, &saved.rect, &placed);
            if (PolyHandle p = q7n::obj::poly(c)) myMapPoly(p, &saved.rect, &placed);
            q7n::inspection::fillet::LegShortInfo record;
            record.type = kPointGood;
            record.rect = placed;
            record.obj = c;
            // A pack judges its members where they stand, so they go along with the placement
            // and come back with it.
            const bool packCover = (**c).kind == kKindPACK;
            const long dh = placed.left - saved.rect.left;
            const long dv = placed.top - saved.rect.top;
            if (packCover) {
                OffsetObjSymObj(c, dh, dv);
                SInt32 unfinished = 0;
                SymObject(c, kSymReset, &unfinished);
            }
            setNoFrame(c, true);
            answer = judgeCovering(window, judged, c);
            setNoFrame(c, false);
            timeSum += (**c).inspectTime;
            // Done before the answer is looked at, so a judgement that was broken off also leaves
            // the object, and a pack's members, in their old place.
            saved.restore(c);
            if (packCover) OffsetObjSymObj(c, -dh, -dv);
            if (!answer) break;
            if ((**c).flags & kFlagNG) {
                record.type = kPointNG;
                ++ngLeads;
            }
            // A point that cannot be added ends the visit and counts as a broken-off check.
            if (!addShortPoint(gap, record)) {
                answer = false;
                break;
            }
        }
    }
    long counted = 0;
    // Empty rectangles were not judged, so they are left out of the mean time. Three leads taking
    // 10, 12 and 14 give 36 / 3 = 12; with no lead the sum, 0, is used and nothing is divided.
    for (const Rect& lead : leads) counted += emptyRect(lead) ? 0 : 1;
    (**c).flags &= ~kFlagNG;
    (**c).inspected = 1;
    (**c).ngCode = 0;
    (**c).inspectTime = SInt32(counted > 0 ? timeSum / counted : timeSum);
    disposeErrPic(c);
    if ((**c).kind == kKindPACK) {
        SInt32 value = 1;
        SymObject(c, kSymGainPass, &value);
    }
    // The gap object's old NG flag must be read for the code before it is set. Without a lead NG,
    // an NG of the gap object itself is still passed on to the covering object.
    if (ngLeads > 0) {
        (**gap).ngCode = SInt16(((**gap).flags & kFlagNG) ? kLeadNG + kLeadGapNGBit : kLeadNG);
        (**gap).flags |= kFlagNG;
        (**c).flags |= kFlagNG;
    } else if ((**gap).flags & kFlagNG) {
        (**c).flags |= kFlagNG;
    }
    (**gap).flags |= kFlagInclusionDone;
    return answer;
}

// At most one object is moved for each gap object. The cleared refCon words serve as marks: -1 on
// a moved object keeps it from being moved again for another gap object.
long ICLeadInFilletAdjust() {
    q7n::model::ClearObjRefcon();
    if (!gVDWorld) return 0;
    const Rect live = boundsOf(gVDWorld);
    const long w = q7n::camera::pixelToRealZoom(long(width(live)), 0);
    const long h = q7n::camera::pixelToRealZoom(long(height(live)), 0);
    long moved = 0;
    for (OBJ** gap = getHeadObj(); gap; gap = q7n::obj::next(gap)) {
        if ((**gap).kind != kKindICGAP || !((**gap).flags & kFlagAskInclusion) ||
            ((**gap).flags & kFlagInclusionDone))
            continue;
        const long x = (**gap).moveX, y = (**gap).moveY;
        const UInt32 zoom = (**gap).flags & kFlagZoomed;
        for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
            if (o == gap || (**o).kind == kKindICGAP || (**o).refCon == -1) continue;
            if ((**o).moveX == x && (**o).moveY == y) continue;
            // The field must lie no further away than one live view in each direction, measured in
            // machine units like moveX and moveY.
            if (std::labs((**o).moveX - x) > w || std::labs((**o).moveY - y) > h) continue;
            if (((**o).flags & kFlagZoomed) != zoom) continue;
            const long dh = q7n::model::realToPixelZoom(x - (**o).moveX, zoom ? 1 : 0);
            const long dv = q7n::model::realToPixelZoom(y - (**o).moveY, zoom ? 1 : 0);
            Rect r = (**o).rect;
            OffsetRect(&r, short(dh), short(dv));
            if (!meets(r, (**gap).rect)) continue;
            // The rectangle and the field position change together: for fields at 400 and 1000 the
            // object shifts by the pixels that 600 units make, and its field becomes 1000.
            q7n::model::OffsetObj(o, dh, dv);
            q7n::model::SetMovePoint(o, x, y);
            (**o).refCon = -1;
            ++moved;
            break;
        }
    }
    return moved;
}

std::vector<Rect> maskParts(RgnHandle mask, const Rect& frame) {
    std::vector<Rect> parts;
    // With no mask there are no parts, and MaskObjToEachFrame then judges nothing.
    if (!mask || emptyRect(frame)) return parts;
    const int w = width(frame), h = height(frame);
    std::vector<UInt8> state(std::size_t(w) * std::size_t(h), 0); // 0 outside, 1 inside, 2 taken
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (PtInRgn(Point{short(frame.top + y), short(frame.left + x)}, mask))
                state[std::size_t(y * w + x)] = 1;
    std::deque<std::pair<int, int>> queue;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (state[std::size_t(y * w + x)] != 1) continue;
            // Right and bottom are exclusive: the pixel at x 4 of a frame starting at 10 gives
            // left 14 and right 15.
            Rect part{short(frame.top + y), short(frame.left + x), short(frame.top + y + 1),
                      short(frame.left + x + 1)};
            // Pixels are marked when they are queued, not when they are taken out, so each enters
            // the queue once.
            state[std::size_t(y * w + x)] = 2;
            queue.emplace_back(x, y);
            while (!queue.empty()) {
                const auto [px, py] = queue.front();
                queue.pop_front();
                part.top = std::min(part.top, short(frame.top + py));
                part.bottom = std::max(part.bottom, short(frame.top + py + 1));
                part.left = std::min(part.left, short(frame.left + px));
                part.right = std::max(part.right, short(frame.left + px + 1));
                const int nx[4] = {px - 1, px + 1, px, px};
                const int ny[4] = {py, py, py - 1, py + 1};
                for (int k = 0; k < 4; ++k) {
                    // Without this test x = -1 would index the last pixel of the row above and
                    // join parts across the frame's edge.
                    if (nx[k] < 0 || ny[k] < 0 || nx[k] >= w || ny[k] >= h) continue;
                    UInt8& s = state[std::size_t(ny[k] * w + nx[k])];
                    if (s != 1) continue;
                    s = 2;
                    queue.emplace_back(nx[k], ny[k]);
                }
            }
            parts.push_back(part);
        }
    return parts;
}

Boolean MaskObjToEachFrame(WindowRef window, GWorldPtr world, OBJ** obj) {
    if (!obj) return false;
    const Rect frame = (**obj).rect;
    // The work world has the frame as its bounds, so the object's coordinates serve for drawing
    // and cutting without conversion.
    GWorldPtr drawn = nullptr;
    if (NewGWorld(&drawn, 32, &frame, nullptr, nullptr, 0) != noErr || !drawn) {
        if (drawn) DisposeGWorld(drawn);
        return false;
    }
    const std::vector<Rect> parts = maskParts(q7n::obj::maskRgn(obj), frame);
    bool anyNG = false;
    Boolean answer = true;
    for (const Rect& part : parts) {
        OBJ** copy = newDefaultObj(kObjBaseSize);
        if (!copy || !copyObj(obj, copy)) {
            if (copy) EraseObj(copy);
            answer = false;
            break;
        }
        // The copy drops the pictures and the mask of the whole object, becomes a plain rectangle
        // linked into no list, and gets pictures cut to its part below.
        disposePicHandle(copy);
        disposeMaskHandle(copy);
        (**copy).kind = kKindRECT;
        (**copy).rect = part;
        (**copy).next = (**copy).prev = 0;
        for (int i = 0; i < (**obj).picNum; ++i) {
            PicHandle pic = q7n::obj::picSlot(obj, i);
            if (!pic) continue;
            {
                // DrawPicture draws into the current port, so the work world is made current for
                // this block only.
                const q7n::qd::SavedGWorld saved(drawn);
                DrawPicture(pic, &frame);
            }
            if (PicHandle cut = getWorldPicture(drawn, part)) addPic(copy, cut);
        }
        answer = checkObjOneFillet(window, world, copy);
        // The flag has to be read before the copy is erased; one NG part makes the whole object
        // NG.
        if ((**copy).flags & kFlagNG) anyNG = true;
        EraseObj(copy);
        if (!answer) break;
    }
    DisposeGWorld(drawn);
    (**obj).inspected = 1;
    (**obj).flags &= ~kFlagNG;
    (**obj).ngCode = 0;
    if (anyNG) {
        (**obj).flags |= kFlagNG;
        (**obj).ngCode = kLeadNG;
        ::registErrorPic(obj, world);
    }
    return true;
}
