// The stamp cursor's state, its turns and the one-stamp display filter.
#include "model/stamps/stamp_cursor.h"

#include "imaging/labelling/draw_tools.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "model/objects/group_hooks.h"
#include "model/objects/group_record.h"
#include "model/objects/obj_lists.h"
#include "model/objects/undo.h"
#include "model/settings/prefers.h"
#include "model/stamps/pack_hooks.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_store.h"
#include "model/turns/pix_turns.h"
#include "model/turns/turn_geometry.h"
#include "platform/cocoa/small_controls.h"
#include "platform/system/clock.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "platform/toolbox/string_wrappers.h"
#include "platform/ui/alerts.h"
#include "platform/ui/keyboard_mouse.h"
#include "platform/ui/sounds.h"

Q7N_HOOK_BAG(q7n::model::StampCursorHooks)
Q7N_HOOK_BAG(q7n::model::StampPaletteHooks)

using q7n::hooks::Hooks;
using q7n::model::StampCursorHooks;
using q7n::model::StampPaletteHooks;
using q7n::obj::next;
using q7n::obj::picSlot;

SInt32 gNowTool = 0;
// Key of the cached cursor state below. getShapeObj compares it with gNowStampObj by handle alone,
// so a stamp edited in place goes unnoticed until upDateStampCus rebuilds the state.
OBJ** aLastStampObj = nullptr;
Rect gCusBox = {0, 0, 0, 0};
GWorldPtr stampWd = nullptr;
GWorldPtr stampWd32 = nullptr;
short stampAngle = 0;

namespace {

constexpr short kStampToolNumber = 3;
constexpr short kCursorTurnSound = 130;
constexpr short kStampCursorBase = 300;

// Clearing the caller's pointer lets the same world be dropped again without a second dispose, and
// makes a null world mean "no image" to the drawing code.
void dropCursorWorld(GWorldPtr* w) {
    if (*w) DisposeGWorld(*w);
    *w = nullptr;
}

// The order of the tests matters: null is refused before the record is read, and slot 0 is asked
// for only when the stamp counts at least one picture.
bool hasLockedCursorPicture(OBJ** stamp) {
    return stamp && ((**stamp).flags & kObjFlagStampPicLocked) && (**stamp).picNum > 0 && picSlot(stamp, 0);
}

// A world of the rectangle, erased; null when it cannot be made.
GWorldPtr newErasedCursorWorld(const Rect& r) {
    // The world takes r itself as its bounds, so a picture drawn later at the same r lands in
    // place without an offset. It is erased because new pixels have no defined content.
    GWorldPtr w = nullptr;
    if (NewGWorld(&w, 32, &r, nullptr, nullptr, 0) != 0 || !w) return nullptr;
    const q7n::qd::SavedGWorld saved;
    SetGWorld(w, nullptr);
    EraseRect(&r);
    return w;
}

void drawIntoCursorWorld(GWorldPtr w, PicHandle p, const Rect& r) {
    const q7n::qd::SavedGWorld savedWorld;
    SetGWorld(w, nullptr);
    DrawPicture(p, &r);
}

// The group stamp's image: every picture-locked member's first picture at its place about the
// board view's centre; null when no member was drawn.
GWorldPtr groupCursorImage(OBJ** stamp, UniObj** g) {
    // The first member seeds the union, so the zero rectangle that all starts with does not
    // stretch the result towards the origin.
    const long n = groupMemberCount(g);
    Rect all{0, 0, 0, 0};
    for (long i = 0; i < n; ++i) {
        const Rect r = groupEntryRect(g, i);
        if (i == 0)
            all = r;
        else
            UnionRect(&all, &r, &all);
    }
    // Building the image also writes the group's rectangle back to its record. This must come
    // before the offset below, since the record keeps the rectangle relative to the group's
    // centre, not to the view.
    setGroupRectOf(g, all);
    const Rect tv = ::tvRect;
    // For a view 640 wide and 480 high at the origin the offset is 320, 240, so a member reaching
    // from -20 to 20 horizontally is drawn from 300 to 340.
    const short dh = short((tv.left + tv.right) / 2), dv = short((tv.top + tv.bottom) / 2);
    OffsetRect(&all, dh, dv);
    GWorldPtr w = newErasedCursorWorld(all);
    if (!w) return nullptr;
    bool drawn = false;
    for (long i = 0; i < groupMemberCount(g); ++i) {
        const SInt32 number = groupEntryStamp(g, i);
        if (number == 0) continue;
        OBJ** member = getShapeObj2(short(number));
        if (!hasLockedCursorPicture(member)) continue;
        Rect r = groupEntryRect(g, i);
        OffsetRect(&r, dh, dv);
        drawIntoCursorWorld(w, picSlot(member, 0), r);
        drawn = true;
    }
    (void)stamp;
    // A world into which nothing was drawn is given up, so that getShapeRect falls back to gCusBox
    // and the blend step is skipped instead of showing a blank rectangle.
    if (!drawn) dropCursorWorld(&w);
    return w;
}

void setCursorBoxFrom(OBJ** stamp) {
    // A group number alone is not enough: when no group record is found, the stamp's own rectangle
    // serves as the box.
    if ((**stamp).groupNo != 0 && getGroupRecord(stamp))
        gCusBox = GetGroupRect(stamp);
    else
        gCusBox = (**stamp).rect;
}

} // namespace

// Every rebuild starts from nothing, with the angle code back at 0 even when no image follows. A
// caller that wants to keep the cursor's turn must save the code and turn again afterwards.
void updateStampWd(OBJ** stamp) {
    dropCursorWorld(&stampWd);
    dropCursorWorld(&stampWd32);
    stampAngle = 0;
    if (!stamp) return;
    if ((**stamp).groupNo != 0) {
        if (UniObj** g = getGroupRecord(stamp)) {
            // A group whose members give no image leaves stampWd null and does not fall back to
            // the stamp's own picture. Only a group number without a record reaches the
            // single-picture path below.
            stampWd = groupCursorImage(stamp, g);
            return;
        }
    }
    if (!hasLockedCursorPicture(stamp)) return;
    const Rect r = (**stamp).rect;
    stampWd = newErasedCursorWorld(r);
    if (stampWd) drawIntoCursorWorld(stampWd, picSlot(stamp, 0), r);
}

// For a stamp already prepared this returns at once, so the angle the user has turned to survives
// repeated calls. For the same reason setBox acts only in the call that notices the change.
OBJ** getShapeObj(unsigned char setBox) {
    OBJ** stamp = gNowStampObj;
    if (stamp && stamp == aLastStampObj) return stamp;
    aLastStampObj = stamp;
    if (!stamp) {
        updateStampWd(nullptr);
        return nullptr;
    }
    if (setBox) setCursorBoxFrom(stamp);
    updateStampWd(stamp);
    return stamp;
}

void upDateStampCus(OBJ** stamp) {
    if (!stamp) return;
    // The palette's stamp loading, run by the menu refresh before this call, makes the prepared
    // stamp the current one; without a palette nothing does, and the stamp just made current
    // would fall back to the previous one.
    if (!Hooks<StampPaletteHooks>::get().exists()) aLastStampObj = gNowStampObj;
    updateStampWd(stamp);
    setCursorBoxFrom(stamp);
    setgNowStampObj(aLastStampObj);
}

// getShapeObj does nothing for a stamp it prepared before, so the outer call is the one that picks
// up edits to the same stamp. Without a current stamp it passes null, which upDateStampCus
// ignores.
void refreshStampCursor() {
    upDateStampCus(getShapeObj(1));
}

void upDateStampCus2(OBJ** stamp) {
    if (stamp && stamp == gNowStampObj) upDateStampCus(stamp);
}

void clearNowStampObj() {
    setgNowStampObj(nullptr);
    // With no current stamp getShapeObj drops both worlds and resets the angle code, but does not
    // touch gCusBox, which keeps its last rectangle.
    getShapeObj(1);
}

// Reads the prepared state without refreshing it. r is filled even when the returned stamp is
// null, so callers must test the result and not the rectangle.
OBJ** getShapeRect(Rect* r) {
    if (stampWd)
        GetPortBounds(stampWd, r);
    else
        *r = gCusBox;
    return gNowStampObj;
}

OBJ** getShapeRectWithStampAngle(Rect* r) {
    OBJ** stamp = getShapeRect(r);
    // TurnStampCus has already exchanged width and height at odd codes. Turning back gives the
    // unturned size: a 40 by 20 box stands as 20 by 40 at code 1 and comes out as 40 by 20.
    if (stampAngle & 1) turnRect(r, -90);
    return stamp;
}

short getNowSpampCusAngle() {
    static constexpr short kQuarter[4] = {0, -90, 180, 90};
    // The unsigned cast sends negative codes to the second branch too, so they never index the
    // table. Code 1 gives -90, code 45 gives 315.
    const auto code = UInt16(stampAngle);
    return code < 4 ? kQuarter[code] : short(360 - stampAngle);
}

// Counts the opposite way to getNowSpampCusAngle: code 1 is 90 here and -90 there, code 3 is 270
// here and 90 there. The two must not be exchanged; the group drawing uses this one.
short getNowSpampCusAngle2() {
    const auto code = UInt16(stampAngle);
    return code < 4 ? short(code * 90) : stampAngle;
}

short getStampAngle() {
    return stampAngle;
}

// Sets the code alone. The image and gCusBox are not turned with it, unlike in TurnStampCus.
void setNowSpampCusAngle2(short code) {
    stampAngle = code;
}

short TurnStampCus(short direction) {
    // Either the image or the box is turned, matching getShapeRect, which reads gCusBox only when
    // there is no image.
    if (stampWd) {
        GWorldPtr turned = doRollWorld(stampWd, short(direction * 90));
        if (turned)
            stampWd = turned;
        else
            dropCursorWorld(&stampWd);
        // The 32-bit copy still shows the image before the turn; dropping it makes
        // make32CursorCopy build a new one at the next group drawing.
        dropCursorWorld(&stampWd32);
    } else {
        turnRect(&gCusBox, short(direction * 90));
    }
    // The code runs against the direction: from 0, direction -1 gives 1 and direction 1 gives (0 -
    // 1) & 3 = 3. The mask also brings a degree code back into 0 to 3.
    stampAngle = short((stampAngle - direction) & 3);
    return short(kStampCursorBase + stampAngle);
}

void TurnStampCus(OBJ** obj) {
    if (!obj || !gNowStampObj) return;
    // The mask keeps the quarter turns and drops the transposed mark in bit 15. Flags 1 and 3 add
    // up to 4 and need no turn; 1 and 1 need two. The turns are added to the cursor's present
    // angle, which is not reset first.
    const int times = ((**obj).rollFlag + (**gNowStampObj).rollFlag) & 3;
    for (int i = 0; i < times; ++i) TurnStampCus(short(-1));
}

namespace {
// There is room for one saved state only: a second push before the pop overwrites the first, so
// pushes must not be nested.
short gPushStampAngle = 0;
UInt8 gPushNowScreenTrue = 0;
} // namespace

short PushPopStampStatic(short code, unsigned char push) {
    auto& hooks = Hooks<StampCursorHooks>::get();
    if (push) {
        gPushStampAngle = stampAngle;
        gPushNowScreenTrue = hooks.nowScreenTrue();
        stampAngle = code;
        hooks.setNowScreenTrue(0);
        hooks.setShowStampPastePreview(0);
        return code;
    }
    stampAngle = gPushStampAngle;
    hooks.setNowScreenTrue(gPushNowScreenTrue);
    // The paste preview is not saved by the push, so the pop switches it on whatever it was
    // before.
    hooks.setShowStampPastePreview(1);
    return stampAngle;
}

namespace {

constexpr short kBlendImageOnly = 8;

// r halved (zoomed stamp on the unzoomed view) or doubled (unzoomed stamp on the zoomed view)
// about its centre.
void fitCursorToZoom(Rect* r) {
    OBJ** stamp = gNowStampObj;
    if (!stamp) return;
    const short zoom = q7n::labelling::drawToolHooks().getNowDZoom2();
    const bool zoomed = ((**stamp).flags & kObjFlagZoomed) != 0;
    const short w = short(r->right - r->left), h = short(r->bottom - r->top);
    if (zoom == 0 && zoomed)
        InsetRect(r, short(w / 4), short(h / 4));
    else if (zoom == 1 && !zoomed)
        InsetRect(r, short(-w / 2), short(-h / 2));
}

// The image step; whether the frame is still to be drawn.
bool blendCursorImage(OpaqueGrafPtr* port, const Rect* r, bool withImage) {
    RGBColor colour{0, 0, 0};
    const short level = Hooks<StampCursorHooks>::get().getBlendLevel(&colour);
    // True here means that no image was shown, so the frame has to be drawn for the cursor to be
    // visible at all.
    if (!withImage || !stampWd || level == 0) return true;
    const q7n::qd::SavedGWorld saved;
    SetGWorld(port, nullptr);
    RGBColor savedOp{};
    // The blend mode takes its weights from the port's operation colour. That colour belongs to
    // the port and outlasts this call, so the old one is read first and put back after the copy.
    GetPortOpColor(port, &savedOp);
    OpColor(&colour);
    Rect src{};
    GetPortBounds(stampWd, &src);
    PixMapHandle from = GetGWorldPixMap(stampWd), to = port ? GetGWorldPixMap(port) : nullptr;
    if (from && to)
        CopyBits(reinterpret_cast<const BitMap*>(*from), reinterpret_cast<const BitMap*>(*to), &src, r, blend,
                 nullptr);
    OpColor(&savedOp);
    return level != kBlendImageOnly;
}

template <class Frame> void drawCursorShape(OpaqueGrafPtr* port, Rect* r, bool withImage, Frame frame) {
    // The fit changes the caller's rectangle and comes first, so that image and frame use the same
    // one. Passing the same rectangle in again would scale it again.
    fitCursorToZoom(r);
    if (!blendCursorImage(port, r, withImage)) return;
    const q7n::qd::SavedGWorld saved;
    SetGWorld(port, nullptr);
    PenState pen{};
    GetPenState(&pen);
    PenPat(&kQDGray);
    frame(r);
    SetPenState(&pen);
}

} // namespace

void drawStampRectCus(OpaqueGrafPtr* port, Rect* r, bool withImage) {
    drawCursorShape(port, r, withImage, [](const Rect* x) { FrameRect(x); });
}

void drawStampOvalCus(OpaqueGrafPtr* port, Rect* r, bool withImage) {
    drawCursorShape(port, r, withImage, [](const Rect* x) { FrameOval(x); });
}

namespace {

// A copy of the polygon (null when memory is short); the caller kills it.
PolyHandle copyCursorPoly(PolyHandle from) {
    if (!from) return nullptr;
    Handle h = reinterpret_cast<Handle>(from);
    if (HandToHand(&h) != noErr) return nullptr;
    return reinterpret_cast<PolyHandle>(h);
}

// saved_ is initialised before the constructor body runs, so it holds the caller's world and not
// the port being set. The destructor body restores the pen while that port is still current.
class CursorPortScope {
public:
    explicit CursorPortScope(OpaqueGrafPtr* port) {
        SetGWorld(port, nullptr);
        GetPenState(&pen_);
    }
    ~CursorPortScope() { SetPenState(&pen_); }
    CursorPortScope(const CursorPortScope&) = delete;
    CursorPortScope& operator=(const CursorPortScope&) = delete;

private:
    const q7n::qd::SavedGWorld saved_; // the caller's world comes back after the pen
    PenState pen_{};
};

// One member of a group or pack stamp at the cursor: its stamp and its rectangle relative to the
// stamp's centre.
struct CursorMember {
    OBJ** stamp;
    Rect r;
};

std::vector<CursorMember> cursorMembers(OBJ** stamp) {
    std::vector<CursorMember> members;
    if ((**stamp).kind == kKindPACK) {
        SymbolObjUni** rec = q7n::pack::record(stamp);
        for (long i = 0; rec && i < q7n::pack::packEntries(rec); ++i) {
            const std::string name(q7n::pack::stampName(rec, i));
            OBJ** child = findStampName(name.c_str());
            // A pack names its children, so one whose stamp cannot be found is left out and the
            // rest are still drawn.
            if (!child) continue;
            Rect r = (**child).rect;
            // The child's rectangle is first moved to the origin, because the pack's offsets place
            // its top left corner.
            OffsetRect(&r, short(-r.left), short(-r.top));
            OffsetRect(&r, short(q7n::pack::offsetX(rec, i)), short(q7n::pack::offsetY(rec, i)));
            // Halving comes after the offset, so position and size shrink together: an unzoomed
            // child 40 wide and 20 high at offset 100, 60 ends up from 50 to 70 horizontally and
            // from 30 to 40 vertically.
            if (!((**child).flags & kObjFlagZoomed))
                r = Rect{short(r.top / 2), short(r.left / 2), short(r.bottom / 2), short(r.right / 2)};
            turnRect(&r, short(q7n::pack::angle(rec, i)));
            members.push_back({child, r});
        }
        return members;
    }
    UniObj** g = getGroupRecord(stamp);
    for (long i = 0; g && i < groupMemberCount(g); ++i) {
        OBJ** member = getShapeObj2(short(groupEntryStamp(g, i)));
        if (member) members.push_back({member, groupEntryRect(g, i)});
    }
    return members;
}

// One member placed at the cursor: its rectangle relative to the centre, turned by the cursor
// angle and offset to the cursor point (at), then fitted to the view's frame (r).
struct PlacedMember {
    OBJ** stamp;
    Rect relative, at, r;
};

// The member's outline at r: an oval, its polygon turned and placed as its rectangle was, or r.
void frameCursorMember(const PlacedMember& m, short degrees, Point cursor) {
    const SInt16 kind = (**m.stamp).kind;
    if (kind == kKindOVAL) {
        FrameOval(&m.r);
        return;
    }
    if (kind == kKindPOLY) {
        if (PolyHandle p = copyCursorPoly(q7n::obj::poly(m.stamp))) {
            const Rect from = (**m.stamp).rect;
            // The polygon repeats the steps its rectangle went through: placed relative to the
            // centre, turned about 0, 0, moved to the cursor, then mapped from at to r for the
            // zoom. Moving it before the turn would swing it about the wrong point.
            MapPoly(p, &from, &m.relative);
            const Point origin{0, 0};
            rollPoly(p, degrees, &origin);
            OffsetPoly(p, cursor.h, cursor.v);
            MapPoly(p, &m.at, &m.r);
            FramePoly(p);
            KillPoly(p);
            return;
        }
    }
    FrameRect(&m.r);
}

void make32CursorCopy() {
    if (stampWd32 || !stampWd) return;
    Rect b{};
    GetPortBounds(stampWd, &b);
    // On failure the pointer is cleared, and drawStampGroupCus then leaves out the blend.
    if (NewGWorld(&stampWd32, 32, &b, nullptr, nullptr, 0) != noErr) {
        stampWd32 = nullptr;
        return;
    }
    PixMapHandle from = GetGWorldPixMap(stampWd), to = GetGWorldPixMap(stampWd32);
    CopyBits(reinterpret_cast<const BitMap*>(*from), reinterpret_cast<const BitMap*>(*to), &b, &b, srcCopy,
             nullptr);
}

} // namespace

void drawStampPolyCus(OpaqueGrafPtr* port, Rect* r, OBJ** stamp) {
    fitCursorToZoom(r);
    if (!blendCursorImage(port, r, true)) return;
    if (!stamp) return;
    PolyHandle p = copyCursorPoly(q7n::obj::poly(stamp));
    if (!p) return;
    // rollPoly answers with the turned polygon's rectangle, which MapPoly needs as its source
    // frame. Using the stamp's unturned rectangle would distort the outline at odd quarter turns.
    const Rect turned = rollPoly(p, long(stampAngle) * 90, nullptr);
    MapPoly(p, &turned, r);
    {
        CursorPortScope scope(port);
        PenPat(&kQDGray);
        FramePoly(p);
    }
    KillPoly(p);
}

void drawStampGroupCus(OpaqueGrafPtr* port, OBJ** stamp, Point at) {
    if (!stamp) return;
    auto& hooks = Hooks<StampCursorHooks>::get();
    const short degrees = getNowSpampCusAngle2();
    std::vector<PlacedMember> placed;
    for (const CursorMember& m : cursorMembers(stamp)) {
        PlacedMember p{m.stamp, m.r, m.r, m.r};
        // The turn is about 0, 0, the stamp's centre, and so must precede the offset. At 180
        // degrees a member from 10 to 30 horizontally becomes -30 to -10, and with the cursor at
        // 200 it lies from 170 to 190.
        rollRect(0, 0, degrees, &p.at);
        OffsetRect(&p.at, at.h, at.v);
        p.r = p.at;
        hooks.getZoomUnZoomFrame(&p.r, ((**m.stamp).flags & kObjFlagZoomed) ? short(1) : short(0));
        placed.push_back(p);
    }
    CursorPortScope scope(port);
    RgnHandle clip = NewRgn();
    RgnHandle saved = NewRgn();
    RgnHandle one = NewRgn();
    // Must follow the port scope, so that the clip saved is that of the port drawn into.
    GetClip(saved);
    Rect all{0, 0, 0, 0};
    bool any = false;
    for (const PlacedMember& m : placed) {
        if (!hasLockedCursorPicture(m.stamp)) continue;
        // Between OpenRgn and CloseRgn the framing calls record an outline instead of drawing it.
        // Each CloseRgn replaces the content of one, so it is merged into clip before the next
        // member.
        OpenRgn();
        frameCursorMember(m, degrees, at);
        CloseRgn(one);
        UnionRgn(clip, one, clip);
        if (!any)
            all = m.r;
        else
            UnionRect(&all, &m.r, &all);
        any = true;
    }
    RGBColor colour{0, 0, 0};
    const short level = hooks.getBlendLevel(&colour);
    bool frames = true;
    if (stampWd && level != 0 && any) {
        make32CursorCopy();
        if (stampWd32) {
            RgnHandle inside = NewRgn();
            // Intersecting with the saved clip keeps the blend inside the area the port already
            // allowed; the members' outlines alone could reach beyond it.
            SectRgn(saved, clip, inside);
            SetClip(inside);
            RGBColor savedOp{};
            GetPortOpColor(port, &savedOp);
            OpColor(&colour);
            Rect src{};
            GetPortBounds(stampWd32, &src);
            PixMapHandle from = GetGWorldPixMap(stampWd32), to = port ? GetGWorldPixMap(port) : nullptr;
            if (from && to)
                CopyBits(reinterpret_cast<const BitMap*>(*from), reinterpret_cast<const BitMap*>(*to), &src,
                         &all, blend, nullptr);
            OpColor(&savedOp);
            // The full clip returns before the frames are drawn, because members without a locked
            // picture lie outside the blend's region but are framed too.
            SetClip(saved);
            DisposeRgn(inside);
        }
        frames = level != kBlendImageOnly;
    }
    if (frames) {
        PenPat(&kQDGray);
        FrameRgn(clip);
        for (const PlacedMember& m : placed) frameCursorMember(m, degrees, at);
    }
    SetClip(saved);
    DisposeRgn(one);
    DisposeRgn(saved);
    DisposeRgn(clip);
}

namespace q7n::stampcursor {

short ShakeGesture::step(Point pt, UInt32 now) {
    const int dh = start_.h - pt.h;
    const int dv = start_.v - pt.v;
    const long dt = std::labs(long(now) - long(lastTick_));
    // Both axes must move more than 16 px, so a straight sweep does not count. The time runs from
    // the last accepted stage, not the last call: 7 ticks is the least, and at 60 the gesture
    // neither advances nor starts again.
    const bool stroke = std::abs(dh) > 16 && std::abs(dv) > 16 && dt >= 7 && dt <= 59;
    switch (state_) {
    case 0:
        start_ = pt;
        lastTick_ = now;
        state_ = 1;
        break;
    case 1:
        if (stroke) {
            // dh is start minus point, so a stroke to the right makes it negative. From 100, 100
            // to 120, 120 within 10 ticks dh is -20 and the direction becomes 1.
            roll_ = dh <= 0 ? 1 : -1;
            lastTick_ = now;
            state_ = 2;
        } else if (dt >= 61) {
            state_ = 0;
        }
        break;
    case 2:
        // The second stroke must end on the other side of the original start, which start_ still
        // holds. After a first stroke to 120, 120 a point at 80, 80 gives dh 20 and passes.
        if (stroke && ((roll_ == -1 && dh < 0) || (roll_ == 1 && dh > 0))) {
            lastTick_ = now;
            state_ = 3;
        } else if (dt >= 61) {
            state_ = 0;
        }
        break;
    case 3:
        // The tick was last renewed by the second stroke, so the return to the start is timed from
        // there.
        if (std::abs(dh) <= 15 && std::abs(dv) <= 15 && dt <= 59)
            state_ = 4;
        else if (dt >= 61)
            state_ = 0;
        break;
    // State 4 is answered on the call after the return, whatever its point or time, and exactly
    // once, since the state is cleared first.
    default:
        state_ = 0;
        return roll_;
    }
    return 0;
}

ShakeGesture& shakeGesture() {
    static ShakeGesture gesture;
    return gesture;
}

} // namespace q7n::stampcursor

short getStampsCus(Point pt) {
    if (gNowTool != kStampToolNumber) return 0;
    auto& gesture = q7n::stampcursor::shakeGesture();
    if (getSpaceKey(1)) {
        TurnStampCus(short(-1));
        doSound(kCursorTurnSound);
        // A half-made shake is discarded, so that it cannot complete later and add a second turn
        // to the one from the key.
        gesture.reset();
    } else if (const short roll = gesture.step(pt, q7n::time::ticks())) {
        TurnStampCus(roll);
        doSound(kCursorTurnSound);
    }
    return short(kStampCursorBase + stampAngle);
}

// ---- Stamp palette entry points ------------------------------------------------------------------

UInt8 gEnableStampPalletUpDate = 1;

namespace {

constexpr std::size_t kPrefMakeStampPalette = kPrefStartupSet902;
constexpr UInt32 kPaletteStartTicks = 30;
constexpr UInt16 kCustomKeyMessage = 0x7810;

void redrawPaletteWhenItLoads() {
    auto& palette = Hooks<StampPaletteHooks>::get();
    // Nothing is drawn unless the load answers 0. The default hook answers 1, so a palette that is
    // not registered is never drawn.
    if (palette.exists() && palette.loadStamp() == 0) palette.drawAll();
}

} // namespace

void updateShapeMenu() {
    if (gEnableStampPalletUpDate) redrawPaletteWhenItLoads();
}

void StampPalletUpDate(unsigned char enable) {
    // A plain switch, not a counter: the first enabling call ends a suspension however many
    // callers asked for it.
    gEnableStampPalletUpDate = enable;
    if (enable) redrawPaletteWhenItLoads();
}

short sendStampPalette(unsigned char show) {
    auto& palette = Hooks<StampPaletteHooks>::get();
    if (!show) {
        if (!palette.exists()) return 0;
        // Read before hiding, so the caller learns whether it has to show the palette again.
        const bool wasVisible = palette.visible();
        palette.hide();
        return wasVisible ? 1 : 0;
    }
    // With the preference at 0 no palette is made, yet the show call and the closing of the list
    // panel below still run.
    if (!palette.exists() && q7n::prefs::read<SInt32>(kPrefMakeStampPalette) != 0) {
        // The palette is made only once the application has run for half a second.
        while (q7n::time::ticks() <= kPaletteStartTicks) q7n::time::sleepTicks(1);
        palette.make();
    }
    palette.show();
    Hooks<StampCursorHooks>::get().closeEuroStampList();
    return 0;
}

void SenedStampPaletteEvent(const EventRecord& event) {
    if (event.message == 1)
        sendStampPalette(1);
    else if (event.message == 2 && Hooks<StampPaletteHooks>::get().exists())
        Hooks<StampPaletteHooks>::get().hide();
}

short sendStampPaletteObj(OBJ** obj) {
    auto& palette = Hooks<StampPaletteHooks>::get();
    return palette.exists() ? palette.select(obj) : short(1);
}

Boolean StampPalletVisible() {
    auto& palette = Hooks<StampPaletteHooks>::get();
    return palette.exists() && palette.visible();
}

short StampNewButtonPush(OBJ** obj) {
    sendStampPalette(1);
    auto& palette = Hooks<StampPaletteHooks>::get();
    // Asked again because showing does not guarantee a palette: the preference may have kept it
    // from being made.
    if (!palette.exists()) return 0;
    palette.select(obj);
    WakeUpUpDateEvent();
    const long answer = palette.updateStamp();
    if (answer == -1) return 2;
    if (answer == 0) return 1;
    return 0;
}

void Stamp180ButtonPush(OBJ**) {}

short checkCustomKeyDownCheck(const EventRecord* event) {
    return event && UInt16(event->message & 0xFFFF) == kCustomKeyMessage ? 2 : 0;
}

void StampPalletDull(long ticks) {
    auto& palette = Hooks<StampPaletteHooks>::get();
    // The hook takes a point in time, not a duration: 120 ticks asked for at tick 1000 are passed
    // as 1120.
    if (palette.exists()) palette.idleUntil(UInt32(q7n::time::ticks() + UInt32(ticks)));
}

// ---- Display filter ------------------------------------------------------------------------------

namespace {

constexpr UInt32 kShowShapeMark = kObjFlagHiddenForMoment;
// Kinds above this one are not hidden for having another stamp number, and the pack variant passes
// them over as well.
constexpr SInt16 kShowShapeLastKind = 208;

// The link is read after f returns, so f may change a record's flags but must not remove the
// record from its list.
template <class F> void forShowShapeSides(F f) {
    for (long side : {long(kSideA), long(kSideB)})
        for (OBJ** o = getHeadObjSide(side); o; o = next(o)) f(o);
}

bool packHasChildStampNamed(OBJ** o, const std::string& text) {
    if ((**o).kind != kKindPACK) return false;
    SymbolObjUni** rec = q7n::pack::record(o);
    if (!rec) return false;
    for (long i = 0; i < q7n::pack::packEntries(rec); ++i)
        if (q7n::pack::stampName(rec, i).find(text) != std::string_view::npos) return true;
    return false;
}

void reportStampNotFound(const std::string& text) {
    Str255 p;
    CopyCStringToPascal(text.c_str(), p);
    doErrorOut2(p);
}

} // namespace

long doSetShowShape(OBJ** obj) {
    auto& hooks = Hooks<StampCursorHooks>::get();
    clearUndo(obj);
    OBJ** stamp = obj ? getShapeObj2((**obj).stampNo) : nullptr;
    if (!stamp) stamp = getShapeObj(1);
    // This comes before the keys are read: without the object's stamp or a current one, not even
    // Option leads to a prompt.
    if (!stamp) return 0;
    if (checkKey(kKeyMaskOption)) {
        const std::string name = hooks.inputString("Please input a stamp name.");
        if (name.empty()) return 0;
        stamp = findStampName(name.c_str());
        if (!stamp) {
            char text[300];
            std::snprintf(text, sizeof text, "not found [%s]", name.c_str());
            reportStampNotFound(text);
            return 0;
        }
        setgNowStampObj(stamp);
    }
    if (checkKey(kKeyMaskShift)) {
        const std::string text = hooks.inputString("Please input a pack in stamp name.");
        if (text.empty()) return 0;
        long hidden = 0;
        // The pack variant walks side A only and returns what it hid, while the stamp variant
        // below covers both sides and returns what it left.
        for (OBJ** o = getHeadObjSide(kSideA); o; o = next(o)) {
            if ((**o).kind > kShowShapeLastKind || packHasChildStampNamed(o, text)) continue;
            (**o).flags |= kObjFlagHidden | kShowShapeMark;
            ++hidden;
        }
        return hidden;
    }
    {
        SideScope scratch(kSideScratch);
        clearObj();
    }
    const SInt16 number = (**stamp).stampNo;
    bool used = false;
    // Requires at least one visible object of the stamp on the current side before any flag
    // changes; otherwise the filter could leave an empty view.
    for (OBJ** o = getHeadObj(); o && !used; o = next(o))
        used = !((**o).flags & kObjFlagHidden) && (**o).stampNo == number;
    if (!used) return 0;
    hooks.closeVLList2();
    const SInt16 group = getGroupRecord(stamp) ? (**stamp).groupNo : SInt16(0);
    long shown = 0;
    forShowShapeSides([&](OBJ** o) {
        (**o).flags &= ~kShowShapeMark;
        // Placement points count as others even when they carry the wanted number. An object of
        // another number is kept when its kind is above 208 or, by the next test, when it belongs
        // to the stamp's group.
        const bool other = ((**o).flags & kObjFlagPlacementPoint) ||
                           ((**o).stampNo != number && (**o).kind <= kShowShapeLastKind);
        const bool inGroup = group != 0 && (**o).groupNo == group;
        // A record hidden before keeps its hidden bit without the filter's mark, so that the
        // reset leaves it hidden; it counts with the records the filter leaves alone.
        if (other && !inGroup && !((**o).flags & kObjFlagHidden))
            (**o).flags |= kObjFlagHidden | kShowShapeMark;
        else
            ++shown;
    });
    return shown;
}

void doResetShowShape() {
    forShowShapeSides([](OBJ** o) {
        // The mark decides, so a record hidden without it stays hidden. Both bits go together,
        // leaving no mark behind on a visible record.
        if ((**o).flags & kShowShapeMark) (**o).flags &= ~(kObjFlagHidden | kShowShapeMark);
    });
}

void q7n::model::registerStampPaletteCalls() {
    // The comparison matters because the switch takes an unsigned char: passed on directly, a
    // value such as 256 would narrow to 0 and suspend the palette.
    groupHooks().stampPalletUpDate = [](short on) { ::StampPalletUpDate(on != 0 ? 1 : 0); };
}
