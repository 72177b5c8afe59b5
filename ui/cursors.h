// The mouse cursors: the application's QuickDraw cursor resources turned into cursors of images
// with hot spots (every cursor change of the system, setCursor, ends here through the input
// state's showCursor hook), and the animated busy spinner that long jobs show.
//
// A cursor resource ('CURS') is kept readable in resources/CURS/<n>.json:
//   {"data": [16 rows], "mask": [16 rows], "hotSpot": [v, h]}
// each row a text of 16 characters, '#' a set bit and '.' a clear one, the leftmost character
// bit 15 of the QuickDraw row word. "mask" may be left out (no mask). A damaged file counts as
// missing, with one log line that says why.
//
// Cursors are never destroyed: the conversion keeps every cursor it made for the rest of the
// run, the spinner keeps its twelve, the arrow is one object. So a cursor pointer stays valid
// and two conversions of one number give the same object. Conversion and setting run on the main
// thread; only the spinner's turning loop runs on a thread of its own (see MyAnimeCursor).
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "platform/base/mac_types.h"
#include "platform/cocoa/bitmap_image.h"

namespace q7n::ui {

// A cursor resource in QuickDraw's layout: rows big-endian, bit 15 the leftmost pixel.
struct CursResource {
    std::array<UInt16, 16> data{};
    std::array<UInt16, 16> mask{};
    Point hotSpot{}; // (v, h)
};

// The cursor resource of that number; nothing when it does not exist or is damaged.
std::optional<CursResource> loadCursResource(short number);
// The 16 × 16 picture of a resource (4-sample RGBA): with a mask, a masked pixel is black where
// its data bit is set and white where it is clear; without any mask bit, the set data bits are
// black; every other pixel is transparent.
NSImagePtr cursorImageOf(const CursResource& resource);

} // namespace q7n::ui

// A cursor: its image and hot spot, or the toolkit's arrow.
class NSCursor {
public:
    NSCursor(NSImagePtr image, Point hotSpot) : image_(std::move(image)), hotSpot_(hotSpot) {}
    NSCursor(const NSCursor&) = delete;
    NSCursor& operator=(const NSCursor&) = delete;

    // The one arrow cursor (no image of its own).
    static NSCursor* arrowCursor();
    // The cursor set last (the arrow before any); safe to read from any thread.
    static const NSCursor* currentCursor();

    const NSImagePtr& image() const { return image_; }
    Point hotSpot() const { return hotSpot_; }
    bool isArrow() const { return this == arrowCursor(); }

    // Makes this the application's pointer. Main thread.
    void set() const;

private:
    NSImagePtr image_;
    Point hotSpot_{};
};

// The cursor of resource number: 0 the arrow; a number converted before gives the same object;
// null (nothing kept) when the resource is missing. Main thread.
NSCursor* QDCursor2NSCursor(short number);

// The animated busy cursor: twelve frames of a spinner turned every 0.05 s by a thread of its own
// while it runs. The turning loop ends by itself at its next pass when anybody else sets a cursor
// in between, and when stop clears the run flag. The flag is read by the loop and written by the
// main thread, so it is atomic; the loop never waits for the main thread (it posts each frame to
// it), which is why start and stop may wait for a finished loop to leave.
class MyAnimeCursor {
public:
    static constexpr int kFrames = 12;
    static constexpr short kHotSpot = 12;

    // The shared spinner, made with its cursors on first use. Main thread.
    static MyAnimeCursor* getMyAnimeCursor();
    ~MyAnimeCursor();

    // The 24 × 24 spinner picture of frame n (0 … 11): twelve spokes, frame n turned by 30n°.
    static NSImagePtr makeSpinImage(int n);
    // Makes the twelve cursors, hot spot (12, 12), when there are none yet.
    void makeSpinCursor();
    // Starts turning (from the next frame after 0.05 s).
    void start();
    // Stops turning and shows the arrow.
    void stop();
    // The picture of a frame, the number limited to 0 … 11.
    NSImagePtr getImage(int frame) const;
    // The cursor of a frame, the number limited to 0 … 11; null before makeSpinCursor.
    const NSCursor* spinCursor(int frame) const;
    bool running() const { return run_.load(); }
    // Whether the turning loop is still going (it may end before stop, when another cursor is set).
    bool turning() const { return turning_.load(); }

private:
    MyAnimeCursor() = default;
    void Thread0();
    void joinLoop();

    std::array<std::unique_ptr<NSCursor>, kFrames> spinCursor_;
    std::atomic<bool> run_{false};
    std::atomic<bool> turning_{false};
    std::thread loop_;
};
