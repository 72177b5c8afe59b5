/*
 * Marks judged objects over the live picture in the main window and shows a check's image there.
 * The object drawers share one path: a guard opens the window's port and keeps its pen, the stored
 * rectangle is mapped to the view, the mark is drawn, and the guard puts the port's state back.
 * frameResult does nothing in high-speed mode, while frameHighSpeedNG does not test the mode, so
 * its caller has to. The image path works without the guard, through a temporary world around the
 * caller's pixels. The board view port and the solder-ball check reach these functions once
 * registerResultFrames has run.
 */
#include "editor/boardview/result_frames.h"

#include <cstring>

#include "camera/digital_zoom.h"
#include "checks/measure/solder_ball_check.h"
#include "inspection/board_view_port.h"
#include "inspection/view_zoom.h"
#include "model/objects/obj_record.h"
#include "model/settings/sys_config.h"
#include "model/shell_state.h"
#include "platform/geometry/rotation.h"
#include "platform/qd/view_ports.h"
#include "platform/system/clock.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/string_wrappers.h"

namespace q7n::boardview {
namespace {

constexpr RGBColor kResultGoodBlue{0, 0, 0xFFFF}, kResultNGRed{0xFFFF, 0, 0};

// The main window's port made current with the pen as it is, its pen and colour put back after.
class ResultDrawing {
public:
    ResultDrawing() : port_(gMainWin ? GetWindowPort(gMainWin) : nullptr), saved_(port_) {
        if (!port_) return;
        GetForeColor(&fore_);
        GetPenState(&pen_);
        // Gives a solid one-pixel pen in copy mode, whatever was set before. The colour is not
        // part of this, so the drawers set their own.
        PenNormal();
    }
    // The body runs before saved_ is destroyed, so colour and pen go back while the window's port
    // is still current.
    ~ResultDrawing() {
        if (!port_) return;
        RGBForeColor(&fore_);
        SetPenState(&pen_);
    }
    ResultDrawing(const ResultDrawing&) = delete;
    ResultDrawing& operator=(const ResultDrawing&) = delete;
    explicit operator bool() const { return port_ != nullptr; }

private:
    // Has to stay declared before saved_, which is initialised from it.
    CGrafPtr port_;
    qd::SavedPort saved_;
    RGBColor fore_{};
    PenState pen_{};
};

// Maps a copy; the object's stored rectangle stays in object coordinates.
Rect resultViewRect(OBJ** obj, const Rect& r) {
    Rect v = r;
    RectToViewRect(&v, obj);
    return v;
}

bool inHighSpeedMode() {
    return myConfig[kConfigHiSpeed] != 0;
}

} // namespace

void drawScoreText(OBJ** obj, const char* text) {
    if (!obj || !text) return;
    ResultDrawing drawing;
    if (!drawing) return;
    const Rect v = resultViewRect(obj, (**obj).rect);
    RGBForeColor(&kResultNGRed);
    // QuickDraw draws text from its baseline, so 11 pixels below the top puts the letters inside
    // the frame's corner.
    MoveTo(short(v.left + 2), short(v.top + 11));
    Str255 p{};
    CopyCStringToPascal(text, p);
    DrawString(p);
}

void frameResult(OBJ** obj, bool ng) {
    if (!obj || inHighSpeedMode()) return;
    ResultDrawing drawing;
    if (!drawing) return;
    RGBForeColor(ng ? &kResultNGRed : &kResultGoodBlue);
    if ((**obj).rollRectFlag != 0) {
        // A rotated shape is framed by its outline, mapped from its rectangle to the view's; without
        // one, by its second rectangle turned by its angle.
        Handle outline = reinterpret_cast<Handle>(obj::poly(obj));
        // HandToHand replaces the handle with one to a copy, so MapPoly changes the copy and the
        // object's own polygon stays as it is. If copying fails, the second rectangle is framed
        // instead and nothing has to be disposed of.
        if (outline && HandToHand(&outline) == noErr && outline) {
            const Rect from = (**obj).rect, to = resultViewRect(obj, from);
            MapPoly(reinterpret_cast<PolyHandle>(outline), &from, &to);
            FramePoly(reinterpret_cast<PolyHandle>(outline));
            DisposeHandle(outline);
        } else {
            FrameRectAngle(resultViewRect(obj, (**obj).rect2), (**obj).rollAngle);
        }
    } else if ((**obj).rollAngle != 0) {
        FrameRectAngle(resultViewRect(obj, (**obj).rect), (**obj).rollAngle);
    } else {
        const Rect v = resultViewRect(obj, (**obj).rect);
        FrameRect(&v);
    }
}

void frameHighSpeedNG(OBJ** obj) {
    if (!obj) return;
    ResultDrawing drawing;
    if (!drawing) return;
    // The colour is fixed, so callers have to pass objects already judged NG.
    RGBForeColor(&kResultNGRed);
    const Rect v = resultViewRect(obj, (**obj).rect);
    if ((**obj).rollAngle != 0 && (**obj).rollRectFlag == 0 && (**obj).kind != kKindLBADM)
        FrameRectAngle(v, short(-(**obj).rollAngle));
    else
        FrameRect(&v);
}

void showImageInMainWindow(const vImage_Buffer& image, bool wait) {
    constexpr std::int64_t kHeldTicks = 120;
    if (!image.data || image.width == 0 || image.height == 0 || !gMainWin) return;
    // Taken before the copy, so the drawing time counts towards the hold: if it took 15 ticks, 105
    // more are slept.
    const std::uint32_t start = time::ticks();
    const inspection::ViewZoomState view = inspection::viewZoomState();
    const Rect bounds{0, 0, short(image.height), short(image.width)};
    GWorldPtr frame = nullptr;
    // The world uses the caller's pixels without copying them, so they must stay valid until
    // DisposeGWorld, which leaves them to their owner.
    if (NewGWorldFromPtr(&frame, k32ARGBPixelFormat, &bounds, nullptr, nullptr, 0,
                         static_cast<Ptr>(image.data), SInt32(image.rowBytes)) != noErr ||
        !frame)
        return;
    Rect from = bounds;
    if (camera::getNowDZoom2() == 1 && !EmptyRect(&view.zoomRect)) {
        // The source takes its corner from the zoom window and its size from the TV picture. With
        // the corner at 200, 100 and a picture of 640 by 480 it spans 200 to 840 and 100 to 580.
        // Without zoom the whole image is scaled into the TV rectangle.
        from = view.zoomRect;
        from.right = short(from.left + (view.tvRect.right - view.tvRect.left));
        from.bottom = short(from.top + (view.tvRect.bottom - view.tvRect.top));
    }
    if (CGrafPtr port = GetWindowPort(gMainWin)) {
        CopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(frame)),
                 reinterpret_cast<const BitMap*>(*GetPortPixMap(port)), &from, &view.tvRect, srcCopy,
                 nullptr);
        QDFlushPortBuffer(port, nullptr);
    }
    DisposeGWorld(frame);
    const std::int64_t elapsed = std::int64_t(time::ticks() - start);
    if (wait && elapsed < kHeldTicks) time::sleepTicks(kHeldTicks - elapsed);
}

void registerResultFrames() {
    auto& view = inspection::boardViewPort();
    view.drawScoreText = [](OBJ** obj, const char* text) { drawScoreText(obj, text); };
    view.frameResult = [](OBJ** obj, Boolean ng) { frameResult(obj, ng != 0); };
    view.frameHighSpeedNG = [](OBJ** obj) { frameHighSpeedNG(obj); };
    measure::solderBallHooks().showInMainWindow = [](const vImage_Buffer& image, bool wait) {
        showImageInMainWindow(image, wait);
    };
}

} // namespace q7n::boardview
