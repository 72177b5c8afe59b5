// The review view of an NG place. DrawResultForObjRecheking composes the camera view in a fixed
// order (lighting and capture, centring, magnification, overlay, blink frame, picture box, texts)
// so that every later layer lies over the earlier ones; with a destination world it draws there
// and leaves the lights, the camera and the live image alone (review pictures are made that way).
//
// The on-screen button lives on the camera view's overlay layer 3, which the main window draws;
// this module keeps only its title, hover state and last rectangle.
#include "inspection/marking/recheck_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "camera/doal_lighting.h"
#include "camera/live_view_step.h"
#include "checks/matching/ocr_texts.h"
#include "imaging/filters/red_world.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/quartz/quartz_drawing.h"
#include "imaging/quartz/quartz_text.h"
#include "inspection/cellaid/cell_aid_judge.h"
#include "inspection/cellaid/cell_aid_worlds.h"
#include "inspection/fillet/calibration_port.h"
#include "inspection/fillet/fillet_lighting.h"
#include "inspection/fillet/fillet_red_image.h"
#include "inspection/marking/bad_marking.h"
#include "inspection/marking/marking_prefs.h"
#include "inspection/marking/recheck_hooks.h"
#include "inspection/results/result_display.h"
#include "inspection/results/result_text.h"
#include "inspection/view_zoom.h"
#include "machine/machine_events.h"
#include "machine/side_lamp.h"
#include "model/objects/obj_groups.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "model/stamps/pack_record.h"
#include "platform/qd/cg_font_text.h"
#include "platform/qd/snapshot_files.h"
#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/dialog_items.h"

using namespace q7n::marking;

SInt16 gPicNo = 0;
Rect gPicFrame = {0, 0, 0, 0};
UInt32 blinkTick = 0;
UInt8 controlKeyDown = 0;
UInt8 gfilletDisp = 0;

Q7N_HOOK_BAG(q7n::marking::RecheckDrawingHooks)

namespace {

// The on-screen button.
std::string title_;
Rect btRect_ = {0, 0, 0, 0};
UInt8 onState = 0;
bool referenceBoxShown = false;

constexpr int kControlKeyCode = 0x3B;
// A point record: type, rectangle, the point (v, h), the object's id, the display rectangle.
constexpr std::size_t kPointRecordBytes = 26;
constexpr std::size_t kPointRecordObject = 14;
constexpr UInt32 kFlagFilletShown = 0x200;      // bit 9: the object's fillet overlay is wanted
constexpr UInt32 kFlagNoPictureFilter = 0x400;  // bit 10, cleared while the picture is filtered
constexpr UInt32 kStyleTexts = 0x10000;         // bit 16 of the frame style
constexpr UInt32 kStyleNoPictureBox = 0x200000; // bit 21
constexpr SInt16 kKindScratch = kKindSCRA;
constexpr SInt16 kKindSolderBall135 = kKindFLXD;
constexpr SInt16 kKindNoAngleFrame = kKindLBADM;

short rectWidth(const Rect& r) {
    return short(r.right - r.left);
}
short rectHeight(const Rect& r) {
    return short(r.bottom - r.top);
}
Point rectCentre(const Rect& r) {
    return Point{short((r.top + r.bottom) / 2), short((r.left + r.right) / 2)};
}
bool rectEmpty(const Rect& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

// r scaled about its centre by num / den.
Rect scaledAboutCentre(Rect r, int num, int den) {
    const Point c = rectCentre(r);
    const int w = rectWidth(r) * num / den, h = rectHeight(r) * num / den;
    return Rect{short(c.v - h / 2), short(c.h - w / 2), short(c.v - h / 2 + h), short(c.h - w / 2 + w)};
}

// r moved so that its centre is the centre of into.
Rect centredIn(Rect r, const Rect& into) {
    const Point from = rectCentre(r), to = rectCentre(into);
    OffsetRect(&r, short(to.h - from.h), short(to.v - from.v));
    return r;
}

bool fitsIn(const Rect& r, const Rect& into) {
    return r.left >= into.left && r.top >= into.top && r.right <= into.right && r.bottom <= into.bottom;
}

const BitMap* bitsOf(GWorldPtr w) {
    return reinterpret_cast<const BitMap*>(*GetGWorldPixMap(w));
}

bool groupJudging(OBJ** obj) {
    return q7n::prefs::read<SInt32>(kPrefGroupJudgement) != 0 && (**obj).groupNo != 0;
}

// The other objects of obj's group instance, obj included.
template <class Visit> void forGroupMembers(OBJ** obj, Visit visit) {
    const SInt16 group = (**obj).groupNo, sub = (**obj).groupSubNo;
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o))
        if ((**o).groupNo == group && (**o).groupSubNo == sub) visit(o);
}

// The NG children of a pack (none for any other object).
template <class Visit> void forNgChildren(OBJ** pack, Visit visit) {
    SymbolObjUni** rec = q7n::pack::record(pack);
    const long n = q7n::pack::packEntries(rec);
    for (long i = 0; i < n; ++i) {
        OBJ** child = q7n::pack::instance(rec, i);
        if (child && hasNGFlag(child)) visit(child);
    }
}

// The object of the first point record of type 4 (an NG lead) of obj; none without one.
OBJ** firstNgLeadObject(OBJ** obj) {
    Handle mem = q7n::obj::pointMem(obj);
    if (!mem || !*mem) return nullptr;
    const long n = GetHandleSize(mem) / long(kPointRecordBytes);
    for (long i = 0; i < n; ++i) {
        const auto* rec = reinterpret_cast<const UInt8*>(*mem) + i * long(kPointRecordBytes);
        SInt16 type = 0;
        std::memcpy(&type, rec, 2);
        if (type != 4) continue;
        UInt32 id = 0;
        std::memcpy(&id, rec + kPointRecordObject, 4);
        return q7n::obj::fromId<OBJ>(id);
    }
    return nullptr;
}

bool filletRequested(OBJ** obj) {
    if ((**obj).flags & kFlagFilletShown) return true;
    if (q7n::prefs::read<UInt8>(q7n::marking::kPrefReviewDisplayBits) & 4) {
        OBJ** lead = firstNgLeadObject(obj);
        if (lead && *lead && ((**lead).flags & kFlagFilletShown)) return true;
    }
    bool member = false;
    if (groupJudging(obj))
        forGroupMembers(obj, [&](OBJ** o) {
            if (((**o).flags & kObjFlagNG) && ((**o).flags & kFlagFilletShown)) member = true;
        });
    return member;
}

UInt8 reviewDisplayBits() {
    return q7n::prefs::read<UInt8>(kPrefReviewDisplayBits);
}

// The object's lighting world and gain index applied before the fresh capture (live drawing).
void applyReviewLighting(OBJ** obj, bool fillet, UInt8 world) {
    auto& events = q7n::hooks::Hooks<q7n::machine::MachineEventHooks>::get();
    const bool doal2 = q7n::camera::isRGBDOAL2();
    if (fillet) {
        if (doal2)
            world = 8;
        else
            q7n::machine::setSideLamp(2);
        if (events.GetUserTempGainNumber() > 0) events.SetTempCalibrate(0);
    } else if ((**obj).flags & kFlagFilletShown) {
        events.SetTempCalibrate(0);
        q7n::machine::setSideLamp(0);
    } else {
        const SInt16 g = (**obj).gainSet;
        const bool stored = g >= 1 && g <= 8;
        const bool fillingSet =
            stored && q7n::inspection::fillet::calibrationPort().tempGainSetWord(g - 1, 0) == 2;
        Rect frame{0, 0, 0, 0};
        if (gVDWorld) GetPortBounds(gVDWorld, &frame);
        const bool widthAllows = rectWidth(frame) != 320 || (reviewDisplayBits() & 0x40) != 0;
        if (!fillingSet && widthAllows) {
            if (doal2 ? g != last_fwGainIndex : (!stored || g != last_fwGainIndex))
                events.SetTempCalibrate(g);
        }
        last_fwGainIndex = g;
    }
    if (gWantsWorld != world) SwitchWorld(world);
}

// The object's lighting world for the review: a pack takes its first NG child's.
UInt8 reviewWorldOf(OBJ** obj) {
    if (!(q7n::prefs::read<SInt32>(kPrefReviewObjectLighting) & 1)) return 0;
    OBJ** from = obj;
    if ((**obj).kind == kKindPACK) {
        OBJ** first = nullptr;
        forNgChildren(obj, [&](OBJ** c) {
            if (!first) first = c;
        });
        if (first) from = first;
    }
    return (**from).worldNo;
}

// The fillet overlay of obj drawn over rect of the target, taken from source.
void drawFilletOverlay(OBJ** obj, Rect rect, GWorldPtr source, GWorldPtr target) {
    if (!source || !target) return;
    DisplayFillte(obj, filletDisplayRect(obj, rect), source, target);
}

// The four corner brackets of r: two 8-pixel lines along the edges from each corner, turned by
// -angle about r's centre.
Rect drawBrackets(CGrafPtr port, const Rect& r, short angle) {
    const float cx = float(r.left + r.right) / 2, cy = float(r.top + r.bottom) / 2;
    const float l = r.left, t = r.top, rr = r.right, b = r.bottom;
    // Points are (h, v).
    const QDFloatPoint lines[8][2] = {
        {{l, t}, {l + 8, t}}, {{l, t}, {l, t + 8}}, {{rr, t}, {rr - 8, t}}, {{rr, t}, {rr, t + 8}},
        {{l, b}, {l + 8, b}}, {{l, b}, {l, b - 8}}, {{rr, b}, {rr - 8, b}}, {{rr, b}, {rr, b - 8}},
    };
    for (const auto& line : lines) CGLine_Angle(port, line[0], line[1], 1, 0, 0, 1, 2, -angle, cx, cy);
    Rect frame = r;
    InsetRect(&frame, -1, -1);
    return frame;
}

// The box of the stored picture beside the frame: right of it (left for a grouped object), else
// above it, else nowhere (an empty rectangle).
Rect pictureBoxRect(const Rect& frame, const Rect& camera, bool grouped) {
    Rect box = frame;
    InsetRect(&box, -4, -4);
    Rect side = box;
    if (grouped)
        OffsetRect(&side, short(frame.left - 8 - box.right), 0);
    else
        OffsetRect(&side, short(frame.right + 8 - box.left), 0);
    if (fitsIn(side, camera)) return side;
    Rect above = box;
    OffsetRect(&above, 0, short(frame.top - 8 - box.bottom));
    if (fitsIn(above, camera)) return above;
    return Rect{0, 0, 0, 0};
}

// The stored picture shown in the box: the pack's first NG child with flag bit 16 when the
// child-picture bit is on.
OBJ** pictureOwner(OBJ** obj) {
    if ((**obj).kind != kKindPACK || !(q7n::prefs::read<UInt8>(kPrefPackChildPicture) & 4)) return obj;
    OBJ** owner = obj;
    forNgChildren(obj, [&](OBJ** c) {
        if (owner == obj && ((**c).flags & 0x10000)) owner = c;
    });
    return owner;
}

void drawPictureBox(OBJ** obj, const Rect& frame, const Rect& camera) {
    // The Control key toggles the pack's child picture once per press.
    const bool control = q7n::input::inputState().keyDown(kControlKeyCode);
    const MarkingOptions options = markingHooks().options();
    if (control && !controlKeyDown && options.reviewOptionBits != 2)
        q7n::prefs::write<UInt8>(kPrefPackChildPicture,
                                 UInt8(q7n::prefs::read<UInt8>(kPrefPackChildPicture) ^ 4));
    controlKeyDown = control ? 1 : 0;

    OBJ** owner = pictureOwner(obj);
    const SInt16 count = (**owner).picNum;
    if (count <= 0) return;
    if (gPicNo < 0 || gPicNo >= count || gPicNo >= q7n::obj::picSlotCapacity(owner)) gPicNo = 0;
    const Rect box = pictureBoxRect(frame, camera, groupJudging(obj));
    if (rectEmpty(box)) return;
    // The bezel with its shadow; the picture inside.
    CGrafPtr port = nullptr;
    GDHandle device = nullptr;
    GetGWorld(&port, &device);
    CGRoundRect(port, 4, &box, 1, 1, 1, 1, 1, 0, 1, 8);
    Rect inner = box;
    InsetRect(&inner, 2, 2);
    if (PicHandle pic = q7n::obj::picSlot(owner, gPicNo)) {
        const UInt32 saved = (**owner).flags;
        (**owner).flags &= ~kFlagNoPictureFilter;
        DrawPicture(pic, &inner);
        (**owner).flags = saved;
    }
    CGFrameRoundRect(port, 4, &box, 0.3f, 0.5f, 1, 1, 2, 0);
    gPicFrame = box;
}

// Over the view's top-left corner, the reason an extra-part object's learning would be asked about.
void drawTooManyDifferences(OBJ** obj, GWorldPtr target) {
    UInt32 count = 0;
    if (recheckHooks().canValidLearn(obj, &count)) return;
    char text[256] = {};
    recheckHooks().GetTooManyEP_Error_Str(text, sizeof text, count);
    const q7n::qd::SavedGWorld savedWorld;
    SetGWorld(target, nullptr);
    Rect bounds{};
    GetPortBounds(target, &bounds);
    TextSize(12);
    TextMode(srcXor);
    MoveTo(short(bounds.left + 16), short(bounds.top + 16));
    DrawText(text, 0, short(std::strlen(text)));
    TextMode(srcOr);
}

// The reference text of a pack in its orange box centred above the frame, then its NG children's
// result texts stacked downwards from the frame's bottom.
void drawPackReference(OBJ** obj, const Rect& frame, const Rect& camera, short size) {
    char text[256] = {};
    GetResult_referenceStr(obj, text);
    CGrafPtr port = nullptr;
    GDHandle device = nullptr;
    GetGWorld(&port, &device);
    const short textSize = size != 0 ? size : short(12);
    TextSize(textSize);
    Str255 p;
    const std::size_t n = std::min<std::size_t>(std::strlen(text), 255);
    p[0] = UInt8(n);
    std::memcpy(p + 1, text, n);
    const short w = StringWidth(p);
    const Point c = rectCentre(frame);
    Rect box{short(frame.top - textSize - 10), short(c.h - w / 2 - 6), short(frame.top - 2),
             short(c.h + w / 2 + 6)};
    CGRoundRect(port, 8, &box, 1, 1, 1, 0.3f, 1, 0, 1, 0);
    CGDrawString(port, text, Point{short(box.bottom - 5), short(box.left + 6)}, textSize, "Osaka", 1.0f, 0.5f,
                 0, 0.8f, 0, 1, 0);
    referenceBoxShown = true;
    Point at{short(frame.bottom + 6), c.h};
    const short line = resultLineHeight(textSize);
    bool ended = false;
    forNgChildren(obj, [&](OBJ** child) {
        if (ended) return;
        if (at.v + line > camera.bottom) {
            CGDrawString(port, "...more", Point{short(at.v + line - 2), short(c.h - 16)}, textSize,
                         "Helvetica", 0, 0, 0, 1, 0, 1, 0);
            ended = true;
            return;
        }
        Rect drawn{};
        at.v = DispResult(at, child, 1, camera, &drawn);
    });
}

void drawResultTexts(OBJ** obj, const Rect& frame, const Rect& camera, GWorldPtr target) {
    const short size = reviewResultTextSize();
    TextSize(size);
    const Point bottom{short(frame.bottom + 6), rectCentre(frame).h};
    const SInt16 kind = (**obj).kind;
    bool packWithNg = false;
    if (kind == kKindPACK) forNgChildren(obj, [&](OBJ**) { packWithNg = true; });
    if (kind == kKindV45) {
        DispResult(obj, camera, bottom);
    } else if (groupJudging(obj)) {
        DispGroupResult(target, obj, 0);
    } else if (kind == kKindPACK && q7n::prefs::read<SInt32>(kPrefPackReferenceText) != 0 && packWithNg) {
        drawPackReference(obj, frame, camera, size);
    } else {
        // SOLD objects draw their area result through the same entry.
        DispResult(obj, camera, bottom);
    }
}

} // namespace

namespace q7n::marking {

short reviewResultTextSize() {
    const SInt32 stored = q7n::prefs::read<SInt32>(kPrefResultTextSize);
    const SInt32 clamped = std::clamp<SInt32>(stored, 9, 48);
    if (clamped != stored) q7n::prefs::write<SInt32>(kPrefResultTextSize, clamped);
    return short(clamped);
}

Rect filletDisplayRect(OBJ** obj, Rect rect) {
    if (!obj) return rect;
    const q7n::obj::MeasureOffset m = q7n::obj::measureOffsetOf(obj);
    if (m.h != 0 || m.v != 0) OffsetRect(&rect, short(m.h), short(m.v));
    return rect;
}

Rect onScreenButtonRect(Rect camera, short textWidth, short textHeight) {
    const short w = short(textWidth + 24), h = short(textHeight + 2);
    const short right = short(camera.right - 16), bottom = short(camera.bottom - 16);
    return Rect{short(bottom - h), short(right - w), bottom, right};
}

Rect onScreenButtonFrame() {
    return btRect_;
}

bool lastDrawingShowedReferenceBox() {
    return referenceBoxShown;
}

} // namespace q7n::marking

void CaptureForReportEditor(Boolean fillet) {
    const std::uint64_t start = q7n::time::microseconds();
    doSGIdleIdle();
    const std::uint64_t took = q7n::time::microseconds() - start;
    const bool doal2 = q7n::camera::isRGBDOAL2();
    if (fillet && !boardWorldIsLiveFrame()) {
        if (took <= 15999) doSGIdleIdle();
        if (!doal2) q7n::machine::setSideLamp(2);
        CaptureRedScreen(nullptr);
        if (gRedWorldPtr && gRedWorldPtr == gVDWorld) std::swap(gWorld2, gWorld);
        if (doal2 && gNowDZoom2 == 1 && gWorld2) {
            Rect all{};
            GetPortBounds(gWorld2, &all);
            const Rect centre = scaledAboutCentre(all, 1, 2);
            CopyBits(bitsOf(gWorld2), bitsOf(gWorld2), &centre, &all, srcCopy, nullptr);
        }
    } else if (!fillet) {
        q7n::machine::setSideLamp(0);
    }
}

float DrawResultForObjRecheking(OBJ** obj, Rect camera, GWorldPtr workWorld, GWorldPtr overlayWorld,
                                RGBColor keyColor, UInt32* flags, Rect* scaleRect, GWorldPtr destination,
                                Point) {
    if (scaleRect) *scaleRect = Rect{0, 0, 0, 0};
    if (!obj || !*obj) return 0;
    referenceBoxShown = false;
    q7n::qd::SavedGWorld keep;

    // 1. The target.
    const bool live = destination == nullptr;
    GWorldPtr target = destination;
    if (live) target = (world32Type == 1 && gWorld32) ? gWorld32 : gWorld;
    if (!target) return 0;

    // 2. The display rectangle and the fillet request.
    const SInt16 kind = (**obj).kind;
    const UInt8 savedWorld = (**obj).worldNo;
    Rect own = groupJudging(obj) ? GetGroupObjRect(obj) : (**obj).rect;
    Rect r = own;
    Rect targetBounds{};
    GetPortBounds(target, &targetBounds);
    if (kind == kKindEP || kind == kKindSLBL) r = targetBounds;
    if (kind == kKindSLBL) (**obj).worldNo = 0;
    bool fillet = filletRequested(obj);
    if (!(reviewDisplayBits() & 4) || gReviewStopFFlamp || boardWorldIsLiveFrame() || !live) fillet = false;
    gfilletDisp = fillet ? 1 : 0;

    // 3. Lighting and a fresh capture (live only).
    if (live) {
        UInt8 world = reviewWorldOf(obj);
        if (kind == kKindScratch) world = 8;
        applyReviewLighting(obj, fillet, world);
        CaptureForReportEditor(fillet);
        // The cell's correction is applied to the fresh picture as the check saw it.
        CellAid2ForRealCheckMode(obj);
    }

    // 4. Shrinking and centring.
    const Rect beforeCentring = r;
    if (((**obj).flags & kObjFlagZoomed) &&
        (rectWidth(r) > rectWidth(camera) || rectHeight(r) > rectHeight(camera)))
        r = scaledAboutCentre(r, 1, 2);
    r = centredIn(r, camera);
    if (!fitsIn(r, camera)) {
        const double f = std::min(double(rectWidth(camera)) / std::max(1, int(rectWidth(r))),
                                  double(rectHeight(camera)) / std::max(1, int(rectHeight(r))));
        r = scaledAboutCentre(r, int(std::floor(f * 1000)), 1000);
    }
    SetGWorld(target, nullptr);
    // How far the centring moved the place shown (centre to centre); spots found in it move with it.
    const Point centringShift{short((r.top + r.bottom - beforeCentring.top - beforeCentring.bottom) / 2),
                              short((r.left + r.right - beforeCentring.left - beforeCentring.right) / 2)};
    if (showDetailButton) DispResultPointMem(target, obj, 1, 0, 0);

    // 5. The 2x work image.
    if (q7n::prefs::read<SInt32>(kPrefReviewWorkImage) != 0 && kind != kKindSolderBall135 && workWorld) {
        Rect doubled = centredIn(scaledAboutCentre(r, 2, 1), camera);
        Rect inner = camera;
        InsetRect(&inner, 32, 32);
        if (fitsIn(doubled, inner)) {
            CopyBits(bitsOf(target), bitsOf(workWorld), &camera, &camera, srcCopy, nullptr);
            const Rect half = scaledAboutCentre(camera, 1, 2);
            CopyBits(bitsOf(workWorld), bitsOf(target), &half, &camera, srcCopy, nullptr);
            r = doubled;
        }
    }
    if (fillet) {
        GWorldPtr source = gWorld2 ? gWorld2 : gVDWorld2;
        bool members = false;
        if (groupJudging(obj))
            forGroupMembers(obj, [&](OBJ** o) {
                const UInt16 code = UInt16((**o).ngCode & 0xFF);
                if (code < 17 || code > 20) return;
                members = true;
                Rect m = (**o).rect;
                const int pct = 100 * rectWidth(r) / std::max(1, int(rectWidth(own)));
                OffsetRect(&m, short(r.left - own.left), short(r.top - own.top));
                m.right = short(m.left + rectWidth(m) * pct / 100);
                m.bottom = short(m.top + rectHeight(m) * pct / 100);
                drawFilletOverlay(o, m, source, target);
            });
        if (!members) drawFilletOverlay(obj, r, source, target);
    }

    // 6. The overlay picture: the key colour leaves the image, the rest darkens it.
    if (overlayWorld && workWorld) {
        SetGWorld(workWorld, nullptr);
        RGBForeColor(&keyColor);
        PaintRect(&camera);
        Rect from{};
        GetPortBounds(overlayWorld, &from);
        CopyBits(bitsOf(overlayWorld), bitsOf(workWorld), &from, &r, srcCopy, nullptr);
        SetGWorld(target, nullptr);
        CopyBits(bitsOf(workWorld), bitsOf(target), &camera, &camera, adMin, nullptr);
    }
    SetGWorld(target, nullptr);

    // 8. The blink phase.
    const UInt32 now = q7n::time::ticks();
    if (flags && (*flags & 1)) {
        *flags &= ~UInt32(1);
        blinkTick = now;
    }
    if (blinkTick == 0) blinkTick = now;
    const bool shown = blinkBracketsShown(now, blinkTick);

    // 9. The frame.
    const short angle = ((**obj).rollAngle != 0 && (**obj).rollRectFlag == 0 && kind != kKindNoAngleFrame)
                            ? (**obj).rollAngle
                            : short(0);
    Rect frame = r;
    InsetRect(&frame, -1, -1);
    if (shown) frame = drawBrackets(target, r, angle);

    // 10. The picture box.
    const UInt32 style = UInt32(q7n::prefs::read<SInt32>(kPrefNgFrameStyle));
    if ((style & kStyleTexts) && showDetailButton && !(style & kStyleNoPictureBox) && kind != kKindV45 &&
        kind != kKindSolderBall135)
        drawPictureBox(obj, frame, camera);

    // 11. The result texts.
    drawResultTexts(obj, frame, camera, target);
    PenNormal();

    // 12 and 13: the pack symbol and the kinds' own displays are drawn by their checks; the
    // chip's and the IC's NG marks and the OCR result only with the texts and the detail button.
    if (kind == kKindCHIP && (style & kStyleTexts) && showDetailButton)
        recheckHooks().DrawChipParts_NGDisp(obj, target, &r, angle, 0, 0, 0);
    if (kind == kKindICType && (style & kStyleTexts) && showDetailButton) {
        // The IC drawing draws into the current port.
        SetGWorld(target, nullptr);
        recheckHooks().DrawICType(obj, r, angle, 0, 0, 1);
    }
    // An extra-part object shows its differences and takes the operator's learn command.
    if (kind == kKindEP) {
        recheckHooks().EPEditView(target, obj);
        drawTooManyDifferences(obj, target);
    }
    if (kind == kKindOCR && (style & kStyleTexts) && showDetailButton) {
        // The OCR result, in blue, with the arrow to the text read.
        SetGWorld(target, nullptr);
        const RGBColor blue{0, 0, 0xFFFF};
        RGBForeColor(&blue);
        ::OCR_DrawObject(obj, &r, angle, 0, 0, 1);
    }
    // The solder-ball and flexible-board spots, moved by the cell's offset and the centring; a
    // turned flexible-board object's spots turn with it, through its own context.
    if (kind == kKindSLBL || kind == kKindSolderBall135) {
        Rect cell{0, 0, 0, 0};
        getCellOffset(obj, &cell);
        SetGWorld(target, nullptr);
        CGContextRef turned = kind == kKindSolderBall135 && (**obj).rollAngle != 0
                                  ? recheckHooks().drawFlexiPCBTypeCGContext(obj, r)
                                  : nullptr;
        recheckHooks().drawSloderBallResult(obj, 0, long(cell.left) + centringShift.h,
                                            long(cell.top) + centringShift.v, turned);
        if (turned) {
            CGContextRestoreGState(turned);
            CGContextRelease(turned);
        }
    }
    (**obj).worldNo = savedWorld;

    // 14. Shown, and the scale.
    if (live) gWorld2gMainWin(target);
    const int shownSize = std::max(rectWidth(r), rectHeight(r));
    const int ownSize = rectWidth(own) >= rectHeight(own) ? rectWidth(own) : rectHeight(own);
    return ownSize > 0 ? float(shownSize) / float(ownSize) : 1.0f;
}

float DrawResultForObjRecheking(badNGList* list, Rect* scaleRect) {
    if (scaleRect) *scaleRect = Rect{0, 0, 0, 0};
    if (!list) return 0;
    return DrawResultForObjRecheking(list->currentObject, q7n::inspection::viewZoomState().tvRect,
                                     list->workWorld, list->overlayWorld, list->overlayKeyColor,
                                     &list->newPicture, scaleRect, nullptr, Point{0, 0});
}

void DrawNGObjectFrame(CGrafPtr port, LongPoint cell) {
    if (!port) return;
    q7n::qd::SavedGWorld keep;
    SetGWorld(port, nullptr);
    const UInt32 style = UInt32(q7n::prefs::read<SInt32>(kPrefNgFrameStyle));
    short pen = short(style & 0xFFFF);
    if (pen < 0) pen = 1;
    const UInt32 colour = UInt32(q7n::prefs::read<SInt32>(kPrefNgFrameColor));
    const RGBColor c{UInt16(((colour >> 16) & 0xFF) * 257), UInt16(((colour >> 8) & 0xFF) * 257),
                     UInt16((colour & 0xFF) * 257)};
    RGBForeColor(&c);
    PenSize(pen, pen);
    TextSize(9);
    Rect portBounds{};
    GetPortBounds(port, &portBounds);
    Rect camera = q7n::inspection::viewZoomState().tvRect;
    const bool cameraSized =
        rectWidth(portBounds) == rectWidth(camera) && rectHeight(portBounds) == rectHeight(camera);
    SInt16 lastGroup = 0, lastSub = 0;
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
        if (!hasNGFlag(o) || q7n::obj::isHidden(o)) continue;
        if ((**o).moveX != cell.h || (**o).moveY != cell.v) continue;
        const bool grouped = groupJudging(o);
        if (grouped && (**o).groupNo == lastGroup && (**o).groupSubNo == lastSub) continue;
        if (grouped) {
            lastGroup = (**o).groupNo;
            lastSub = (**o).groupSubNo;
        }
        Rect r = grouped ? GetGroupObjRect(o) : (**o).rect;
        if (!cameraSized) RectToViewRect(&r, o);
        InsetRect(&r, short(-(5 + pen)), short(-(5 + pen)));
        if (pen < 4) {
            FrameRect(&r);
        } else {
            CGFrameRect(port, &r, float(c.red) / 65535 * 0.75f, float(c.green) / 65535 * 0.75f,
                        float(c.blue) / 65535 * 0.75f, 1, pen, 0);
        }
        DispResultPointMem(port, o, 1, 0, 0);
        if (style & kStyleTexts) DispResult(o, portBounds, Point{short(r.bottom), rectCentre(r).h});
        // An extra-part object also shows where its differences lie in the shown image.
        if ((**o).kind == kKindEP) recheckHooks().DrawEP_ErrorLavel(o, port, &camera, &portBounds);
    }
    PenNormal();
    ForeColor(blackColor);
}

Boolean DrawOnscreenButton(const char* text) {
    title_ = text ? text : "";
    Point mouse = q7n::input::inputState().mouse();
    if (gMainWin) {
        mouse.h = short(mouse.h - gMainWin->content.left);
        mouse.v = short(mouse.v - gMainWin->content.top);
    }
    onState = PtInRect(mouse, &btRect_) ? 1 : 0;
    recheckHooks().redrawViewLayer3();
    return onState != 0;
}

void eraseViewLayer3() {
    title_.clear();
    recheckHooks().redrawViewLayer3();
}

void drawOnScreen_Button(CGContextRef c) {
    if (!c || title_.empty()) return;
    const q7n::cg::FontTextMetrics m = q7n::cg::measureFontText(title_, "Helvetica", 14);
    const Rect camera = q7n::inspection::viewZoomState().tvRect;
    btRect_ = onScreenButtonRect(camera, short(std::ceil(m.advance)), short(std::ceil(m.ascent + m.descent)));
    // The layer's context has the camera view's size, its origin at the view's corner.
    Rect inLayer = btRect_;
    OffsetRect(&inLayer, short(-camera.left), short(-camera.top));
    DrawButton_CocoaDe(c, title_.c_str(), &inLayer, onState != 0);
}
