/*
 * Draws the stored error picture of an LED package flagged NG into a port. The picture is first
 * rendered into an offscreen 32-bit world, which may then be turned a quarter and rotated by the
 * object's stored angle before it is copied to the destination, shifted by the found and picture
 * offsets. The frame rectangle travels with the world through these steps, because it ends as the
 * source rectangle of the copy. The globals gBubbleCheckItem and gLEDItem choose which turns and
 * shifts apply.
 */
#include "checks/led/bubble_check_draw.h"

#include <cstdlib>

#include "camera/digital_zoom.h"
#include "checks/led/led_settings.h"
#include "imaging/iutil/rotation.h"
#include "imaging/pixels/pixels.h"
#include "model/turns/pix_turns.h"
#include "model/turns/turn_geometry.h"
#include "platform/geometry/rotation.h"
#include "platform/qd/pictures.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"

namespace {

const BitMap* bitsOf(PixMapHandle pixels) {
    return reinterpret_cast<const BitMap*>(*pixels);
}

// Every pixel that is not fully opaque becomes opaque black: the corners the turn uncovered.
void blackenTransparent(GWorldPtr world) {
    PixMapHandle pm = GetGWorldPixMap(world);
    const Rect b = (**pm).bounds;
    for (int v = b.top; v < b.bottom; ++v)
        for (int h = b.left; h < b.right; ++h) {
            // Alpha is the first byte of the pixel, followed by the three colour bytes.
            UInt8* p = pixelAddress(pm, h, v);
            if (p[0] != 255) p[0] = 255, p[1] = 0, p[2] = 0, p[3] = 0;
        }
}

} // namespace

void DrawBubbleCheck(OBJ** obj, Rect destination, GrafPtr port) {
    if (!obj || !*obj || !port) return;
    if ((**obj).kind != kKindLEDPackage || !((**obj).flags & kObjFlagNG)) return;
    auto picture = reinterpret_cast<PicHandle>(q7n::obj::errPic(obj));
    // The mark must match before the picture fields of the object are used; otherwise nothing is
    // drawn.
    if (!picture || q7n::obj::get<SInt16>(obj, kObjLedPictureMark) != kLedPictureMark) return;

    // The stored frame is big-endian: only the toolbox reads it right.
    Rect frame{};
    QDGetPictureBounds(picture, &frame);
    if (frame.right <= frame.left || frame.bottom <= frame.top) return;
    GWorldPtr world = nullptr;
    if (NewGWorld(&world, 32, &frame, nullptr, nullptr, 0) != noErr || !world) return;
    {
        q7n::qd::SavedGWorld into(world);
        EraseRect(&frame);
        DrawPicture(picture, &frame);
    }

    const Rect r = (**obj).rect;
    const bool wideObject = (r.right - r.left) > (r.bottom - r.top);
    // Item 0 always counts as upright; for other items the lowest bit of gLEDItem decides.
    const bool upright = gBubbleCheckItem == 0 || (gLEDItem & 1);
    const bool tallPicture = (frame.bottom - frame.top) > (frame.right - frame.left);
    if (upright && tallPicture && wideObject) {
        // The stored picture stands upright; the board shows the package lying.
        if (GWorldPtr turned = doRollWorld(world, -90)) {
            world = turned;
            turnRect(&frame, 90);
        }
    }
    if (gBubbleCheckItem == 1) {
        const SInt16 rotation = q7n::obj::get<SInt16>(obj, kObjLedAngleCopy);
        if (rotation != 0) {
            // The angle is held in hundredths of a degree and the division drops the fraction:
            // 1250 gives 12, -250 gives -2. Below 100 either way the result is 0, so the border
            // and blackening are skipped.
            const int degrees = rotation / 100;
            if (GWorldPtr turned = rotationGWorld(world, &frame, float(degrees))) {
                DisposeGWorld(world);
                world = turned;
                if (std::abs(rotation) >= 100) {
                    q7n::qd::SavedGWorld into(world);
                    ForeColor(blackColor);
                    PenSize(3, 3);
                    FrameRectAngle(frame, short(-degrees));
                    PenSize(1, 1);
                    blackenTransparent(world);
                }
            }
        }
    }

    int dx = q7n::obj::get<SInt16>(obj, kObjLedFoundX) + q7n::obj::get<SInt16>(obj, kObjLedPictureX);
    int dy = q7n::obj::get<SInt16>(obj, kObjLedFoundY) + q7n::obj::get<SInt16>(obj, kObjLedPictureY);
    // Halving truncates towards zero, so -5 becomes -2.
    if (q7n::camera::getNowDZoom2() != 1) dx /= 2, dy /= 2;
    if (gBubbleCheckItem == 1) OffsetRect(&destination, short(dx), short(dy));
    if (upright && wideObject) OffsetRect(&destination, short(dx), short(dy));

    RGBColor saved{};
    {
        q7n::qd::SavedGWorld into(port);
        GetForeColor(&saved);
        // CopyBits tints the copy with the port's foreground colour, so it is set to black here
        // and the caller's colour is restored afterwards.
        ForeColor(blackColor);
        CopyBits(bitsOf(GetGWorldPixMap(world)), bitsOf(GetPortPixMap(port)), &frame, &destination, srcCopy,
                 nullptr);
        RGBForeColor(&saved);
    }
    DisposeGWorld(world);
}
