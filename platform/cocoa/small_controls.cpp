// Small interface pieces of the newer panels: the logic and geometry; the toolkit draws them.
#include "platform/cocoa/small_controls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/cocoa/cocoa_geometry.h"
#include "platform/resources/resources.h"
#include "platform/system/clock.h"
#include "platform/system/display.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"

// Turns mouse input, slider values and rectangles into positions, labels and frames, and passes
// what must be shown to the toolkit through SmallControlHooks. A drag opens its feedback in the
// constructor, follows the mouse in step() and closes once, on release or destruction;
// trackRect_Vuzo runs that cycle to its end. QuickDraw points have v downwards and are flipped
// against mainScreenHeight() before they reach a hook. Conversions between local and global use
// whichever port is current at the time of the call.
Q7N_HOOK_BAG(q7n::cocoa::SmallControlHooks)

namespace q7n::cocoa {
namespace {

SmallControlHooks& smallControlHooks() {
    return hooks::Hooks<SmallControlHooks>::get();
}

// Floors for the start frame in objSideFrames: a window whose own minimum is smaller, or is the
// hook's default of zero, still starts at least 200 x 128 unless its current frame is narrower or
// lower.
constexpr float kMinSideWidth = 200;
constexpr float kMinSideHeight = 128;
constexpr float kSideGap = 8;

Point trackToLocal(Point global) {
    GlobalToLocal(&global);
    return global;
}

// Halves away from zero.
long roundHalfAway(double v) {
    return long(std::lround(v));
}

} // namespace

float mainScreenHeight() {
    return float(display::mainDisplay().current().height);
}

NSImagePtr namedImage(const std::string& name) {
    installTiffHandlers();
    const auto file = res::folder() / "images" / name;
    // With the error code a path that cannot be examined counts as missing and gives null instead
    // of throwing.
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return nullptr;
    return NSImage::imageWithContentsOfFile(file);
}

// trackRect_Vuzo's drag.

TrackRectDrag::TrackRectDrag(const Rect& rect, Callback callback, WindowRef window) : callback_(callback) {
    auto& input = input::inputState();
    input.poll();
    // Both start equal, so a first step() without movement neither moves the feedback nor calls
    // back.
    start_ = last_ = input.mouse();
    Point topLeft{rect.top, rect.left};
    LocalToGlobal(&topLeft);
    const float w = float(rect.right - rect.left);
    const float h = float(rect.bottom - rect.top);
    const float hs = mainScreenHeight();
    // The lower-left corner is wanted, so the height is added before the flip: on a screen 1080
    // high, a top at v 100 and a height of 40 give y = 1080 - 140 = 940.
    origin0_ = NSMakePoint(float(topLeft.h), hs - (float(topLeft.v) + h));
    frame_ = NSMakeRect(origin0_.x, origin0_.y, w, h);
    GWorldPtr content = nullptr;
    if (window != nullptr && w > 0 && h > 0) {
        if (CGrafPtr port = smallControlHooks().windowPort(window)) {
            Rect bounds{0, 0, short(h), short(w)};
            if (NewGWorld(&content, 32, &bounds, nullptr, nullptr, 0) == noErr && content != nullptr) {
                CopyBits(reinterpret_cast<const BitMap*>(*GetPortPixMap(port)),
                         reinterpret_cast<const BitMap*>(*GetGWorldPixMap(content)), &rect, &bounds, srcCopy,
                         nullptr);
            } else {
                // Null makes the hook show its grey frame and skips the disposal below.
                content = nullptr;
            }
        }
    }
    smallControlHooks().openFeedback(frame_, content);
    // The hook may use the pixels only during its call, so the copy can go as soon as it returns.
    if (content != nullptr) DisposeGWorld(content);
    open_ = true;
}

TrackRectDrag::~TrackRectDrag() {
    finish();
}

// Clearing the flag first makes later calls do nothing, so the destructor does not close the
// feedback again after step() has done so.
void TrackRectDrag::finish() {
    if (!open_) return;
    open_ = false;
    smallControlHooks().closeFeedback();
}

bool TrackRectDrag::step() {
    if (!open_) return false;
    auto& input = input::inputState();
    input.poll();
    // The button is tested before the mouse is read, so result() stays at the last position polled
    // while it was held.
    if (!input.button()) {
        finish();
        return false;
    }
    const Point m = input.mouse();
    if (m.h != last_.h || m.v != last_.v) {
        last_ = m;
        // Screen y grows upwards: a move down the screen lowers the origin.
        frame_.origin = NSMakePoint(origin0_.x + float(m.h - start_.h), origin0_.y - float(m.v - start_.v));
        smallControlHooks().moveFeedback(frame_.origin);
        if (callback_ != nullptr) callback_(trackToLocal(m));
    }
    return true;
}

Point TrackRectDrag::result() const {
    return trackToLocal(last_);
}

// Cover views.

void TableActiveCovers::awakeFromNib() {
    covers_.assign(1, -1);
    note();
}

void TableActiveCovers::becomeKeyWindow() {
    covers_.clear();
    note();
}

// Appends to the list that becomeKeyWindow emptied: drawer states {2, 0, 2} then give the covers
// -1, 0, 2.
void TableActiveCovers::resignKeyWindow() {
    covers_.push_back(-1);
    for (std::size_t i = 0; i < drawers_.size(); ++i)
        if (drawers_[i] == kDrawerOpen) covers_.push_back(int(i));
    note();
}

// The slider cell.

MyNSSliderCell::MyNSSliderCell()
    : knob_(namedImage("knob.tif")), knob1_(namedImage("knob1.tif")), knob2_(namedImage("knob2.tif")) {}

NSSize MyNSSliderCell::knobSize() const {
    return knob_ ? knob_->size() : NSSize{};
}

int MyNSSliderCell::intValue() const {
    return int(roundHalfAway(value_));
}

// The picture selection step is added before the label tests, so there a value of 14 becomes 15
// and shows the upper label. The limits -16 and 15 are fixed and do not follow min_ and max_.
std::string MyNSSliderCell::valueString() const {
    long n = roundHalfAway(value_);
    if (picSel_ != 0 && max_ != 0) ++n;
    if (n == -16 && !lower_.empty()) return lower_;
    if (n == 15 && !upper_.empty()) return upper_;
    char text[24];
    std::snprintf(text, sizeof text, "%d", int(n));
    return text;
}

void MyNSSliderCell::roundNumber() {
    value_ = double(roundHalfAway(value_));
}

MyNSSliderCell::KnobLook MyNSSliderCell::drawKnob(bool windowIsKey, bool floatingPanel, bool pressed) {
    KnobLook look;
    // This early return leaves highlighted_ as the last active drawing set it. A floating panel
    // counts as active even when it is not key.
    if (!windowIsKey && !floatingPanel) {
        look.image = 2;
        look.greyLabel = true;
        return look;
    }
    // Pressed is tested before disabled, so a pressed knob gets image 1 whatever enabled_ says.
    if (pressed) {
        look.image = 1;
        highlighted_ = 1;
    } else {
        highlighted_ = 0;
        if (!enabled_) {
            look.image = 2;
            look.greyLabel = true;
        }
    }
    return look;
}

NSRect MyNSSliderCell::knobRectFlipped(NSRect r, float controlWidth) const {
    const NSSize knob = knobSize();
    const float kw = knob.width;
    const float kh = knob.height;
    const float w0 = r.size.width;
    const NSPoint c = NSRectCenter(r);
    NSRect out = NSMakeRect(c.x - kw / 2, c.y - kh / 2, kw, kh);
    const float W = controlWidth;
    // Scales the centre's distance from the middle by the ratio of the two travels. With W 100, w0
    // 20 and kw 40, the system's centres 10 and 90 give x = 0 and 60, so the knob touches both
    // ends. When W equals w0 there is no travel to divide by and the centred place stays.
    if (W - w0 != 0) out.origin.x = std::trunc((c.x - W / 2) * (W - kw) / (W - w0) + W / 2 - kw / 2);
    return out;
}

// The slider.

MySlider::MySlider() : cell_(std::make_unique<MyNSSliderCell>()) {}

// Call setForPicSelSlider on the slider first, as its value reaches the cell only here. The upper
// and lower labels are not carried over, so they are set after this call.
void MySlider::MySliderInit(void* target) {
    auto cell = std::make_unique<MyNSSliderCell>();
    cell->setForPicSelSlider(picSel_);
    cell->setNumberOfTickMarks(cell_->numberOfTickMarks());
    cell->setMaxValue(cell_->maxValue());
    cell->setMinValue(cell_->minValue());
    cell->setContinuous(cell_->isContinuous());
    cell->setDoubleValue(cell_->doubleValue());
    cell_ = std::move(cell);
    frame_.size.height = cell_->knobSize().height + 3;
    target_ = target;
}

void MySlider::mouseDown(NSPoint location) {
    if (delegate_) mouseUp(location);
}

void MySlider::mouseUp(NSPoint location) {
    if (delegate_) delegate_(this, location);
}

// Example: an object at (100, 500) sized 50 x 40, no minimum size and a window of 300 x 200. The
// start frame is (100, 456) sized 200 x 128, centred on the object's middle y of 520; the final
// frame is (158, 420) sized 300 x 200.
ObjSideFrames objSideFrames(NSRect o, NSSize minSize, NSRect f) {
    const float w0 = std::max(minSize.width, kMinSideWidth);
    const float h0 = std::max(minSize.height, kMinSideHeight);
    const float midY = NSMidY(o);
    NSRect s = o;
    if (o.size.height < h0) {
        s.size.height = h0;
        s.origin.y = midY - h0 / 2;
    } else if (o.size.height > f.size.height) {
        s.size.height = f.size.height;
        s.origin.y = midY - f.size.height / 2;
    }
    if (s.size.width < w0) {
        s.size.width = w0;
    } else if (s.size.width > f.size.width) {
        // Keeps the right edge, beside which the final frame lies. It must come before the width
        // changes, because NSMaxX reads the old width.
        s.origin.x = NSMaxX(s) - f.size.width;
        s.size.width = f.size.width;
    }
    ObjSideFrames out;
    out.start = s;
    out.final = NSMakeRect(NSMaxX(o) + kSideGap, midY - f.size.height / 2, f.size.width, f.size.height);
    return out;
}

std::string MyTableColumnHeaderImage(const std::string& identifier) {
    return identifier == kImageHeaderColumn ? std::string(kImageHeaderImage) : std::string();
}

} // namespace q7n::cocoa

using namespace q7n::cocoa;

Rect tvRect{0, 0, 0, 0};

// Blocks the caller until the button is up, sleeping a tick between polls. The callback runs
// inside this loop and must leave the current port as it was, or later positions are converted
// against another port.
Point trackRect_Vuzo(const Rect& rect, TrackRectDrag::Callback callback, WindowRef window) {
    TrackRectDrag drag(rect, callback, window);
    while (drag.step()) q7n::time::sleepTicks(1);
    return drag.result();
}

void poofAnimation_vuzo() {
    auto& input = q7n::input::inputState();
    input.poll();
    const Point m = input.mouse();
    smallControlHooks().poof(NSMakePoint(float(m.h), mainScreenHeight() - float(m.v)));
}

void poofAnimation_vuzo(Point global) {
    smallControlHooks().poof(NSMakePoint(float(global.h), mainScreenHeight() - float(global.v)));
}

void showWindow_by_objSide(void* owner, NSWindow* window, WindowRef boardWindow, const Rect& rect) {
    if (owner == nullptr || window == nullptr || boardWindow == nullptr) return;
    if (rect.right <= rect.left || rect.bottom <= rect.top) return;
    auto& h = smallControlHooks();
    const Rect tv = ::tvRect;
    Rect r{};
    SectRect(&rect, &tv, &r);
    Point a{r.top, r.left};
    Point b{r.bottom, r.right};
    {
        // LocalToGlobal works on the current port, so both corners are converted inside this
        // scope.
        const q7n::qd::SavedPort saved(h.windowPort(boardWindow));
        LocalToGlobal(&a);
        LocalToGlobal(&b);
    }
    // The bottom corner b gives the origin, since screen y grows upwards.
    const NSRect o =
        NSMakeRect(float(a.h), mainScreenHeight() - float(b.v), float(b.h - a.h), float(b.v - a.v));
    const ObjSideFrames frames = objSideFrames(o, h.minSize(window), h.frame(window));
    // The window is made half transparent and put at its start frame before it is ordered front;
    // only the second setFrame animates, and full opacity follows it.
    h.setAlpha(window, 0.5f);
    h.setFrame(window, frames.start, false, false);
    h.setLevel(window, kFloatingWindowLevel);
    h.makeKeyAndOrderFront(window, owner);
    h.setFrame(window, frames.final, true, true);
    h.setAlpha(window, 1.0f);
}

int getMainScreenWidth() {
    return q7n::display::mainDisplay().current().width;
}

NSImagePtr makeMaskPat() {
    auto rep = NSBitmapImageRep::make(4, 4, 4, 0, 32);
    if (!rep) return nullptr;
    // Row i sets the alpha byte of pixel 3 - i: byte 15 in row 0, byte 3 in row 3. The colour
    // bytes stay untouched. Each row has 16 bytes of pixels within its 32.
    for (int i = 0; i < 4; ++i) rep->row(i)[(3 - i) * 4 + 3] = 128;
    auto image = std::make_shared<NSImage>(NSMakeSize(4, 4));
    image->addRepresentation(rep);
    return image;
}
