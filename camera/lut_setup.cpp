/*
 * Keeps tone curves of 64 registers per camera and channel, lets a view edit them by mouse and
 * keys, and turns the edited curve into a lookup table. A few marker registers fix a curve: a
 * spline through them is drawn into a bitmap, and the other registers and the table are read back
 * from its pixels. The view holds one channel's registers during editing; the store, one
 * dictionary for the cameras, receives them when updateLocationNo leaves that channel or is called
 * with -1. The view reports to the editor's Impl, which passes whole channel sets on to the outer
 * delegate. Preferences and property list files fill or receive the store.
 */
#include "camera/lut_setup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "platform/log/debug_log.h"
#include "platform/qd/cg_font_text.h"
#include "platform/resources/resources.h"
#include "platform/system/folders.h"
#include "platform/system/preference_list.h"
#include "platform/ui/alerts.h"

Q7N_HOOK_BAG(q7n::camera::LutSetupWindowPort)

namespace q7n::camera {

namespace {

// The end point is not counted: three markers make two segments and 2 * 63 + 1 = 127 curve points.
constexpr int kLutSamplesPerSegment = 63;
constexpr int kLutMarkerSize = 6;
constexpr const char* kLutApplicationSupportFolder = "~/Library/Application Support/velkora_AOI/";

int lutClampInt(int v, int lo, int hi) {
    return std::min(std::max(v, lo), hi);
}

double lutClampDouble(double v, double lo, double hi) {
    return std::min(std::max(v, lo), hi);
}

// Null when the index is out of range or the entry is no dictionary, so callers test the result
// before writing through it.
plist::Dict* lutEntryDict(plist::Array& registers, int index) {
    if (index < 0 || index >= int(registers.size())) return nullptr;
    return registers[std::size_t(index)].dict();
}

const plist::Value* lutFind(const plist::Dict& dict, const std::string& key) {
    auto it = dict.find(key);
    return it == dict.end() ? nullptr : &it->second;
}

// The value of a column read back: the middle of its curve rows counted from the top.
int lutColumnMiddle(const LutColumnSpan& span) {
    // The halving rounds towards the top row, that is to the larger value: rows 10 to 13 give row
    // 11.
    return span.first + (span.last - span.first) / 2;
}

} // namespace

// ---- keys and register entries

std::string lutCameraKey(int cameraNo, std::string_view channel) {
    // Camera 0 and channel "R" give "camera_0_R". lutCurvesAreWhole recognises curves by the
    // "camera_" prefix, so the two must change together.
    return "camera_" + std::to_string(cameraNo) + "_" + std::string(channel);
}

// Under this key the store keeps the title of the camera's selected channel, not its cell index.
std::string lutChannelKey(int cameraNo) {
    return "channel_" + std::to_string(cameraNo);
}

std::string lutManualKey(int cameraNo) {
    return "manual_" + std::to_string(cameraNo);
}

int lutRegisterInput(int j) {
    // The integer division drops the fraction: register 1 sits at column 4, register 32 at 129,
    // register 63 at 255. Markers are placed and columns are read through this same function, so a
    // register is always read at the column where it would be drawn.
    return j * 255 / 63;
}

int lutRegisterValue(const plist::Value& entry) {
    const plist::Value* v = entry.find(kLutRegisterValueKey);
    if (!v) return 0;
    const auto n = v->number();
    // A curve file is outside input: a value no register can hold must not reach the conversion.
    if (!n || !std::isfinite(*n)) return 0;
    // Clamping comes before the truncation to int: 300 becomes 256, -5 becomes 0 and 12.9 becomes
    // 12.
    return int(std::clamp(*n, 0.0, double(kLutMaxRegisterValue)));
}

// An entry without a numeric marker flag is no marker, so its value is overwritten from the curve
// at the next read-back.
bool lutRegisterMarker(const plist::Value& entry) {
    const plist::Value* v = entry.find(kLutMarkerKey);
    if (!v) return false;
    const auto n = v->number();
    return n && *n != 0;
}

// The table is stored in the first register's dictionary, beside that register's own value. The
// result is empty when there is no such entry or it holds no data.
std::vector<std::uint8_t> lutTableValue(const plist::Array& registers) {
    if (registers.empty()) return {};
    const plist::Value* v = registers.front().find(kLutTableValueKey);
    if (!v || !v->data()) return {};
    return v->data()->bytes;
}

// ---- the spline

std::vector<LutPoint> SplineStream2(std::span<const LutPoint> input) {
    std::vector<LutPoint> p;
    // Equal neighbours are merged because their chord would have length zero, and both the tangent
    // system and the segment coefficients divide by chord lengths.
    for (const LutPoint& q : input)
        if (p.empty() || !(p.back() == q)) p.push_back(q);
    if (p.size() < 2) return p;
    const std::size_t n = p.size() - 1;
    // t[k]: the chord from P(k-1) to P(k), in single precision; t[0] is unused.
    std::vector<double> t(n + 1, 0.0);
    for (std::size_t k = 1; k <= n; ++k)
        t[k] = double(std::hypot(float(p[k].x - p[k - 1].x), float(p[k].y - p[k - 1].y)));
    // The tangents' tridiagonal system: a (below), b (diagonal), c (above), d (right side).
    std::vector<double> a(n + 1, 0.0), b(n + 1, 0.0), c(n + 1, 0.0);
    std::vector<LutPoint> d(n + 1);
    // The first and last rows make the second derivative zero at the curve's ends. With only (0,0)
    // and (255,255) the chord is about 360.6, the right sides are about 1.061 and 2.121, and both
    // tangents come out as 0.707 in x and y: a straight line.
    b[0] = 1;
    c[0] = 0.5;
    d[0] = {(p[1].x - p[0].x) * 3 / (2 * t[1]), (p[1].y - p[0].y) * 3 / (2 * t[1])};
    for (std::size_t k = 1; k < n; ++k) {
        // An inner row makes the second derivative continuous across P(k). The weights are
        // crossed: the tangent before P(k) is multiplied by the chord after it, and the one after
        // by the chord before.
        a[k] = t[k + 1];
        b[k] = 2 * (t[k] + t[k + 1]);
        c[k] = t[k];
        const double f = 3 / (t[k] * t[k + 1]);
        const double w0 = t[k] * t[k], w1 = t[k + 1] * t[k + 1];
        d[k] = {f * (w0 * (p[k + 1].x - p[k].x) + w1 * (p[k].x - p[k - 1].x)),
                f * (w0 * (p[k + 1].y - p[k].y) + w1 * (p[k].y - p[k - 1].y))};
    }
    a[n] = 1;
    b[n] = 2;
    d[n] = {(p[n].x - p[n - 1].x) * 3 / t[n], (p[n].y - p[n - 1].y) * 3 / t[n]};
    // Forward elimination, then back substitution, for x and y together.
    for (std::size_t k = 1; k <= n; ++k) {
        // No row exchange is needed: in each row the diagonal is larger than the other two
        // coefficients together, so b stays positive throughout the elimination.
        const double m = a[k] / b[k - 1];
        b[k] -= m * c[k - 1];
        d[k].x -= m * d[k - 1].x;
        d[k].y -= m * d[k - 1].y;
    }
    std::vector<LutPoint> tangent(n + 1);
    tangent[n] = {d[n].x / b[n], d[n].y / b[n]};
    // The index is unsigned, so the test comes before the decrement; the body runs for n - 1 down
    // to 0.
    for (std::size_t k = n; k-- > 0;)
        tangent[k] = {(d[k].x - c[k] * tangent[k + 1].x) / b[k], (d[k].y - c[k] * tangent[k + 1].y) / b[k]};

    std::vector<LutPoint> out;
    out.reserve(n * kLutSamplesPerSegment + 1);
    for (std::size_t k = 0; k < n; ++k) {
        const double len = t[k + 1];
        const LutPoint& p0 = p[k];
        const LutPoint& p1 = p[k + 1];
        const LutPoint& d0 = tangent[k];
        const LutPoint& d1 = tangent[k + 1];
        // Coefficients of the cubic in u, the distance along the chord from 0 to len. They make
        // the segment reach p1 with tangent d1 at u = len; position p0 and tangent d0 at u = 0
        // come from the two lower terms.
        const double b3x = 3 * (p1.x - p0.x) / (len * len) - (2 * d0.x + d1.x) / len;
        const double b3y = 3 * (p1.y - p0.y) / (len * len) - (2 * d0.y + d1.y) / len;
        const double b4x = -2 * (p1.x - p0.x) / (len * len * len) + (d0.x + d1.x) / (len * len);
        const double b4y = -2 * (p1.y - p0.y) / (len * len * len) + (d0.y + d1.y) / (len * len);
        // The loop stops short of u = len because the next segment starts with that point; the
        // very last point is added after all segments.
        for (int i = 0; i < kLutSamplesPerSegment; ++i) {
            const double u = i * len / kLutSamplesPerSegment;
            out.push_back({p0.x + d0.x * u + b3x * u * u + b4x * u * u * u,
                           p0.y + d0.y * u + b3y * u * u + b4y * u * u * u});
        }
    }
    out.push_back(p[n]);
    return out;
}

// ---- reading the curve back

bool LutBitmap::isCurve(int x, int y) const {
    // The background is filled with 255 in all four bytes, so a single differing byte marks the
    // stroke. An opaque white line colour would therefore not be found.
    const std::uint8_t* px = pixels.data() + std::size_t(y) * rowBytes() + std::size_t(x) * 4;
    return px[0] != 255 || px[1] != 255 || px[2] != 255 || px[3] != 255;
}

// Empty for a column outside the bitmap, for a pixel buffer shorter than its stated size, and for
// a column the stroke does not touch. The span runs from the topmost to the lowest stroke pixel,
// blank rows between them included.
std::optional<LutColumnSpan> lutCurveColumn(const LutBitmap& bitmap, int x) {
    if (x < 0 || x >= bitmap.width || bitmap.pixels.size() < bitmap.rowBytes() * std::size_t(bitmap.height))
        return std::nullopt;
    std::optional<LutColumnSpan> span;
    for (int y = 0; y < bitmap.height; ++y) {
        if (!bitmap.isCurve(x, y)) continue;
        if (!span) span = LutColumnSpan{y, y};
        span->last = y;
    }
    return span;
}

void readRegisterFromImage(const LutBitmap& bitmap, plist::Array& registers) {
    if (registers.size() != std::size_t(kLutRegisterCount)) return;
    for (int j = 0; j < kLutRegisterCount; ++j) {
        plist::Dict* entry = lutEntryDict(registers, j);
        // Markers keep the exact value they were given; reading them back could shift them by the
        // width of a steep stroke and the curve would drift with every redraw.
        if (!entry || lutRegisterMarker(registers[std::size_t(j)])) continue;
        // Rows count down from the top while values count up, hence the subtraction: a middle row
        // of 156 gives the value 256 - 156 = 100. A column without a stroke gives 0.
        const auto span = lutCurveColumn(bitmap, lutRegisterInput(j));
        (*entry)[kLutRegisterValueKey] = span ? kLutMaxRegisterValue - lutColumnMiddle(*span) : 0;
    }
    plist::Data lut;
    lut.bytes.resize(kLutTableSize);
    for (int x = 0; x < kLutTableSize; ++x) {
        // Table bytes lie one below the register scale so that they fit 0 to 255: row 156 gives
        // 99, row 0 gives 255, and row 256 would give -1 and is clamped to 0.
        const auto span = lutCurveColumn(bitmap, x);
        lut.bytes[std::size_t(x)] =
            span ? std::uint8_t(lutClampInt(255 - lutColumnMiddle(*span), 0, 255)) : 0;
    }
    if (plist::Dict* first = lutEntryDict(registers, 0)) (*first)[kLutTableValueKey] = std::move(lut);
}

// ---- the curve view

lutSetupView::lutSetupView(int width, int height) {
    // A side of at least 1 keeps the pixel buffer from being empty, and the fill with 255 is the
    // blank picture isCurve expects.
    bitmap_.width = std::max(width, 1);
    bitmap_.height = std::max(height, 1);
    bitmap_.pixels.assign(bitmap_.rowBytes() * std::size_t(bitmap_.height), 255);
}

void lutSetupView::needsDisplay() const {
    if (needsDisplay_) needsDisplay_();
}

// The mouse and key handlers test this first, so they never index into an empty or incomplete
// register array.
bool lutSetupView::editable() const {
    return enable_ && registers_.size() == std::size_t(kLutRegisterCount);
}

int lutSetupView::registerAt(double x) const {
    const double step = double(width()) / 63;
    // Adding half a step picks the nearest register. In a view 257 wide a step is about 4.08, so x
    // = 10 gives int(12.04 / 4.08) = 2; the clamp covers positions outside the view.
    return lutClampInt(int((x + step * 0.5) / step), 0, kLutRegisterCount - 1);
}

// Redraws the curve from the markers and then derives everything else from the picture, so it must
// follow each change of a value or marker flag. An incomplete register array leaves picture and
// registers as they are.
void lutSetupView::drawPathToImage() {
    if (registers_.size() != std::size_t(kLutRegisterCount)) return;
    // The old stroke has to go first, otherwise a column would span both curves and its middle
    // would belong to neither.
    std::fill(bitmap_.pixels.begin(), bitmap_.pixels.end(), std::uint8_t(255));
    std::vector<LutPoint> markers;
    for (int j = 0; j < kLutRegisterCount; ++j) {
        const plist::Value& entry = registers_[std::size_t(j)];
        if (lutRegisterMarker(entry))
            markers.push_back({double(lutRegisterInput(j)), double(lutRegisterValue(entry))});
    }
    const std::vector<LutPoint> curve = SplineStream2(markers);
    if (!curve.empty()) {
        // The context draws straight into the pixel buffer. Its y axis points up while the
        // buffer's rows start at the top, which is why register values are used as y directly and
        // subtracted only when read back.
        CGContextRef c = CGBitmapContextCreate(
            bitmap_.pixels.data(), std::size_t(bitmap_.width), std::size_t(bitmap_.height), 8,
            bitmap_.rowBytes(), CGColorSpaceCreateDeviceRGB(), kCGImageAlphaPremultipliedFirst);
        if (c) {
            // Without anti-aliasing the one-pixel stroke covers whole pixels, so the read-back finds
            // the value's own row.
            CGContextSetShouldAntialias(c, false);
            CGContextSetLineWidth(c, 1);
            CGContextSetRGBStrokeColor(c, CGFloat(lineColor_.r), CGFloat(lineColor_.g), CGFloat(lineColor_.b),
                                       CGFloat(lineColor_.a));
            CGContextBeginPath(c);
            bool first = true;
            for (const LutPoint& q : curve) {
                // The spline can swing past its markers, for instance above a marker already at
                // 256; the clamp flattens such parts at the border, where the read-back still
                // finds them.
                const auto x = CGFloat(lutClampDouble(q.x, 0, width()));
                const auto y = CGFloat(lutClampDouble(q.y, 0, kLutMaxRegisterValue));
                if (first)
                    CGContextMoveToPoint(c, x, y);
                else
                    CGContextAddLineToPoint(c, x, y);
                first = false;
            }
            CGContextAddLineToPoint(c, kLutMaxRegisterValue, kLutMaxRegisterValue);
            CGContextStrokePath(c);
            CGContextRelease(c);
        }
    }
    // This runs even when no curve was drawn: the bitmap is then blank, and the table and the
    // registers that are not markers become 0.
    readRegisterFromImage();
}

void lutSetupView::readRegisterFromImage() {
    camera::readRegisterFromImage(bitmap_, registers_);
}

// Paints from back to front: the curve picture, the marker boxes, then the grid or, with editing
// off, a grey cover, and last the value label during a drag. The saved graphics state keeps alpha,
// colours and anti-aliasing from leaking to the caller.
void lutSetupView::drawRect(CGContextRef c) const {
    if (!c) return;
    CGContextSaveGState(c);
    // The curve, see-through when editing is off.
    if (CGImageRef image = q7n::cg::createImageOver(const_cast<std::uint8_t*>(bitmap_.pixels.data()),
                                                    bitmap_.width, bitmap_.height, 8, 32, bitmap_.rowBytes(),
                                                    kCGImageAlphaPremultipliedFirst, nullptr)) {
        CGContextSetAlpha(c, enable_ ? 1.0f : 0.5f);
        CGContextDrawImage(c, CGRectMake(0, 0, CGFloat(width()), CGFloat(height())), image);
        CGImageRelease(image);
        CGContextSetAlpha(c, 1);
    }
    CGContextSetShouldAntialias(c, false);
    CGContextSetLineWidth(c, 1);
    if (registers_.size() == std::size_t(kLutRegisterCount)) {
        for (int j = 0; j < kLutRegisterCount; ++j) {
            const plist::Value& entry = registers_[std::size_t(j)];
            if (!lutRegisterMarker(entry)) continue;
            // Half the marker size is taken off both coordinates to centre the box: the marker at
            // (129, 100) gets a box from (126, 97) to (132, 103).
            const CGRect box = CGRectMake(CGFloat(lutRegisterInput(j) - kLutMarkerSize / 2),
                                          CGFloat(lutRegisterValue(entry) - kLutMarkerSize / 2),
                                          kLutMarkerSize, kLutMarkerSize);
            if (j == selectedMarker_) {
                CGContextSetRGBFillColor(c, 1, 0, 0, 1);
                CGContextFillRect(c, box);
            } else {
                CGContextSetRGBStrokeColor(c, 0, 0, 0, 1);
                CGContextStrokeRect(c, box);
            }
        }
    }
    if (enable_) {
        CGContextSetRGBStrokeColor(c, 0.5f, 0.5f, 0.5f, 1);
        CGContextStrokeRect(c, CGRectMake(0, 0, CGFloat(width()), CGFloat(height())));
        CGContextBeginPath(c);
        for (int y = 0; y < 256; y += 32) {
            CGContextMoveToPoint(c, 0, CGFloat(y));
            CGContextAddLineToPoint(c, CGFloat(width()), CGFloat(y));
        }
        for (int j = 0; j < kLutRegisterCount; ++j) {
            CGContextMoveToPoint(c, CGFloat(lutRegisterInput(j)), 0);
            CGContextAddLineToPoint(c, CGFloat(lutRegisterInput(j)), CGFloat(height()));
        }
        CGContextStrokePath(c);
    } else {
        CGContextSetRGBFillColor(c, 0.4f, 0.4f, 0.4f, 0.9f);
        CGContextFillRect(c, CGRectMake(0, 0, CGFloat(width()), CGFloat(height())));
    }
    if (dragNow_ && selectedMarker_ >= 0 && selectedMarker_ < int(registers_.size())) {
        const CGRect label = CGRectMake(5, 230, 110, 17);
        CGContextSetRGBFillColor(c, 0.1f, 0.1f, 0.1f, 0.5f);
        CGContextFillRect(c, label);
        char text[48];
        std::snprintf(text, sizeof text, "regNo:%d val:%d", selectedMarker_,
                      lutRegisterValue(registers_[std::size_t(selectedMarker_)]));
        q7n::cg::FontTextStyle style;
        style.fontName = "Helvetica";
        style.size = 11;
        style.fill[0] = style.fill[1] = style.fill[2] = 1;
        style.fill[3] = 0.8f;
        CGContextSetShouldAntialias(c, true);
        q7n::cg::drawFontText(c, text, q7n::cg::Affine::translation(label.origin.x + 7, label.origin.y + 4),
                              style);
    }
    CGContextRestoreGState(c);
}

void lutSetupView::setRegisterValue(int index, int value) {
    if (plist::Dict* entry = lutEntryDict(registers_, index)) (*entry)[kLutRegisterValueKey] = value;
}

// A press turns the nearest register into a marker at the pressed height and selects it, so
// clicking on the plain curve adds a bend there. The curve is redrawn at once, but the lookup
// table is sent only by mouseUp.
void lutSetupView::mouseDown(double x, double y) {
    if (!editable()) return;
    x = lutClampDouble(x, 0, width());
    y = lutClampDouble(y, 0, kLutMaxRegisterValue);
    const int index = registerAt(x);
    selectedMarker_ = index;
    if (plist::Dict* entry = lutEntryDict(registers_, index)) {
        (*entry)[kLutRegisterValueKey] = int(y);
        (*entry)[kLutMarkerKey] = true;
    }
    dragNow_ = true;
    drawPathToImage();
    needsDisplay();
}

void lutSetupView::mouseDragged(double, double y) {
    // The x position is ignored: the drag stays with the register chosen at the press, however far
    // the pointer moves sideways.
    if (!editable() || !dragNow_ || selectedMarker_ < 0) return;
    // The view is one row taller than the largest value; a value never leaves 0 .. 256.
    y = lutClampDouble(y, 0, std::min(height(), kLutMaxRegisterValue));
    setRegisterValue(selectedMarker_, int(y));
    drawPathToImage();
    needsDisplay();
}

void lutSetupView::mouseUp() {
    if (!editable()) return;
    dragNow_ = false;
    needsDisplay();
    // lutTableValue returns the table that the last redraw stored in the first register, so it
    // already matches the curve on screen.
    updateLookupTable(lutTableValue(registers_), enable_);
}

// True means the key is used up, which also holds for these keys while editing is off; other keys
// return false and are left to the caller.
bool lutSetupView::keyDown(unsigned character, bool shift) {
    switch (character) {
    case kLutKeyDelete:
    case kLutKeyDeleteForward:
    case kLutKeyDeleteCharacter:
        if (!editable()) return true;
        // The curve's two ends always stay markers.
        if (selectedMarker_ > 0 && selectedMarker_ < kLutRegisterCount - 1) {
            // With the flag cleared, the redraw below gives this register a value from the curve
            // through the remaining markers. Clearing it after the redraw would leave the old bend
            // in the picture and the table.
            if (plist::Dict* entry = lutEntryDict(registers_, selectedMarker_))
                (*entry)[kLutMarkerKey] = false;
        }
        drawPathToImage();
        selectedMarker_ = -1;
        needsDisplay();
        return true;
    case kLutKeyUpArrow:
    case kLutKeyDownArrow: {
        if (!editable()) return true;
        if (selectedMarker_ >= 0 && selectedMarker_ < kLutRegisterCount) {
            // Shift makes the step 10 instead of 1. The new value is clamped, so 250 with shift
            // and the up arrow ends at 256, not 260.
            const int step = (shift ? 10 : 1) * (character == kLutKeyUpArrow ? 1 : -1);
            const int value = lutRegisterValue(registers_[std::size_t(selectedMarker_)]) + step;
            setRegisterValue(selectedMarker_, lutClampInt(value, 0, kLutMaxRegisterValue));
            drawPathToImage();
            needsDisplay();
        }
        return true;
    }
    default:
        return false;
    }
}

// The flag is set before the delegate is called, so anything it asks of the view sees the new
// state. The table is sent in both directions, with the flag telling the receiver whether to use
// it.
void lutSetupView::setEnable(bool flag) {
    enable_ = flag;
    if (!flag) selectedMarker_ = -1;
    gammaDidStatusChange(flag);
    updateLookupTable(lutTableValue(registers_), flag);
    needsDisplay();
}

void lutSetupView::writeRegisters(bool enabled) {
    if (delegate_) delegate_->writeRegisters(enabled);
}

void lutSetupView::gammaDidStatusChange(bool flag) {
    if (delegate_) delegate_->gammaDidStatusChange(flag);
}

void lutSetupView::updateLookupTable(const std::vector<std::uint8_t>& lut, bool enabled) {
    if (delegate_) delegate_->updateLookupTable(lut, enabled);
}

// ---- the editor

struct lutSetup::Impl final : lutSetupViewDelegate {
    explicit Impl(lutSetup& o, std::string name) : owner(o), preferName(std::move(name)) {}

    std::string optionExportLog = "Q7N_FHDLUTparam";
    std::string saveFailureLog = "Q7N_FHDLUTparam";

    void writeRegisters(bool enabled) override {
        if (delegate) delegate->gammaSetup_writeRegisters(view.registers(), enabled, currentLocationNo);
    }
    void gammaDidStatusChange(bool flag) override {
        if (!flag) view.setSelectedMarker(-1);
    }
    // The table bytes passed in are ignored. The owner gets a dictionary with the registers of
    // each channel it finds for the camera at location 0, each holding its own table in its first
    // entry, plus the current channel's title.
    void updateLookupTable(const std::vector<std::uint8_t>&, bool enabled) override {
        if (!delegate) return;
        const int camera = owner.cameraNoFromLocation(0);
        // Locations are compared by camera number, because the store is keyed by camera: two
        // locations mapped to one camera share the same curves.
        const bool editingLocation0 =
            currentLocationNo >= 0 && owner.cameraNoFromLocation(currentLocationNo) == camera;
        plist::Dict dict;
        for (const char* title : kLutChannelTitles) {
            // The channel on display holds edits not yet stored: it is sent as edited, so that the
            // owner's table follows the curve at once.
            if (editingLocation0 && currentChannel == title) {
                dict[title] = view.registers();
                continue;
            }
            if (const plist::Value* v = lutFind(gammaData, lutCameraKey(camera, title)); v && v->isArray())
                dict[title] = *v;
        }
        dict[kLutCurrentChannelKey] = currentChannel;
        delegate->gammaSetup_updateLookupTable(dict, enabled, currentLocationNo, &owner);
    }

    lutSetup& owner;
    std::string preferName;
    LutSetupDelegate* delegate = nullptr;
    void* parent = nullptr;
    lutSetupView view;
    // -1 means that no location is shown yet; updateLocationNo then has nothing to store before it
    // loads.
    int currentLocationNo = -1;
    // The store for the cameras, under the keys built by lutCameraKey, lutChannelKey and
    // lutManualKey. For the channel on display it can lag behind the registers in the view.
    plist::Dict gammaData;
    // The title of the channel whose registers the view holds. selectedChannelCell is the user's
    // choice and changes first; the two differ until updateLocationNo carries out the switch.
    std::string currentChannel;
    int expandStatus = 0;
    plist::Dict gammaSetup;
    int selectedMenuItem = 0;
    bool manualSetup = false;
    int selectedChannelCell = 0;
    std::unique_ptr<LutSetupWindowFace> window;
};

lutSetup::lutSetup() : lutSetup(kLutDefaultPreferName) {}

lutSetup::lutSetup(std::string preferName) : impl_(std::make_unique<Impl>(*this, std::move(preferName))) {
    // The window's maker receives this object before any curves are loaded. A null window is
    // accepted: the editor works without one, and later uses test for it.
    impl_->window = lutSetupWindowPort().makeLutSetupWindow(*this);
    if (!impl_->window) DebugPrintfWithTime("failed to load lutSetup nib");
    // What the interface's loading does: the stored curves, else the factory file, else none.
    {
        myPreference preferences;
        if (auto stored = preferences.objectForKey(impl_->preferName); stored && stored->isDict())
            impl_->gammaData = *stored->dict();
        else if (!initGammaCurveFromFile())
            impl_->gammaData.clear();
    }
    // With no current location, the updateLocationNo(0) below only loads. Otherwise it would first
    // store the view's still empty registers over the curves just read.
    impl_->currentLocationNo = -1;
    impl_->currentChannel.clear();
    impl_->view.setDelegate(impl_.get());
    impl_->gammaSetup = plist::Dict{{kLutGammaPercentKey, 50.0}};
    menuSetup();
    updateLocationNo(0);
    expandPanel(0);
}

lutSetup::~lutSetup() {
    // The window goes first: it may still reach the model while it closes.
    impl_->window.reset();
}

void lutSetup::setDelegate(LutSetupDelegate* delegate) {
    impl_->delegate = delegate;
    if (!delegate) return;
    // A new delegate may map location 0 to another camera, so the location is forgotten and the
    // curves are loaded again without storing the view's registers under a key that may now be
    // wrong.
    impl_->currentLocationNo = -1;
    menuSetup();
    updateLocationNo(0, true);
}

LutSetupDelegate* lutSetup::delegate() const {
    return impl_->delegate;
}

void lutSetup::setParent(void* parent) {
    impl_->parent = parent;
}

void* lutSetup::parent() const {
    return impl_->parent;
}

void lutSetup::setEnable(bool flag) {
    impl_->view.setEnable(flag);
    impl_->manualSetup = flag;
    if (impl_->window) impl_->window->controlsChanged();
}

void lutSetup::showWindow() {
    expandPanel(0);
    if (impl_->window) impl_->window->showWindow();
}

const std::string& lutSetup::preferName() const {
    return impl_->preferName;
}

plist::Dict& lutSetup::gammaDataDict() {
    return impl_->gammaData;
}

const plist::Dict& lutSetup::gammaDataDict() const {
    return impl_->gammaData;
}

// Gives a camera straight-line curves for each channel title. Without enforce, channels that
// already have a curve are kept and only missing ones are added.
void lutSetup::ResetRegister(plist::Dict& dict, int cameraNo, bool enforce) {
    for (const char* title : kLutChannelTitles) {
        const std::string key = lutCameraKey(cameraNo, title);
        if (!enforce && dict.find(key) != dict.end()) continue;
        plist::Array registers;
        registers.reserve(kLutRegisterCount);
        for (int j = 0; j < kLutRegisterCount; ++j) {
            plist::Dict entry;
            entry[kLutRegisterValueKey] = int(std::floor(float(j) * 255.0f / 63.0f));
            // Only the two ends are markers, so the first redraw draws a line between them and
            // each later click adds a bend.
            entry[kLutMarkerKey] = j == 0 || j == kLutRegisterCount - 1;
            registers.emplace_back(std::move(entry));
        }
        plist::Data lut;
        lut.bytes.resize(kLutTableSize);
        // Like the read-back, this lies just below the straight line: input 128 gives 127 and
        // input 255 gives 254.
        for (int j = 0; j < kLutTableSize; ++j) lut.bytes[std::size_t(j)] = std::uint8_t(j * 255 / 256);
        (*registers.front().dict())[kLutTableValueKey] = std::move(lut);
        dict[key] = std::move(registers);
    }
}

std::filesystem::path lutSetup::factoryFilePath() const {
    return res::folder() / (impl_->preferName + ".plist");
}

bool lutSetup::initGammaCurveFromFile() {
    return loadGammaCurveFromFile(factoryFilePath());
}

bool lutSetup::loadGammaCurveFromFile(const std::filesystem::path& path) {
    auto value = plist::readFile(path);
    // Only the outer dictionary is checked here; importGammaCurveFile applies the stricter test to
    // files picked by the user. On failure the store is unchanged.
    if (!value || !value->isDict()) return false;
    impl_->gammaData = std::move(*value->dict());
    return true;
}

// Keys without the "camera_" prefix are not looked at, and a dictionary without any curve fails. A
// curve passes when it has the full register count and a numeric value in each entry; marker flags
// may be absent, since lutRegisterMarker reads that as no marker.
bool lutCurvesAreWhole(const plist::Dict& dict) {
    bool any = false;
    for (const auto& [key, value] : dict) {
        if (!key.starts_with("camera_")) continue;
        const plist::Array* points = value.array();
        if (points == nullptr || points->size() != std::size_t(kLutRegisterCount)) return false;
        for (const plist::Value& point : *points) {
            const plist::Dict* d = point.dict();
            if (d == nullptr) return false;
            const auto v = d->find(kLutRegisterValueKey);
            if (v == d->end() || !v->second.number()) return false;
        }
        any = true;
    }
    return any;
}

bool lutSetup::importGammaCurveFile(const std::filesystem::path& path) {
    auto value = plist::readFile(path);
    // All checks come before the store is replaced, so a refused file leaves the present curves
    // untouched.
    if (!value || !value->isDict() || !lutCurvesAreWhole(*value->dict())) {
        DebugPrintfWithTime("lutSetup refused %s", path.string().c_str());
        myAlert(res::localizedString("The file holds no tone curves of 64 points.", "lutSetup")
                    .value_or("The file holds no tone curves of 64 points.")
                    .c_str());
        return false;
    }
    impl_->gammaData = std::move(*value->dict());
    return true;
}

void lutSetup::setExportLogNames(std::string optionExport, std::string saveFailure) {
    impl_->optionExportLog = std::move(optionExport);
    impl_->saveFailureLog = std::move(saveFailure);
}

std::filesystem::path lutSetup::applicationSupportFilePath() const {
    return folders::mapPath(std::string(kLutApplicationSupportFolder) + impl_->preferName + ".plist");
}

// Without a delegate, or when it gives no answer, the location number itself serves as the camera
// number.
int lutSetup::cameraNoFromLocation(int location) const {
    if (impl_->delegate)
        if (auto camera = impl_->delegate->gammaSetup_cameraNoFromLocation(location)) return *camera;
    return location;
}

bool lutSetup::isCameraEnable(int location) const {
    if (location == 0) return true;
    if (impl_->delegate)
        if (auto enabled = impl_->delegate->gammaSetup_isCameraEnable(location)) return *enabled;
    return false;
}

void lutSetup::menuSetup() {
    impl_->selectedMenuItem = 0;
    if (impl_->window) impl_->window->controlsChanged();
}

void lutSetup::selectLocationNo(int n) {
    selectMenuItem(n);
    // The menu's own action does nothing.
}

void lutSetup::updateLocationNo(int n) {
    updateLocationNo(n, false);
}

// Switches the view to a location and to the chosen channel. Without reload the view's registers
// are stored first; with reload they are dropped and the stored curves shown again. With n = -1
// and no reload it only stores, which is how the save button collects the last edits.
void lutSetup::updateLocationNo(int n, bool reload) {
    Impl& d = *impl_;
    const std::string selectedTitle =
        kLutChannelTitles[std::size_t(lutClampInt(d.selectedChannelCell, 0, 3))];
    bool locationChange = false;
    if (!reload) {
        if (n == d.currentLocationNo && selectedTitle == d.currentChannel) return;
        if (d.currentLocationNo != -1) {
            const int camera = cameraNoFromLocation(d.currentLocationNo);
            // The registers go under the channel shown so far, while the newly chosen title
            // becomes the camera's channel. With camera 0 showing "R" and "G" chosen, "camera_0_R"
            // gets the registers and "channel_0" becomes "G", which the load below then finds.
            d.gammaData[lutCameraKey(camera, d.currentChannel)] = d.view.registers();
            d.gammaData[lutManualKey(camera)] = d.manualSetup;
            d.gammaData[lutChannelKey(camera)] = selectedTitle;
        }
        // This is also set when only the channel changed, so the delegate hears of channel
        // switches through gammaSetup_locationDidChange as well.
        locationChange = true;
    } else {
        locationChange = n != d.currentLocationNo;
    }
    if (n == -1) return;

    // If no curve is found below, the view is left without registers and so cannot be edited,
    // instead of showing another channel's values under this name.
    d.view.registers().clear();
    const int camera = cameraNoFromLocation(n);
    const plist::Value* stored = lutFind(d.gammaData, lutChannelKey(camera));
    if (stored) {
        const std::string* title = stored->string();
        const auto* cell = title ? std::find_if(kLutChannelTitles.begin(), kLutChannelTitles.end(),
                                                [title](const char* t) { return *title == t; })
                                 : kLutChannelTitles.end();
        // The camera's own stored channel wins over the cell selected before; an unknown title
        // leaves the selection as it was.
        if (cell != kLutChannelTitles.end()) d.selectedChannelCell = int(cell - kLutChannelTitles.begin());
    } else {
        d.selectedChannelCell = 0;
        // A camera without a stored channel counts as new and gets straight lines. On a reload
        // they also replace curves it may already have.
        ResetRegister(d.gammaData, camera, reload);
    }
    d.currentChannel = kLutChannelTitles[std::size_t(d.selectedChannelCell)];
    if (const plist::Value* v = lutFind(d.gammaData, lutCameraKey(camera, d.currentChannel));
        v && v->isArray())
        d.view.setRegisters(*v->array());
    else
        DebugPrintfWithTime("updateLocationNo initialize error");
    d.currentLocationNo = n;

    if (d.currentChannel == "R")
        d.view.setLineColor({1, 0, 0, 1});
    else if (d.currentChannel == "G")
        d.view.setLineColor({0, 1, 0, 1});
    else if (d.currentChannel == "B")
        d.view.setLineColor({0, 0, 1, 1});
    else
        d.view.setLineColor({0, 0, 0, 1});
    d.view.drawPathToImage();
    d.view.needsDisplay();
    if (d.window) d.window->controlsChanged();
    // The delegate is told last, when location, channel and view already agree, so it can query
    // the editor from inside the call.
    if (locationChange && d.delegate) d.delegate->gammaSetup_locationDidChange(n);
}

void lutSetup::reloadLookupTable() {
    updateLocationNo(0, true);
}

// Reads the store, not the view, so edits to the channel on display appear only after
// updateLocationNo has stored them. A camera without a manual entry is reported as not enabled.
plist::Dict lutSetup::readLookupTableWithLocationNo(int n, bool* isEnable) const {
    const int camera = cameraNoFromLocation(n);
    const plist::Dict& data = impl_->gammaData;
    plist::Dict out;
    if (auto it = data.find(lutChannelKey(camera)); it != data.end()) out[kLutCurrentChannelKey] = it->second;
    for (const char* title : kLutChannelTitles)
        if (auto it = data.find(lutCameraKey(camera, title)); it != data.end()) out[title] = it->second;
    if (isEnable) {
        auto it = data.find(lutManualKey(camera));
        *isEnable = it != data.end() && it->second.number().value_or(0) != 0;
    }
    return out;
}

void lutSetup::writeLookupTableWithLocationNo(int n, const plist::Dict& lookupDict, bool isEnable) {
    auto current = lookupDict.find(kLutCurrentChannelKey);
    // Without a current channel nothing at all is written. Otherwise only the channels present in
    // lookupDict are replaced, and the view keeps its registers until the curves are loaded again.
    if (current == lookupDict.end()) return;
    const int camera = cameraNoFromLocation(n);
    plist::Dict& data = impl_->gammaData;
    data[lutChannelKey(camera)] = current->second;
    data[lutManualKey(camera)] = isEnable;
    for (const char* title : kLutChannelTitles)
        if (auto it = lookupDict.find(title); it != lookupDict.end())
            data[lutCameraKey(camera, title)] = it->second;
}

int lutSetup::currentLocationNo() const {
    return impl_->currentLocationNo;
}

const std::string& lutSetup::currentChannel() const {
    return impl_->currentChannel;
}

int lutSetup::selectedMenuItem() const {
    return impl_->selectedMenuItem;
}

void lutSetup::selectMenuItem(int item) {
    // Only enabled items can be chosen.
    if (item < 0 || item >= kLutLocationCount || !isMenuItemEnabled(item)) return;
    impl_->selectedMenuItem = item;
}

bool lutSetup::isMenuItemEnabled(int item) const {
    return item == 0;
}

bool lutSetup::manualSetupState() const {
    return impl_->manualSetup;
}

void lutSetup::setManualSetupState(bool on) {
    impl_->manualSetup = on;
}

int lutSetup::selectedChannelCell() const {
    return impl_->selectedChannelCell;
}

void lutSetup::selectChannelCell(int cell) {
    if (cell < 0 || cell >= int(kLutChannelTitles.size())) return;
    // This only notes the choice; the curve on display changes when updateLocationNo runs, as with
    // button 5.
    impl_->selectedChannelCell = cell;
}

const plist::Dict& lutSetup::gammaSetup() const {
    return impl_->gammaSetup;
}

int lutSetup::expandStatus() const {
    return impl_->expandStatus;
}

void lutSetup::expandPanel(int size) {
    impl_->expandStatus = lutClampInt(size, 0, 2);
    if (impl_->window) impl_->window->expandPanel(impl_->expandStatus);
}

void lutSetup::toggleExpand() {
    // Size 2 is reachable only through expandPanel; toggling from it goes back to 0.
    expandPanel(impl_->expandStatus == 0 ? 1 : 0);
}

void lutSetup::buttonAction(int tag, bool optionKey) {
    switch (tag) {
    case 1: {
        // The edits still held by the view must enter the store before it is written, otherwise
        // the preferences would lack the channel on display.
        updateLocationNo(-1);
        myPreference preferences;
        preferences.setObject(impl_->gammaData, impl_->preferName);
        preferences.writePreference();
        buttonAction(2);
        break;
    }
    case 2:
        if (impl_->window) impl_->window->orderOut();
        break;
    case 3:
        setEnable(impl_->manualSetup);
        break;
    case 5:
        updateLocationNo(impl_->selectedMenuItem);
        break;
    case 21:
        reloadLookupTable();
        break;
    case 31:
        openFile();
        break;
    case 32:
        if (!optionKey) {
            savefile();
            break;
        }
        {
            const std::filesystem::path path = applicationSupportFilePath();
            std::error_code ec;
            // A failure here is not reported by itself; it shows as the failed write logged below.
            std::filesystem::create_directories(path.parent_path(), ec);
            if (plist::writeFile(path, impl_->gammaData))
                DebugPrintfWithTime("%s writeToFile:%s", impl_->optionExportLog.c_str(),
                                    impl_->preferName.c_str());
            else
                DebugPrintfWithTime("%s not writeToFile:%s", impl_->optionExportLog.c_str(),
                                    impl_->preferName.c_str());
        }
        break;
    case 41:
        if (optionKey) toggleExpand();
        break;
    default:
        break;
    }
}

void lutSetup::openFile() {
    if (!impl_->window) return;
    openPanelDidEnd(impl_->window->runOpenSheet());
}

void lutSetup::openPanelDidEnd(const std::optional<std::filesystem::path>& path) {
    // No path means that the sheet ended without a choice, and the curves stay as they are.
    if (!path) return;
    DebugPrintfWithTime("%s", path->string().c_str());
    importGammaCurveFile(*path);
}

void lutSetup::savefile() {
    if (!impl_->window) return;
    savePanelDidEnd(impl_->window->runSaveSheet());
}

void lutSetup::savePanelDidEnd(const std::optional<std::filesystem::path>& path) {
    if (!path) return;
    // A path given with a tilde is the user's; any other is used as it is.
    const std::string text = path->string();
    const std::filesystem::path target = text.starts_with("~") ? folders::mapPath(text) : *path;
    if (!plist::writeFile(target, impl_->gammaData))
        DebugPrintfWithTime("%s not writeToFile:%s", impl_->saveFailureLog.c_str(),
                            impl_->preferName.c_str());
}

lutSetupView& lutSetup::view() {
    return impl_->view;
}

LutSetupWindowFace* lutSetup::window() const {
    return impl_->window.get();
}

} // namespace q7n::camera
