// Drawn button lists: building the looks of LED and picture buttons, drawing them, following the
// mouse over them and the list's accessors by button ID.
//
// Invariants: a button's looks and glow frames have the button rectangle's size, so each is
// copied whole onto the rectangle; the hit region is moved onto the rectangle (PlaceHitRegion)
// before it is drawn through or tested, so it always stands where the button is drawn. The
// owner's source world of a picture button is read during set-up only and never released here.
#include "ui/button_lists.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "imaging/fill/shape_measures.h"
#include "platform/base/pascal_strings.h"
#include "platform/qd/marks.h"
#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "platform/ui/dialog_items.h"
#include "ui/window_host_impl.h"

namespace q7n::ui {
namespace {

constexpr RGBColor kButtonWhite{0xFFFF, 0xFFFF, 0xFFFF};
constexpr RGBColor kButtonBlack{0, 0, 0};
constexpr RGBColor kButtonDimGrey{52428, 52428, 52428};
constexpr RGBColor kBlinkDotBlue{0, 0, 0xFFFF};
constexpr short kLEDWorldDepth = 16;
constexpr short kPicButtonWorldDepth = 32;
constexpr short kOffTintLevel = 170;
constexpr short kOnTintLevel = 200;
// Glow frame i is overlaid at level 101 + 3 * i, so the first three get 101, 104 and 107.
constexpr short kGlowBaseLevel = 101;
constexpr short kGlowLevelStep = 3;
constexpr UInt32 kBlinkSpacingTicks = 15;
// Base lines of the labels above the centred origin: the on look's sits one pixel lower.
constexpr short kPlainLabelRise = 4;
constexpr short kBoldLabelRise = 3;

// The toolbox calls take a BitMap pointer, so the world's pixel map is passed under that type;
// nothing is converted or copied.
const BitMap* buttonBits(GWorldPtr world) {
    return reinterpret_cast<const BitMap*>(*GetGWorldPixMap(world));
}

bool emptyButtonRect(const Rect& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

Rect worldBounds(GWorldPtr world) {
    Rect r{};
    GetPortBounds(world, &r);
    return r;
}

// A world of the depth over r, erased white; null when r is empty or the world cannot be made.
GWorldPtr newButtonWorld(short depth, const Rect& r) {
    if (emptyButtonRect(r)) return nullptr;
    GWorldPtr world = nullptr;
    // The world keeps r's own coordinates, so a look made over a button's window rectangle is
    // drawn into with that same rectangle.
    if (NewGWorld(&world, depth, &r, nullptr, nullptr, 0) != noErr) return nullptr;
    q7n::qd::SavedGWorld saved;
    SetGWorld(world, nullptr);
    RGBBackColor(&kButtonWhite);
    EraseRect(&r);
    return world;
}

// Skips null and leaves null behind, so it can be called on a world that was never made or is
// already gone. The failure paths and repeated set-ups depend on this.
void disposeButtonWorld(GWorldPtr& world) {
    if (world != nullptr) DisposeGWorld(world);
    world = nullptr;
}

// The off, on and dimmed looks and the one-bit mask of a button of the frame's size. When one
// cannot be made none is kept and the source the looks were to come from is disposed too.
bool newButtonLooks(short depth, const Rect& frame, GWorldPtr& off, GWorldPtr& on, GWorldPtr& dim,
                    GWorldPtr& mask, GWorldPtr& source) {
    // All four are tried before the one test, so after a failure some may be made and others null;
    // the caller gets every one of them back as null.
    off = newButtonWorld(depth, frame);
    on = newButtonWorld(depth, frame);
    dim = newButtonWorld(depth, frame);
    mask = newButtonWorld(1, frame);
    if (off != nullptr && on != nullptr && dim != nullptr && mask != nullptr) return true;
    disposeButtonWorld(off);
    disposeButtonWorld(on);
    disposeButtonWorld(dim);
    disposeButtonWorld(mask);
    disposeButtonWorld(source);
    return false;
}

void disposeButtonRgn(RgnHandle& rgn) {
    if (rgn != nullptr) DisposeRgn(rgn);
    rgn = nullptr;
}

// The picture drawn at (0, 0) into an erased world of its own size; null without it.
GWorldPtr buttonPictureWorld(PicHandle picture, short depth) {
    if (picture == nullptr) return nullptr;
    Rect frame{};
    QDGetPictureBounds(picture, &frame);
    // Moves the frame to the origin and keeps its size: left 20, top 10, right 110, bottom 40
    // becomes 0, 0, 90, 30.
    OffsetRect(&frame, short(-frame.left), short(-frame.top));
    GWorldPtr world = newButtonWorld(depth, frame);
    if (world == nullptr) return nullptr;
    q7n::qd::SavedGWorld saved;
    SetGWorld(world, nullptr);
    DrawPicture(picture, &frame);
    return world;
}

// The black pixels of a one-bit world as a new region; null when it cannot be made.
RgnHandle maskRegion(GWorldPtr mask) {
    RgnHandle rgn = NewRgn();
    if (rgn == nullptr) return nullptr;
    // Disposing also nulls rgn, so the return below hands back null after a failure.
    if (BitMapToRegion(rgn, buttonBits(mask)) != noErr) disposeButtonRgn(rgn);
    return rgn;
}

// Writes the label centred on r of the world, its base line rise pixels above the centred origin,
// in black on white.
void drawButtonLabel(GWorldPtr world, const Rect& r, const char* name, short face, short rise) {
    if (name == nullptr || name[0] == '\0') return;
    q7n::qd::SavedGWorld saved;
    SetGWorld(world, nullptr);
    Str255 label{};
    // A Pascal string has one length byte and room for 255 more, so longer names are cut here.
    q7n::toPascal(std::string_view(name, strnlen(name, 255)), label);
    RGBBackColor(&kButtonWhite);
    RGBForeColor(&kButtonBlack);
    TextFace(face);
    // centerText takes a pointer to a rectangle that is not const, so it is given a copy.
    Rect box = r;
    const Point at = centerText(&box, label);
    MoveTo(at.h, short(at.v - rise));
    DrawString(label);
    TextFace(normal);
}

// The window showing the port sees its new pixels.
void showButtonPort(GrafPtr port) {
    // A port that belongs to no window, such as an offscreen one, matches nothing here and no
    // window is told.
    for (WindowRef w : windowOrder())
        if (w != nullptr && w->port == port) host::windowDrawn(w);
}

// The three places of an LED button: left cap, middle, right cap; each the full height, the caps
// half the smaller of the button's height and width wide.
struct LEDParts {
    Rect part[3];
};

LEDParts ledParts(const Rect& r) {
    // A button 100 wide and 20 high has c = 10: caps at 0 to 10 and 90 to 100, middle from 10 to
    // 90. The caps keep their width however long the button is; only the middle grows.
    const short c = short(std::min(r.bottom - r.top, r.right - r.left) / 2);
    return LEDParts{{Rect{r.top, r.left, r.bottom, short(r.left + c)},
                     Rect{r.top, short(r.left + c), r.bottom, short(r.right - c)},
                     Rect{r.top, short(r.right - c), r.bottom, r.right}}};
}

// Stretches the three pieces of one grid row of the picture world onto the parts of a world.
void stretchLEDRow(GWorldPtr picture, GWorldPtr to, short row, const LEDParts& parts) {
    const Rect pic = worldBounds(picture);
    // Whole-number thirds: a picture 92 wide gives pieces of 30, and its last two columns are not
    // used.
    const short w = short((pic.right - pic.left) / 3);
    const short h = short((pic.bottom - pic.top) / 3);
    q7n::qd::SavedGWorld saved;
    SetGWorld(to, nullptr);
    for (short col = 0; col < 3; ++col) {
        const Rect& part = parts.part[col];
        if (emptyButtonRect(part)) continue;
        const Rect piece{short(row * h), short(col * w), short((row + 1) * h), short((col + 1) * w)};
        CopyBits(buttonBits(picture), buttonBits(to), &piece, &part, srcCopy, nullptr);
    }
}

} // namespace

// --- CBTNode ---

CBTNode::~CBTNode() {
    disposeButtonWorld(offWorld);
    disposeButtonWorld(onWorld);
    disposeButtonWorld(dimWorld);
    disposeButtonRgn(hitRgn);
    disposeButtonRgn(findRgn);
}

// rgnPos remembers where the region stands, so it moves only by the difference. With rgnPos at 0,
// 0 and the button at left 40, top 12 it moves by 40 and 12; the next call finds the corners equal
// and does nothing. Without the update at the end each call would push it further away.
void CBTNode::PlaceHitRegion() {
    if (hitRgn == nullptr) return;
    if (rgnPos.left == rect.left && rgnPos.top == rect.top) return;
    OffsetRgn(hitRgn, short(rect.left - rgnPos.left), short(rect.top - rgnPos.top));
    rgnPos = rect;
}

bool CBTNode::HitInside(Point p) {
    // A button whose set-up failed has no region, so no point counts as inside it.
    if (hitRgn == nullptr) return false;
    PlaceHitRegion();
    return PtInRgn(p, hitRgn);
}

void CBTNode::Draw() {
    if (!visible || (state & kBTHidden) != 0 || port == nullptr) return;
    q7n::qd::SavedGWorld saved;
    SetGWorld(port, nullptr);
    RGBColor back{};
    GetBackColor(&back);
    // CopyBits tints what it copies by the port's fore and back colours, so the background is
    // white during the copy and the port's own colour is put back at the end.
    RGBBackColor(&kButtonWhite);
    RgnHandle savedClip = nullptr;
    if (hitRgn != nullptr) {
        PlaceHitRegion();
        savedClip = NewRgn();
        if (savedClip != nullptr) GetClip(savedClip);
        SetClip(hitRgn);
    }
    if ((type & kBTImageless) == 0) {
        Rect target = rect;
        // Only the picture moves down a pixel, while the mask stays, so a pressed button does not
        // paint outside its outline.
        if (pressing && pressShift != 0) OffsetRect(&target, 0, 1);
        // Dimmed goes before on: a button that is both shows its dimmed look.
        GWorldPtr image = (state & kBTDimmed) != 0 ? dimWorld : (state & kBTOn) != 0 ? onWorld : offWorld;
        if (image != nullptr) {
            const Rect from = worldBounds(image);
            // The toolbox copy does not read the port's clip: the hit region masks it instead.
            CopyBits(buttonBits(image), reinterpret_cast<const BitMap*>(*GetPortPixMap(port)), &from, &target,
                     srcCopy, hitRgn);
        }
    }
    if (savedClip != nullptr) {
        SetClip(savedClip);
        DisposeRgn(savedClip);
    }
    // Set even for an imageless button or one without its look, but not when the early return
    // above was taken.
    drawed = 1;
    RGBBackColor(&back);
    showButtonPort(port);
}

// The pressed flag is up for this one draw only, so any later Draw() puts the button back
// unshifted.
void CBTNode::DrawPressed() {
    pressing = 1;
    Draw();
    pressing = 0;
}

// One round of waiting, false when the tracking is over. The point read in that last round is not
// tested by the callers' loops, so the result rests on where the mouse was one round before the
// release.
bool CBTNode::TrackStep(Point* p) {
    time::sleepTicks(1);
    {
        // GetMouse answers in the coordinates of the current port, and the hit region is in those
        // of the button's port.
        q7n::qd::SavedGWorld saved;
        if (port != nullptr) SetGWorld(port, nullptr);
        GetMouse(p);
    }
    if (!Button()) return false;
    // With a limit of 30 and a start at tick 1000 the hold ends at tick 1030. The unsigned
    // difference stays right when the tick count wraps round.
    if (holdLimit > 0 && time::ticks() - trackStart_ >= UInt32(holdLimit)) {
        held = 1;
        return false;
    }
    return true;
}

// The first round uses the pressed point, so a click released before the first poll still counts.
void CBTNode::TrackPush(Point p) {
    do {
        // The state changes only when the mouse crosses the region's edge, so the button is
        // redrawn at crossings and not in every round.
        const bool in = HitInside(p);
        if (in && state == kBTOff) {
            state = kBTOn;
            DrawPressed();
        } else if (!in && state == kBTOn) {
            state = kBTOff;
            Draw();
        }
    } while (TrackStep(&p));
}

short CBTNode::Tracking(Point p) {
    // The kinds are bits and are tried in turn: push, toggle, radio, hot area. One that does not
    // end in a click falls through to the next, and 0 means no click.
    if ((type & kBTInactive) != 0 || (state & (kBTDimmed | kBTHidden)) != 0) return 0;
    // Cleared at the start, so that afterwards it tells whether this press ended by reaching the
    // hold limit.
    held = 0;
    trackStart_ = time::ticks();

    if ((type & kBTPush) != 0) {
        TrackPush(p);
        // Draws the button again without the press shift, while it still shows its on look.
        Draw();
        if (state != kBTOff) {
            // A push button does not stay on: it goes back to off before its ID is returned, so it
            // never turns off others of its group.
            state = kBTOff;
            Draw();
            return ID;
        }
    }

    if ((type & kBTToggle) != 0) {
        const SInt16 start = state;
        // The value the button takes while the mouse is inside: an off button shows on, any other
        // shows off. Leaving the region brings back start, and a release there counts as no
        // change.
        const SInt16 pressedValue = start == kBTOff ? kBTOn : kBTOff;
        do {
            const bool in = HitInside(p);
            if (in && state == (start != kBTOff ? kBTOn : kBTOff)) {
                state = pressedValue;
                DrawPressed();
            } else if (!in && state != start) {
                state = start;
                Draw();
            }
        } while (TrackStep(&p));
        Draw();
        if (state != start) return ID;
    }

    if ((type & kBTRadio) != 0) {
        // A lit radio button is not turned off by a click, but its ID is still returned. With a
        // hold limit it first waits for the release or the limit, so that held can be set.
        if (state == kBTOn && HitInside(p)) {
            if (holdLimit > 0) {
                while (Button()) {
                    if (time::ticks() - trackStart_ >= UInt32(holdLimit)) {
                        held = 1;
                        break;
                    }
                    time::sleepTicks(1);
                }
            }
            return ID;
        }
        if (state == kBTOff) {
            TrackPush(p);
            Draw();
            // Unlike a push button it stays on; FindButtons then turns off the others of its group
            // through OnlyConnect.
            if (state == kBTOn) return ID;
        }
    }

    // Answers at once, without waiting for the release.
    if ((type & kBTHotArea) != 0 && HitInside(p)) return ID;
    return 0;
}

// --- CLDBTNode ---

CLDBTNode::~CLDBTNode() {
    DisposeGlowFrames();
}

void CLDBTNode::DisposeGlowFrames() {
    for (GWorldPtr& frame : glowFrames) disposeButtonWorld(frame);
    // With no frames counted Blink() returns at once, so it cannot reach a disposed frame.
    frameCount = 0;
}

void CLDBTNode::SetUp(CBTParam* param) {
    if (param == nullptr) return;
    type = param->type;
    state = param->state;
    ID = param->ID;
    rect = param->rect;
    port = param->port;
    std::memcpy(name, param->name, sizeof name);
    // The last byte is forced to zero, so a name that fills the whole array still ends.
    name[sizeof name - 1] = '\0';
    lampColor = param->lampColor;
    // A second set-up rebuilds rather than leaking the first one's looks.
    disposeButtonWorld(offWorld);
    disposeButtonWorld(onWorld);
    disposeButtonWorld(dimWorld);
    disposeButtonRgn(hitRgn);
    DisposeGlowFrames();
    frameIndex = 0;
    frameStep = 0;
    // The first glow step comes at least one blink spacing after set-up.
    lastBlink = time::ticks();

    // The picture is a grid of three by three pieces: off in the top row, on in the middle, mask
    // at the bottom, each row holding left cap, middle and right cap. Without the picture the
    // button keeps its fields but has no looks and cannot be hit.
    GWorldPtr picture = buttonPictureWorld(GetPicture(param->picID), kLEDWorldDepth);
    if (picture == nullptr) return;
    GWorldPtr mask = nullptr;
    // On failure newButtonLooks has already disposed the picture, so returning here leaks nothing.
    if (!newButtonLooks(kLEDWorldDepth, rect, offWorld, onWorld, dimWorld, mask, picture)) return;

    const LEDParts parts = ledParts(rect);
    stretchLEDRow(picture, offWorld, 0, parts);
    stretchLEDRow(picture, onWorld, 1, parts);
    // The dimmed look starts from the off row and is greyed at the end.
    stretchLEDRow(picture, dimWorld, 0, parts);
    // A button no wider than high has no middle: its mask is the oval filling it.
    if (emptyButtonRect(parts.part[1])) {
        q7n::qd::SavedGWorld saved;
        SetGWorld(mask, nullptr);
        RGBForeColor(&kButtonBlack);
        PaintOval(&rect);
    } else {
        stretchLEDRow(picture, mask, 2, parts);
    }
    hitRgn = maskRegion(mask);
    // The mask world was made over the button's own rectangle, so the region already stands in
    // place.
    rgnPos = rect;
    disposeButtonWorld(mask);
    disposeButtonWorld(picture);

    // Tint first, label second, so the lamp colour does not cover the text. The dimmed look gets
    // no tint, and its label is written before the grey so that it fades too.
    OverLay(GetGWorldPixMap(offWorld), rect, kOffTintLevel, lampColor);
    drawButtonLabel(offWorld, rect, name, normal, kPlainLabelRise);
    OverLay(GetGWorldPixMap(onWorld), rect, kOnTintLevel, lampColor);
    drawButtonLabel(onWorld, rect, name, bold, kBoldLabelRise);
    drawButtonLabel(dimWorld, rect, name, normal, kPlainLabelRise);
    {
        q7n::qd::SavedGWorld saved;
        SetGWorld(dimWorld, nullptr);
        // Blends grey over the whole look; the pen mode and fore colour are then put back for
        // later drawing.
        PenMode(blend);
        OpColor(&kButtonDimGrey);
        RGBForeColor(&kButtonDimGrey);
        PaintRect(&rect);
        PenMode(patCopy);
        RGBForeColor(&kButtonBlack);
    }
}

// Builds the glow frames from the finished on look, so SetUp must have run first; without that
// look there are no frames and Blink() does nothing.
void CLDBTNode::SetBlink() {
    DisposeGlowFrames();
    frameIndex = 0;
    frameStep = 1;
    if (onWorld == nullptr) return;
    const Rect bounds = worldBounds(onWorld);
    for (short i = 0; i < kGlowFrames; ++i) {
        GWorldPtr frame = newButtonWorld(kLEDWorldDepth, bounds);
        if (frame == nullptr) {
            // All frames or none: those already made are given back.
            DisposeGlowFrames();
            return;
        }
        {
            q7n::qd::SavedGWorld saved;
            SetGWorld(frame, nullptr);
            CopyBits(buttonBits(onWorld), buttonBits(frame), &bounds, &bounds, srcCopy, nullptr);
        }
        OverLay(GetGWorldPixMap(frame), bounds, short(kGlowBaseLevel + kGlowLevelStep * i), kButtonWhite);
        // The label is written again, as the overlay has just covered it.
        drawButtonLabel(frame, bounds, name, bold, kBoldLabelRise);
        glowFrames[i] = frame;
    }
    // Counted only once every frame exists, so Blink() never sees a half-built set.
    frameCount = kGlowFrames;
}

// Meant to be called again and again: it does nothing unless the button is on, has its frames and
// the spacing has passed. It copies onto the port itself and leaves state and drawed alone.
void CLDBTNode::Blink(unsigned char dot) {
    if (frameCount <= 0 || state != kBTOn) return;
    const UInt32 now = time::ticks();
    if (now - lastBlink < kBlinkSpacingTicks) return;
    lastBlink = now;
    // Steps before drawing and turns at both ends without showing an end frame twice. With four
    // frames the order would be 1, 2, 3, 2, 1, 0, 1 and so on.
    frameIndex = short(frameIndex + frameStep);
    if (frameIndex < 0) {
        frameIndex = 1;
        frameStep = 1;
    } else if (frameIndex >= frameCount) {
        frameIndex = short(frameCount - 2);
        frameStep = -1;
    }
    if (port == nullptr) return;
    GWorldPtr frame = glowFrames[frameIndex];
    q7n::qd::SavedGWorld saved;
    SetGWorld(port, nullptr);
    RgnHandle savedClip = nullptr;
    if (hitRgn != nullptr) {
        PlaceHitRegion();
        savedClip = NewRgn();
        if (savedClip != nullptr) GetClip(savedClip);
        SetClip(hitRgn);
    }
    const Rect from = worldBounds(frame);
    CopyBits(buttonBits(frame), reinterpret_cast<const BitMap*>(*GetPortPixMap(port)), &from, &rect, srcCopy,
             hitRgn);
    // The dot shows only in the two lowest frames; the copy of the next frame covers it. For a
    // button at top 100, left 50 it is an oval from 108 to 113 down and 52 to 57 across.
    if (frameIndex < 2 && dot) {
        const Rect spot{short(rect.top + 8), short(rect.left + 2), short(rect.top + 13),
                        short(rect.left + 7)};
        RGBForeColor(&kBlinkDotBlue);
        PaintOval(&spot);
        RGBForeColor(&kButtonBlack);
    }
    if (savedClip != nullptr) {
        SetClip(savedClip);
        DisposeRgn(savedClip);
    }
    showButtonPort(port);
}

// --- CPicBTNode ---

CPicBTNode::~CPicBTNode() = default;

void CPicBTNode::SetUp(CBTParam* param) {
    if (param == nullptr) return;
    type = param->type;
    state = param->state;
    ID = param->ID;
    rect = param->rect;
    port = param->port;
    group = param->group;
    pressShift = param->pressShift;
    refCon = param->refCon;
    // Only a state of exactly kBTHidden clears visible; hidden combined with other bits leaves it
    // set, and Draw() tests the bit as well.
    visible = state == kBTHidden ? 0 : 1;
    name[0] = '\0';
    disposeButtonWorld(offWorld);
    disposeButtonWorld(onWorld);
    disposeButtonWorld(dimWorld);
    disposeButtonRgn(hitRgn);

    GWorldPtr source = nullptr;
    // With an owner's world its part is copied to the origin of a world of our own, so the rows
    // are cut the same way for both sources and the owner's pixels stay untouched.
    if (srcWorld != nullptr) {
        Rect size = srcRect;
        OffsetRect(&size, short(-size.left), short(-size.top));
        source = newButtonWorld(kPicButtonWorldDepth, size);
        if (source == nullptr) return;
        q7n::qd::SavedGWorld saved;
        SetGWorld(source, nullptr);
        CopyBits(buttonBits(srcWorld), buttonBits(source), &srcRect, &size, srcCopy, nullptr);
    } else {
        source = buttonPictureWorld(GetPicture(param->picID), kPicButtonWorldDepth);
        if (source == nullptr) return;
    }
    const Rect all = worldBounds(source);
    const short w = short(all.right - all.left);
    // Four rows lie one above the other: off, on, dimmed, mask. A source 40 wide and 120 high
    // gives looks of 40 by 30, taken from 0, 30, 60 and 90.
    const short h = short((all.bottom - all.top) / 4);
    const Rect frame{0, 0, h, w};
    GWorldPtr mask = nullptr;
    if (!newButtonLooks(kPicButtonWorldDepth, frame, offWorld, onWorld, dimWorld, mask, source)) return;
    // The order must match the order of the rows in the source.
    GWorldPtr looks[4] = {offWorld, onWorld, dimWorld, mask};
    for (short i = 0; i < 4; ++i) {
        const Rect from{short(i * h), 0, short((i + 1) * h), w};
        q7n::qd::SavedGWorld saved;
        SetGWorld(looks[i], nullptr);
        CopyBits(buttonBits(source), buttonBits(looks[i]), &from, &frame, srcCopy, nullptr);
    }
    hitRgn = maskRegion(mask);
    // The region starts at the origin, not on the button; the first PlaceHitRegion() moves it
    // there.
    rgnPos = frame;
    disposeButtonWorld(mask);
    disposeButtonWorld(source);
}

// --- CBTList ---

CBTList::~CBTList() = default;

CBTNode* CBTList::ButtonWithID(short id) const {
    // The first match in list order wins, so a later button with the same ID is not reached
    // through the accessors that use this.
    for (CNode* n = GetNode(0); n != nullptr; n = NextNode(n)) {
        auto* b = static_cast<CBTNode*>(n);
        if (b->ID == id) return b;
    }
    return nullptr;
}

void CBTList::DrawButtons(GrafPtr port) {
    for (CNode* n = GetNode(0); n != nullptr; n = NextNode(n)) {
        auto* b = static_cast<CBTNode*>(n);
        GrafPtr own = b->port;
        // Lends the button another port for one draw and then gives its own back.
        b->port = port;
        b->Draw();
        b->port = own;
    }
}

// The region a button is found by: its find region, else its hit region (placed on the button).
static bool buttonFoundAt(CBTNode* b, Point p) {
    // A find region is tested where it stands; unlike the hit region it does not follow the
    // button's rectangle.
    if (b->findRgn != nullptr) return PtInRgn(p, b->findRgn);
    return b->HitInside(p);
}

short CBTList::Find(Point p) {
    for (CNode* n = GetNode(0); n != nullptr; n = NextNode(n)) {
        auto* b = static_cast<CBTNode*>(n);
        // Passes over dimmed buttons, whereas FindButtons stops at them: there a dimmed button
        // takes the click and Tracking answers 0, even with another button beneath it.
        if (!b->visible || (b->state & (kBTDimmed | kBTHidden)) != 0) continue;
        if (buttonFoundAt(b, p)) return b->ID;
    }
    return 0;
}

short CBTList::FindButtons(Point p) {
    for (CNode* n = GetNode(0); n != nullptr; n = NextNode(n)) {
        auto* b = static_cast<CBTNode*>(n);
        if (!b->visible || !buttonFoundAt(b, p)) continue;
        const short result = b->Tracking(p);
        // Called whatever the result, since it does nothing unless the button is now on and
        // belongs to a group.
        OnlyConnect(b);
        return result;
    }
    return 0;
}

short CBTList::GetType(short id) {
    CBTNode* b = ButtonWithID(id);
    return b != nullptr ? b->type : 0;
}

void CBTList::SetType(short id, short type) {
    if (CBTNode* b = ButtonWithID(id)) {
        b->type = type;
        b->Draw();
    }
}

short CBTList::GetStat(short id) {
    for (CNode* n = GetNode(0); n != nullptr; n = NextNode(n)) {
        auto* b = static_cast<CBTNode*>(n);
        // An invisible button is passed over, so a visible one with the same ID further on can
        // answer. Dimmed is reported alone, without telling whether the button is also on.
        if (b->ID != id || !b->visible) continue;
        return (b->state & kBTDimmed) != 0 ? SInt16(kBTDimmed) : b->state;
    }
    return 0;
}

void CBTList::SetStat(short id, short state) {
    if (CBTNode* b = ButtonWithID(id)) {
        // Replaces all the state bits but leaves visible as it was, so it does not bring back a
        // button put away with HideButton.
        b->state = state;
        b->Draw();
        OnlyConnect(b);
    }
}

void CBTList::ShowButton(short id) {
    if (CBTNode* b = ButtonWithID(id)) {
        b->visible = 1;
        // Draw() checks both visible and the hidden bit, so both have to be changed.
        b->state = SInt16(b->state & ~kBTHidden);
        b->Draw();
    }
}

void CBTList::HideButton(short id) {
    if (CBTNode* b = ButtonWithID(id)) {
        // Nothing is erased here: the button's pixels stay until the caller paints over them.
        b->visible = 0;
        b->state = SInt16(b->state | kBTHidden);
    }
}

RgnHandle CBTList::GetMask(short id) {
    CBTNode* b = ButtonWithID(id);
    // The region still belongs to the node, and the caller must not dispose it.
    return b != nullptr ? b->hitRgn : nullptr;
}

CBTNode* CBTList::GetRect(short id, Rect* r) {
    CBTNode* b = ButtonWithID(id);
    // An unknown ID gives an empty rectangle along with the null result.
    if (r != nullptr) *r = b != nullptr ? b->rect : Rect{0, 0, 0, 0};
    return b;
}

long CBTList::GetRefCon(short id) {
    CBTNode* b = ButtonWithID(id);
    return b != nullptr ? b->refCon : 0;
}

void CBTList::SetRefCon(short id, long refCon) {
    if (CBTNode* b = ButtonWithID(id)) b->refCon = SInt32(refCon);
}

void CBTList::OnlyConnect(CBTNode* node) {
    // Group 0 means no group. If button 11 of group 3 is on and 12 of that group comes on, 11 is
    // turned off and redrawn.
    if (node == nullptr || node->state != kBTOn || node->group == 0) return;
    for (CNode* n = GetNode(0); n != nullptr; n = NextNode(n)) {
        auto* b = static_cast<CBTNode*>(n);
        if (b == node || !b->visible || b->group != node->group || b->state != kBTOn) continue;
        b->state = kBTOff;
        b->Draw();
    }
}

unsigned char CBTList::GetVisible(short id) {
    CBTNode* b = ButtonWithID(id);
    return b != nullptr ? b->visible : 0;
}

char* CBTList::GetName(short id) {
    CBTNode* b = ButtonWithID(id);
    return b != nullptr ? b->name : nullptr;
}

void CBTList::SetName(short id, char* name) {
    CBTNode* b = ButtonWithID(id);
    if (b == nullptr || name == nullptr) return;
    // Looks no further than the field's size for the end of the name; one byte is then kept back
    // for the closing zero.
    const std::string_view text(name, strnlen(name, sizeof b->name));
    const std::size_t n = q7n::utf8CutLength(text, sizeof b->name - 1);
    std::memcpy(b->name, text.data(), n);
    // Nothing is redrawn: an LED button's label is part of its looks, so a new name shows only
    // once those are built again.
    b->name[n] = '\0';
}

void CBTList::SetActive(short id, unsigned char active) {
    if (CBTNode* b = ButtonWithID(id)) {
        // Only the dimmed bit changes, so a button that was on is on again when made active, and
        // OnlyConnect then turns off any other lit meanwhile in its group.
        b->state = active ? SInt16(b->state & ~kBTDimmed) : SInt16(b->state | kBTDimmed);
        b->Draw();
        OnlyConnect(b);
    }
}

unsigned char CBTList::GetDrawed(short id) {
    CBTNode* b = ButtonWithID(id);
    return b != nullptr ? b->drawed : 0;
}

void CBTList::SetHitMask(short id, RgnHandle rgn) {
    CBTNode* b = ButtonWithID(id);
    if (b == nullptr || rgn == nullptr) return;
    if (b->findRgn == nullptr) b->findRgn = NewRgn();
    // The caller keeps its own region. From now on this copy decides whether the button is found,
    // but Tracking still goes by the hit region.
    if (b->findRgn != nullptr) CopyRgn(rgn, b->findRgn);
}

CLDBTList::~CLDBTList() = default;

// --- CPicBTList ---

CPicBTList::~CPicBTList() = default;

CPicBTNode* CPicBTList::NewButton(CBTParam* param) {
    // The list takes over the node. It stays there even when its set-up fails, so its ID can still
    // be looked up.
    auto* b = static_cast<CPicBTNode*>(AddNode(std::make_unique<CPicBTNode>().release()));
    b->SetUp(param);
    return b;
}

CPicBTNode* CPicBTList::NewButton(CBTParam* param, GrafPtr world, Rect source) {
    auto* b = static_cast<CPicBTNode*>(AddNode(std::make_unique<CPicBTNode>().release()));
    // Set before SetUp, which chooses between this world and the picture resource by it.
    b->srcWorld = world;
    b->srcRect = source;
    b->SetUp(param);
    return b;
}

CPicBTNode* CPicBTList::GetButtonNode(short id) {
    // The cast holds as long as the list has only CPicBTNode nodes, which is what both NewButton
    // forms add.
    return static_cast<CPicBTNode*>(ButtonWithID(id));
}

short CPicBTList::GetConnectItem() {
    for (CNode* n = GetNode(0); n != nullptr; n = NextNode(n)) {
        auto* b = static_cast<CBTNode*>(n);
        // The first visible button whose state is exactly on; one that is on and dimmed does not
        // count.
        if (b->visible && b->state == kBTOn) return b->ID;
    }
    return 0;
}

} // namespace q7n::ui
