#include "editor/boardview/panels/analysis_overlay.h"

#include <cstring>

#include "checks/color/fillet_spectrum.h"
#include "imaging/quartz/quartz_drawing.h"
#include "inspection/diff_cell_drawing.h"
#include "inspection/run_state.h"
#include "inspection/view_zoom.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "platform/qd/view_ports.h"
#include "platform/system/clock.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/keyboard_mouse.h"
#include "ui/panels/overlay_window.h"

namespace q7n::boardview {
namespace {

// The trial display's mode: 1 the cells painted in their capture colours, 2 the cells framed, any
// other the picture beside the capture; an object judged by its red spectra always shows them.
constexpr std::size_t kPrefAnalysisShowMode = 72;
constexpr short kShowCellColours = 1, kShowCellFrames = 2, kShowSpectra = 100;
constexpr short kFoundFrameCorner = 8;

// Waits until the ticks have passed since start; true as soon as the operator presses (in the
// stamp debugger's analysis: holds the button).
bool holdAnalysisUntil(std::uint32_t start, unsigned long ticks, bool breakable) {
    for (;;) {
        if (breakable) {
            if (analyzeFromVuzo != 0) {
                if (ButtonX()) return true;
            } else {
                input::InputState& in = input::inputState();
                in.poll();
                if (in.takeFirstButtonEvent(EventKind(mouseDown))) return true;
            }
        }
        if (time::ticks() - start >= ticks) return false;
        time::sleepTicks(1);
    }
}

Rect layerBoundsOf(const Rect& r) {
    return Rect{0, 0, short(r.bottom - r.top), short(r.right - r.left)};
}

const BitMap* worldBitsOf(GWorldPtr world) {
    return reinterpret_cast<const BitMap*>(*GetGWorldPixMap(world));
}

// The live view under r (layer coordinates; the layer's origin lies at `over`'s top-left in the
// main window) put on the layer inverted and opaque, so that the place stands out of the view the
// operator watches. Nothing where the main window's port is not the 32-bit one the view is drawn in.
void invertLiveViewOnto(GWorldPtr layer, Rect r, const Rect& over) {
    CGrafPtr port = gMainWin ? GetWindowPort(gMainWin) : nullptr;
    PixMapHandle from = port ? GetPortPixMap(port) : nullptr;
    PixMapHandle to = GetGWorldPixMap(layer);
    if (!from || !*from || (**from).pixelSize != 32 || !GetPixBaseAddr(from)) return;
    const Rect layerBounds = (**to).bounds;
    Rect clipped{};
    if (!SectRect(&r, &layerBounds, &clipped)) return;
    const Rect src = (**from).bounds;
    auto* toBase = reinterpret_cast<unsigned char*>(GetPixBaseAddr(to));
    const auto* fromBase = reinterpret_cast<const unsigned char*>(GetPixBaseAddr(from));
    for (int v = clipped.top; v < clipped.bottom; ++v) {
        const int wv = v + over.top;
        if (wv < src.top || wv >= src.bottom) continue;
        unsigned char* row = toBase + long(v - layerBounds.top) * GetPixRowBytes(to);
        const unsigned char* below = fromBase + long(wv - src.top) * GetPixRowBytes(from);
        for (int h = clipped.left; h < clipped.right; ++h) {
            const int wh = h + over.left;
            if (wh < src.left || wh >= src.right) continue;
            unsigned char* p = row + 4 * (h - layerBounds.left);
            const unsigned char* q = below + 4 * (wh - src.left);
            p[0] = 255;
            p[1] = UInt8(255 - q[1]);
            p[2] = UInt8(255 - q[2]);
            p[3] = UInt8(255 - q[3]);
        }
    }
}

} // namespace

// The application's overlay lives until the process ends, after the window toolkit and the
// memory it drew in: what it holds then is left as it is.
AnalysisOverlay::~AnalysisOverlay() = default;

void AnalysisOverlay::close() {
    if (window_) ui::disposeOverlayWindow(window_);
    window_ = nullptr;
    if (layer_) DisposeGWorld(layer_);
    layer_ = nullptr;
}

bool AnalysisOverlay::ready() {
    const Rect tv = inspection::viewZoomState().tvRect;
    if (EmptyRect(&tv)) return false;
    if (window_ && std::memcmp(&tv, &over_, sizeof tv) != 0) close();
    if (!window_) {
        // The overlay is laid over the live view in the main window's coordinates.
        const qd::SavedPort port(gMainWin ? GetWindowPort(gMainWin) : nullptr);
        if (ui::openOverlayWindow(&tv, &window_) != 0) {
            window_ = nullptr;
            return false;
        }
        over_ = tv;
    }
    if (!layer_) {
        const Rect bounds = layerBoundsOf(tv);
        if (NewGWorld(&layer_, 32, &bounds, nullptr, nullptr, 0) != noErr) layer_ = nullptr;
        if (!layer_) {
            close();
            return false;
        }
    }
    return true;
}

void AnalysisOverlay::show() {
    ui::putWorldOnOverlay(window_, layer_);
}

Rect AnalysisOverlay::onLayer(Rect r, OBJ** obj) const {
    if (obj) RectToViewRect(&r, obj);
    OffsetRect(&r, short(-over_.left), short(-over_.top));
    return r;
}

void AnalysisOverlay::placeOverlay() {
    if (!ready()) return;
    PixMapHandle pm = GetGWorldPixMap(layer_);
    std::memset(GetPixBaseAddr(pm), 0,
                std::size_t(GetPixRowBytes(pm)) * std::size_t(over_.bottom - over_.top));
    show();
}

void AnalysisOverlay::showFoundFrame(Rect found, short angle, unsigned long ticks) {
    if (!ready()) return;
    const std::uint32_t start = time::ticks();
    const Rect r = onLayer(found, nullptr);
    CGRoundRect_Angle(layer_, kFoundFrameCorner, &r, 0, 1, 0, 0.5f, 1, 0, float(angle), Point{0, 0}, 0);
    show();
    holdAnalysisUntil(start, ticks, false);
}

void AnalysisOverlay::showSearchPlace(Rect place, unsigned long ticks) {
    if (!ready()) return;
    const std::uint32_t start = time::ticks();
    const Rect r = onLayer(place, nullptr);
    invertLiveViewOnto(layer_, r, over_);
    CGRoundRect_Angle(layer_, kFoundFrameCorner, &r, 0, 1, 0, 0.5f, 1, 0, 0, Point{0, 0}, 0);
    show();
    holdAnalysisUntil(start, ticks, false);
}

bool AnalysisOverlay::showTrial(OBJ** obj, GWorldPtr capture, GWorldPtr picture, Rect rect, DiffCell* cells,
                                long passMark, unsigned long ticks) {
    if (!ready()) return false;
    const std::uint32_t start = time::ticks();
    passMark_ = passMark;
    const Rect at = onLayer(rect, obj);
    {
        const qd::SavedGWorld onIt(layer_);
        PenNormal();
        if (capture) {
            Rect from{};
            GetPortBounds(capture, &from);
            CopyBits(worldBitsOf(capture), worldBitsOf(layer_), &from, &at, srcCopy, nullptr);
        }
        const short mode = obj && ((**obj).flags & kObjFlagWaveAnalyzer)
                               ? kShowSpectra
                               : prefs::read<SInt16>(kPrefAnalysisShowMode);
        if (mode == kShowSpectra && capture) {
            FilletSpectrumCheckView(obj, capture, picture, at, passMark);
        } else if (mode == kShowCellColours && cells) {
            debugNGOnly(nullptr, &at, cells, passMark, obj);
        } else if (mode == kShowCellFrames && cells) {
            debugNGDiffCell(nullptr, &at, cells, passMark, obj);
        } else if (picture) {
            Rect from{};
            GetPortBounds(picture, &from);
            Rect beside = at;
            OffsetRect(&beside, short(at.right - at.left), 0);
            CopyBits(worldBitsOf(picture), worldBitsOf(layer_), &from, &beside, srcCopy, nullptr);
        }
    }
    show();
    return holdAnalysisUntil(start, ticks, true);
}

void AnalysisOverlay::showTrialCursor(short cursorId) {
    if (CursHandle c = GetCursor(cursorId)) SetCursor(*c);
}

void AnalysisOverlay::drawDebugCells(OBJ** obj, Rect best, DiffCell* cells) {
    if (!cells || !ready()) return;
    const Rect at = onLayer(best, obj);
    {
        const qd::SavedGWorld onIt(layer_);
        PenNormal();
        debugNGDiffCell(nullptr, &at, cells, passMark_, obj);
    }
    show();
}

AnalysisOverlay& analysisOverlay() {
    static AnalysisOverlay overlay;
    return overlay;
}

void registerAnalysisOverlay() {
    inspection::showAnalysisIn(&analysisOverlay());
}

} // namespace q7n::boardview
