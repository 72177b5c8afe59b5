// The drawing view's rules. Invariants:
// - a drag is 0 (none) -> 1 (pressed) -> 2 (first move or stretch step) -> 0 (released); the
//   tool kinds 6 and 7 last for one drag and the release takes the tool selector's kind back;
// - frames are addressed by their index in the working list, never by a reference into it: the
//   list may grow (a copy) while a frame is dragged;
// - a move or stretch clears the frame's trial offsets, since the frame is no longer where the
//   trial judged it.
#include "checks/learndiff/hist_mask_view.h"

#include <algorithm>
#include <cmath>

#include "checks/learndiff/hist_editor.h"
#include "checks/learndiff/hist_frame_masks.h"
#include "checks/learndiff/hist_levels.h"
#include "imaging/formats/bitmap_worlds.h"
#include "model/settings/prefers.h"
#include "platform/cocoa/cocoa_geometry.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::hist {

namespace {

// Bit 0 of the histogram options word of the preference record: the channel preview.
constexpr UInt32 kMaskViewChannelPreview = 0x1;
// The picture drawn over a channel preview.
constexpr float kMaskViewOverlayOpacity = 0.2f;
// Start values of a point outline's bounding box.
constexpr float kMaskViewBoxMin = 100000;

// The gate for changes to a stored frame: null unless it holds exactly a header and an outline.
// The pointer leads into the frame, so it must not be kept across a change of the list.
plist::Array* maskViewPair(plist::Value& frame) {
    plist::Dict* d = frame.dict();
    if (!d) return nullptr;
    auto it = d->find(kFrameArray);
    plist::Array* a = it == d->end() ? nullptr : it->second.array();
    return a && a->size() == 2 ? a : nullptr;
}

// A short header is padded with zeros in place, so that callers can index any header field.
plist::Array* maskViewHeader(plist::Value& frame) {
    plist::Array* pair = maskViewPair(frame);
    plist::Array* h = pair ? (*pair)[0].array() : nullptr;
    if (h && h->size() < kHeaderCount) h->resize(kHeaderCount, plist::Value(0));
    return h;
}

// Changes the picked bit alone; the other flag bits are carried over, and a flags entry that is
// not a number counts as 0.
void maskViewSetPicked(plist::Value& frame, bool picked) {
    plist::Array* h = maskViewHeader(frame);
    if (!h) return;
    UInt32 flags = UInt32(std::int64_t((*h)[kHeadFlags].number().value_or(0)));
    flags = picked ? (flags | kPickedFlag) : (flags & ~kPickedFlag);
    (*h)[kHeadFlags] = plist::Value(long(flags));
}

float maskViewNumber(const plist::Value& v) {
    return float(v.number().value_or(0));
}

// A malformed point reads as (0, 0) instead of stopping the caller's loop.
NSPoint maskViewPoint(const plist::Value& v) {
    const plist::Array* a = v.array();
    if (!a || a->size() < 2) return NSMakePoint(0, 0);
    return NSMakePoint(maskViewNumber((*a)[0]), maskViewNumber((*a)[1]));
}

plist::Value maskViewPointValue(NSPoint p) {
    return plist::Array{double(p.x), double(p.y)};
}

void maskViewClearOffsets(plist::Value& frame) {
    if (plist::Dict* d = frame.dict()) {
        (*d)[std::string(kOffX)] = plist::Value(0);
        (*d)[std::string(kOffY)] = plist::Value(0);
    }
}

// The bounding box of a point outline, from the large start minima and zero maxima.
NSRect maskViewPointBox(const plist::Array& points) {
    // The maxima start at 0, so the box of an outline with only negative coordinates reaches to 0.
    // An empty outline gives a negative size, which stretchMask turns away.
    float minX = kMaskViewBoxMin, minY = kMaskViewBoxMin, maxX = 0, maxY = 0;
    for (const plist::Value& v : points) {
        const NSPoint p = maskViewPoint(v);
        minX = std::min(minX, p.x), minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x), maxY = std::max(maxY, p.y);
    }
    return NSMakeRect(minX, minY, maxX - minX, maxY - minY);
}

} // namespace

bool MaskViewModel::noRGBViewMode() const {
    return learndiff::histEditor().noRGBViewMode;
}

// Falls back to the unchanged image when either conversion fails, so a caller that passes an image
// always gets one to draw. The temporary world is disposed here.
NSImagePtr RGBImage(const NSImagePtr& image, int channel) {
    if (!image) return nullptr;
    GWorldPtr world = NSImage2GWorld(image.get());
    if (!world) return image;
    Hist_RGBPreView(world, channel);
    NSImagePtr out = GWorldToNSImage(world);
    DisposeGWorld(world);
    return out ? out : image;
}

MaskViewModel::MaskViewModel(HistEditorFrames& ops) : ops_(ops) {}

plist::Array& MaskViewModel::frames() {
    return ops_.controller().frames();
}

NSImagePtr MaskViewModel::image() const {
    const HistImageView* v = ops_.imageView();
    return v ? v->shown : nullptr;
}

void MaskViewModel::redraw() {
    if (needsDisplay) needsDisplay();
}

void MaskViewModel::cursor(ViewCursor c) {
    if (setCursor) setCursor(c);
}

// The linked tool selector decides; without one, the last drawing tool given to setToolKind does.
int MaskViewModel::matrixKind() const {
    return getToolSelectItem ? getToolSelectItem() : matrixKind_;
}

// Only kinds from kViewToolRect to kViewToolStroke are remembered. The move and stretch kinds are
// written straight to toolKind_ elsewhere, so the tool to return to survives them.
void MaskViewModel::setToolKind(int kind) {
    toolKind_ = kind;
    if (kind >= kViewToolRect && kind <= kViewToolStroke) matrixKind_ = kind;
}

// Records the image area and scale in which the outline was drawn. The outline is stored in those
// same view units, and GetMaskPath later maps it from these bounds to another area, so viewRect_
// must be current when this is called.
plist::Value MaskViewModel::setHeader() const {
    // Flags are always 0 and the inset 0: a new frame is neither picked nor inset.
    return plist::Array{double(viewRect_.origin.x),
                        double(viewRect_.origin.y),
                        double(viewRect_.size.width),
                        double(viewRect_.size.height),
                        toolKind_,
                        double(viewScale_),
                        0,
                        0};
}

void MaskViewModel::SetRemoveImage(bool remove) {
    if (HistImageView* v = ops_.imageView()) ::q7n::hist::SetRemoveImage(*v, remove);
}

// ---- Drawing -------------------------------------------------------------------------------------

NSRect MaskViewModel::refreshArea() {
    // Derives the image area and scale from the present bounds and the shown image. An 800-pixel
    // image shown 400 points wide gives scale 0.5; without an image the scale is 1, which avoids a
    // division by zero.
    const NSImagePtr img = image();
    const NSSize size = img ? img->size() : NSSize{};
    viewRect_ = viewImageArea(bounds_, size.width, size.height);
    viewScale_ = size.width > 0 ? viewRect_.size.width / size.width : 1;
    return viewRect_;
}

// Builds the whole drawing and, on the way, refreshes the hit results (mouseInArray_,
// stretchItem_, selectInMouse_, corners_, boundsList_) that the mouse methods read. mouseDown
// calls it for these side effects alone and discards the picture.
MaskDrawing MaskViewModel::draw(bool optionHeld) {
    MaskDrawing d;
    d.bounds = bounds_;
    d.penSize = float(penSize_);
    HistImageView* view = ops_.imageView();
    // The request is consumed once: the main image is restored here and the flag cleared, before
    // the image is read for the rest of the drawing.
    if (view && view->removeImage) {
        view->shown = view->mainImage;
        view->removeImage = false;
    }
    const NSImagePtr img = image();
    const NSSize size = img ? img->size() : NSSize{};
    d.area = refreshArea();
    const bool preview = (UInt32(prefs::read<SInt32>(kPrefHistOptions)) & kMaskViewChannelPreview) != 0;
    // The preview is suspended while noRGBViewMode is set, which mouseDragged does for the length
    // of a drag, so the plain image shows under a moving frame.
    if (img && preview && !learndiff::histEditor().noRGBViewMode) {
        const int channel = ops_.getItemRGB();
        d.image = RGBImage(img, channel);
        // A colour preview is mostly dark, so the plain image is laid over it faintly; the grey
        // preview needs no such help.
        if (channel != kChannelGray) {
            d.overlay = img;
            d.overlayOpacity = kMaskViewOverlayOpacity;
        }
    } else {
        d.image = img;
    }
    d.clip = NSInsetRect(bounds_, kViewClipInset, kViewClipInset);

    // Outlines, with the hit test at the last press.
    plist::Array& list = frames();
    // Both lists keep one entry per frame, empty for a frame that cannot be drawn, so their
    // indices match the frame list in the hit test and in the band tool.
    std::vector<std::optional<NSBezierPath>> paths(list.size());
    boundsList_.assign(list.size(), NSRect{});
    NSBezierPath picked;
    int pickedIndex = -1;
    long pickedOffX = 0, pickedOffY = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        plist::Array* pair = maskViewPair(list[i]);
        if (!pair) continue;
        const FrameHeader h = frameHeaderOf((*pair)[0]);
        paths[i] = GetMaskPath((*pair)[1], h.bounds, d.area, h.kind);
        if (!paths[i]) continue;
        const NSBezierPath& path = *paths[i];
        if (h.flags & kPickedFlag) {
            picked.appendBezierPath(path);
            pickedIndex = int(i);
            pickedOffX = intOf(list[i], kOffX);
            pickedOffY = intOf(list[i], kOffY);
            if (img) {
                // The path is built a second time in image pixels, because the size label must not
                // depend on how large the view shows the picture.
                const auto pixels =
                    GetMaskPath((*pair)[1], h.bounds, NSMakeRect(0, 0, size.width, size.height), h.kind);
                if (pixels)
                    d.sizeLabel = frameSizeLabel(
                        pixels->bounds(), h.kind == kToolRect && h.inset == 0 && optionHeld, percentageHC_);
            }
        }
        // Bit 0 of the frame's flag entry chooses red; the others are blue.
        std::vector<NSBezierPath>& colour = (intOf(list[i], kFlag) & 1) ? d.red : d.blue;
        colour.push_back(path);
        boundsList_[i] = path.bounds();
        if (h.inset != 0) {
            // The inset is a percentage taken off the size: 20 draws a second outline at 0.8.
            NSBezierPath inner = path;
            NSScalePath(&inner, NSRect{}, float(100 - int(h.inset)) / 100.0f);
            colour.push_back(inner);
        }
    }
    // Without a press there is no hit, whatever position clicked_ still holds.
    mouseInArray_ = pressed_ ? hitTestFrames(paths, clicked_).under : -1;

    corners_.reset();
    stretchItem_ = kCornerNone;
    if (!picked.isEmpty()) {
        const NSRect pb = picked.bounds();
        const int steps = view ? view->seekIn : 0;
        if (steps > 0) d.searchArea = searchAreaRect(pb, steps, viewScale_);
        // Stored trial offsets are converted to view units and drawn as a second outline; the
        // frame itself stays where it is.
        if (pickedOffX != 0 || pickedOffY != 0) {
            NSBezierPath moved = picked;
            const NSPoint shift = trialShift(pickedOffX, pickedOffY, viewScale_);
            NSOffsetPath(&moved, shift.x, shift.y);
            d.trialOutline = moved;
        }
        std::array<NSRect, 4> c{};
        cornerHandles(pb, c.data());
        corners_ = c;
        d.corners = c;
        if (pressed_) stretchItem_ = cornerHandleAt(pb, clicked_);
    }
    // A press counts for the picked frame only when no other frame is the one under the mouse;
    // otherwise mouseDown picks that other frame.
    selectInMouse_ = pressed_ && !picked.isEmpty() && pathContainsPoint(picked, clicked_) &&
                     (mouseInArray_ == pickedIndex || mouseInArray_ < 0);

    // The drag preview.
    const NSRect band = normalizedRect(clicked_, deaging_);
    // An open polygon is previewed between clicks too, so it is tested before the drag state. The
    // mouse position is added as a provisional last corner, and filling starts once three points
    // are stored.
    if (toolKind_ == kViewToolPolygon && polygon_) {
        d.previewPoints = clickPool_;
        d.previewPoints.push_back(deaging_);
        d.preview = clickPool_.size() < 3 ? MaskDrawing::Preview::PolygonStroked
                                          : MaskDrawing::Preview::PolygonFilled;
    } else if (dragState_ != 0) {
        switch (toolKind_) {
        case kViewToolRect:
            d.preview = MaskDrawing::Preview::Rect;
            break;
        case kViewToolOval:
            d.preview = MaskDrawing::Preview::Oval;
            break;
        case kViewToolBand:
            d.preview = MaskDrawing::Preview::Band;
            break;
        case kViewToolStroke:
            d.preview = MaskDrawing::Preview::Stroke;
            // The preview line begins at the press, which is not itself part of strokePool_.
            d.previewPoints.push_back(clicked_);
            d.previewPoints.insert(d.previewPoints.end(), strokePool_.begin(), strokePool_.end());
            break;
        default:
            break;
        }
        d.previewRect = band;
    }
    return d;
}

// ---- Input ---------------------------------------------------------------------------------------

void MaskViewModel::mouseDown(NSPoint p, int clickCount, bool option) {
    // Turns a press into one of three drags: stretching the picked frame, moving a frame, or
    // drawing with the current tool. The choice rests on the hit results, so draw() has to run
    // after clicked_ and pressed_ are set and before they are read.
    if (!hasImage()) return;
    dragState_ = 0;
    clickCount_ = clickCount;
    option_ = option;
    // All three points start equal, so the first drag step measures its movement from the press.
    clicked_ = deaging_ = delta_ = p;
    pressed_ = true;
    strokePool_.clear();
    selArray_ = -1;
    // While a polygon is open, presses only add corners and must not pick or move the frames
    // beneath them; the corner itself is stored at the release.
    if (!polygon_) {
        draw();
        redraw();
        const int pickedRow = getselect();
        // The tests run in rising priority: a press that also lies inside an outline replaces the
        // stretch with a move below. The corner is copied because each later drawing recomputes
        // stretchItem_.
        if (stretchItem_ != kCornerNone) {
            toolKind_ = kViewToolStretch;
            stretchItem2_ = stretchItem_;
            selArray_ = pickedRow;
        }
        if (selectInMouse_) {
            toolKind_ = kViewToolMove;
            if (option) {
                // The copy comes from the selected row: make it the picked frame first. The copy
                // stays where the frame was, unpicked, and the picked frame moves on.
                if (ops_.controller().selectedIndex() != pickedRow) ops_.selFrameArray(pickedRow);
                // The size is compared because a copy that adds nothing must not cost the last
                // existing frame its picked flag.
                const std::size_t before = frames().size();
                if (ops_.copySelectedFrameArray() && frames().size() > before)
                    maskViewSetPicked(frames().back(), false);
                cursor(ViewCursor::CopyArrow);
            }
            selArray_ = pickedRow;
        } else if (mouseInArray_ >= 0) {
            // A press on an unpicked frame picks it and can move it in the same gesture.
            toolKind_ = kViewToolMove;
            selArray_ = mouseInArray_;
            selectArray(mouseInArray_);
            redraw();
        } else if (toolKind_ == kViewToolBand) {
            cursor(ViewCursor::Crosshair);
        }
    }
    // Tested after the hit results: a press on a frame or handle has already changed toolKind_, so
    // a polygon begins only on free ground.
    if (toolKind_ == kViewToolPolygon && !polygon_) {
        polygon_ = true;
        clickPool_.assign(1, p);
        cursor(ViewCursor::PointingHand);
    }
    // Set last, so that the draw() above saw state 0 and added no drag preview.
    dragState_ = 1;
}

void MaskViewModel::mouseDragged(NSPoint p, bool shift) {
    // Ignores moves whose press was refused or already released.
    if (dragState_ == 0 || !hasImage()) return;
    // The previous point is kept before it is replaced: point outlines and stretches advance by
    // the step from delta_ to deaging_, while rectangles and ovals move by the whole way from
    // clicked_.
    delta_ = deaging_;
    p = constrainDragPoint(p, clicked_, shift, NSInsetRect(bounds_, kViewDragInset, kViewDragInset));
    deaging_ = p;
    strokePool_.push_back(p);
    if (selArray_ >= 0) {
        if (toolKind_ == kViewToolMove) {
            // Movement within the threshold leaves the frame in place, so a slightly shaky click
            // only picks it.
            if (std::fabs(p.x - clicked_.x) > kMoveThreshold || std::fabs(p.y - clicked_.y) > kMoveThreshold)
                moveMask();
        } else if (toolKind_ == kViewToolStretch) {
            cursor(ViewCursor::Crosshair);
            stretchMask();
        }
    }
    // Keeps the channel preview off until mouseUp clears it again.
    learndiff::histEditor().noRGBViewMode = true;
    redraw();
    ops_.setEdited(1);
    ops_.resistRGB();
}

// Pairs the outline with a header of the current view and gives it to the editor. A new frame goes
// to the end of the list, where newSelect(-1) picks it.
void MaskViewModel::handOver(plist::Array outline) {
    plist::Array fa{setHeader(), plist::Value(std::move(outline))};
    if (ops_.addFrameArray(plist::Value(std::move(fa)))) ops_.resistRGB();
    newSelect(-1);
}

void MaskViewModel::mouseUp(NSPoint p) {
    if (!hasImage()) return;
    switch (toolKind_) {
    case kViewToolRect:
    case kViewToolOval: {
        const NSRect r = normalizedRect(clicked_, deaging_);
        // A click without a drag makes an empty rectangle and adds no frame.
        if (!NSIsEmptyRect(r))
            handOver(plist::Array{double(r.origin.x), double(r.origin.y), double(r.size.width),
                                  double(r.size.height)});
        break;
    }
    case kViewToolPolygon:
        clickPool_.push_back(p);
        // Each release adds a corner and the double-click ends the polygon. The first press has
        // stored its point as well, so a double-click on the starting spot alone leaves three
        // entries, fails the test for more than three, and is dropped.
        if (clickCount_ >= 2) {
            if (clickPool_.size() > 3) {
                // Repeating the first corner closes the stored outline.
                clickPool_.push_back(clickPool_.front());
                plist::Array points;
                for (NSPoint q : clickPool_) points.push_back(maskViewPointValue(q));
                handOver(std::move(points));
            }
            polygon_ = false;
            clickPool_.clear();
            cursor(ViewCursor::Arrow);
            setToolKind(kViewToolRect);
            if (toolSelectAction) toolSelectAction(kViewToolRect);
        }
        break;
    case kViewToolBand: {
        const NSRect band = normalizedRect(clicked_, deaging_);
        if (NSIsEmptyRect(band)) break;
        plist::Array& list = frames();
        std::vector<long> numbers;
        for (const plist::Value& f : list) numbers.push_back(intOf(f, kOrNumber));
        // The bounds come from the last drawing; resizing matches them to the present list, so
        // that bounds and numbers have one entry per frame.
        boundsList_.resize(list.size());
        // Without a grouping the stored numbers stay as they are.
        if (auto grouped = bandOrNumbers(boundsList_, numbers, band)) {
            for (std::size_t i = 0; i < list.size(); ++i)
                if (plist::Dict* f = list[i].dict())
                    (*f)[std::string(kOrNumber)] = plist::Value((*grouped)[i]);
        }
        break;
    }
    case kViewToolStroke:
        // Fewer than three dragged points enclose no area. Like the polygon, the outline is closed
        // by repeating its first point.
        if (strokePool_.size() >= 3) {
            plist::Array points;
            for (NSPoint q : strokePool_) points.push_back(maskViewPointValue(q));
            points.push_back(maskViewPointValue(strokePool_.front()));
            handOver(std::move(points));
        }
        // The selector shows the kind the view returns to.
        setToolKind(kViewToolRect);
        if (toolSelectAction) toolSelectAction(kViewToolRect);
        break;
    case kViewToolMove:
    case kViewToolStretch:
        ops_.resistRGB();
        // Ends the temporary move or stretch kind, so the next press draws with the chosen tool
        // again.
        toolKind_ = matrixKind();
        cursor(ViewCursor::Arrow);
        break;
    default:
        break;
    }
    strokePool_.clear();
    // Reset before the redraw, otherwise the finished drag would still be previewed.
    dragState_ = 0;
    learndiff::histEditor().noRGBViewMode = false;
    // An open polygon waits for the next mouseMoved, which redraws it with the new mouse position.
    if (!polygon_) redraw();
}

void MaskViewModel::mouseMoved(NSPoint p) {
    // Between clicks the mouse position serves as the polygon's provisional corner.
    if (polygon_) {
        deaging_ = p;
        redraw();
        return;
    }
    bool onHandle = false;
    // The handles are those of the last drawing; without a picked frame there are none and the
    // arrow shows.
    if (corners_)
        for (const NSRect& c : *corners_) onHandle = onHandle || NSPointInRect(p, c);
    cursor(onHandle ? ViewCursor::Crosshair : ViewCursor::Arrow);
}

void MaskViewModel::mouseExited() {
    // Leaving the view abandons an unfinished polygon and its corners.
    if (!polygon_) return;
    polygon_ = false;
    clickPool_.clear();
    redraw();
}

// An arrow key is played as a complete one-point drag through moveMask and mouseUp. True means the
// key was used, even when no frame is picked and nothing moved.
bool MaskViewModel::keyDown(ViewKey key) {
    NSPoint step{};
    switch (key) {
    case ViewKey::ForwardDelete:
    case ViewKey::Delete:
        ops_.toolAction(0);
        return true;
    case ViewKey::Left:
        step = NSMakePoint(-1, 0);
        break;
    case ViewKey::Right:
        step = NSMakePoint(1, 0);
        break;
    case ViewKey::Down:
        step = NSMakePoint(0, -1);
        break;
    case ViewKey::Up:
        step = NSMakePoint(0, 1);
        break;
    case ViewKey::Other:
        return false;
    }
    // A key may come before any drawing of the present bounds.
    refreshArea();
    // With start and previous point at zero and the step as the current point, both ways of
    // measuring in moveMask give exactly one view point. Calling moveMask directly also passes by
    // the threshold of mouseDragged.
    clicked_ = delta_ = NSMakePoint(0, 0);
    deaging_ = step;
    dragState_ = 1;
    toolKind_ = kViewToolMove;
    selArray_ = getselect();
    moveMask();
    mouseUp(step);
    return true;
}

// ---- Changing the dragged frame ------------------------------------------------------------------

void MaskViewModel::moveMask() {
    plist::Array& list = frames();
    // Index and drag state are checked on every step, since the list may have changed since the
    // press; -1 is the index when nothing is picked.
    if (dragState_ == 0 || selArray_ < 0 || std::size_t(selArray_) >= list.size()) return;
    plist::Value& frame = list[std::size_t(selArray_)];
    maskViewClearOffsets(frame);
    plist::Array* pair = maskViewPair(frame);
    if (!pair) return;
    const FrameHeader h = frameHeaderOf((*pair)[0]);
    plist::Array* outline = (*pair)[1].array();
    if (!outline) return;
    if (h.kind == kToolRect || h.kind == kToolOval) {
        if (outline->size() < 4) return;
        if (dragState_ == 1) {
            // The origin at the first step is kept for the whole drag. Later steps compute from it
            // and the full mouse distance, so rounding does not build up.
            lastPt_ = NSMakePoint(maskViewNumber((*outline)[0]), maskViewNumber((*outline)[1]));
            dragState_ = 2;
        }
        const NSPoint o = movedOrigin(lastPt_, h.bounds, viewRect_, clicked_, deaging_);
        (*outline)[0] = plist::Value(double(o.x));
        (*outline)[1] = plist::Value(double(o.y));
    } else if (h.kind == kToolPolygon || h.kind == kToolStroke) {
        if (viewRect_.size.width <= 0) return;
        // Converts view points to the frame's stored units: with header bounds 400 wide shown at
        // 200, the factor is 2 and a step of 5 points moves the outline by 10. One factor serves
        // both axes.
        const float e = h.bounds.size.width / viewRect_.size.width;
        const float dx = (deaging_.x - delta_.x) * e, dy = (deaging_.y - delta_.y) * e;
        for (plist::Value& v : *outline) {
            const NSPoint q = maskViewPoint(v);
            v = maskViewPointValue(NSMakePoint(q.x + dx, q.y + dy));
        }
    }
}

void MaskViewModel::stretchMask() {
    plist::Array& list = frames();
    if (dragState_ == 0 || selArray_ < 0 || std::size_t(selArray_) >= list.size()) return;
    plist::Value& frame = list[std::size_t(selArray_)];
    maskViewClearOffsets(frame);
    plist::Array* pair = maskViewPair(frame);
    if (!pair) return;
    const FrameHeader h = frameHeaderOf((*pair)[0]);
    plist::Array* outline = (*pair)[1].array();
    if (!outline) return;
    const bool shape = h.kind == kToolRect || h.kind == kToolOval;
    const bool points = h.kind == kToolPolygon || h.kind == kToolStroke;
    // A frame of unknown kind, or a rectangle or oval with fewer than four numbers, is not
    // stretched.
    if ((!shape && !points) || (shape && outline->size() < 4)) return;
    // Rectangles and ovals are stored as origin and size; for point outlines the bounding box
    // takes that role and the points follow it below.
    const NSRect r = shape ? NSMakeRect(maskViewNumber((*outline)[0]), maskViewNumber((*outline)[1]),
                                        maskViewNumber((*outline)[2]), maskViewNumber((*outline)[3]))
                           : maskViewPointBox(*outline);
    if (dragState_ == 1) {
        dragState_ = 2;
        // The factors from view points to stored units stay for the whole drag.
        const NSRect mapped = NSMapRect(r, h.bounds, viewRect_);
        // Needed when the mapped rectangle has no width or height to divide by; the ratio of
        // header bounds to view area gives the same units.
        const float fallbackX = viewRect_.size.width > 0 ? h.bounds.size.width / viewRect_.size.width : 1;
        const float fallbackY = viewRect_.size.height > 0 ? h.bounds.size.height / viewRect_.size.height : 1;
        sx_ = mapped.size.width > 0 ? r.size.width / mapped.size.width : fallbackX;
        sy_ = mapped.size.height > 0 ? r.size.height / mapped.size.height : fallbackY;
    }
    const StretchStep s =
        stretchRect(r, stretchItem2_, sx_ * (deaging_.x - delta_.x), sy_ * (deaging_.y - delta_.y));
    // The corner held may change during a step, for example when an edge is dragged past its
    // opposite, so the next step must use the one returned.
    stretchItem2_ = s.corner;
    if (shape) {
        (*outline)[0] = plist::Value(double(s.rect.origin.x));
        (*outline)[1] = plist::Value(double(s.rect.origin.y));
        (*outline)[2] = plist::Value(double(s.rect.size.width));
        (*outline)[3] = plist::Value(double(s.rect.size.height));
        return;
    }
    // A point outline never collapses to a line: such a step leaves it as it was.
    if (s.rect.size.width <= 1 || s.rect.size.height <= 1 || r.size.width <= 0 || r.size.height <= 0) return;
    // Each point keeps its relative place in the box: when a box from 10 to 30 is stretched to 10
    // to 50, a point at 20 moves to 30.
    for (plist::Value& v : *outline) v = maskViewPointValue(NSMapPt(maskViewPoint(v), r, s.rect));
}

// ---- Picking ---------------------------------------------------------------------------------------

void MaskViewModel::newSelect(int n) {
    // Leaves exactly one frame picked in a non-empty list. An index out of range, such as the -1
    // from handOver, means the last frame.
    plist::Array& list = frames();
    if (list.empty()) return;
    if (n < 0 || std::size_t(n) >= list.size()) n = int(list.size()) - 1;
    for (std::size_t i = 0; i < list.size(); ++i) maskViewSetPicked(list[i], int(i) == n);
}

// Gives the first picked frame in list order, or -1. Frames without a proper header and outline
// are skipped, but still count in the index.
int MaskViewModel::getselect() const {
    const plist::Array& list = ops_.controller().frames();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const plist::Value* fa = list[i].find(kFrameArray);
        const plist::Array* pair = fa ? fa->array() : nullptr;
        if (pair && pair->size() == 2 && (frameHeaderOf((*pair)[0]).flags & kPickedFlag)) return int(i);
    }
    return -1;
}

void MaskViewModel::select(int step) {
    const int now = getselect();
    const int count = int(frames().size());
    // With nothing picked, the step is ignored and the first frame is taken. Otherwise the result
    // is held at the ends: in a list of five, stepping 1 from index 4 stays at 4. An empty list
    // gives -1, which newSelect ignores.
    int n = now < 0 ? 0 : now + step;
    if (n < 0) n = 0;
    if (n >= count) n = count - 1;
    newSelect(n);
    redraw();
}

// Unlike newSelect, an index outside the list is not replaced by the last frame but leaves every
// frame unpicked.
void MaskViewModel::selectArray1(int index) {
    plist::Array& list = frames();
    for (std::size_t i = 0; i < list.size(); ++i) maskViewSetPicked(list[i], int(i) == index);
}

void MaskViewModel::selectArray(int index) {
    selectArray1(index);
    // The frame table follows; its selection change refreshes the levels but the graph waits.
    ops_.SetInvalidHistWin(true);
    // Must run between the two SetInvalidHistWin calls, and after the flags are set, so that the
    // row change finds the new frame already picked.
    ops_.selFrameArray(index);
    ops_.rowChange();
    ops_.setEdited(1);
    ops_.SetInvalidHistWin(false);
}

void MaskViewModel::selectArray2(int index) {
    // Changes only the picked flags and the view; the frame table is not told, in contrast to
    // selectArray.
    selectArray1(index);
    redraw();
}

int MaskViewModel::deleteTo() {
    const int row = getselect();
    if (row < 0) return -1;
    plist::Array& list = frames();
    list.erase(list.begin() + row);
    // The picked flag went with the erased frame, so when no other frame is picked this picks the
    // first one. The returned row is the position the frame had before the erase.
    select(1);
    return row;
}

} // namespace q7n::hist
