// The filter editor's live preview of the edited filter on the live picture, and the sample
// drawings of the grid, the search margin and the search area.
//
// Every drawing here goes over the main window's live picture and is meant to last only a moment:
// the previews are replaced by the next refresh of the live view, the sample outlines are drawn
// in exclusive-or (or difference with white, the same thing for a white pen) and drawn a second
// time to take them away. clippingTv keeps all of it inside the live picture and the preview
// strip and off the window in front. Main thread only.
#include <QCoreApplication>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "camera/digital_zoom.h"
#include "camera/live_view_step.h"
#include "checks/color/doal_uneven.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/draw_hooks.h"
#include "editor/boardview/filter_chain.h"
#include "editor/boardview/preview_strip.h"
#include "editor/params/panels/edit_filter.h"
#include "files/open_panel.h"
#include "imaging/filters/mirror.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/side_led.h"
#include "imaging/tasks/world_copies.h"
#include "inspection/view_zoom.h"
#include "machine/controller_flags.h"
#include "model/objects/obj_record.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "model/turns/pix_turns.h"
#include "platform/qd/view_ports.h"
#include "platform/system/clock.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alert_services.h"
#include "platform/ui/control_utilities.h"
#include "platform/ui/dialog_items.h"
#include "platform/ui/keyboard_mouse.h"
#include "ui/window.h"

namespace q7n::params {

OBJ** gTestObj = nullptr;

namespace {

// Preference words the previews read.
constexpr std::size_t kPrefHueWidth = 104;        // 32-bit: hue extraction width at hue 0
constexpr std::size_t kPrefSaturationWidth = 108; // 32-bit: saturation extraction width at 0

// The high half of the brightness-and-contrast word that selects the black-and-white stage.
constexpr UInt32 kContrast15 = 0xFFF1;
// The live-view job of a refresh for a preview.
constexpr short kPreviewRefreshJob = 6;
// The demo phases of the slider previews advance at most this often.
constexpr std::uint32_t kDemoPhaseTicks = 15;
// How long the sample outlines stay when no button is pressed.
constexpr long kSeekSampleTicks = 60;
// The lamp icons of a bevel button.
constexpr short kLampOnIcon = 144;
constexpr short kLampOffIcon = 145;
// Framework windows (the kind the window framework gives its own windows) and floating windows.
constexpr short kFrameworkWindowKind = 2000;
constexpr short kFloatingWindowClass = 5;
// The corner of the main window kept out of the clip when the main window is in front.
constexpr Rect kMainWindowCorner{0, 0, 20, 20};
// The preview strip's part of the clip: its title row and bottom line stay out.
constexpr short kPreviewTitleHeight = 15;

// Event kinds of the dialog event filter beyond the three the toolbox header names.
constexpr EventKind kAutoKeyEvent = 5;
constexpr EventKind kUpdateEvent = 6;
constexpr EventKind kActivateEvent = 8;
// Characters and key codes of the dialog event filter.
constexpr UInt8 kEnterChar = 0x03;
constexpr UInt8 kReturnChar = 0x0D;
constexpr UInt8 kEscapeChar = 0x1B;
constexpr UInt8 kF1KeyCode = 0x7A;
// The items the dialog event filter reports.
constexpr short kItemOk = 1;
constexpr short kItemCancel = 2;
constexpr short kItemUpdate = -1;
constexpr short kItemSaveGrayRect = -2;
constexpr short kItemActivate = -9;

// ---- Clipping to the live picture. ----

struct ClipState {
    bool on = false;
    std::optional<q7n::qd::SavedGWorld> world; // the caller's, back when the clip goes
    RgnHandle savedClip = nullptr;
    RgnHandle tvRgn = nullptr;
    RgnHandle excluded = nullptr;
};

ClipState& clipState() {
    static ClipState state;
    return state;
}

// The front visible window that does not float above the others; null when none.
WindowRef frontNonFloatingWindow() {
    for (WindowRef w = FrontWindow(); w; w = GetNextWindow(w))
        if (w->windowClass != kFloatingWindowClass) return w;
    return nullptr;
}

// ---- The slider previews' demo phase. ----

struct DemoPhase {
    int filletAutoDemo = 0;     // 0 .. 3
    std::uint32_t nextTick = 0; // the phase advances only after this tick
};

DemoPhase& demoPhase() {
    static DemoPhase phase;
    return phase;
}

// Advances the phase when its time has come, and answers the shift of the phase: + value in
// phase 1, - value in phase 3, none otherwise.
long demoShift(long value) {
    DemoPhase& d = demoPhase();
    const std::uint32_t now = time::ticks();
    // A next tick further ahead than one phase means the clock went back (the tick count wraps):
    // the phase would otherwise stand still until the clock caught up.
    if (now > d.nextTick || d.nextTick - now > kDemoPhaseTicks) {
        d.nextTick = now + kDemoPhaseTicks;
        d.filletAutoDemo = (d.filletAutoDemo + 1) % 4;
    }
    if (d.filletAutoDemo == 1) return value;
    if (d.filletAutoDemo == 3) return -value;
    return 0;
}

// The extraction width for a slider value v about the preference width w (divisions truncating
// towards zero).
long extractionWidth(long w, long v) {
    return w - (w / 16) * (v <= 0 ? 2 * v : v + 1);
}

// ---- The object's area on the live picture. ----

bool hasContrast15(OBJ** obj) {
    return (UInt32((**obj).filterParam62) >> 16) == kContrast15;
}

bool isZoomedObject(OBJ** obj) {
    return ((**obj).flags & kObjFlagZoomed) != 0;
}

// The world the object's picture comes from: the live frame for a zoomed object while the zoom
// world is in use, else the board world.
GWorldPtr objectImageWorld(OBJ** obj) {
    return (inspection::viewZoomState().twoWorlds && isZoomedObject(obj)) ? gVDWorld : gWorld;
}

// The object's area: its second rectangle for a rotated rectangle, else its rectangle.
Rect objectArea(OBJ** obj) {
    return (**obj).rollRectFlag != 0 ? (**obj).rect2 : (**obj).rect;
}

// The angle by which the area is laid upright: the negated angle for a turned object (not a
// rotated rectangle, not kind 15), the angle itself for a rotated rectangle, else 0.
long uprightAngle(OBJ** obj) {
    const long angle = (**obj).rollAngle;
    if ((**obj).rollRectFlag != 0) return angle;
    if (angle != 0 && (**obj).kind != kKindLBADM) return -angle;
    return 0;
}

// An object rectangle in the main window's live picture.
Rect toLivePicture(OBJ** obj, Rect r) {
    adjustScaleTvRect2(&r);
    if (inspection::viewZoomState().twoWorlds) RectToViewRect(&r, obj);
    return r;
}

const BitMap* bitsOf(PixMapHandle pm) {
    return reinterpret_cast<const BitMap*>(*pm);
}

CGrafPtr mainPort() {
    return gMainWin ? GetWindowPort(gMainWin) : nullptr;
}

// Copies the object's area out of its image world into a scratch world (laid upright), lets work
// change the copy, and puts the copy over the object's place in the live picture, turned back.
void showWorkedArea(OBJ** obj, const std::function<void(GWorldPtr scratch, Rect area)>& work) {
    GWorldPtr source = objectImageWorld(obj);
    CGrafPtr window = mainPort();
    const Rect area = objectArea(obj);
    if (!source || !window || EmptyRect(&area)) return;
    PixMapHandle sourcePixels = GetGWorldPixMap(source);
    GWorldPtr scratch = nullptr;
    if (NewGWorld(&scratch, GetPixDepth(sourcePixels), &area, nullptr, nullptr, 0) != 0 || !scratch) return;
    PixMapHandle scratchPixels = GetGWorldPixMap(scratch);
    const long angle = uprightAngle(obj);
    if (angle != 0)
        CopyBitsAngleA(sourcePixels, scratchPixels, &area, angle, 0, 0);
    else
        CopyBits(bitsOf(sourcePixels), bitsOf(scratchPixels), &area, &area, srcCopy, nullptr);
    work(scratch, area);
    const Rect view = toLivePicture(obj, area);
    PixMapHandle windowPixels = GetPortPixMap(window);
    if (angle != 0)
        CopyBitsAngleB(scratchPixels, windowPixels, &area, &view, -angle, 0);
    else
        CopyBits(bitsOf(scratchPixels), bitsOf(windowPixels), &area, &view, srcCopy, nullptr);
    DisposeGWorld(scratch);
}

// Waits until ticks have passed or a mouse button is pressed, letting the window events through.
void waitTicksOrButton(long ticks) {
    const std::uint32_t start = time::ticks();
    while (long(time::ticks() - start) < ticks) {
        if (Button()) return;
        if (QCoreApplication::instance()) QCoreApplication::processEvents();
        time::sleepTicks(1);
    }
}

// p turned by degrees (clockwise on the screen) about the centre of r, to whole pixels.
Point turnAbout(Point p, const Rect& r, long degrees) {
    const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
    const double a = double(degrees) * std::numbers::pi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    const double dx = p.h - cx, dy = p.v - cy;
    return Point{short(std::lround(cy + dx * s + dy * c)), short(std::lround(cx + dx * c - dy * s))};
}

// The four corners of r turned by degrees about r's centre.
std::vector<Point> turnedCorners(const Rect& r, long degrees) {
    const Point corners[] = {{r.top, r.left},
                             {r.top, short(r.right - 1)},
                             {short(r.bottom - 1), short(r.right - 1)},
                             {short(r.bottom - 1), r.left}};
    std::vector<Point> out;
    for (const Point& p : corners) out.push_back(turnAbout(p, r, degrees));
    return out;
}

// Frames r with the current pen, turned by degrees about its centre (upright when 0).
void frameTurned(const Rect& r, long degrees) {
    if (degrees == 0) {
        FrameRect(&r);
        return;
    }
    const std::vector<Point> c = turnedCorners(r, degrees);
    PolyHandle poly = OpenPoly();
    MoveTo(c[0].h, c[0].v);
    for (std::size_t i = 1; i <= c.size(); ++i) LineTo(c[i % c.size()].h, c[i % c.size()].v);
    ClosePoly();
    if (poly) {
        FramePoly(poly);
        KillPoly(poly);
    }
}

// An outline shown on the main window's live picture for a moment: drawn in exclusive-or inside
// the live picture's clip, left until ticks passed or a button was pressed, and drawn again.
void flashOutline(const Rect& r, long degrees, long ticks) {
    if (!mainPort()) return;
    clippingTv(1);
    const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
    const auto draw = [&] {
        PenNormal();
        RGBForeColor(&white);
        PenMode(patXor);
        frameTurned(r, degrees);
        PenNormal();
    };
    draw();
    waitTicksOrButton(ticks);
    draw();
    clippingTv(0);
}

// ---- Grid lines. ----

struct GridLine {
    Point from;
    Point to;
};

// The grid lines of r for grid and type: horizontal lines at top + k s while above bottom - 1 (a
// line whose next step passes the bottom edge goes to bottom - 1), and vertical ones likewise.
std::vector<GridLine> gridLines(const Rect& r, int grid, int type) {
    const int h = r.bottom - r.top, w = r.right - r.left;
    // A grid wider than the rectangle still draws its first line (no division by zero rows).
    int rows = grid != 0 ? std::max(1, h / grid) : 1;
    int columns = grid != 0 ? std::max(1, w / grid) : 1;
    if (type == 1) {
        if (h < w)
            rows = 1;
        else
            columns = 1;
    } else if (type == 0x8000) {
        if (w < h)
            rows = 1;
        else
            columns = 1;
    }
    std::vector<GridLine> lines;
    const int sv = h / rows;
    for (int y = r.top; y < r.bottom - 1; y += std::max(1, sv)) {
        const short at = short(y + sv > r.bottom ? r.bottom - 1 : y);
        lines.push_back({Point{at, r.left}, Point{at, short(r.right - 1)}});
    }
    const int sh = w / columns;
    for (int x = r.left; x < r.right - 1; x += std::max(1, sh)) {
        const short at = short(x + sh > r.right ? r.right - 1 : x);
        lines.push_back({Point{r.top, at}, Point{short(r.bottom - 1), at}});
    }
    return lines;
}

// The grid type of a stored grid word: bit 15 the shorter side, else the longer side, each only
// with the grid-type flag.
int gridTypeOf(OBJ** obj, short gridWord) {
    const bool typed = ((**obj).flags & kObjFlagGridType) != 0;
    if (UInt16(gridWord) & 0x8000) return typed ? 0x8000 : 0;
    return typed ? 1 : 0;
}

} // namespace

// ---- Clipping. ----

void clippingTv(int on) {
    ClipState& c = clipState();
    if (on != 0) {
        if (c.on) return;
        CGrafPtr port = mainPort();
        if (!port) return;
        WindowRef front = frontNonFloatingWindow();
        c.world.emplace(port);
        c.savedClip = NewRgn();
        c.tvRgn = NewRgn();
        c.excluded = NewRgn();
        GetClip(c.savedClip);
        const Rect tv = boardview::currentTvRect();
        RectRgn(c.tvRgn, &tv);
        Rect preview = gPreviewRect;
        preview.top = short(preview.top + kPreviewTitleHeight);
        preview.bottom = short(preview.bottom - 1);
        InsetRect(&preview, 1, 0);
        RgnHandle previewRgn = NewRgn();
        RectRgn(previewRgn, &preview);
        UnionRgn(c.tvRgn, previewRgn, c.tvRgn);
        DisposeRgn(previewRgn);
        Rect out = kMainWindowCorner;
        if (front && front != gMainWin) {
            // The front window's frame in the main window's content coordinates.
            out = front->structure;
            OffsetRect(&out, short(-gMainWin->content.left), short(-gMainWin->content.top));
        }
        if (front) {
            RectRgn(c.excluded, &out);
            DiffRgn(c.tvRgn, c.excluded, c.tvRgn);
        }
        SetClip(c.tvRgn);
        c.on = true;
        return;
    }
    if (!c.on) return;
    SetClip(c.savedClip);
    DisposeRgn(c.savedClip);
    DisposeRgn(c.tvRgn);
    DisposeRgn(c.excluded);
    c.world.reset();
    c.savedClip = c.tvRgn = c.excluded = nullptr;
    c.on = false;
}

// ---- The slider previews. ----

void EditFilter::myTestFilters(int type) {
    OBJ** obj = gTestObj;
    if (!obj || !*obj) return;
    q7n::qd::SavedGWorld kept;
    clippingTv(1);
    const auto previewChain = [obj] { boardview::TestFilters(gMainWin, obj); };
    const UInt32 flags = (**obj).flags;
    const bool letter = (flags & kObjFlagLetter) != 0;
    const bool fillet = (flags & kObjFlagFilletFilter) != 0;
    const bool contrast15 = hasContrast15(obj);
    const SInt16 saturation = obj::get<SInt16>(obj, kObjSaturation);
    const SInt16 hue = obj::get<SInt16>(obj, kObjHue);

    if (type == 2 && (letter || fillet || contrast15)) {
        if (fillet) {
            const long shift = demoShift(saturation);
            obj::set<SInt16>(obj, kObjHue, SInt16(hue + shift));
            previewChain();
            obj::set<SInt16>(obj, kObjHue, hue);
        }
        if (contrast15 && saturation > 0 && !letter && !fillet) {
            const SInt32 word = (**obj).filterParam62;
            const long shift = demoShift(saturation);
            const UInt16 brightness = UInt16(SInt16(word & 0xFFFF) + shift);
            (**obj).filterParam62 = SInt32((kContrast15 << 16) | brightness);
            previewChain();
            (**obj).filterParam62 = word;
        }
    } else if (type == 2) {
        TestHueSatu(obj, 0, int(extractionWidth(prefs::read<SInt32>(kPrefSaturationWidth), saturation)));
    } else if (type == 1) {
        if (letter || fillet) {
            const bool lampColour = letter && gMMCBIs198_RGB != 0 &&
                                    obj::get<UInt8>(obj, kObjLetterRGB) != 0 && checkKey(kKeyMaskShift) != 0;
            const SInt32 savedLamp = gSideLedIsBlue;
            // The letter colour is shown lit by the third side-lamp colour for this preview only.
            if (lampColour) gSideLedIsBlue = 3;
            previewChain();
            gSideLedIsBlue = savedLamp;
        } else if (!contrast15) {
            TestHueSatu(obj, int(extractionWidth(prefs::read<SInt32>(kPrefHueWidth), hue)), 0);
        } else {
            previewChain();
        }
    } else {
        previewChain();
    }
    clippingTv(0);
}

void TestHueSatu(OBJ** obj, int hueWidth, int saturationWidth) {
    if (!obj || !*obj || analyzeFromVuzo != 0) return;
    q7n::qd::SavedGWorld kept;
    doSGIdle(gMainWin, kPreviewRefreshJob);
    VDWorld2WorldToCenter();
    showWorkedArea(obj, [&](GWorldPtr scratch, Rect) {
        makeHueSatuPic(GetGWorldPixMap(scratch), hueWidth, saturationWidth);
    });
}

// ---- Sample drawings. ----

void drawForResoLine(Rect rect, int grid, int type) {
    for (const GridLine& l : gridLines(rect, grid, type)) {
        MoveTo(l.from.h, l.from.v);
        LineTo(l.to.h, l.to.v);
    }
}

void drawForResoLineForMT266(Rect rect, int grid, int angle, int type) {
    for (const GridLine& l : gridLines(rect, grid, type)) {
        const Point from = turnAbout(l.from, rect, angle), to = turnAbout(l.to, rect, angle);
        MoveTo(from.h, from.v);
        LineTo(to.h, to.v);
    }
}

void showSampleReso(WindowPtr /*window*/, OBJ** obj, short gridWord) {
    if (!obj || !*obj) return;
    const int type = gridTypeOf(obj, gridWord);
    const int grid = UInt16(gridWord) & 0x7FFF;
    // No capture card of this system draws straight into the window, so the grid always goes
    // into a copy of the object's area; the next refresh of the live picture takes it away.
    q7n::qd::SavedGWorld kept;
    clippingTv(1);
    showWorkedArea(obj, [&](GWorldPtr scratch, Rect area) {
        q7n::qd::SavedGWorld inScratch;
        SetGWorld(scratch, nullptr);
        const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
        PenNormal();
        RGBForeColor(&white);
        PenMode(patXor);
        drawForResoLine(area, grid, type);
        PenNormal();
    });
    clippingTv(0);
}

void showSampleSeek(WindowPtr /*window*/, OBJ** obj, int seek) {
    if (!obj || !*obj) return;
    Rect r = (**obj).rect;
    InsetRect(&r, short(-seek), short(-seek));
    const long turn = (**obj).rollRectFlag != 0 ? 0 : uprightAngle(obj);
    q7n::qd::SavedGWorld kept;
    flashOutline(toLivePicture(obj, r), turn, kSeekSampleTicks);
}

void showSampleFindArea(WindowPtr /*window*/, OBJ** obj, long ticks) {
    if (!obj || !*obj) return;
    Rect r = objectArea(obj);
    const UInt16 findVH = obj::get<UInt16>(obj, kObjFindVH);
    short dh = 0, dv = 0;
    if (findVH != 0) {
        dh = short(findVH & 0xFF);
        dv = short(findVH >> 8);
    } else {
        // A divisor of 0 in the preferences would divide by zero: the area is then not grown.
        const SInt32 p = prefs::read<SInt32>(kPrefFindAreaScale);
        if (p != 0) {
            dh = short((r.right - r.left) / p);
            dv = short((r.bottom - r.top) / p);
        }
    }
    InsetRect(&r, short(-dh), short(-dv));
    const long turn = (**obj).rollRectFlag != 0 ? (**obj).rollAngle : uprightAngle(obj);
    q7n::qd::SavedGWorld kept;
    flashOutline(toLivePicture(obj, r), turn, ticks);
}

// ---- Services of the older modal dialogs. ----

bool MySetObjDPFilter(DialogPtr dialog, EventRecord* event, short* itemNumber) {
    hooks::Hooks<ui::AlertServices>::get().idling(1);
    if (!event) return false;
    const auto report = [itemNumber](short item) {
        if (itemNumber) *itemNumber = item;
        return true;
    };
    switch (event->what) {
    case mouseDown: {
        WindowRef window = nullptr;
        const short part = FindWindow(event->where, &window);
        if (part == inContent) {
            const EventModifiers all = cmdKey | shiftKey | optionKey;
            if ((event->modifiers & all) == all) doSaveGrayRectPict();
            if (window && GetWindowKind(window) == kFrameworkWindowKind) return report(kItemSaveGrayRect);
            return false;
        }
        // The window toolkit moves a dialog's window itself; the press is taken.
        if (part == inDrag) return window && GetWindowKind(window) == kDialogWindowKind;
        return false;
    }
    case keyDown:
    case kAutoKeyEvent: {
        const UInt8 ch = UInt8(event->message & charCodeMask);
        const UInt8 code = UInt8((event->message & keyCodeMask) >> 8);
        if (ch == kEnterChar || ch == kReturnChar) return report(kItemOk);
        if (ch == kEscapeChar) return report(kItemCancel);
        if (code == kF1KeyCode) {
            boardview::DZoom2(boardview::getNowDZoom2() == 1 ? 0 : 1);
            doSGIdle(gMainWin, -1);
            return false;
        }
        return false;
    }
    case kUpdateEvent: {
        WindowRef window = windowOfEventMessage(event->message);
        if (window &&
            ((dialog && window == ui::dialogWindow(dialog)) || GetWindowKind(window) == kDialogWindowKind))
            return report(kItemUpdate);
        if (window) ui::noteWindowChanged(window);
        return false;
    }
    case kActivateEvent:
        FlushEvents(keyDownMask, 0);
        return report(kItemActivate);
    case nullEvent:
        return false;
    default:
        FlushEvents(EventMask(event->what), 0);
        return false;
    }
}

void SetLampIcon(ControlRef control, bool on) {
    if (!control) return;
    control->contentType = kControlContentCIconRes;
    SetIconButtonIcon(control, on ? kLampOnIcon : kLampOffIcon);
    Draw1Control(control);
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

void SetLampIcon(QWidget* control, bool on) {
    if (!control) return;
    control->setProperty("imageName", QString::asprintf("%d.tif", on ? kLampOnIcon : kLampOffIcon));
    control->update();
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

void SetLampIcon(DialogPtr dialog, short itemNumber, bool on) {
    SetLampIcon(dialog ? getItemControlHandle(dialog, itemNumber) : nullptr, on);
}

void doLightItem(WindowPtr window, int screen) {
    q7n::hooks::Hooks<q7n::color::ColorWindowHooks>::get().choiceScreenToUse(window, screen);
}

} // namespace q7n::params
