// The first-version lead-gap check: objects made before the second version and never converted.
// It works on a 16-bit copy of the lead rectangle (bounds = the lead rectangle, so gap rectangles
// share the image's coordinates): optional shading cleans the leads blob by blob, the copy is
// filtered and binarised, the gaps along the middle line are counted and their pitch compared with
// fixed limits, and each gap is traced across the row. It knows no gap revision, no learned gap
// count and no detour limit.
#include <cmath>
#include <optional>
#include <vector>

#include "checks/chip/lead_gap.h"
#include "imaging/filters/color_stats.h"
#include "imaging/filters/grade.h"
#include "imaging/pixels/pixel_area.h"
#include "inspection/filtering.h"
#include "inspection/marker_kernels.h"
#include "inspection/run_results.h"
#include "inspection/view_zoom.h"
#include "model/objects/obj_memory.h"
#include "model/settings/sys_config.h"
#include "model/shell_state.h"
#include "model/turns/pix_turns.h"
#include "platform/geometry/rotation.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/keyboard_mouse.h"
#include "platform/ui/sounds.h"

namespace {

constexpr UInt16 kLeadGap1White = 0x7fff;
constexpr int kLeadGap1OutlineSteps = 500;
// Neighbour steps 0..7 clockwise from right, the vertical coordinate growing downwards.
constexpr int kLeadGap1Dh[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kLeadGap1Dv[8] = {0, 1, 1, 1, 0, -1, -1, -1};

// The object's short-point list is rebuilt by every check.
void leadGap1ClearShortPoints(OBJ** obj) {
    if (!(**obj).pointMem) return;
    if (Handle h = q7n::IdToHandle((**obj).pointMem)) DisposeHandle(h);
    (**obj).pointMem = 0;
}

bool leadGap1Rotated(OBJ** obj) {
    return (**obj).rollRectFlag != 0;
}

// The lead rectangle copied into the working image, straight or brought upright when rotated.
void leadGap1CopyLead(GWorldPtr world, GWorldPtr work, const Rect& lead, OBJ** obj) {
    PixMapHandle from = GetGWorldPixMap(world), to = GetGWorldPixMap(work);
    if (leadGap1Rotated(obj))
        CopyBitsAngleA(from, to, &lead, (**obj).rollAngle, 0, 0);
    else
        CopyBits(reinterpret_cast<const BitMap*>(*from), reinterpret_cast<const BitMap*>(*to), &lead, &lead,
                 srcCopy, nullptr);
}

// The found block re-centred on its centre turned by the angle about the base rectangle's centre.
void leadGap1RecentreTurned(OBJ** obj, Rect* found) {
    const Rect base = (**obj).rect2;
    DoublePoint c{(found->top + found->bottom) * 0.5, (found->left + found->right) * 0.5};
    fRollPoint((base.left + base.right) * 0.5, (base.top + base.bottom) * 0.5, (**obj).rollAngle, &c);
    const int h = found->right - found->left, v = found->bottom - found->top;
    found->left = short(std::lround(c.h - h * 0.5));
    found->top = short(std::lround(c.v - v * 0.5));
    found->right = short(found->left + h);
    found->bottom = short(found->top + v);
}

CGrafPtr leadGap1Port(WindowRef window) {
    return window ? GetWindowPort(window) : nullptr;
}

// A rectangle of the working image in the window's view coordinates, clipped to the view area.
Rect leadGap1ViewRect(const Rect& r, OBJ** obj) {
    Rect view = r;
    RectToViewRect(&view, obj);
    const Rect tv = q7n::inspection::viewZoomState().tvRect;
    if (!EmptyRect(&tv)) SectRect(&view, &tv, &view);
    return view;
}

void leadGap1Show(WindowRef window, GWorldPtr image, const Rect& r, OBJ** obj) {
    CGrafPtr port = leadGap1Port(window);
    if (!port || !image) return;
    const Rect view = leadGap1ViewRect(r, obj);
    if (EmptyRect(&view)) return;
    PixMapHandle to = GetPortPixMap(port);
    if (leadGap1Rotated(obj)) {
        CopyBitsAngleB(GetGWorldPixMap(image), to, &r, &view, (**obj).rollAngle, 0);
        return;
    }
    CopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(image)), reinterpret_cast<const BitMap*>(*to),
             &r, &view, srcCopy, nullptr);
}

void leadGap1FrameRed(WindowRef window, const Rect& r, OBJ** obj) {
    CGrafPtr port = leadGap1Port(window);
    if (!port) return;
    const q7n::qd::SavedGWorld saved(port);
    const RGBColor red{0xFFFF, 0, 0};
    RGBForeColor(&red);
    Rect view = r;
    RectToViewRect(&view, obj);
    if (leadGap1Rotated(obj))
        FrameRectAngle(view, (**obj).rollAngle);
    else
        FrameRect(&view);
    const RGBColor black{0, 0, 0};
    RGBForeColor(&black);
}

// Step 9: pitches far from the mean pitch are faults at the middle of their two gaps.
short leadGap1PitchCheck(OBJ** obj, const Rect* runs, const SInt16* values, short count, short* faults) {
    if (count < 2) return 0;
    SInt16 sum = 0;
    for (short i = 0; i + 1 < count; ++i) sum = SInt16(sum + (values[i + 1] - values[i]));
    const int mean = sum / (count - 1);
    const int lower = int(0.5 * mean), upper = int(1.5 * mean);
    for (short i = 0; i + 1 < count; ++i) {
        const int pitch = values[i + 1] - values[i];
        if (pitch <= upper && pitch >= lower) continue;
        Rect both;
        UnionRect(&runs[i], &runs[i + 1], &both);
        LegShortInfo e;
        e.type = 2;
        e.rect.top = short((both.top + both.bottom) / 2);
        e.rect.left = short((both.left + both.right) / 2);
        if (!addShortPoint(obj, e)) return -1;
        ++*faults;
    }
    return 0;
}

} // namespace

short ICLeadGap1::checkLegShort(WindowRef window, GWorldPtr world, OBJ** obj) {
    if (inspectBreak(window)) return -1;
    leadGap1ClearShortPoints(obj);
    const bool rotated = leadGap1Rotated(obj);
    Rect lead = rotated ? (**obj).rect2 : (**obj).rect;

    bool clipChanged = false;
    RgnHandle savedClip = nullptr;
    if ((**obj).searchMargins != 0) {
        const Rect before = lead;
        const SInt32 diff =
            rotated ? findLeadBlockAngle(world, obj, &lead) : findLeadBlock(world, obj, &lead);
        if (diff == -1) return -1;
        const int rows = lead.top - before.top, cols = lead.left - before.left;
        (**obj).kindWord184 = SInt16(UInt16(UInt8(rows) + 256 * UInt8(cols)));
        if (rotated) leadGap1RecentreTurned(obj, &lead);
        if (Analysis) {
            if (CGrafPtr port = leadGap1Port(window)) {
                {
                    const q7n::qd::SavedGWorld saved;
                    SetGWorld(port, nullptr);
                    savedClip = NewRgn();
                    GetClip(savedClip);
                    clipChanged = true;
                    const Rect tv = q7n::inspection::viewZoomState().tvRect;
                    if (!EmptyRect(&tv)) ClipRect(&tv);
                    Rect view = lead;
                    RectToViewRect(&view, obj);
                    InvertRect(&view);
                    QDFlushPortBuffer(port, nullptr);
                }
                delay(30);
            }
        }
    }
    auto restoreClip = [&] {
        if (!clipChanged) return;
        if (CGrafPtr port = leadGap1Port(window)) {
            const q7n::qd::SavedGWorld saved;
            SetGWorld(port, nullptr);
            SetClip(savedClip);
        }
        DisposeRgn(savedClip);
    };

    // Without its working image the row was never looked at: that is a failed step, not a pass.
    // The memory check comes first, as for every working image of the run (it shows its message).
    GWorldPtr work = nullptr;
    const long workBytes = long(lead.bottom - lead.top) * long(((lead.right - lead.left) * 2 + 31) & ~31);
    if (!memOverCheck(workBytes)) {
        restoreClip();
        return -1;
    }
    if (NewGWorld(&work, 16, &lead, nullptr, nullptr, 0) != noErr || !work) {
        memLessMsg();
        restoreClip();
        return -1;
    }
    PixMapHandle pm = GetGWorldPixMap(work);
    Rect bounds = (**pm).bounds;

    leadGap1CopyLead(world, work, lead, obj);
    short shade = (**obj).searchMargin;
    if (shade < 0) shade = 0;
    if (shade > 5) shade = 5;
    shadeLead(work, lead, shade);
    filtering(work, bounds, nullptr, obj, 1);
    averaging(pm, &bounds, 1001);
    toBandWhite(pm, &bounds, 4, 60, 0, 0, 0);

    std::vector<Rect> runs(kLeadGapRuns);
    std::vector<SInt16> values(kLeadGapRuns + 1, 0);
    const short count = countLegs(pm, lead, runs.data(), values.data());
    short result = count == 0 ? short(0x7fff) : short(0);
    if (count > 0 && leadGap1PitchCheck(obj, runs.data(), values.data(), count, &result) == -1) {
        DisposeGWorld(work);
        restoreClip();
        return -1;
    }

    leadGap1CopyLead(world, work, lead, obj);
    const long level = 100 - (long((**obj).filterParam72) * 100) / 32;
    toBandWhite(pm, &bounds, 4, level, 0, 0, 0);
    if (!isHiSpeedMode()) leadGap1Show(window, work, lead, obj);

    const Boolean rowWise = (lead.right - lead.left) > (lead.bottom - lead.top);
    // In analysis mode the traces are drawn into a copy shown afterwards, so the window's image
    // is not painted pixel by pixel.
    GWorldPtr shown = nullptr;
    if (Analysis && leadGap1Port(window) && NewGWorld(&shown, 16, &lead, nullptr, nullptr, 0) == noErr &&
        shown) {
        CopyBits(reinterpret_cast<const BitMap*>(*pm),
                 reinterpret_cast<const BitMap*>(*GetGWorldPixMap(shown)), &lead, &lead, srcCopy, nullptr);
    }
    // The gaps are traced into the shown world, which is then shown in the caller's.
    std::optional<q7n::qd::SavedGWorld> tracing;
    if (shown) {
        tracing.emplace(shown);
        const RGBColor green{0, 0xFFFF, 0};
        RGBForeColor(&green);
    }
    for (short i = 0; i < count && result != -1; ++i) {
        Rect gap;
        if (!SectRect(&runs[std::size_t(i)], &bounds, &gap)) continue;
        const short open = findBypath(pm, gap, rowWise, obj);
        if (open == -1) {
            result = -1;
        } else if (open == 0) {
            ++result;
            if (shown) {
                const RGBColor red{0xFFFF, 0, 0};
                RGBForeColor(&red);
                FrameRect(&gap);
                const RGBColor green{0, 0xFFFF, 0};
                RGBForeColor(&green);
            } else {
                leadGap1FrameRed(window, gap, obj);
            }
        }
    }
    if (shown) {
        const RGBColor black{0, 0, 0};
        RGBForeColor(&black);
        tracing.reset();
        leadGap1Show(window, shown, lead, obj);
        DisposeGWorld(shown);
        delay(30);
    }
    restoreClip();
    DisposeGWorld(work);
    return result;
}

short ICLeadGap1::shadeLead(GWorldPtr world, const Rect& r, short shadeLevel) {
    if (shadeLevel == 0) return 0;
    PixMapHandle pm = GetGWorldPixMap(world);
    GWorldPtr temp = nullptr;
    if (NewGWorld(&temp, (**pm).pixelSize, &r, nullptr, nullptr, 0) != noErr || !temp) {
        memLessMsg();
        return -1;
    }
    PixMapHandle tpm = GetGWorldPixMap(temp);
    Rect area = r;
    CopyBits(reinterpret_cast<const BitMap*>(*pm), reinterpret_cast<const BitMap*>(*tpm), &area, &area,
             srcCopy, nullptr);
    toBandWhite(tpm, &area, 4, 65 - 5 * shadeLevel, 0, 0, 0);

    Rect graded = r;
    const RGBColor black{0, 0, 0};
    for (;;) {
        Rect blob = r;
        if (findWhiteLeadBlock(tpm, &blob, kLeadGap1White) == 0) break;
        anaume(tpm, blob, kLeadGap1White);
        CopyBits(reinterpret_cast<const BitMap*>(*tpm), reinterpret_cast<const BitMap*>(*pm), &blob, &blob,
                 srcCopy, nullptr);
        // Painted black, the blob is not found again.
        {
            const q7n::qd::SavedGWorld saved(temp);
            RGBForeColor(&black);
            PaintRect(&blob);
        }
        if (checkKey(4) && checkKey(0x8000) && gMainWin) {
            if (CGrafPtr port = GetWindowPort(gMainWin)) {
                CopyBits(reinterpret_cast<const BitMap*>(*tpm),
                         reinterpret_cast<const BitMap*>(*GetPortPixMap(port)), &area, &area, srcCopy,
                         nullptr);
                delay(15);
            }
        }
        if (checkKey(0x2000)) {
            graded = blob;
            break;
        }
    }
    DisposeGWorld(temp);
    GradeBigHV(pm, &graded, shadeLevel);
    return 0;
}

short ICLeadGap1::findWhiteLeadBlock(PixMapHandle pixmap, Rect* r, UInt16 colour) {
    q7n::px::PixelArea a;
    if (!q7n::px::areaOf(pixmap, *r, a)) return 0;
    const UInt32 want = a.fromColor16(colour);
    int h0 = -1, v0 = -1;
    for (int v = a.r.top; v < a.r.bottom && h0 < 0; ++v)
        for (int h = a.r.left; h < a.r.right; ++h)
            if (a.get(h, v) != 0) {
                h0 = h;
                v0 = v;
                break;
            }
    if (h0 < 0) return 0;

    Rect box{short(v0), short(h0), short(v0), short(h0)};
    int h = h0, v = v0, last = 0, steps = 0;
    while (steps < kLeadGap1OutlineSteps) {
        int next = -1;
        for (int k = 0, d = (last + 6) % 8; k < 8; ++k, d = (d + 1) % 8) {
            const int nh = h + kLeadGap1Dh[d], nv = v + kLeadGap1Dv[d];
            if (nh >= a.r.left && nh < a.r.right && nv >= a.r.top && nv < a.r.bottom &&
                a.get(nh, nv) == want) {
                next = d;
                break;
            }
        }
        if (next < 0) break;
        h += kLeadGap1Dh[next];
        v += kLeadGap1Dv[next];
        last = next;
        ++steps;
        // The box holds the outline's first pixels: the start and those reached before the last step.
        if ((h == h0 && v == v0) || steps == kLeadGap1OutlineSteps) break;
        if (v < box.top) box.top = short(v);
        if (h < box.left) box.left = short(h);
        if (v > box.bottom) box.bottom = short(v);
        if (h > box.right) box.right = short(h);
    }
    *r = Rect{box.top, box.left, short(box.bottom + 1), short(box.right + 1)};
    return short(steps);
}

void ICLeadGap1::anaume(PixMapHandle pixmap, const Rect& r, UInt16 colour) {
    q7n::px::PixelArea a;
    if (!q7n::px::areaOf(pixmap, r, a)) return;
    const UInt32 fill = a.fromColor16(colour);
    // One line at a time: a dark stretch closed by the colour on both sides takes the colour.
    auto closeLine = [&](int n, auto&& at) {
        int stretch = -1;
        for (int i = 0; i < n; ++i) {
            const bool coloured = a.get(at(i).first, at(i).second) == fill;
            if (!coloured) {
                if (stretch < 0 && i > 0 && a.get(at(i - 1).first, at(i - 1).second) == fill) stretch = i;
                continue;
            }
            if (stretch >= 0)
                for (int j = stretch; j < i; ++j) a.set(at(j).first, at(j).second, fill);
            stretch = -1;
        }
    };
    for (int v = a.r.top; v < a.r.bottom; ++v)
        closeLine(a.width(), [&](int i) { return std::pair<int, int>{a.r.left + i, v}; });
    for (int h = a.r.left; h < a.r.right; ++h)
        closeLine(a.height(), [&](int i) { return std::pair<int, int>{h, a.r.top + i}; });
}

void ICLeadGap1::wwdIsBlue(PixMapHandle a, PixMapHandle b, const Rect& r) {
    q7n::px::PixelArea to, from;
    if (!q7n::px::areaOf(a, r, to) || !q7n::px::areaOf(b, r, from)) return;
    const UInt32 blue = to.fromColor16(0x001F);
    for (int v = to.r.top; v < to.r.bottom; ++v)
        for (int h = to.r.left; h < to.r.right; ++h)
            if (v >= from.r.top && v < from.r.bottom && h >= from.r.left && h < from.r.right &&
                from.get(h, v) != 0)
                to.set(h, v, blue);
}
