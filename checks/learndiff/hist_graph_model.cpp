// The level graph's drawing data and drag state machine; see hist_graph_model.h.
//
// State: idle (no drag flag, no press) → pressed at a mouse-down the graph accepts, with the line
// flags from findSplit or the middle flag when the press lies strictly between the lines → idle at
// the release. The displayed window (myLower_, myUpper_) is read from the selected set at every
// drawing except while a drag flag is set, when the drag owns it.
#include "checks/learndiff/hist_graph_model.h"

#include "checks/learndiff/hist_editor_frames.h"
#include "checks/learndiff/hist_frame_masks.h"
#include "checks/learndiff/hist_levels.h"
#include "imaging/formats/bitmap_worlds.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::hist {

HistGraphModel::HistGraphModel(HistEditorFrames& frames) : frames_(frames) {}

// Both are needed because the graph reads the selected frame's histogram but shows and edits the
// selected set's window; with either missing there is nothing to draw or to write back to.
bool HistGraphModel::selectionLive() const {
    return frames_.selectedFrame() != nullptr && frames_.getSelParamID() != nullptr;
}

void HistGraphModel::redraw() {
    if (links_.redraw) links_.redraw();
}

// Settles liveness first, then the displayed set, then the layout. The line positions left in
// lowerX_ and upperX_ are what mouseMoved and mouseDown test against, so until a live drawing has
// run, enableGraf_ stays false and presses are ignored.
GraphPicture HistGraphModel::draw(double viewWidth, double viewHeight) {
    GraphPicture picture;
    enableGraf_ = selectionLive();
    if (!enableGraf_) return picture;
    // During a drag the set still holds the window from before the press; reading it here would
    // make the lines jump back at each redraw.
    if (!dragging()) {
        myPercent_ = frames_.getPercent();
        myLower_ = frames_.getLower();
        myUpper_ = frames_.getUpper();
        itemRGB_ = frames_.getItemRGB();
        isMatchNG_ = frames_.getMatchNG();
    }
    picture.live = true;
    picture.layout = layout_ = graphLayout(viewWidth, viewHeight);
    // A channel outside 0..3 falls back to grey, which keeps the offset into histData inside its
    // four blocks: channel 3 covers entries 96 to 127.
    const int channel = (itemRGB_ >= 0 && itemRGB_ < 4) ? itemRGB_ : 0;
    picture.channel = channel;
    const SInt32* bins = histData + channel * kBins;
    if (largestBin(bins) > 0) picture.bars = barRects(bins, layout_.bars);
    float total = 0;
    const int percent = windowPercent(bins, myLower_, myUpper_, &total);
    for (int c = 0; c < 4; ++c) {
        const SInt32* other = histData + c * kBins;
        if (c == channel || largestBin(other) <= 0) continue;
        picture.curves.push_back({c, curvePoints(other, layout_.bars)});
    }
    picture.lowerX = lowerX_ = levelX(layout_, myLower_);
    picture.upperX = upperX_ = levelX(layout_, myUpper_);
    if (total != 0) {
        picture.percent = percent;
        if (links_.setPercentageHC) links_.setPercentageHC(percent);
        picture.fails = percentFails(percent, myPercent_, isMatchNG_);
        picture.text = percentText(percent);
        picture.textOrigin = percentTextOrigin(layout_, lowerX_, upperX_);
    }
    return picture;
}

void HistGraphModel::mouseMoved(double x) {
    if (!links_.setCursor) return;
    const bool overLine = enableGraf_ && findSplit(x, lowerX_, upperX_, nullptr) > 0;
    links_.setCursor(overLine ? GraphCursor::ResizeLeftRight : GraphCursor::Arrow);
}

void HistGraphModel::showInnerZone() {
    HistImageView* view = frames_.imageView();
    if (!view) return;
    const HistObject& controller = frames_.controller();
    // Painted with the displayed window, which during a drag is not yet in the set. The returned
    // world is owned here and must be disposed once it has been converted.
    GWorldPtr zone =
        PaintInnerZone(controller.frames(), controller.selectedIndex(), *view, itemRGB_, myLower_, myUpper_);
    if (!zone) return;
    if (NSImagePtr image = GWorldToNSImage(zone)) view->shown = image;
    DisposeGWorld(zone);
    if (links_.redrawView) links_.redrawView();
}

void HistGraphModel::mouseDown(double x) {
    // The drawing that laid out the lines must still describe the selection.
    if (!enableGraf_ || !selectionLive()) return;
    // Set even when neither a line nor the middle is hit: such a press shows the inner zone,
    // cannot move the window because dragging() is false, and still needs mouseUp to bring the
    // main image back.
    pressed_ = true;
    clickX_ = x;
    LineHits hits;
    dragIsMid_ = false;
    if (findSplit(x, lowerX_, upperX_, &hits) > 0) {
        myLower_mem_ = myLower_;
        myUpper_mem_ = myUpper_;
        if (links_.setCursor) links_.setCursor(GraphCursor::ResizeLeftRight);
    } else if (x > lowerX_ && x < upperX_) {
        myLower_mem_ = myLower_;
        myUpper_mem_ = myUpper_;
        dragIsMid_ = true;
    }
    dragIsLower_ = hits.lower;
    dragIsUpper_ = hits.upper;
    if (HistImageView* view = frames_.imageView()) SetRemoveImage(*view, false);
    if (links_.setNoRGBViewMode) links_.setNoRGBViewMode(true);
    showInnerZone();
}

void HistGraphModel::mouseDragged(double x) {
    if (!pressed_ || !dragging() || layout_.axisWidth <= 0) return;
    // The displacement is the whole way from the press, as a share of the axis: 32 points right on
    // a 320-point axis give 0.1. It is therefore applied to the remembered window, not added up
    // move by move.
    const float d = float((x - clickX_) / layout_.axisWidth);
    // A middle drag counts as dragging both edges at once.
    const WindowDrag what{dragIsLower_ || dragIsMid_, dragIsUpper_ || dragIsMid_};
    const LevelWindow w = dragWindow(what, {myLower_mem_, myUpper_mem_}, {myLower_, myUpper_}, d);
    myLower_ = w.lower;
    myUpper_ = w.upper;
    redraw();
    showInnerZone();
    frames_.setEdited(1);
}

void HistGraphModel::mouseUp() {
    if (!pressed_) return;
    pressed_ = false;
    if (dragging()) {
        // The flags must be cleared and the set written before the redraw below, since the next
        // drawing reads the window from the set again.
        dragIsLower_ = dragIsUpper_ = dragIsMid_ = false;
        if (links_.setCursor) links_.setCursor(GraphCursor::Arrow);
        // The frame may have been deselected since the press; the dragged window is then dropped.
        if (frames_.selectedFrame()) {
            frames_.setLower(myLower_);
            frames_.setUpper(myUpper_);
        }
    }
    if (HistImageView* view = frames_.imageView()) SetRemoveImage(*view, true);
    if (links_.setNoRGBViewMode) links_.setNoRGBViewMode(false);
    if (links_.redrawView) links_.redrawView();
    redraw();
}

void HistGraphModel::setIsMatchNG(bool matchNG) {
    // Outside a drag the next live drawing reads this flag from the set again, so the new value
    // lasts only if the set holds it too.
    isMatchNG_ = matchNG;
    redraw();
}

} // namespace q7n::hist
