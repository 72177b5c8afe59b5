// The drag tracker of the selected objects and its temporary zoom; see the header.
//
// Invariants of one drag: the entries' frames at the press are kept apart (pressFrames) and every
// redraw computes the new frames from them, so that nothing accumulates rounding from one mouse
// step to the next; the outlines go only to the overlay's pixels, never to the board picture.
#include "editor/boardview/drag_tracking.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <vector>

#include "camera/field_capture.h"
#include "camera/live_capture.h"
#include "camera/live_view_step.h"
#include "checks/stampkinds/doughnut_stamp.h"
#include "checks/stampkinds/matrix_stamp.h"
#include "checks/stampkinds/scratch_stamp.h"
#include "checks/stampkinds/slit_width_stamp.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/draw_pass.h"
#include "editor/boardview/frame_colors.h"
#include "editor/boardview/frame_shapes.h"
#include "editor/boardview/obj_selection.h"
#include "editor/boardview/recheck_message.h"
#include "editor/boardview/view_navigation.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/quartz/quartz_drawing.h"
#include "inspection/run_results.h"
#include "inspection/view_placing.h"
#include "inspection/view_zoom.h"
#include "machine/machine_hooks.h"
#include "model/objects/board_display.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/undo.h"
#include "model/stamps/pack_build.h"
#include "model/stamps/pack_record.h"
#include "platform/geometry/dda_line.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/geometry/rotation.h"
#include "platform/qd/view_ports.h"
#include "platform/system/alert_hook.h"
#include "platform/system/clock.h"
#include "platform/toolbox/event_wrappers.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "platform/ui/command_buttons.h"
#include "platform/ui/keyboard_mouse.h"
#include "platform/ui/sounds.h"

Q7N_HOOK_BAG(q7n::boardview::DragOverlayHooks)

namespace q7n::boardview {

namespace {

// The error shown when a rotation would push an object out of the limit.
constexpr short kErrorList = 128, kErrorOutOfLimit = 14;
// The live-view job that only grabs and copies.
constexpr short kGrabJob = 6;
// Sort keys of the drag order: the hit object first, turned objects by angle, the rest last.
constexpr SInt32 kHitObjKey = -9999, kUnturnedKey = 9999;
// The overlay's veil: white at a tenth of full strength, so that the overlay is a window the
// toolkit keeps and yet the board shows through.
constexpr UInt8 kVeilAlpha = 26;

Point makePt(short h, short v) {
    return Point{v, h};
}
bool samePoint(Point a, Point b) {
    return a.h == b.h && a.v == b.v;
}
Point centreOf(const Rect& r) {
    return Rect2Center(&r);
}

// The angle an object is drawn turned by: 0 for a rotated rectangle and a bad mark.
int drawnAngle(OBJ** o) {
    if ((**o).rollAngle == 0 || (**o).rollRectFlag != 0 || (**o).kind == kKindLBADM) return 0;
    return (**o).rollAngle;
}
bool turned(OBJ** o) {
    return drawnAngle(o) != 0;
}
bool zoomedObj(OBJ** o) {
    return ((**o).flags & kObjFlagZoomed) != 0;
}

const BitMap* bitsOf(PixMapHandle pm) {
    return reinterpret_cast<const BitMap*>(*pm);
}

// The board image world the magnification reads: the 32-bit one when it exists.
GWorldPtr boardImageWorld() {
    return gWorld32 ? gWorld32 : gWorld;
}

// The angle (degrees) of the mouse seen from the rotation centre, as the turn is measured.
double mouseAngle(DoublePoint centre, Point m) {
    return std::atan2(centre.h - m.h, centre.v - m.v) * 180 / std::numbers::pi;
}

// The overlay's pixels for one drag, over the window's port (or, without a window, over the TV
// picture and the limit); null when none can be had.
GWorldPtr newOverlayWorld(WindowPtr window, const Rect& limit) {
    Rect bounds{};
    if (CGrafPtr port = window ? GetWindowPort(window) : nullptr) GetPortBounds(port, &bounds);
    if (EmptyRect(&bounds)) {
        const Rect tv = currentTvRect();
        bounds = Rect{0, 0, std::max(tv.bottom, limit.bottom), std::max(tv.right, limit.right)};
    }
    GWorldPtr world = nullptr;
    if (EmptyRect(&bounds) || NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) != noErr) return nullptr;
    LockPixels(GetGWorldPixMap(world));
    return world;
}

// Every pixel the veil: white at alpha kVeilAlpha (bytes alpha, red, green, blue).
void clearOverlay(GWorldPtr world) {
    if (!world) return;
    PixMapHandle pm = GetGWorldPixMap(world);
    Rect b{};
    GetPortBounds(world, &b);
    auto* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm));
    const long rowBytes = GetPixRowBytes(pm);
    for (int v = 0; v < b.bottom - b.top; ++v) {
        UInt8* row = base + v * rowBytes;
        for (int h = 0; h < b.right - b.left; ++h) {
            row[4 * h] = kVeilAlpha;
            row[4 * h + 1] = row[4 * h + 2] = row[4 * h + 3] = 0xFF;
        }
    }
}

// The frame in view coordinates converted to the image's, as the limit is given: only with the
// zoomed view of a board image world apart from the live frame.
void viewToImage(Rect* r, OBJ** o, short viewZoom, bool twoWorlds) {
    if (viewZoom != 1 || !twoWorlds) return;
    ViewRectToRect(r, o);
    if (zoomedObj(o)) ZoomToUnZoomRect(r);
}

// The pen colour of an object's outline.
void outlineColour(OBJ** o) {
    if ((**o).flags & kObjFlagNG)
        frameColor(1);
    else if ((**o).inspected != 0)
        frameColor(0);
    else
        frameColor(zoomedObj(o) ? 4 : 2);
}

// The entry's object and its frames of one drag.
struct Entry {
    SelListEntry e;
    Rect pressFrame; // the display frame at the press
};

OBJ** objOf(const Entry& x) {
    return obj::fromId<OBJ>(x.e.obj);
}

// The pack's outline: each child mapped from the pack's stored frame to frame, turned with the
// pack about its centre, then the pack's own frame.
void trackPack(OBJ** pack, const Rect& frame, int angle, short dh, short dv) {
    const Point pc = centreOf(frame);
    const Rect stored = (**pack).rect;
    for (long i = 0;; ++i) {
        SymbolObjUni** rec = pack::record(pack);
        if (!rec || i >= pack::packEntries(rec)) break;
        OBJ** child = pack::instance(rec, i);
        if (!child) continue;
        Rect cf = (**child).rect;
        if (zoomedObj(child))
            UnZoomToZoomRect(&cf);
        else
            RectToViewRect(&cf, short(1));
        MapRect(&cf, &stored, &frame);
        const Point cc = centreOf(cf);
        // The child turns with the pack for this outline only: instances keep no angle of their own.
        (**child).rollAngle = SInt16(angle);
        trackFrame(reinterpret_cast<char**>(child), &cf, short(pc.h + dh - cc.h), short(pc.v + dv - cc.v));
        (**child).rollAngle = 0;
    }
    frameShapeRect(frame, angle, dh, dv);
}

// What the last redraw measured: the first entry's delta and the angle of its axes.
struct Redraw {
    Point delta{};      // the first entry's delta (parts 2, 1004, 4, 19)
    int deltaAngle = 0; // the angle the delta was measured in
    bool deltaSet = false;
};

} // namespace

// ---- Geometry ----------------------------------------------------------------------------------

Point getZoomRect(Point p, const Rect& tv, Rect* src) {
    const Point c = makePt(short((tv.left + p.h) / 2), short((tv.top + p.v) / 2));
    const Point move = makePt(short(c.h - tv.left), short(c.v - tv.top));
    const Point tc = centreOf(tv);
    Rect r{tv.top, tv.left, tc.v, tc.h};
    OffsetRect(&r, move.h, move.v);
    if (src) *src = r;
    return move;
}

Point getZoomRect(Point p, Rect* src) {
    return getZoomRect(p, currentTvRect(), src);
}

void doRemoveZoomRect(Point p, Rect* r) {
    if (!r) return;
    const Point c = centreOf(*r);
    InsetRect12(r);
    OffsetRect(r, short((p.h - c.h) / 2), short((p.v - c.v) / 2));
}

Rect tempZoomFrame(Rect r, Point about) {
    const Point c = centreOf(r);
    InsetRect21(&r);
    OffsetRect(&r, short(c.h - about.h), short(c.v - about.v));
    return r;
}

Point tempZoomEndPoint(Point end, Point zoomOffset, const Rect& tv) {
    return makePt(short(zoomOffset.h + tv.left + (end.h - tv.left) / 2),
                  short(zoomOffset.v + tv.top + (end.v - tv.top) / 2));
}

int snapAngleStep(double degrees) {
    const int d = int(degrees + 7.5);
    return d / 15 * 15;
}

SInt16 rotatedAngle(int start, double turn) {
    int a = int(start + turn);
    if (a > 180)
        a -= 360;
    else if (a < -180)
        a += 360;
    return SInt16(a);
}

Rect resizeFrame(Rect r, short part, Point delta) {
    switch (part) {
    case kTrackBottomRight:
        r.right = short(r.right + delta.h);
        r.bottom = short(r.bottom + delta.v);
        break;
    case kTrackTopLeft:
        r.left = short(r.left + delta.h);
        r.top = short(r.top + delta.v);
        break;
    case kTrackMarginH:
    case kTrackMarginV:
        InsetRect(&r, short(-std::max<short>(delta.h, 0)), short(-std::max<short>(delta.v, 0)));
        break;
    default:
        break;
    }
    return r;
}

Point turnPointAbout(Point p, DoublePoint centre, int angle) {
    DoublePoint d{double(p.v), double(p.h)};
    fRollPoint(centre.h, centre.v, angle, &d);
    return makePt(short(d.h), short(d.v));
}

bool dragLeftPress(Point press, Point end) {
    return std::abs(end.h - press.h) > 2 || std::abs(end.v - press.v) > 2;
}

// ---- Drawing -----------------------------------------------------------------------------------

void trackFrame(char** handle, Rect* frame, short dh, short dv) {
    OBJ** o = reinterpret_cast<OBJ**>(handle);
    if (!o || !frame || EmptyRect(frame)) return;
    SInt16 kind = (**o).kind;
    PolyHandle poly = obj::poly(o);
    RgnHandle mask = obj::maskRgn(o);
    if (poly) kind = kKindPOLY;
    if (kind == kKindSOLD && !gAreaMeasureDrawRgn) kind = kKindRECT;
    const int angle = drawnAngle(o);
    const Rect r = *frame;
    const Rect stored = (**o).rect;

    if (mask && (kind == 31 || kind == kKindSCRA || kind == kKindRGN || kind == kKindSOLD)) {
        RgnHandle copy = NewRgn();
        CopyRgn(mask, copy);
        MapRgn(copy, &stored, &r);
        frameRgn_Quartz2D(copy, &r, short(angle), dh, dv);
        DisposeRgn(copy);
        return;
    }
    switch (kind) {
    case kKindOVAL:
    case kKindCAPT:
    case kKindMKNG:
    case kKindMKOK:
    case kKindMKAW:
        frameShapeOval(r, angle, dh, dv);
        return;
    case kKindPOLY:
        if (poly) {
            Handle copy = reinterpret_cast<Handle>(poly);
            if (HandToHand(&copy) == noErr) {
                PolyHandle mapped = reinterpret_cast<PolyHandle>(copy);
                MapPoly(mapped, &stored, &r);
                PenPat(&kQDBlack);
                frameShapePoly(mapped, angle, dh, dv);
                DisposeHandle(copy);
                return;
            }
        }
        break;
    case kKindPACK:
        trackPack(o, r, angle, dh, dv);
        return;
    case kKindDONUT:
        DrawDoughnut(o, r, short(angle), dh, dv);
        return;
    case kKindSLIT:
        DrawSlitWidth(o, r, short(angle), dh, dv);
        return;
    case kKindSCRA:
        DrawScratch(o, r, short(angle), dh, dv, 0);
        return;
    case kKindMatrix:
        DrawMatrix(o, r, short(angle), dh, dv, 0);
        return;
    default:
        break;
    }
    frameShapeRect(r, angle, dh, dv);
}

void doTempZoom(WindowPtr window, Point p) {
    const Rect tv = currentTvRect();
    Rect src{};
    getZoomRect(p, tv, &src);
    GWorldPtr board = boardImageWorld();
    CGrafPtr port = window ? GetWindowPort(window) : nullptr;
    if (board && port && !EmptyRect(&tv))
        CopyBits(bitsOf(GetGWorldPixMap(board)), bitsOf(GetPortPixMap(port)), &src, &tv, srcCopy, nullptr);
    my_CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.000001, false);
}

void drawTrackXYMeter(Point a, Point b, short halved) {
    long dh = a.h - b.h, dv = a.v - b.v;
    if (halved) {
        dh /= 2;
        dv /= 2;
    }
    drawXYMeter(pixelToRealZoom(dh), pixelToRealZoom(dv));
}

void rePositionDraw(Point from, Point to, Rect* frame) {
    if (!frame) return;
    PenMode(patXor);
    CDDALine line;
    line.NewDDALine(from, to, 0);
    Rect shown{};
    bool drawn = false;
    Point at{};
    while (line.GetDDAPoint(&at)) {
        if (drawn) FrameRect(&shown);
        shown = *frame;
        OffsetRect(&shown, short(at.h - shown.left), short(at.v - shown.top));
        FrameRect(&shown);
        drawn = true;
        delay(1);
    }
    if (drawn) FrameRect(&shown);
    PenMode(patCopy);
}

// ---- The tracker -------------------------------------------------------------------------------

Boolean trackObjRect(WindowPtr window, Point* pt, Rect* bounds, Rect* limit, short part,
                     unsigned char button) {
    if (!pt || !bounds || !limit) return false;
    // 1. The view's zoom and the zoom window's corner, then the selection.
    const bool twoWorlds = !boardWorldIsLiveFrame();
    const short viewZoom = twoWorlds && getNowDZoom2() == 1 ? 1 : 0;
    const Point zoomCorner0 = Point{gZoomRect.top, gZoomRect.left};
    long count = 0;
    Handle list = getSelList(&count, bounds);
    if (!list || count <= 0) {
        if (list) DisposeHandle(list);
        return false;
    }
    std::vector<Entry> entries(static_cast<std::size_t>(count));
    for (long i = 0; i < count; ++i)
        std::memcpy(&entries[std::size_t(i)].e, *list + i * long(sizeof(SelListEntry)), sizeof(SelListEntry));
    DisposeHandle(list);

    // 2. The temporary zoom waits for the press to rest; with the button up there is none.
    Point press = *pt;
    Rect tv = currentTvRect();
    Rect zoomSrc{};
    const Point zoomOffset = getZoomRect(press, tv, &zoomSrc);
    int zoomState = button ? 0 : 1;
    const std::uint32_t pressTick = time::ticks();
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    RgnHandle savedClip = NewRgn();
    GetClip(savedClip);
    Rect clip = *limit;
    ClipRect(&clip);
    // The overlay's pixels, made at the first movement; the outlines go nowhere else.
    GWorldPtr overlay = nullptr;

    // 3. In frame-move mode the window shows a fresh picture first.
    if (getFrameMoveMode()) {
        doSGIdle(window, kGrabJob);
        GWorldPtr board = boardImageWorld();
        if (CGrafPtr port = window ? GetWindowPort(window) : nullptr; board && port)
            CopyBits(bitsOf(GetGWorldPixMap(board)), bitsOf(GetPortPixMap(port)), &tv, &tv, srcCopy, nullptr);
    }

    // 4. The pen, and the frames as the view shows them.
    PenPat(&kQDGray);
    PenSize(1, 1);
    PenMode(patXor);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Entry& x = entries[i];
        if (twoWorlds) x.e.frame = x.e.viewFrame;
        x.pressFrame = x.e.frame;
        if (i == 0)
            *bounds = x.e.frame;
        else
            UnionRect(bounds, &x.e.frame, bounds);
    }

    // 5. A rotation turns about the hit object's display frame.
    OBJ** hit = gHitObj ? gHitObj : objOf(entries.front());
    DoublePoint rotCentre{};
    double reference = 0;
    if (part == kTrackRotate) {
        const Rect hv = (**hit).viewRect;
        rotCentre = DoublePoint{(hv.top + hv.bottom) * 0.5, (hv.left + hv.right) * 0.5};
        reference = mouseAngle(rotCentre, press);
        char text[32];
        std::snprintf(text, sizeof text, "Angle=%d", int((**hit).rollAngle));
        q7n::model::boardDisplay::drawMsg(text);
    }

    // 6. The loop.
    auto& overlayPort = dragOverlayHooks();
    Point last = press, mouse = press;
    bool result = true, moved = false, scrolled = false, undoCleared = false;
    Redraw redraw;
    for (;;) {
        time::sleepTicks(1);
        if ((Button() != 0) != (button != 0)) break;
        if (zoomState == 0 && time::ticks() - pressTick >= kTempZoomTicks) {
            doTempZoom(window, press);
            clip = tv;
            ClipRect(&clip);
            for (Entry& x : entries) x.e.frame = tempZoomFrame(x.e.frame, last);
            zoomState = 2;
        }
        if (!button && !checkKey(kKeyMaskOption)) {
            result = false;
            break;
        }
        GetMouse(&mouse);
        bool snapped = false;
        int snap = 0;
        if (checkKey(kKeyMaskShift)) {
            if (part == kTrackRotate) {
                snap = snapAngleStep(mouseAngle(rotCentre, mouse) - reference);
                snapped = true;
            } else {
                mouse = roundPoint(press, mouse);
            }
        }
        if (samePoint(mouse, last) && !snapped) continue;

        if (!moved) {
            moved = true;
            overlayPort.showOverlay(window);
            overlay = newOverlayWorld(window, *limit);
            if (overlay) {
                SetGWorld(overlay, nullptr);
                PenPat(&kQDGray);
                PenSize(1, 1);
                PenMode(patCopy);
                SetGWorld(savedPort, savedDevice);
            }
            clearOverlay(overlay);
            PenMode(patCopy);
            if (entries.size() >= 2) {
                for (Entry& x : entries) {
                    OBJ** o = objOf(x);
                    x.e.sortKey = o == gHitObj ? kHitObjKey
                                  : turned(o)  ? SInt32((**o).rollAngle)
                                               : kUnturnedKey;
                }
                std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
                    return compareSelList(&a.e, &b.e) < 0;
                });
            }
        }
        if (zoomState == 0 && (std::abs(mouse.h - press.h) > 1 || std::abs(mouse.v - press.v) > 1))
            zoomState = 1;
        drawTrackXYMeter(mouse, press, short(zoomState == 2));

        // The outlines are drawn into the overlay; the mouse, the view and the stage keep the
        // window's port.
        clearOverlay(overlay);
        if (overlay) {
            SetGWorld(overlay, nullptr);
            ClipRect(&clip);
        }
        if (part == kTrackRotate && !undoCleared) {
            clearUndo(nullptr);
            undoCleared = true;
        }
        const double turn = snapped ? double(snap) : mouseAngle(rotCentre, mouse) - reference;
        redraw = Redraw{};
        for (std::size_t i = 0; i < entries.size(); ++i) {
            Entry& x = entries[i];
            OBJ** o = objOf(x);
            Rect base = x.pressFrame;
            if (zoomState == 2) base = tempZoomFrame(base, press);
            Rect nf = base;
            switch (part) {
            case kTrackMove:
                OffsetRect(&nf, short(mouse.h - press.h), short(mouse.v - press.v));
                break;
            case kTrackBottomRight:
            case kTrackTopLeft:
            case kTrackMarginH:
            case kTrackMarginV: {
                Point d{};
                if (!redraw.deltaSet) {
                    if (turned(o)) {
                        const DoublePoint c = fRect2Center(&base);
                        const Point a = turnPointAbout(press, c, (**o).rollAngle);
                        const Point b = turnPointAbout(mouse, c, (**o).rollAngle);
                        d = makePt(short(b.h - a.h), short(b.v - a.v));
                        redraw.deltaAngle = (**o).rollAngle;
                    } else {
                        d = makePt(short(mouse.h - press.h), short(mouse.v - press.v));
                        redraw.deltaAngle = 0;
                    }
                    redraw.delta = d;
                    redraw.deltaSet = true;
                } else if (turned(o)) {
                    d = redraw.delta;
                } else {
                    d = turnPointAbout(makePt(short(mouse.h - press.h), short(mouse.v - press.v)),
                                       DoublePoint{0, 0}, redraw.deltaAngle);
                }
                nf = resizeFrame(base, part, d);
                break;
            }
            case kTrackRotate:
                if (!x.e.undoMade) {
                    clearFinshInObj(o);
                    if ((**o).kind == kKindPACK) clearFinshNewGroup(o);
                    makeClone(o);
                    x.e.undoMade = 1;
                }
                (**o).rollAngle = rotatedAngle(x.e.angle, turn);
                if (i == 0 && overlay) {
                    char text[16];
                    std::snprintf(text, sizeof text, "%d", int((**o).rollAngle));
                    TextSize(9);
                    MoveTo(short(mouse.h < rotCentre.h ? mouse.h - 25 : mouse.h + 10), mouse.v);
                    DrawText(text, 0, short(std::strlen(text)));
                }
                break;
            default:
                break;
            }
            x.e.frame = nf;
            Point pivot{};
            if (turned(o)) {
                const Point pc = centreOf(base), nc = centreOf(nf);
                pivot = makePt(short(pc.h - nc.h), short(pc.v - nc.v));
            }
            if (overlay) {
                outlineColour(o);
                trackFrame(reinterpret_cast<char**>(o), &nf, pivot.h, pivot.v);
                frameColor(-1);
            }
        }
        SetGWorld(savedPort, savedDevice);
        if (overlay) overlayPort.flushOverlay(overlay);
        *pt = mouse;
        last = mouse;

        // 11. A move scrolls the view when the mouse leaves the picture.
        if (part == kTrackMove && zoomState != 2) {
            if (viewZoom != 0) {
                Point edge = mouse;
                outWindowWalkerSub2(&edge, &tv);
                if (outWindowWalkerSub(edge, &tv)) {
                    const Point before{gZoomRect.top, gZoomRect.left};
                    navigationHooks().ScreenTrackingAuto(SInt16(GetWalkFrameNo(edge) - 1));
                    const short mh = short(gZoomRect.left - before.h), mv = short(gZoomRect.top - before.v);
                    if (mh != 0 || mv != 0) {
                        // The view moved under the objects: their frames are those of the new view, and
                        // the press stays on the same board point.
                        for (Entry& x : entries) {
                            OBJ** o = objOf(x);
                            Rect r = (**o).rect;
                            RectToViewRect(&r, o);
                            x.pressFrame = x.e.frame = r;
                        }
                        *bounds = entries.front().e.frame;
                        for (const Entry& x : entries) UnionRect(bounds, &x.e.frame, bounds);
                        press.h = short(press.h - mh);
                        press.v = short(press.v - mv);
                    }
                }
            }
            if (outWindowWalker(mouse, &tv)) {
                camera::waitCaptreDelay(window);
                doSGIdle(window, q7n::ui::activeCommandJob());
                scrolled = true;
            }
        }
    }

    // 7. After the loop.
    Point end = *pt;
    if (part == kTrackBottomRight || part == kTrackTopLeft || part == kTrackMarginH ||
        part == kTrackMarginV) {
        if (redraw.deltaSet && (redraw.delta.h != 0 || redraw.delta.v != 0))
            end = makePt(short(press.h + redraw.delta.h), short(press.v + redraw.delta.v));
    }
    if (part == kTrackRotate) {
        end = press;
        for (const Entry& x : entries) {
            OBJ** o = objOf(x);
            Rect r = x.e.frame;
            FrameRectAngleRect(&r, short(-(**o).rollAngle));
            viewToImage(&r, o, viewZoom, twoWorlds);
            if (!RectInRect(&r, limit)) {
                doUnDo();
                doError(kErrorList, kErrorOutOfLimit);
                break;
            }
        }
    }
    gNowScreenTrue = scrolled ? 0 : 1;
    // A rotation has judged its frames above (and may have undone the turned objects, whose
    // handles then no longer hold them).
    if (moved && part != kTrackRotate) {
        for (const Entry& x : entries) {
            OBJ** o = objOf(x);
            Rect r = x.e.frame;
            if (turned(o)) FrameRectAngleRect(&r, short(-(**o).rollAngle));
            if (EmptyRect(&r)) {
                result = false;
                break;
            }
            if (zoomState == 2) doRemoveZoomRect(end, &r);
            viewToImage(&r, o, viewZoom, twoWorlds);
            if (!RectInRect(&r, limit)) {
                result = false;
                break;
            }
        }
    }
    if (part == kTrackMove) OffsetRect(bounds, short(mouse.h - press.h), short(mouse.v - press.v));
    if (!dragLeftPress(press, end)) result = false;
    if (zoomState == 2) end = tempZoomEndPoint(end, zoomOffset, tv);

    SetGWorld(savedPort, savedDevice);
    PenPat(&kQDBlack);
    PenSize(1, 1);
    PenMode(patCopy);
    SetClip(savedClip);
    DisposeRgn(savedClip);
    if (overlay) DisposeGWorld(overlay);
    if (twoWorlds) {
        end.h = short(end.h + gZoomRect.left - zoomCorner0.h);
        end.v = short(end.v + gZoomRect.top - zoomCorner0.v);
    }
    *pt = end;
    if (moved) overlayPort.hideOverlay();
    return result;
}

} // namespace q7n::boardview
