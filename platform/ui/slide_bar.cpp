// The slide bar: geometry and texts as pure functions, drawing and tracking on the toolbox.
#include "platform/ui/slide_bar.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/base/pascal_strings.h"
#include "platform/services/machine_info.h"
#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/dialog_items.h"

namespace q7n::ui {
namespace {

// Kept free at each end of the bounds, so the travel loses it twice: bounds 200 wide with a thumb
// 30 wide leave 200 - 30 - 12 = 158.
constexpr short kSlideTravelInset = 6;
// Ticks between the action calls of the auto-tracking message while the mouse rests.
constexpr std::uint32_t kSlideAutoRepeatTicks = 7;

// A picture that cannot be loaded gives 0 by 0, since the rectangle starts zeroed; an empty thumb
// then contains no point.
Point slidePictureSize(short id) {
    PicHandle pic = GetPicture(id);
    Rect r{};
    if (pic != nullptr) QDGetPictureBounds(pic, &r);
    return Point{short(r.bottom - r.top), short(r.right - r.left)};
}

CGrafPtr slideWindowPort(const MyControlRecord& c) {
    return c.window != nullptr ? c.window->port : nullptr;
}

RGBColor slideBackColor(const MyControlRecord& c) {
    RGBColor back{0xFFFF, 0xFFFF, 0xFFFF};
    if (CGrafPtr port = slideWindowPort(c)) {
        q7n::qd::SavedGWorld saved;
        SetGWorld(port, nullptr);
        GetBackColor(&back);
    }
    return back;
}

// The world takes the control's bounds as its own, so the same coordinates serve offscreen and in
// the window. After empty bounds or a failed allocation the world stays null and the next message
// tries again.
void makeSlideWorld(MyControlRecord& c) {
    if (c.world != nullptr) return;
    Rect bounds = c.bounds;
    if (bounds.right <= bounds.left || bounds.bottom <= bounds.top) return;
    if (NewGWorld(&c.world, getColorDepth(), &bounds, nullptr, nullptr, 0) != noErr) {
        c.world = nullptr;
        return;
    }
    const RGBColor back = slideBackColor(c);
    q7n::qd::SavedGWorld saved;
    SetGWorld(c.world, nullptr);
    // The colour stays with the world: drawSlideBar erases with it and whiteIsBackColor reads it
    // back as the replacement for white.
    RGBBackColor(&back);
    EraseRect(&bounds);
}

void drawSlideBar(MyControlRecord& c, const SlideBarGeometry& g) {
    CGrafPtr port = slideWindowPort(c);
    q7n::qd::SavedGWorld saved;
    if (!c.visible) {
        if (port != nullptr) {
            SetGWorld(port, nullptr);
            EraseRect(&c.bounds);
        }
        return;
    }
    if (c.world == nullptr) return;
    SetGWorld(c.world, nullptr);
    EraseRect(&c.bounds);
    if (PicHandle trackPic = GetPicture(kSlideTrackPicture)) DrawPicture(trackPic, &g.track);
    if (PicHandle thumb = GetPicture(kSlideThumbPicture)) DrawPicture(thumb, &g.thumb);
    // Done before the text is drawn, so that just the erased ground and the pictures are
    // recoloured.
    whiteIsBackColor(c.world, &c.bounds);
    const std::string text = slideBarValueText(c.value, c.kind, getColorDepth());
    Str255 pascal{};
    q7n::toPascal(text, pascal);
    TextFont(1);
    TextSize(9);
    MoveTo(short(g.thumb.left + 5), short(g.thumb.bottom - 5));
    DrawString(pascal);
    if (port == nullptr) return;
    SetGWorld(port, nullptr);
    RGBColor back{};
    GetBackColor(&back);
    static const RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};
    // CopyBits tints what it copies with the port's foreground and background colours, so the
    // background is white during the copy and the window's own colour is put back afterwards.
    RGBBackColor(&kWhite);
    CopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(c.world)),
             reinterpret_cast<const BitMap*>(*GetPortPixMap(port)), &c.bounds, &c.bounds, srcCopy, nullptr);
    RGBBackColor(&back);
}

SlideBarGeometry slideGeometryOf(const MyControlRecord& c) {
    const Point thumb = slidePictureSize(kSlideThumbPicture);
    const Point trackSize = slidePictureSize(kSlideTrackPicture);
    return slideBarGeometry(c.bounds, thumb, trackSize.v, c.value, c.maximum);
}

// GetMouse answers in the coordinates of the current port, so the window's port must be current
// for the result to compare with the bounds and the thumb.
Point slideLocalMouse(const MyControlRecord& c) {
    q7n::qd::SavedGWorld saved;
    if (CGrafPtr port = slideWindowPort(c)) SetGWorld(port, nullptr);
    Point p{};
    GetMouse(&p);
    return p;
}

// Follows the mouse until the button is released, redrawing and then calling the action for each
// new value. The result is 1 on both ways out, even when the button was already up.
long trackSlide(MyControlRecord& c, Point where, bool autoRepeat) {
    if (!Button()) return 1;
    SlideBarGeometry g = slideGeometryOf(c);
    // The distance from the thumb's left edge to the press is kept through the drag, so the thumb
    // does not jump under the mouse.
    const short grab = short(where.h - g.thumb.left);
    short lastH = where.h;
    std::uint32_t restSince = time::ticks();
    while (Button()) {
        const Point mouse = slideLocalMouse(c);
        if (mouse.h != lastH) {
            lastH = mouse.h;
            restSince = time::ticks();
            const short value = slideBarValueAt(c, g, mouse.h, grab);
            if (value != c.value) {
                c.value = value;
                g = slideGeometryOf(c);
                drawSlideBar(c, g);
                if (c.action != nullptr) c.action(&c);
            }
        } else if (autoRepeat && time::ticks() - restSince >= kSlideAutoRepeatTicks) {
            // Restarting the rest period spaces the calls: a mouse held still from tick 100 brings
            // them at about 107, 114 and 121.
            restSince = time::ticks();
            if (c.action != nullptr) c.action(&c);
        }
        time::sleepTicks(1);
    }
    return 1;
}

} // namespace

SlideBarGeometry slideBarGeometry(const Rect& r, Point thumbSize, short trackHeight, short value,
                                  short maximum) {
    SlideBarGeometry g;
    const short tw = thumbSize.h;
    const short th = thumbSize.v;
    g.travel = short(std::max(r.right - r.left - tw - 2 * kSlideTravelInset, 0));
    // The track is centred on the thumb's height, not on the bounds: with the top at 100, a thumb
    // 20 high and a track 8 high put it at 106 to 114.
    const short trackTop = short(r.top + (th - trackHeight) / 2);
    g.track = Rect{trackTop, r.left, short(trackTop + trackHeight), r.right};
    // A bar without a range (maximum 0) or without room keeps its thumb at the start.
    const long offset = maximum > 0 && g.travel > 0 ? long(value) * g.travel / maximum : 0;
    // The minimum plays no part in the position. With the left at 10, a travel of 158 and the
    // value 50 of 100, the offset is 79 and the thumb starts at 95.
    const short left = short(r.left + kSlideTravelInset + offset);
    g.thumb = Rect{r.top, left, short(r.top + th), short(left + tw)};
    return g;
}

std::string slideBarValueText(short value, long kind, short depth) {
    const bool depth16 = depth == 16;
    const int shown = value - (depth16 ? 16 : 128);
    if ((kind == 2 || kind == 3) && value == 0) return " X";
    // This is the value 31 in 16-bit depth (31 - 16 = 15) and 255 otherwise (255 - 128 = 127).
    if (kind == 1 && shown == (depth16 ? 15 : 127)) return "BW";
    return std::to_string(shown);
}

short slideBarValueAt(const MyControlRecord& c, const SlideBarGeometry& g, short mouseH, short grab) {
    if (g.travel <= 0 || c.maximum <= 0) return c.value;
    // The inverse of the thumb's position, cut to a whole number. With the left at 10, a grab of
    // 5, a travel of 158 and a maximum of 255, a mouse at 100 gives 79 * 255 / 158 = 127.
    const long raw = (long(mouseH) - (c.bounds.left + kSlideTravelInset + grab)) * c.maximum / g.travel;
    // A mouse beyond either end stays at the limit. The inner max keeps the upper limit from
    // falling below the lower one, for which std::clamp is undefined.
    return short(std::clamp<long>(raw, c.minimum, std::max(c.minimum, c.maximum)));
}

} // namespace q7n::ui

using q7n::ui::SlideBarGeometry;

// The caller owns the record until it passes it to diposeSlideBarCtl. The bar starts hidden and
// without a world, and the value is stored without clamping.
MyControlHandle newSlideBarCtl(WindowRef window, const Rect* bounds, short value, short minimum,
                               short maximum, SlideBarActionProc action, long kind) {
    auto c = std::make_unique<MyControlRecord>();
    c->action = action;
    c->window = window;
    if (bounds != nullptr) c->bounds = *bounds;
    c->value = value;
    c->minimum = minimum;
    c->maximum = maximum;
    c->kind = SInt32(kind);
    return c.release();
}

long slideBarCtl(MyControlHandle control, short message, Point where) {
    if (control == nullptr) return 0;
    MyControlRecord& c = *control;
    const SlideBarGeometry g = q7n::ui::slideGeometryOf(c);
    // Disposal is left out, or a bar that was not yet drawn would get a world just to lose it.
    if (message != kSlideBarDispose) q7n::ui::makeSlideWorld(c);
    switch (message) {
    case kSlideBarDraw:
        q7n::ui::drawSlideBar(c, g);
        return 0;
    case kSlideBarTest:
        return PtInRect(where, &g.thumb) ? kSlideBarInThumb : 0;
    case kSlideBarInvalidate:
        if (c.window != nullptr) q7n::ui::noteWindowChanged(c.window);
        return 0;
    case kSlideBarDispose:
        if (c.world != nullptr) DisposeGWorld(c.world);
        // Cleared so that a second dispose message does not free the same world again.
        c.world = nullptr;
        return 0;
    case kSlideBarTrack:
        return q7n::ui::trackSlide(c, where, false);
    case kSlideBarAutoTrack:
        return q7n::ui::trackSlide(c, where, true);
    default:
        return 0;
    }
}

void showSlideBarCtl(MyControlHandle control) {
    if (control == nullptr) return;
    // Set before the message, because drawing chooses between painting and erasing by this flag.
    control->visible = 1;
    slideBarCtl(control, kSlideBarDraw, Point{});
}

void hideSlideBarCtl(MyControlHandle control) {
    if (control == nullptr) return;
    control->visible = 0;
    slideBarCtl(control, kSlideBarDraw, Point{});
}

long testSlideBarCtl(MyControlHandle control, Point where) {
    if (control == nullptr || !control->visible) return 0;
    return slideBarCtl(control, kSlideBarTest, where);
}

long trackSlideBarCtl(MyControlHandle control, Point where) {
    if (control == nullptr || !control->visible) return 0;
    return slideBarCtl(control, kSlideBarTrack, where);
}

long trackAutoSlideBarCtl(MyControlHandle control, Point where) {
    if (control == nullptr || !control->visible) return 0;
    return slideBarCtl(control, kSlideBarAutoTrack, where);
}

long diposeSlideBarCtl(MyControlHandle control) {
    if (control == nullptr) return 0;
    // The record holds its world as a plain pointer, so deleting the record alone would leave the
    // world allocated; the message has to go first.
    slideBarCtl(control, kSlideBarDispose, Point{});
    std::unique_ptr<MyControlRecord> owned(control);
    return 0;
}

void whiteIsBackColor(GWorldPtr world, const Rect* r) {
    if (world == nullptr || r == nullptr) return;
    PixMapHandle pm = GetGWorldPixMap(world);
    if (pm == nullptr) return;
    const short depth = GetPixDepth(pm);
    if (depth != 16 && depth != 32) return;
    Rect bounds{};
    GetPortBounds(world, &bounds);
    Rect area{};
    // Clipping to the world's bounds keeps the loops below inside its pixel memory; without an
    // overlap there is nothing to do.
    if (!SectRect(r, &bounds, &area)) return;
    RGBColor back{};
    {
        const q7n::qd::SavedGWorld saved(world);
        GetBackColor(&back);
    }
    auto* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm));
    const long rowBytes = GetPixRowBytes(pm);
    if (base == nullptr) return;
    for (short v = area.top; v < area.bottom; ++v) {
        UInt8* row = base + long(v - bounds.top) * rowBytes;
        for (short h = area.left; h < area.right; ++h) {
            const long x = h - bounds.left;
            if (depth == 16) {
                UInt8* p = row + x * 2;
                // Stored big-endian: 0x7FFF is pure white whatever the spare bit.
                if ((((p[0] << 8) | p[1]) & 0x7FFF) != 0x7FFF) continue;
                // Each 16-bit component keeps its top five bits: 0xCCCC becomes 25, and a grey of
                // three such components is stored as 0x6739, high byte first.
                const unsigned c = ((back.red >> 11) << 10) | ((back.green >> 11) << 5) | (back.blue >> 11);
                p[0] = UInt8(c >> 8);
                p[1] = UInt8(c);
            } else {
                UInt8* p = row + x * 4;
                if (p[1] != 0xFF || p[2] != 0xFF || p[3] != 0xFF) continue;
                p[1] = UInt8(back.red >> 8);
                p[2] = UInt8(back.green >> 8);
                p[3] = UInt8(back.blue >> 8);
            }
        }
    }
}
