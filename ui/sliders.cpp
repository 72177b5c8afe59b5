// The drawn slider: building its worlds from the pictures, placing and drawing the thumb, the
// tick marks and the thumb texts, and following the mouse.
//
// Invariant: sliderWorld, backWorld and railWorld (when present) cover exactly `frame` in the
// window's local coordinates, so a copy between them and the window's port needs no offset, and
// nothing a copy writes can leave the frame.
#include "ui/sliders.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "imaging/fill/image_regions.h"
#include "imaging/filters/grade.h"
#include "platform/base/pascal_strings.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/qd/marks.h"
#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/dialog_items.h"
#include "ui/window_host_impl.h"

namespace q7n::ui {
namespace {

constexpr short kSliderWorldDepth = 32;
constexpr short kThumbTextSize = 9;
// Margin in pixels around the thumb's silhouette in the shadow world. It also sets how far the
// shadow falls to the right and below when Draw places it.
constexpr short kShadowGrow = 2;
constexpr short kShadowBlur = 2;
constexpr RGBColor kShadowGrey{0x4000, 0x4000, 0x4000};
constexpr RGBColor kSliderWhite{0xFFFF, 0xFFFF, 0xFFFF};
constexpr RGBColor kSliderBlack{0, 0, 0};
constexpr RGBColor kTickGrey{0xC000, 0xC000, 0xC000};
// About half of full scale on each channel, so the fade of an inactive slider mixes picture and
// background roughly equally.
constexpr RGBColor kFadeWeight{0x7FFF, 0x7FFF, 0x7FFF};

// CopyBits takes a BitMap pointer but also accepts a PixMap passed through one, which is what the
// cast relies on.
const BitMap* sliderBits(GWorldPtr world) {
    return reinterpret_cast<const BitMap*>(*GetGWorldPixMap(world));
}

// A 32-bit world over r, erased white; null when r is empty or memory fails.
GWorldPtr newSliderWorld(const Rect& r) {
    if (r.right <= r.left || r.bottom <= r.top) return nullptr;
    GWorldPtr world = nullptr;
    // The world's bounds are r itself, not a rectangle moved to the origin, so later drawing can
    // use r's own coordinates.
    if (NewGWorld(&world, kSliderWorldDepth, &r, nullptr, nullptr, 0) != noErr) return nullptr;
    q7n::qd::SavedGWorld saved;
    SetGWorld(world, nullptr);
    // White stays the world's background colour after the erase. CopyBits tints its result with
    // the current port's colours, so a copy made while this world is current needs white behind
    // black.
    RGBBackColor(&kSliderWhite);
    EraseRect(&r);
    return world;
}

// Takes the pointer by reference and clears it, so disposing twice does nothing the second time.
void disposeSliderWorld(GWorldPtr& world) {
    if (world != nullptr) DisposeGWorld(world);
    world = nullptr;
}

void disposeSliderRgn(RgnHandle& rgn) {
    if (rgn != nullptr) DisposeRgn(rgn);
    rgn = nullptr;
}

short rectWidth(const Rect& r) {
    return short(r.right - r.left);
}
short rectHeight(const Rect& r) {
    return short(r.bottom - r.top);
}

// Whether every pixel of the pattern has the colour of the first: such a pattern is a plain colour.
bool plainPattern(PixPatHandle pattern) {
    // A missing pattern, missing data or type 0, the old one-bit kind, also counts as plain. The
    // caller then falls back to the background colour.
    if (pattern == nullptr || *pattern == nullptr || (*pattern)->patType == 0 ||
        (*pattern)->patData == nullptr)
        return true;
    const auto bytes = q7n::qd::handleBytes((*pattern)->patData);
    if (bytes.size() < 4) return true;
    // Pixels are read as four bytes each, and the first byte, which carries no colour, is left
    // out. For i = 4, bytes 5 to 7 are compared with bytes 1 to 3.
    for (std::size_t i = 4; i + 3 < bytes.size(); i += 4)
        if (!std::equal(bytes.begin() + 1, bytes.begin() + 4, bytes.begin() + long(i) + 1)) return false;
    return true;
}

// A copy of the port's background pixel pattern, or null when it has none or it is a plain colour.
PixPatHandle copyBackPattern(CGrafPtr port) {
    // plainPattern answers true for a null handle or null data, so past this line the pattern can
    // be dereferenced.
    if (port == nullptr || port->bkPixPat == nullptr || plainPattern(port->bkPixPat)) return nullptr;
    PixPatHandle copy = NewPixPat();
    if (copy == nullptr) return nullptr;
    const auto from = q7n::qd::handleBytes((*port->bkPixPat)->patData);
    Handle to = (*copy)->patData;
    // Without a data handle to copy into, the new pattern is given back and the caller gets null,
    // the same answer as for a plain background.
    if (to == nullptr || *to == nullptr) {
        DisposePixPat(copy);
        return nullptr;
    }
    (*copy)->patType = (*port->bkPixPat)->patType;
    const auto room = q7n::qd::handleBytes(to);
    // Copies no more than the smaller of the two sizes, because the new pattern's handle keeps the
    // size it was made with.
    std::copy_n(from.begin(), std::min(from.size(), room.size()), reinterpret_cast<UInt8*>(*to));
    return copy;
}

// Leaves the pen colour set; DrawIndicator puts black back after its last mark.
void drawTickLine(short h0, short v0, short h1, short v1, const RGBColor& colour) {
    RGBForeColor(&colour);
    MoveTo(h0, v0);
    LineTo(h1, v1);
}

std::string decimal(long v) {
    return std::to_string(v);
}

// The top of the range is a setting of its own, not a number: with max 50, 49 shows "49" and 50
// shows "BW.".
std::string contrastThumbText(long value, long max) {
    return value == max ? "BW." : decimal(value);
}

// In mode 1 the ends of the range have names, and min is tested first, so an empty range shows
// "AV.". In mode 0 the special value is the fixed number -16, whatever min is. Anything else shows
// the number.
std::string hueThumbText(long value, long min, long max, short displayMode) {
    if (displayMode == 1) {
        if (value == min) return "AV.";
        if (value == max) return "AT.";
    } else if (displayMode == 0 && value == -16) {
        return "X";
    }
    return decimal(value);
}

// Mode 2 shows tens of percent, so 7 becomes "70%". In mode 0 the lowest value shows "X"; unlike
// the hue text this follows min and not a fixed number.
std::string saturationThumbText(long value, long min, short displayMode) {
    if (displayMode == 2) {
        char text[32];
        std::snprintf(text, sizeof text, "%ld%%", value * 10);
        return text;
    }
    if (displayMode == 0 && value == min) return "X";
    return decimal(value);
}

} // namespace

CSlider::CSlider() = default;

CSlider::~CSlider() {
    Dispose();
}

// Stores the settings and builds the worlds but draws nothing; the slider appears with the first
// Draw. The window is kept as a plain pointer and used again by each later Draw.
void CSlider::NewSlider(WindowRef window, Rect r, long newMin, long newMax, long newValue,
                        unsigned char shown) {
    // A second call rebuilds rather than leaking the first build's worlds.
    Dispose();
    ownerWin = window;
    // bounds keeps the rectangle as asked for, while MakeWorld enlarges frame. rebuild needs the
    // untouched one to start from.
    bounds = r;
    frame = r;
    min = SInt32(newMin);
    max = SInt32(newMax);
    value = SInt32(newValue);
    visible = shown;
    // A square rectangle counts as horizontal. Only the default rail is exchanged for its upright
    // form; a rail chosen beforehand with SetNewRailPic stays.
    vertical = rectHeight(r) > rectWidth(r);
    if (vertical && railPictureId == kSliderRailPicture) railPictureId = kSliderVerticalRailPicture;
    MakeWorld();
}

// Frees what MakeWorld made and leaves each pointer null, so it can run on an unbuilt slider,
// twice in a row, or from the destructor after an explicit call.
void CSlider::Dispose() {
    disposeSliderWorld(sliderWorld);
    disposeSliderWorld(backWorld);
    disposeSliderWorld(railWorld);
    disposeSliderWorld(thumbWorld);
    disposeSliderWorld(shadowWorld);
    disposeSliderRgn(railMask);
    disposeSliderRgn(thumbMask);
    disposeSliderRgn(innerMask);
    if (backPattern != nullptr) DisposePixPat(backPattern);
    backPattern = nullptr;
    // The picture is a resource the toolbox keeps: forgotten, not released.
    thumbPicture = nullptr;
    active = 1;
}

// The thumb picture's size as a rectangle at the origin; empty when no picture is loaded. It
// doubles as the source rectangle for copies out of thumbWorld.
Rect CSlider::thumbFrame() const {
    Rect r{};
    if (thumbPicture != nullptr) QDGetPictureBounds(thumbPicture, &r);
    OffsetRect(&r, short(-r.left), short(-r.top));
    return r;
}

// Each early return leaves a usable state: without a picture or a world Draw leaves the thumb out,
// and without a shadow world it draws the thumb unshadowed.
void CSlider::MakeThumb() {
    thumbPicture = GetPicture(thumbPictureId);
    if (thumbPicture == nullptr) return;
    const Rect pictureFrame = thumbFrame();
    thumbRect = pictureFrame;
    thumbWorld = newSliderWorld(pictureFrame);
    if (thumbWorld == nullptr) return;
    q7n::qd::SavedGWorld saved;
    SetGWorld(thumbWorld, nullptr);
    DrawPicture(thumbPicture, &pictureFrame);
    // White pixels of the picture are left out of the mask, so they come out transparent around
    // the thumb.
    thumbMask = myBitMapToRegion(GetGWorldPixMap(thumbWorld), pictureFrame, kRgnSelectNotWhite);
    if (thumbMask == nullptr) thumbMask = NewRgn();
    // The mask was made from a picture at the origin. Draw moves it by the difference from this
    // point, so the two must be set together.
    thumbMaskAt = Point{0, 0};
    innerMask = NewRgn();
    CopyRgn(thumbMask, innerMask);

    shadowRect = pictureFrame;
    // A 20 by 12 thumb gets a shadow world from -2 to 22 across and -2 to 14 down, with the grey
    // silhouette still at the origin inside it.
    InsetRect(&shadowRect, short(-kShadowGrow), short(-kShadowGrow));
    shadowWorld = newSliderWorld(shadowRect);
    if (shadowWorld == nullptr) return;
    SetGWorld(shadowWorld, nullptr);
    RGBForeColor(&kShadowGrey);
    PaintRgn(thumbMask);
    RGBForeColor(&kSliderBlack);
    GradeBig(GetGWorldPixMap(shadowWorld), &shadowRect, kShadowBlur, 0);
}

// Settles the final frame before it makes any world over it: the thumb first, since its size can
// enlarge the frame, then the room for marks, then the worlds.
void CSlider::MakeWorld() {
    MakeThumb();
    if (thumbWorld != nullptr) {
        // Centring also fixes the thumb's position across the rail, which CalcThumbRect never
        // changes. The union makes room for a thumb larger than the frame: a thumb 16 high on a
        // frame 10 high adds 3 pixels above and 3 below.
        centerRectRect(&frame, &thumbRect);
        UnionRect(&frame, &thumbRect, &frame);
    }
    // Marks reach as far as the pixel line at thumb edge + 3, so they need 4 pixels beyond the
    // thumb. Without marks, 2 pixels are added.
    const short tickRoom = indicator != 0 ? 4 : 2;
    if (vertical)
        frame.right = short(frame.right + tickRoom);
    else
        frame.bottom = short(frame.bottom + tickRoom);

    sliderWorld = newSliderWorld(frame);
    if (sliderWorld != nullptr) MakeRail();

    CGrafPtr port = ownerWin != nullptr ? ownerWin->port : nullptr;
    backColor = kSliderWhite;
    if (port != nullptr) {
        q7n::qd::SavedGWorld saved;
        // GetBackColor reads the current port, so the window's port has to be current here. Colour
        // and pattern are taken once per build; a later change of the window's background shows
        // only after a rebuild.
        SetGWorld(port, nullptr);
        GetBackColor(&backColor);
        backPattern = copyBackPattern(port);
    }
    backWorld = newSliderWorld(frame);
    if (backWorld != nullptr) {
        q7n::qd::SavedGWorld saved;
        SetGWorld(backWorld, nullptr);
        // The pattern wins over the colour, because backPattern is non-null only when the window's
        // background is more than one plain colour.
        if (backPattern != nullptr) {
            FillCRect(&frame, backPattern);
        } else {
            RGBBackColor(&backColor);
            EraseRect(&frame);
            RGBBackColor(&kSliderWhite);
        }
    }
}

void CSlider::MakeRail() {
    if (vertical)
        MakeRail_vertical();
    else
        MakeRail_horizontal();
}

// The rail is built in sliderWorld: the picture's first third at the start, its last third at the
// far end of the frame and its middle third stretched between them. The thirds are read from a
// world of the picture's own, so a frame shorter than the picture cannot overwrite a part before
// it is copied.
// The rail picture drawn into a world of its own size at the origin (pic receives its bounds);
// null when the picture or the world is missing.
static GWorldPtr railPictureWorld(short pictureId, Rect* pic) {
    PicHandle picture = GetPicture(pictureId);
    if (picture == nullptr) return nullptr;
    QDGetPictureBounds(picture, pic);
    // Moves the bounds to the origin, so the callers can count the thirds from 0.
    OffsetRect(pic, short(-pic->left), short(-pic->top));
    GWorldPtr source = newSliderWorld(*pic);
    if (source == nullptr) return nullptr;
    q7n::qd::SavedGWorld saved;
    SetGWorld(source, nullptr);
    DrawPicture(picture, pic);
    return source;
}

// Copies the first, middle and last thirds of the rail picture to their places in the slider's
// world (a middle place of no length is left out) and frees the picture's world.
static void copyRailThirds(GWorldPtr source, GWorldPtr world, const Rect (&from)[3], const Rect (&to)[3]) {
    {
        q7n::qd::SavedGWorld saved;
        SetGWorld(source, nullptr);
        for (int i = 0; i < 3; ++i) {
            if (i == 1 && (to[1].right <= to[1].left || to[1].bottom <= to[1].top)) continue;
            CopyBits(sliderBits(source), sliderBits(world), &from[i], &to[i], srcCopy, nullptr);
        }
    }
    // The inner block has ended, so the port that was current before is back and the world being
    // freed is no longer the current one.
    DisposeGWorld(source);
}

// The rail, cut to the frame, kept in a world of its own with the mask of its drawn pixels.
void CSlider::KeepRailInFrame() {
    Rect inFrame{};
    // When the rail misses the frame, railWorld and railMask stay null and Draw leaves the rail
    // out.
    if (!SectRect(&railRect, &frame, &inFrame)) return;
    railRect = inFrame;
    railWorld = newSliderWorld(railRect);
    if (railWorld == nullptr) return;
    CopyBits(sliderBits(sliderWorld), sliderBits(railWorld), &railRect, &railRect, srcCopy, nullptr);
    railMask = myBitMapToRegion(GetGWorldPixMap(railWorld), railRect, kRgnSelectNotWhite);
}

void CSlider::MakeRail_horizontal() {
    if (sliderWorld == nullptr) return;
    Rect pic{};
    GWorldPtr source = railPictureWorld(railPictureId, &pic);
    if (source == nullptr) return;
    // The strip for marks is left out, so the rail is centred on the part above it. With 20 usable
    // rows and a picture 8 high the rail starts 6 rows down.
    const short usable = short(rectHeight(frame) - (indicator != 0 ? 4 : 0));
    const short w = rectWidth(pic);
    const short third = short(w / 3);
    const short top = short(frame.top + (usable - rectHeight(pic)) / 2);
    railRect = Rect{top, frame.left, short(top + rectHeight(pic)), frame.right};
    const Rect firstTo{railRect.top, railRect.left, railRect.bottom, short(railRect.left + third)};
    const Rect lastTo{railRect.top, short(railRect.right - third), railRect.bottom, railRect.right};
    // A picture 32 wide has a third of 10: columns 0 to 10, 10 to 22 and 22 to 32, the middle
    // taking the remainder. In a frame 200 wide the ends keep their 10 pixels and the middle is
    // stretched to 180.
    const Rect from[3] = {Rect{0, 0, pic.bottom, third}, Rect{0, third, pic.bottom, short(w - third)},
                          Rect{0, short(w - third), pic.bottom, w}};
    const Rect to[3] = {firstTo, Rect{railRect.top, firstTo.right, railRect.bottom, lastTo.left}, lastTo};
    copyRailThirds(source, sliderWorld, from, to);
    KeepRailInFrame();
}

// The horizontal build with the axes exchanged: the first third goes to the top, the last to the
// bottom, and the marks' strip is taken off the right side.
void CSlider::MakeRail_vertical() {
    if (sliderWorld == nullptr) return;
    Rect pic{};
    GWorldPtr source = railPictureWorld(railPictureId, &pic);
    if (source == nullptr) return;
    const short usable = short(rectWidth(frame) - (indicator != 0 ? 4 : 0));
    const short h = rectHeight(pic);
    const short third = short(h / 3);
    const short left = short(frame.left + (usable - rectWidth(pic)) / 2);
    railRect = Rect{frame.top, left, frame.bottom, short(left + rectWidth(pic))};
    const Rect firstTo{railRect.top, railRect.left, short(railRect.top + third), railRect.right};
    const Rect lastTo{short(railRect.bottom - third), railRect.left, railRect.bottom, railRect.right};
    const Rect from[3] = {Rect{0, 0, third, pic.right}, Rect{third, 0, short(h - third), pic.right},
                          Rect{short(h - third), 0, h, pic.right}};
    const Rect to[3] = {firstTo, Rect{firstTo.bottom, railRect.left, lastTo.top, railRect.right}, lastTo};
    copyRailThirds(source, sliderWorld, from, to);
    KeepRailInFrame();
}

// Turns value into a thumb position along the rail and leaves the other axis as MakeWorld set it.
// A value outside the range is only held at the end for display; value itself is not changed. An
// empty range is caught before the division.
void CSlider::CalcThumbRect() {
    const Rect t = thumbFrame();
    const long range = long(max) - min;
    if (!vertical) {
        const long travel = rectWidth(frame) - 2L * sideMargin - rectWidth(t);
        long offset = 0;
        if (range == 0 || value < min)
            offset = 0;
        else if (value > max)
            offset = travel;
        else
            offset = (long(value) - min) * travel / range;
        const short left = short(frame.left + sideMargin + offset);
        thumbRect.right = short(left + rectWidth(t));
        thumbRect.left = left;
    } else {
        // Upright sliders have max at the top, so the offset counts down from max: value 25 of 0
        // to 100 over a travel of 170 gives 75 * 170 / 100 = 127.
        const long travel = rectHeight(frame) - 2L * sideMargin - rectHeight(t);
        long offset = 0;
        if (range == 0 || value > max)
            offset = 0;
        else if (value < min)
            offset = travel;
        else
            offset = (long(max) - value) * travel / range;
        const short top = short(frame.top + sideMargin + offset);
        thumbRect.bottom = short(top + rectHeight(t));
        thumbRect.top = top;
    }
}

// Composes the whole picture in sliderWorld and copies it to the window in one step, so the layers
// are not seen building up. Without a sliderWorld it does nothing, which lets the setters be
// called before NewSlider.
void CSlider::Draw() {
    if (sliderWorld == nullptr) return;
    CGrafPtr port = ownerWin != nullptr ? ownerWin->port : nullptr;
    q7n::qd::SavedGWorld saved;
    if (!visible) {
        if (port != nullptr) {
            SetGWorld(port, nullptr);
            EraseRect(&frame);
            host::windowDrawn(ownerWin);
        }
        return;
    }
    SetGWorld(sliderWorld, nullptr);
    ClipRect(&frame);
    // The background covers the previous thumb, text and marks; the rail then goes over it through
    // its mask.
    if (backWorld != nullptr)
        CopyBits(sliderBits(backWorld), sliderBits(sliderWorld), &frame, &frame, srcCopy, nullptr);
    if (railWorld != nullptr && railMask != nullptr)
        CopyBits(sliderBits(railWorld), sliderBits(sliderWorld), &railRect, &railRect, srcCopy, railMask);

    if (thumbWorld != nullptr) {
        CalcThumbRect();
        const Rect t = thumbFrame();
        // The mask's own bounds are those of the drawn pixels, which may lie inside the picture's
        // frame: it follows the frame's moves instead.
        OffsetRgn(thumbMask, short(thumbRect.left - thumbMaskAt.h), short(thumbRect.top - thumbMaskAt.v));
        // Point takes v before h, hence top first. Each Draw shifts the mask by the move since the
        // last one, so this must be stored whenever the mask is moved.
        thumbMaskAt = Point{thumbRect.top, thumbRect.left};
        if (shadowWorld != nullptr) {
            // shadowRect starts 2 pixels before the silhouette, but its corner is put on the
            // thumb's corner, so the shadow lands 2 pixels right of and below the thumb.
            const Rect shadowTo{thumbRect.top, thumbRect.left, short(thumbRect.top + rectHeight(shadowRect)),
                                short(thumbRect.left + rectWidth(shadowRect))};
            // adMin keeps the darker value per channel, so the white around the shadow leaves the
            // rail and background as they are.
            CopyBits(sliderBits(shadowWorld), sliderBits(sliderWorld), &shadowRect, &shadowTo, adMin,
                     nullptr);
        }
        // OpColor supplies the weights for the blend copy. The thumb is first blended over its
        // full mask and then drawn solid one pixel further in, which leaves a soft edge one pixel
        // wide.
        OpColor(&shadeColor);
        CopyBits(sliderBits(thumbWorld), sliderBits(sliderWorld), &t, &thumbRect, blend, thumbMask);
        CopyRgn(thumbMask, innerMask);
        InsetRgn(innerMask, 1, 1);
        // The clip confines the pressed picture and the thumb's text to the inside of the thumb.
        SetClip(innerMask);
        // When the pressed picture cannot be loaded, the normal thumb is drawn instead.
        PicHandle pressedPicture = pressed ? GetPicture(thumbPressedPictureId) : nullptr;
        if (pressedPicture != nullptr)
            DrawPicture(pressedPicture, &thumbRect);
        else
            CopyBits(sliderBits(thumbWorld), sliderBits(sliderWorld), &t, &thumbRect, srcCopy, innerMask);
        DrawThumbContent();
        // The marks lie outside the thumb, so the clip has to be widened to the frame again before
        // they are drawn.
        ClipRect(&frame);
        DrawIndicator();
    }

    // Comes after all other layers, so thumb, text and marks fade together with the rail.
    if (!active && backWorld != nullptr) {
        OpColor(&kFadeWeight);
        CopyBits(sliderBits(backWorld), sliderBits(sliderWorld), &frame, &frame, blend, nullptr);
    }

    if (port == nullptr) return;
    SetGWorld(port, nullptr);
    RGBColor windowBack{};
    // The window's own background colour would tint the copy, so it is white for the copy and put
    // back afterwards.
    GetBackColor(&windowBack);
    RGBBackColor(&kSliderWhite);
    CopyBits(sliderBits(sliderWorld), reinterpret_cast<const BitMap*>(*GetPortPixMap(port)), &frame, &frame,
             srcCopy, nullptr);
    RGBBackColor(&windowBack);
    host::windowDrawn(ownerWin);
}

// Marks lie on the line of the thumb centre's positions; a single mark stands at the middle of the
// travel, where the thumb sits for a value halfway through the range.
void CSlider::DrawIndicator() {
    if (indicator < 1) return;
    const Rect t = thumbFrame();
    const long length = vertical ? rectHeight(t) : rectWidth(t);
    const long travel = (vertical ? rectHeight(frame) : rectWidth(frame)) - 2L * sideMargin - length;
    const long start = (vertical ? frame.top : frame.left) + sideMargin + length / 2;
    PenNormal();
    for (short i = 0; i < indicator; ++i) {
        // Five marks over a travel of 170 stand at offsets 0, 42, 85, 127 and 170. The single mark
        // is a case of its own because the general formula would divide by zero.
        const long at = indicator == 1 ? start + travel / 2 : start + i * travel / (indicator - 1);
        const short p = short(at);
        if (vertical) {
            // Measured from the thumb's edge across the rail, which stays put while the thumb
            // moves, so the marks stay in line.
            const short r = thumbRect.right;
            drawTickLine(short(r + 1), p, short(r + 1), short(p + 2), kSliderWhite);
            drawTickLine(short(r + 2), p, short(r + 2), short(p + 2), kSliderWhite);
            // Drawn after the white lines on purpose: it covers the last two pixels of the second
            // one.
            drawTickLine(short(r + 2), short(p + 1), short(r + 2), short(p + 2), kSliderBlack);
            drawTickLine(short(r + 3), short(p + 1), short(r + 3), short(p + 2), kTickGrey);
        } else {
            const short b = thumbRect.bottom;
            drawTickLine(p, short(b + 1), short(p + 2), short(b + 1), kSliderWhite);
            drawTickLine(p, short(b + 2), short(p + 2), short(b + 2), kSliderWhite);
            drawTickLine(short(p + 1), short(b + 2), short(p + 2), short(b + 2), kSliderBlack);
            drawTickLine(short(p + 1), short(b + 3), short(p + 2), short(b + 3), kTickGrey);
        }
    }
    RGBForeColor(&kSliderBlack);
}

std::string CSlider::ValueText() const {
    if (viewPercent == 0) return decimal(value);
    // A slider without a range shows the start of the scale.
    if (max == min) return "0";
    // With viewPercent 100 and a range of 0 to 255, value 128 gives 50.2, then 50.7 with the
    // rounding half, and shows "50".
    const double scaled = double(viewPercent) * (double(value) - min) / (double(max) - min) + 0.5;
    // A value outside the range cannot show more than the scale's end. The min and max pair keeps
    // the limits in order for a negative viewPercent too.
    const long shown = std::clamp(long(std::trunc(scaled)), std::min(0L, long(viewPercent)),
                                  std::max(0L, long(viewPercent)));
    return decimal(shown);
}

void CSlider::DrawThumbText(const std::string& text) {
    thumbText = text;
    Str255 pascal{};
    q7n::toPascal(text, pascal);
    TextSize(kThumbTextSize);
    Rect box = thumbRect;
    Point at = centerText(&box, pascal);
    at.v = short(at.v - 3);
    RGBForeColor(&kSliderWhite);
    // White goes first, one pixel to the right, and black over it, which gives the text a light
    // edge.
    MoveTo(short(at.h + 1), at.v);
    DrawString(pascal);
    RGBForeColor(&kSliderBlack);
    MoveTo(at.h, at.v);
    DrawString(pascal);
}

void CSlider::DrawThumbContent() {
    DrawThumbText(ValueText());
}

void CcontrastSlider::DrawThumbContent() {
    DrawThumbText(contrastThumbText(value, max));
}

void CHusSlider::DrawThumbContent() {
    DrawThumbText(hueThumbText(value, min, max, displayMode));
}

void CSatuSlider::DrawThumbContent() {
    DrawThumbText(saturationThumbText(value, min, displayMode));
}

// Follows the mouse until the button is released and returns 1, even if the value did not change;
// returns 0 when inactive, without a thumb, or when p misses it. p is in the window's local
// coordinates, and the thumb's place is the one the last Draw computed.
short CSlider::Traking(Point p) {
    if (!active || thumbWorld == nullptr || !PtInRect(p, &thumbRect)) return 0;
    const Rect t = thumbFrame();
    const short thumbLength = vertical ? rectHeight(t) : rectWidth(t);
    const short centre = vertical ? short((thumbRect.top + thumbRect.bottom) / 2)
                                  : short((thumbRect.left + thumbRect.right) / 2);
    // Keeps the distance between mouse and thumb centre, so the thumb does not jump when grabbed.
    // With the centre at 100 and a click at 96, grab is 4, and a mouse at 110 puts the centre at
    // 114.
    const short grab = short(centre - (vertical ? p.v : p.h));
    pressed = 1;
    Draw();
    CGrafPtr port = ownerWin != nullptr ? ownerWin->port : nullptr;
    const long range = long(max) - min;
    const long travel = (vertical ? rectHeight(frame) : rectWidth(frame)) - 2L * sideMargin - thumbLength;
    while (Button()) {
        Point mouse{};
        {
            q7n::qd::SavedGWorld saved;
            // GetMouse answers in the current port's coordinates, so the window's port is made
            // current for the call.
            if (port != nullptr) SetGWorld(port, nullptr);
            GetMouse(&mouse);
        }
        const long c = (vertical ? mouse.v : mouse.h) + grab;
        double g = 0;
        if (range != 0 && travel > 0) {
            // The reverse of CalcThumbRect, measured from the end where min lies: the bottom when
            // upright, else the left. A centre at 100 with frame left 0, margin 5 and thumb 20
            // gives 85; over a travel of 170 and a range of 100 that is 50.
            const long along = vertical ? frame.bottom - c - sideMargin - thumbLength / 2
                                        : c - frame.left - sideMargin - thumbLength / 2;
            g = std::trunc(double(along) * double(range) / double(travel) + 0.5);
        }
        long next = long(min) + long(g);
        const long realRange = long(realMax) - realMin;
        // A real range of no width has no steps to snap to.
        if (next != value && (realMin != 0 || realMax != 0) && realRange > 0 && realRange < range) {
            // Snaps to the steps of a coarser real range. Range 100 over a real range of 4 gives
            // steps of 25, so g = 40 goes to step 2 and the value becomes 50.
            const double step = double(range) / double(realRange);
            next = long(min) + long(std::trunc(std::trunc(g / step + 0.5) * step + 0.5));
        }
        if (next != value) {
            // The mouse may go past the ends of the rail, so the value is held inside the range,
            // whichever of min and max is larger.
            value = SInt32(std::clamp(next, std::min<long>(min, max), std::max<long>(min, max)));
            Draw();
        }
        // Called on each pass while the button is down, changed value or not, and after the
        // redraw, so it sees the value now shown.
        if (trackAction != nullptr) trackAction(this);
        // Waits a tick per pass, so the loop does not run at full speed while the mouse is still.
        time::sleepTicks(1);
    }
    pressed = 0;
    Draw();
    return 1;
}

// Stores v without limiting it to the range; only the drawn thumb position is held at the ends,
// and GetValue returns v as given.
void CSlider::SetValue(long v) {
    value = SInt32(v);
    Draw();
}
long CSlider::GetValue() {
    return value;
}
void CSlider::SetMax(long v) {
    max = SInt32(v);
    Draw();
}
long CSlider::GetMax() {
    return max;
}
void CSlider::SetMin(long v) {
    min = SInt32(v);
    Draw();
}
long CSlider::GetMin() {
    return min;
}
// Sets both ends before the one redraw, so no picture is drawn with one new and one old limit.
void CSlider::SetMinMax(long newMin, long newMax) {
    min = SInt32(newMin);
    max = SInt32(newMax);
    Draw();
}
// Needs no redraw, because only Traking reads these two. Setting both to 0 turns the snapping off.
void CSlider::SetMinMaxReal(long newMin, long newMax) {
    realMin = SInt32(newMin);
    realMax = SInt32(newMax);
}
void CSlider::SetVisible(unsigned char v) {
    visible = v;
    Draw();
}
unsigned char CSlider::GetVisible() {
    return visible;
}
void CSlider::SetActive(unsigned char v) {
    active = v;
    Draw();
}
unsigned char CSlider::GetActive() {
    return active;
}

// Starts again from bounds; building on the enlarged frame would add the room for marks once more
// at each rebuild. Before the first build there is nothing to redo, and the setters below just
// store their value for NewSlider.
void CSlider::rebuild() {
    if (sliderWorld == nullptr) return;
    frame = bounds;
    Dispose();
    MakeWorld();
    Draw();
}

void CSlider::SetNewThumbPic(short id) {
    thumbPictureId = id;
    // The pressed picture is expected under the number right after the normal one.
    thumbPressedPictureId = short(id + 1);
    rebuild();
}

void CSlider::SetNewRailPic(short id) {
    railPictureId = id;
    rebuild();
}

void CSlider::SetIndicator(short count) {
    indicator = count;
    // The number of marks decides the room added to the frame and the rail's centring, so a plain
    // redraw would not be enough.
    rebuild();
}

void CSlider::SetSideMargin(short pixels) {
    sideMargin = pixels;
    rebuild();
}

} // namespace q7n::ui
