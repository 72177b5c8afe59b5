// The LED check window's live lighting preview (tab "2"): a 0.1 s timer that shows the selected
// LED package's live picture, its lightness and its bubbles, and the two lighting sliders. The
// pixel steps are the LED checks' (led_preview.h); the toolkit's timer keeps firing while a
// slider is dragged, since the drag runs inside the same event loop.
#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "camera/live_capture.h"
#include "camera/live_view_step.h"
#include "checks/led/led_bubbles.h"
#include "checks/led/led_check.h"
#include "checks/led/led_horizontal.h"
#include "checks/led/led_image.h"
#include "checks/led/led_preview.h"
#include "checks/led/led_settings.h"
#include "checks/led/panels/bubble_check_window.h"
#include "checks/matching/crack_detection.h"
#include "editor/boardview/board_coords.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixels.h"
#include "inspection/fillet/short_points.h"
#include "machine/calibration_port.h"
#include "machine/lighting_state.h"
#include "machine/machine_events.h"
#include "machine/side_lamp.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/turns/pix_turns.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/keyboard_mouse.h"

namespace q7n::led {
namespace {

// Shows the selected LED package live while the window is visible, driven by a repeating timer
// whose tick runs calibration. A tick averages frames in the source world, copies the package into
// a small world P, uses a mask world M to measure lightness, then builds the picture, paints
// bubbles and size marks on it and hands it to the image view. A package lying across takes its
// own path: shifted, resized and turned a quarter. The two sliders store their levels apart from
// the tick, which looks at the crack slider only to see whether it is held down.
constexpr int kPreviewIntervalMs = 100;

// An offscreen world that is disposed with its owner.
struct World {
    GWorldPtr w = nullptr;
    World() = default;
    // Failure leaves w null instead of reporting it, so the owner has to test w before drawing.
    // The depth of 32 gives the four bytes per pixel that the copies below count on.
    explicit World(Rect bounds) {
        if (NewGWorld(&w, 32, &bounds, nullptr, nullptr, 0) != noErr) w = nullptr;
    }
    ~World() {
        if (w) DisposeGWorld(w);
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;
};

const BitMap* bitsOf(GWorldPtr w) {
    return reinterpret_cast<const BitMap*>(*GetGWorldPixMap(w));
}

Rect boundsOf(GWorldPtr w) {
    Rect r{};
    GetPortBounds(w, &r);
    return r;
}

// A world's pixels (A, R, G, B bytes) as the toolkit's picture.
QImage imageOfWorld(GWorldPtr w, Rect r) {
    const Rect b = boundsOf(w);
    // Clipped to the world so that no pixel address outside it is read. A rectangle wholly outside
    // ends up empty and gives a null picture, which calibration tests for before painting.
    r = Rect{std::max(r.top, b.top), std::max(r.left, b.left), std::min(r.bottom, b.bottom),
             std::min(r.right, b.right)};
    if (r.right <= r.left || r.bottom <= r.top) return QImage();
    QImage image(r.right - r.left, r.bottom - r.top, QImage::Format_ARGB32);
    PixMapHandle pm = GetGWorldPixMap(w);
    for (int y = 0; y < image.height(); ++y) {
        auto* d = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const UInt8* p = pixelAddress(pm, r.left + x, r.top + y);
            d[x] = qRgba(p[1], p[2], p[3], p[0]);
        }
    }
    return image;
}

// The check picture of a package lying across: P at half its width and height, turned a quarter
// counter-clockwise onto black.
void halfTurnedCheckPicture(const vImage_Buffer& p, OwnedVimageBuffer& out) {
    out.reset();
    // Whole-number halves: a 41 by 20 picture gives hw 20 and hh 10, and the odd last column is
    // not used. A side under 2 pixels leaves out empty.
    const std::size_t hw = p.width / 2, hh = p.height / 2;
    if (hw == 0 || hh == 0) return;
    // Turned: width hh, height hw.
    const std::size_t row = hh * 4;
    void* data = std::calloc(hw, row);
    if (!data) return;
    // The buffer's fields run data, height, width, row bytes, so hw stands as the height. From
    // here out owns the memory.
    out.reset(vImage_Buffer{data, hw, hh, row});
    for (std::size_t y = 0; y < hh; ++y)
        for (std::size_t x = 0; x < hw; ++x) {
            // Takes every second pixel of every second row without averaging. With hw 20, source
            // pixel (0, 0) lands in column 0 of row 19 and source pixel (38, 0) in column 0 of row
            // 0.
            const auto* s = static_cast<const UInt8*>(p.data) + (2 * y) * p.rowBytes + 4 * (2 * x);
            // Counter-clockwise: (x, y) goes to (y, hw - 1 - x).
            auto* d = static_cast<UInt8*>(data) + (hw - 1 - x) * row + 4 * y;
            d[0] = 255, d[1] = s[1], d[2] = s[2], d[3] = s[3];
        }
}

void bufferOfWorld(GWorldPtr w, OwnedVimageBuffer& out) {
    out.reset();
    const Rect b = boundsOf(w);
    const std::size_t width = std::size_t(b.right - b.left), height = std::size_t(b.bottom - b.top);
    void* data = std::calloc(height, width * 4);
    if (!data) return;
    out.reset(vImage_Buffer{data, height, width, width * 4});
    PixMapHandle pm = GetGWorldPixMap(w);
    // Copied row by row because the world's rows may be padded, while the new buffer's rows are
    // exactly width * 4 bytes.
    for (std::size_t y = 0; y < height; ++y)
        std::memcpy(static_cast<UInt8*>(data) + y * width * 4, pixelAddress(pm, b.left, b.top + int(y)),
                    width * 4);
}

// Reads the object's point memory as records packed end to end and keeps the rectangles of the
// bubble kind. An object without that memory gives an empty list.
std::vector<Rect> bubbleRects(OBJ** o) {
    std::vector<Rect> rects;
    Handle h = obj::pointMem(o);
    if (!h) return rects;
    const std::size_t size = std::size_t(GetHandleSize(h));
    using Record = inspection::fillet::LegShortInfo;
    // The bound leaves out a partial record at the end of the block.
    for (std::size_t at = 0; at + sizeof(Record) <= size; at += sizeof(Record)) {
        Record record;
        std::memcpy(&record, *h + at, sizeof record);
        if (record.type == kLedBubblePointKind) rects.push_back(record.rect);
    }
    return rects;
}

// The right and bottom edges lie outside a Rect, so left 10 and right 30 give a width of 20.
QRect qRectOf(const Rect& r) {
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

} // namespace

void BubbleCheckVuzo::timerOpen() {
    // A second call keeps the running timer. The timer has no parent object, so timerStop is what
    // deletes it, and clearing the pointer there lets the preview be opened again.
    if (timer) return;
    timer = new QTimer();
    timer->setInterval(kPreviewIntervalMs);
    QObject::connect(timer, &QTimer::timeout, [this] { timerLoop(); });
    timer->start();
}

// A hidden window ends its own preview at the next tick.
void BubbleCheckVuzo::timerLoop() {
    if (isVisible())
        calibration();
    else
        timerStop();
}

void BubbleCheckVuzo::timerStop() {
    if (timer) {
        timer->stop();
        delete timer;
        timer = nullptr;
    }
    if (getBubbleCheckSideLamp() != 0 && getBubbleCheckSideLamp() == gHasSideLamp)
        hooks::Hooks<machine::MachineEventHooks>::get().SetTempCalibrate(0);
    gHasSideLamp = 0;
}

// Runs one tick of the preview. False means that nothing could be shown, with the view cleared: no
// LED package selected, no source world, or no memory for the working worlds. The averaging comes
// before the copy into P, so everything later works on the averaged pixels.
Boolean BubbleCheckVuzo::calibration() {
    // Keeps the main window's full idle step out of the tick.
    ++full_block_timer_idle;
    struct Lower {
        // Lowered in a destructor so that the early returns below give the count back as well.
        ~Lower() {
            if (full_block_timer_idle > 0) --full_block_timer_idle;
        }
    } lower;
    const bool crackPressed = _slider2_PWM && _slider2_PWM->isSliderDown();

    OBJ** o = gSelObj;
    if (!o || !*o || (**o).kind != kKindLEDPackage) {
        if (_imageView) _imageView->clear();
        return false;
    }
    // A zoomed object's pixels are taken from gVDWorld, others from gWorld; its rectangle is used
    // in that world's coordinates.
    GWorldPtr source = ((**o).flags & kObjFlagZoomed) ? gVDWorld : gWorld;
    if (!source) {
        if (_imageView) _imageView->clear();
        return false;
    }
    const Rect objRect = (**o).rect;
    averageTwoFrames(source, objRect, [] { doSGIdleIdle(); });

    const bool horizontal = previewIsHorizontal(o);
    // Source and target start equal. For a package lying across, the source moves by the sum of
    // the found and picture offsets (5 and -2 shift it by 3) and the target is resized, so the
    // copy into P also scales.
    Rect src = objRect, dst = objRect;
    if (horizontal) {
        const short dx = short(obj::get<SInt16>(o, kObjLedFoundX) + obj::get<SInt16>(o, kObjLedPictureX));
        const short dy = short(obj::get<SInt16>(o, kObjLedFoundY) + obj::get<SInt16>(o, kObjLedPictureY));
        OffsetRect(&src, dx, dy);
        InsetRect12(&dst);
    }
    // Moved to the origin, so that one rectangle serves both P and M: a target from 100 to 160
    // across and 40 to 70 down becomes 60 wide and 30 high at (0, 0).
    const Rect local{0, 0, short(dst.bottom - dst.top), short(dst.right - dst.left)};
    auto P = std::make_unique<World>(local);
    World M(local);
    if (!P->w || !M.w) {
        if (_imageView) _imageView->clear();
        return false;
    }
    CopyBits(bitsOf(source), bitsOf(P->w), &src, &local, srcCopy, nullptr);
    CopyBits(bitsOf(P->w), bitsOf(M.w), &local, &local, srcCopy, nullptr);
    OwnedVimageBuffer check;
    // Taken before the mask steps, in memory of its own, so that the bubble check gets the pixels
    // as copied whatever is done to P afterwards.
    bufferOfWorld(P->w, check);

    // These steps build on each other in M, and run only if the first one reports a hit; the
    // lightness is measured in either case.
    if (yellowBlock2Red(P->w, M.w, local) > 0) {
        Rect body{};
        Red2BlueIsland(M.w, local, &body);
        fillLedHoles(M.w, local);
        exclusion(P->w, M.w, local);
    }
    // Has to come before the turn below: M is not turned, and the two worlds must match pixel for
    // pixel.
    const int lightness = ledLightness(P->w, M.w, local);
    if (horizontal) {
        // A null answer keeps the unturned picture in P.
        if (GWorldPtr turned = doRollWorld(P->w, 90)) P->w = turned;
        OwnedVimageBuffer turnedCheck;
        halfTurnedCheckPicture(check.b, turnedCheck);
        // Hands the memory over to check; emptying turnedCheck afterwards keeps the two owners
        // from both freeing it. If the turned copy could not be made, check ends up without data
        // and the bubble check is skipped.
        check.reset(turnedCheck.b);
        turnedCheck.b = vImage_Buffer{};
    }
    // Uses the world's own bounds, not local, because a turn swaps the sides: 60 by 30 becomes 30
    // by 60.
    QImage display = imageOfWorld(P->w, boundsOf(P->w));
    if (_lightnessStr)
        _lightnessStr->setText(QString::fromStdString(lightnessText(
            lightness, checkKey(kKeyMaskOption) != 0, long(prefs::read<SInt32>(kPrefSideLampLevel)))));

    // The order of the tests matters: the crack screen is captured only while its slider is held
    // and item 1 is chosen.
    if (crackPressed && gBubbleCheckItem == 1 && captureCrackScreen() && crack_wd) {
        if (!horizontal) {
            display = imageOfWorld(crack_wd, objRect);
        } else {
            // Cuts out a resized area, turns it and shows the part within the inset bounds. If the
            // world cannot be made, display keeps the live picture.
            Rect twice = objRect;
            InsetRect21(&twice);
            const Rect cut{0, 0, short(twice.bottom - twice.top), short(twice.right - twice.left)};
            auto part = std::make_unique<World>(cut);
            if (part->w) {
                CopyBits(bitsOf(crack_wd), bitsOf(part->w), &twice, &cut, srcCopy, nullptr);
                if (GWorldPtr turned = doRollWorld(part->w, 90)) part->w = turned;
                Rect shown = boundsOf(part->w);
                InsetRect12(&shown);
                display = imageOfWorld(part->w, shown);
            }
        }
        // Comes after the crack pixels have been copied into display, so a new capture cannot
        // change what this tick shows.
        capture();
    }

    if (gBubbleCheckItem == 0) {
        if (horizontal) {
            // The buffer must have exactly the size of averageVim; otherwise the check is left out
            // for this tick.
            if (check.b.data && check.b.width == averageVim.width && check.b.height == averageVim.height)
                bubbleCheck_for_horizontal_LED(o, &check.b, &averageVim, &ledAreaVim);
        } else {
            BubbleCheck(source, o, 0);
        }
        if (obj::pointMem(o) && !display.isNull()) {
            QPainter painter(&display);
            painter.setPen(QPen(QColor(255, 0, 0), 1));
            for (Rect r : bubbleRects(o)) {
                // Here the records are in the world's coordinates: a bubble at left 130 in a
                // package at left 100 is drawn at 30. For a package lying across they are drawn as
                // they stand.
                if (!horizontal) OffsetRect(&r, short(-objRect.left), short(-objRect.top));
                painter.drawEllipse(qRectOf(r));
            }
        }
    }

    // express_ counts the ticks for which the size marks stay visible: 10 keeps them for about a
    // second at 100 ms a tick.
    if (gBubbleCheckItem == 0 && express_ > 0) {
        const unsigned char zoomed = horizontal ? 0 : 1;
        const SInt16 outer = obj::get<SInt16>(o, kObjLedBubbleLimit);
        const SInt16 inner = obj::get<SInt16>(o, kObjLedCandidateSize);
        // A limit of 0 is passed on as size 0 and its mark is not drawn below.
        const SizeMarks marks = sizeMarks(display.width(), display.height(),
                                          outer ? int(boardview::realToPixelZoom(outer, zoomed)) : 0,
                                          inner ? int(boardview::realToPixelZoom(inner, zoomed)) : 0);
        if (!display.isNull()) {
            QPainter painter(&display);
            if (outer != 0) {
                painter.setPen(QPen(QColor(0, 255, 0), 1));
                painter.drawEllipse(qRectOf(marks.outerCircle));
            }
            if (inner != 0) {
                painter.setPen(QPen(QColor(255, 165, 0), 1));
                painter.drawRect(qRectOf(marks.innerSquare));
            }
        }
        --express_;
    }

    if (_imageView) {
        if (display.isNull())
            _imageView->clear();
        else
            _imageView->setPixmap(QPixmap::fromImage(display));
    }
    return true;
}

void BubbleCheckVuzo::calibAction() {
    if (!_slider_PWM) return;
    // The slider runs 0 to 1000 for the levels 0.0 to 1.0.
    const double value = double(_slider_PWM->value()) / double(std::max(1, _slider_PWM->maximum()));
    // The value is the slider's share of its maximum, so position 250 of 1000 gives 0.25; a
    // maximum of 0 is divided as 1.
    const long level = sideLampLevelFromSlider(value);
    prefs::write<SInt32>(kPrefSideLampLevel, SInt32(level));
    prefs::bumpUpdateFlag();
    q7n::machine::setSideLampLevel255(level);
}

// Stores the slider's position unscaled as the level. The crack picture itself comes from the
// timer's tick while the slider is held.
void BubbleCheckVuzo::calibAction2() {
    if (!_slider2_PWM) return;
    const int level = _slider2_PWM->value();
    set_myDOAL_Level(level);
    if (_PWM2_Str) _PWM2_Str->setText(QString::number(level));
}

void BubbleCheckVuzo::startPreview() {
    if (_slider_PWM) {
        // Showing the stored level is no new level: nothing to store or send.
        const QSignalBlocker quiet(_slider_PWM);
        // Turns the stored level, counted to 255, into a slider position: 128 gives 501.96 of
        // 1000, rounded to 502.
        _slider_PWM->setValue(
            int(std::lround(prefs::read<SInt32>(kPrefSideLampLevel) / 255.0 * _slider_PWM->maximum())));
    }
    gHasSideLamp = getBubbleCheckSideLamp();
    hooks::Hooks<machine::MachineEventHooks>::get().SetTempCalibrate(1);
    // Only starts the timer; the first tick comes from the event loop about 100 ms later, after
    // this method has finished.
    timerOpen();
    gHasSideLamp = 0;
}

} // namespace q7n::led
