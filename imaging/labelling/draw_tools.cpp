/*
 * Draws frames, text and PNG pictures into off-screen worlds and runs filters over a rectangle of
 * one, with alert panels, a name counter and debug output beside them. Drawing opens a
 * WorldContext for the length of one call and flips world rectangles into Core Graphics
 * coordinates with worldRectToCGRect. Filters work on a ScratchRect: the constructor copies the
 * rectangle out, the filter edits its buffer, and the world changes only when back() is called.
 * The colour selection takes a pixel buffer instead, goes through OpenCV matrices and writes the
 * result into the same buffer. Work belonging to the application is reached through
 * drawToolHooks() and labellingHooks().
 */
#include "imaging/labelling/draw_tools.h"

#include <sys/time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include <opencv2/imgproc.hpp>

#include "imaging/labelling/bump_objects.h"
#include "imaging/labelling/work_world.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixels.h"
#include "imaging/tasks/world_copies.h"
#include "imaging/vimage/vimage.h"
#include "platform/base/not_yet.h"
#include "platform/log/debug_log.h"
#include "platform/qd/cg_font_text.h"
#include "platform/qd/copy_bits.h"
#include "platform/qd/gport.h"
#include "platform/qd/pictures.h"
#include "platform/resources/resources.h"
#include "platform/system/alert_hook.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/qd_wrappers.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alerts.h"
#include "platform/ui/keyboard_mouse.h"
#include "platform/ui/sounds.h"

Q7N_HOOK_BAG(q7n::labelling::DrawToolHooks)

Rect gHS_FocusTargetRect{};
// Counts draws, not time: HS_drawFocusRect takes one off after each frame it paints, and at 0 it
// paints nothing.
SInt32 gHS_FocusRectTimer = 0;

namespace q7n::labelling {

short DrawToolHooks::notBuiltPastNgCount(long) {
    Q7N_NOT_YET("getPastNgTTL");
    return 0;
}

// World rows count down from the top, Core Graphics rows up from the bottom, so the rectangle's
// bottom edge becomes the origin. With portHeight 480, a rectangle with left 20, top 10, right
// 120, bottom 50 gives origin (20, 430) and size (100, 40).
CGRect worldRectToCGRect(const Rect& r, short portHeight) {
    return CGRect{{CGFloat(r.left), CGFloat(portHeight - r.bottom)},
                  {CGFloat(r.right - r.left), CGFloat(r.bottom - r.top)}};
}

namespace {

// A context over the world's port for the length of one drawing, its state saved and restored.
class WorldContext {
public:
    // A null world or a failed context leaves get() null, which callers must test before drawing.
    // The destructor then has nothing to restore or release.
    explicit WorldContext(GWorldPtr world) {
        if (!world) return;
        if (QDCreateCGContextForPort(world, &context_) != noErr) {
            context_ = nullptr;
            return;
        }
        Rect bounds{};
        GetPortBounds(world, &bounds);
        // Kept because callers need the port's height to flip their rectangles.
        height_ = short(bounds.bottom - bounds.top);
        CGContextSaveGState(context_);
    }
    ~WorldContext() {
        if (!context_) return;
        CGContextRestoreGState(context_);
        CGContextRelease(context_);
    }
    // Copying is ruled out since two owners would restore and release the same context twice.
    WorldContext(const WorldContext&) = delete;
    WorldContext& operator=(const WorldContext&) = delete;

    CGContextRef get() const { return context_; }
    short height() const { return height_; }

private:
    CGContextRef context_ = nullptr;
    short height_ = 0;
};

// The text starts at the rectangle's left and bottom edges; top and right play no part, so the
// rectangle sets a position and not a size. Null text, a length of 0 or less, a failed conversion
// and an empty string draw nothing.
void drawText(GWorldPtr world, const Rect& rect, const char* text, float size, int length, float red,
              float green, float blue) {
    WorldContext wc(world);
    if (!wc.get() || !text || length <= 0) return;
    // length is an upper bound in bytes: reading stops there or at an earlier terminator, so the
    // text need not be terminated when it fills the whole length.
    const std::size_t n = strnlen(text, std::size_t(length));
    auto utf8 = enc::toUTF8(std::string_view(text, n), kMacRomanStringEncoding);
    if (!utf8 || utf8->empty()) return;
    cg::FontTextStyle style;
    style.fontName = "Helvetica";
    style.size = size;
    style.drawing = cg::TextDrawing::Fill;
    const CGFloat colour[4] = {red, green, blue, 1};
    std::copy(colour, colour + 4, style.fill);
    std::copy(colour, colour + 4, style.stroke);
    cg::drawFontText(wc.get(), *utf8,
                     cg::Affine::translation(rect.left, double(wc.height()) - double(rect.bottom)), style);
}

// A 32-bit scratch world with the bounds of a world rectangle holding a copy of it; `back` copies
// it into the world again.
class ScratchRect {
public:
    // An empty or inverted rectangle, a null world or a failed allocation leaves no scratch world;
    // ok() then returns false and the caller must stop before using buffer() or back().
    ScratchRect(GWorldPtr world, const Rect& r) : source_(world), rect_(r) {
        if (!world || r.right <= r.left || r.bottom <= r.top) return;
        if (MyNewGWorld(&scratch_, 32, &r) != noErr) {
            scratch_ = nullptr;
            return;
        }
        copy(source_, scratch_);
    }
    ~ScratchRect() {
        if (scratch_) MyDisposeGWorld(scratch_);
    }
    ScratchRect(const ScratchRect&) = delete;
    ScratchRect& operator=(const ScratchRect&) = delete;

    bool ok() const { return scratch_ != nullptr; }
    GWorldPtr world() const { return scratch_; }
    // Describes the scratch world's pixels, so it must not be used after this ScratchRect has
    // gone.
    vImage_Buffer buffer() const {
        vImage_Buffer b{};
        worldBuffer(scratch_, &b);
        return b;
    }
    void back() { copy(scratch_, source_); }

private:
    // One rectangle serves as source and target because the scratch world was made with the same
    // bounds; no coordinates are shifted in either direction.
    void copy(GWorldPtr from, GWorldPtr to) {
        PixMapHandle src = GetGWorldPixMap(from);
        PixMapHandle dst = GetGWorldPixMap(to);
        if (!src || !dst) return;
        CopyBits(reinterpret_cast<const BitMap*>(*src), reinterpret_cast<const BitMap*>(*dst), &rect_, &rect_,
                 srcCopy, nullptr);
    }

    GWorldPtr source_ = nullptr;
    GWorldPtr scratch_ = nullptr;
    Rect rect_{};
};

// Null strings are shown as empty ones. A null or empty button text adds no button to the panel;
// otherwise the single button carries the value 1.
int runPanel(ui::AlertStyle style, const char* title, const char* message, const char* button) {
    ui::AlertPanel panel;
    panel.style = style;
    panel.title = alerts::shownText(title ? title : "");
    panel.message = alerts::shownText(message ? message : "");
    if (button && *button) panel.buttons.push_back({alerts::shownText(button), 1});
    return alerts::present(panel);
}

// The grey picture (one channel) or the blue-green-red picture (three channels) of a 32-bit buffer.
cv::Mat greyOf(const vImage_Buffer& b) {
    cv::Mat grey(int(b.height), int(b.width), CV_8UC1);
    for (std::size_t y = 0; y < b.height; ++y) {
        const auto* row = static_cast<const UInt8*>(b.data) + y * b.rowBytes;
        for (std::size_t x = 0; x < b.width; ++x) {
            // Bytes are A, R, G, B, so p[1] to p[3] are red, green and blue; for 10, 20, 30 the
            // sum is 2.99 + 11.74 + 3.42 = 18.15, stored as 18. Rounding to float before
            // truncating matters: a double a hair below a whole number, such as
            // 254.99999999999997, becomes 255 and not 254.
            const UInt8* p = row + x * 4;
            // The system's grey: computed in double, rounded to float, capped and truncated.
            const float v = float(0.299 * p[1] + 0.587 * p[2] + 0.114 * p[3]);
            grey.at<UInt8>(int(y), int(x)) = UInt8(std::min(255.0f, v));
        }
    }
    return grey;
}

cv::Mat bgrOf(const vImage_Buffer& b) {
    cv::Mat bgr(int(b.height), int(b.width), CV_8UC3);
    for (std::size_t y = 0; y < b.height; ++y) {
        const auto* row = static_cast<const UInt8*>(b.data) + y * b.rowBytes;
        for (std::size_t x = 0; x < b.width; ++x) {
            const UInt8* p = row + x * 4;
            // OpenCV's channel order is blue, green, red, the reverse of the buffer's;
            // bgrIntoBuffer undoes this swap.
            bgr.at<cv::Vec3b>(int(y), int(x)) = cv::Vec3b(p[3], p[2], p[1]);
        }
    }
    return bgr;
}

// Only the area common to both is written, and it becomes opaque. An empty matrix has no rows, so
// the buffer then stays as it was.
void bgrIntoBuffer(const cv::Mat& bgr, vImage_Buffer& b) {
    const int rows = std::min(bgr.rows, int(b.height));
    const int cols = std::min(bgr.cols, int(b.width));
    for (int y = 0; y < rows; ++y) {
        auto* row = static_cast<UInt8*>(b.data) + std::size_t(y) * b.rowBytes;
        for (int x = 0; x < cols; ++x) {
            const cv::Vec3b v = bgr.at<cv::Vec3b>(y, x);
            UInt8* p = row + std::size_t(x) * 4;
            p[0] = 255;
            p[1] = v[2];
            p[2] = v[1];
            p[3] = v[0];
        }
    }
}

// Both ends are inclusive. When lo is above hi the range wraps past 255: lo 170 and hi 10 accept
// 170 to 255 and 0 to 10, which suits a circular value such as hue.
bool inRange(int i, int lo, int hi) {
    return lo <= hi ? (i >= lo && i <= hi) : (i >= lo || i <= hi);
}

} // namespace

} // namespace q7n::labelling

using namespace q7n;
using namespace q7n::labelling;

void HS_drawRect(CGRect rect, CGContextRef context) {
    if (!context) return;
    // The stroke is centred on the rectangle's edge, so half of the line's width falls outside it.
    CGContextSetLineWidth(context, 1);
    CGContextSetRGBStrokeColor(context, 1, 0, 0, 1);
    CGContextStrokeRect(context, rect);
}

void HS_drawPngImage(const char* name, CGRect rect, CGContextRef context) {
    if (!context || !name) return;
    // A missing, empty or undecodable picture is skipped silently; the image made here is owned by
    // this function and released after drawing.
    auto bytes = res::rawFile(name);
    if (!bytes || bytes->empty()) return;
    CGImageRef image = Data2CGImage(bytes->data(), long(bytes->size()));
    if (!image) return;
    CGContextDrawImage(context, rect, image);
    CGImageRelease(image);
}

void HS_drawPngToWolrd(GWorldPtr world, const char* name, Rect rect) {
    WorldContext wc(world);
    if (!wc.get()) return;
    HS_drawPngImage(name, worldRectToCGRect(rect, wc.height()), wc.get());
}

void HS_drawCStringToWolrd(GWorldPtr world, Rect rect, const char* text, int length, float red, float green,
                           float blue) {
    drawText(world, rect, text, 36, length, red, green, blue);
}

void HS_drawCStringToWolrd2(GWorldPtr world, Rect rect, const char* text, float fontSize, int length,
                            float red, float green, float blue) {
    drawText(world, rect, text, fontSize, length, red, green, blue);
}

void HS_drawRectToWolrd(GWorldPtr world, Rect rect) {
    HS_drawRectToWolrd(world, rect, 1, 1, 1, 1);
}

void HS_drawRectToWolrd(GWorldPtr world, Rect rect, float red, float green, float blue) {
    HS_drawRectToWolrd(world, rect, red, green, blue, 1);
}

// The other overloads end here, filling in white and a line width of 1 where the caller gives
// none.
void HS_drawRectToWolrd(GWorldPtr world, Rect rect, float red, float green, float blue, float lineWidth) {
    WorldContext wc(world);
    if (!wc.get()) return;
    CGContextSetRGBStrokeColor(wc.get(), red, green, blue, 1);
    CGContextSetLineWidth(wc.get(), lineWidth);
    CGContextStrokeRect(wc.get(), worldRectToCGRect(rect, wc.height()));
}

void HS_drawFocusRect(GWorldPtr world) {
    if (gHS_FocusRectTimer == 0) return;
    // Works on a copy, so the conversion below does not pile up in the global rectangle from one
    // draw to the next.
    Rect r = gHS_FocusTargetRect;
    if (drawToolHooks().getNowDZoom2() == 0) labellingHooks().zoomToUnZoomRect(&r);
    HS_drawRectToWolrd(world, r, 1, 1, 1, 1);
    --gHS_FocusRectTimer;
}

void HS_CriticalAlert(const char* message) {
    runPanel(ui::AlertStyle::Critical, "", message, "OK");
}

int HS_InformationAlert(const char* message, const char* button) {
    return runPanel(ui::AlertStyle::Informational, "", message, button);
}

int HS_InformationAlert(const char* message, const char* button, const char* title) {
    return runPanel(ui::AlertStyle::Informational, title, message, button);
}

int HS_Alert(const char* message, const char* button) {
    return _Q7N_NSRunAlertPanel("", alerts::shownText(message ? message : "").c_str(),
                                alerts::shownText(button ? button : "").c_str(), "", "");
}

int HS_Alert(const char* message) {
    return HS_Alert(message, "OK");
}

void HS_ForceQuit() {
    drawToolHooks().terminateApplication();
}

// Wall-clock seconds with a microsecond fraction. The system clock can be set while the program
// runs, so a difference between two calls is not certain to be positive.
double gettimeofday_sec() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return double(tv.tv_sec) + double(tv.tv_usec) * 1e-6;
}

// Raises the number after the search string, or appends the string and 001 when there is none.
// With "_copy", "photo" becomes "photo_copy001" and "photo_copy012" becomes "photo_copy013". The
// name is rewritten in place and the return value is 0 on every path.
int HS_getStampDupNameNumberWithSearchString(char* name, std::size_t nameSize, const char* search) {
    if (!name || !search || nameSize == 0) return 0;
    const std::string current(name, strnlen(name, nameSize));
    const std::string_view key(search);
    std::string result;
    // The last occurrence after the first byte: a name that only begins with the search string
    // has no number yet.
    const std::size_t at = key.empty() ? std::string::npos : current.rfind(key);
    if (at != std::string::npos && at > 0) {
        const std::size_t digits = at + key.size();
        long number = 0;
        // Reading stops at the first non-digit, and whatever follows is dropped: "a_copy7b"
        // becomes "a_copy008". No digits at all count as 0, giving 001. The cap keeps a long run
        // of digits from overflowing.
        for (std::size_t i = digits; i < current.size() && current[i] >= '0' && current[i] <= '9'; ++i) {
            number = std::min(number * 10 + (current[i] - '0'), 999'999'999L);
        }
        char text[24];
        std::snprintf(text, sizeof text, "%03ld", number + 1);
        result = current.substr(0, digits) + text;
    } else {
        result = current + std::string(key) + "001";
    }
    // The limit of nameSize - 1 leaves one byte for the terminating zero; a result that is too
    // long is cut at its end, where the number stands.
    const std::size_t keep = enc::fitCharacters(result, kUTF8StringEncoding, nameSize - 1);
    std::memcpy(name, result.data(), keep);
    name[keep] = 0;
    return 0;
}

// Types 1 to 4 pick a table and any other type leaves the world untouched, before a scratch world
// is made.
void HS_tmpGamma(GWorldPtr world, const Rect* r, int type) {
    if (!world || !r) return;
    const UInt8* table = nullptr;
    switch (type) {
    case 1:
        table = drawToolHooks().getTmpGammaTable(1.0f);
        break;
    case 2:
        table = drawToolHooks().getTmpGammaTable(2.0f);
        break;
    case 3:
        table = drawToolHooks().getGPGammaTable(1.0f);
        break;
    case 4:
        table = drawToolHooks().getGPGammaTable(2.0f);
        break;
    default:
        return;
    }
    if (!table) return;
    ScratchRect scratch(world, *r);
    if (!scratch.ok()) return;
    vImage_Buffer b = scratch.buffer();
    // The table holds three runs of 256 bytes, for red, green and blue in turn. The null alpha
    // table leaves alpha unchanged, and the lookup writes over its own source.
    vImageTableLookUp_ARGB8888(&b, &b, nullptr, table, table + 256, table + 512, kvImageNoFlags);
    scratch.back();
}

void HS_HistContrust(GWorldPtr world, Rect r) {
    ScratchRect scratch(world, r);
    if (!scratch.ok()) return;
    vImage_Buffer b = scratch.buffer();
    // The three steps build on one another in the same buffer, so their order affects the result.
    drawToolHooks().equalization(&b);
    drawToolHooks().contrastStretch(&b);
    drawToolHooks().blur(&b, 1);
    scratch.back();
}

// Shows the equalized selection in the main window only: back() is not called, so gWorld keeps its
// pixels.
void HS_TESTBW() {
    Rect r{};
    if (!drawToolHooks().selectedObjectRect(&r)) return;
    drawToolHooks().doSGIdleIdle();
    ScratchRect scratch(gWorld, r);
    if (!scratch.ok()) return;
    vImage_Buffer b = scratch.buffer();
    drawToolHooks().equalization(&b);
    GWorldPtr shown = vImage2GWorld(&b);
    if (!shown) return;
    WindowRef window = labellingHooks().mainWindow();
    BitMap* windowBits = window ? _unQDWinPix(window, 0) : nullptr;
    PixMapHandle pm = GetGWorldPixMap(shown);
    if (windowBits && pm) {
        // The source rectangle comes from the new world's own bounds, while r places the picture
        // in the window.
        const Rect from = (**pm).bounds;
        QDCopyBits(reinterpret_cast<const BitMap*>(*pm), windowBits, &from, &r, srcCopy, nullptr);
    }
    ButtonX();
    delay(60);
    DisposeGWorld(shown);
}

void HS_colorReplace(GWorldPtr world, Rect r, int, int, int, int, int, int, int) {
    ScratchRect scratch(world, r);
    if (!scratch.ok()) return;
    vImage_Buffer b = scratch.buffer();
    drawToolHooks().equalization(&b);
}

void cvAverage(const vImage_Buffer* buffer, double out[3]) {
    if (!buffer || !buffer->data || !out) return;
    // The grey picture has one channel, so out[0] receives the mean grey and out[1] and out[2]
    // receive 0.
    const cv::Scalar mean = cv::mean(greyOf(*buffer));
    for (int i = 0; i < 3; ++i) out[i] = mean[i];
}

// Each of a, b and c is a centre and x a tolerance in percent of it. With x 20, a centre of 100
// gives 80 to 120, and 250 gives 200 to 255 because the upper limit of 300 is clamped. A centre of
// 0 accepts only 0, whatever x is.
void cvColorReplace(vImage_Buffer* buffer, int a, int b, int c, float x, int r1, int r2, int r3) {
    if (!buffer || !buffer->data || buffer->width == 0 || buffer->height == 0) return;
    const double low = 1.0 - double(x) / 100.0;
    const double high = 1.0 + double(x) / 100.0;
    auto limit = [](double v) { return std::clamp(int(std::trunc(v)), 0, 255); };
    cv::Mat source = bgrOf(*buffer);
    cv::Mat result;
    // a is compared with hue, which OpenCV keeps as 0 to 179 in 8-bit pictures, b with saturation
    // and c with value.
    cv_ColorReplace(source, result, cv::COLOR_BGR2HSV, limit(a * low), limit(a * high), limit(b * low),
                    limit(b * high), limit(c * low), limit(c * high), r1, r2, r3);
    // If the selection returned early, result is empty and nothing is written.
    bgrIntoBuffer(result, *buffer);
}

// Paints pixels whose three converted channels all lie in range with (r1, r2, r3) and makes the
// others black; source colours are not carried over. r1 goes to channel 0, which bgrIntoBuffer
// stores as the blue byte. A source that is empty or not three-channel 8-bit, or a failed
// conversion, leaves destination untouched.
void cv_ColorReplace(const cv::Mat& source, cv::Mat& destination, int code, int lo1, int hi1, int lo2,
                     int hi2, int lo3, int hi3, int r1, int r2, int r3) {
    if (source.empty() || source.type() != CV_8UC3) return;
    cv::Mat converted;
    try {
        cv::cvtColor(source, converted, code);
    } catch (const cv::Exception& e) {
        reportFault("drawTools", std::string("cv_ColorReplace: ") + e.what());
        return;
    }
    // A code that yields another layout, such as grey, cannot be used with the three-channel table
    // below.
    if (converted.type() != CV_8UC3) return;
    cv::Mat lut(1, 256, CV_8UC3);
    // The range tests run 256 times here instead of once per pixel; each channel of the table
    // answers 255 for a pass and 0 for a failure.
    for (int i = 0; i < 256; ++i) {
        lut.at<cv::Vec3b>(0, i) = cv::Vec3b(inRange(i, lo1, hi1) ? 255 : 0, inRange(i, lo2, hi2) ? 255 : 0,
                                            inRange(i, lo3, hi3) ? 255 : 0);
    }
    cv::Mat looked;
    cv::LUT(converted, lut, looked);
    cv::Mat planes[3];
    cv::split(looked, planes);
    cv::Mat selected;
    // ANDing the planes leaves 255 only where all three channels passed, which makes the mask for
    // the final fill.
    cv::bitwise_and(planes[0], planes[1], selected);
    cv::bitwise_and(selected, planes[2], selected);
    // The source is no longer read from here on, so the same matrix may be passed as source and
    // destination.
    destination.create(source.size(), CV_8UC3);
    destination.setTo(cv::Scalar::all(0));
    destination.setTo(cv::Scalar(r1, r2, r3), selected == 255);
}

void debugTTLNGcnt() {
    const SInt32 n = drawToolHooks().pastInspectionCount();
    if (n <= 0) return;
    // k runs from 0 down to 1 - n, newest first. With n 3 the lines are labelled Now, 2 and 1, for
    // k 0, -1 and -2.
    for (long k = 0; - k < long(n); --k) {
        const short count = drawToolHooks().pastNgCount(k);
        if (k == 0) {
            DebugPrintfWithTime("Now  (%d)", count);
        } else {
            DebugPrintfWithTime("%ld  (%d)", long(n) + k, count);
        }
    }
}
