// The board view's display of an ordinary check at work in analysis mode. It lies on an overlay
// over the live view (the toolkit's overlay window), drawn with the system's drawing routines into
// a transparent 32-bit layer of the live view's size that is then shown on the overlay: the found
// frame with curved corners turned by the angle, the coarse search's places (framed over the live
// view inverted), each trial (the capture over the object's view rectangle with its cells painted,
// framed or the picture beside it, by the preference word 72; for an object judged by its red
// spectra, the spectra of picture and capture) and the stamp debugger's cell grid over the best
// trial. Each
// drawing is held for its ticks on the clock; a press during a trial's hold breaks the check off.
//
// The layer's pixels lie at the live view's pixels: a point of the main window's port is at
// itself minus the live view's top-left corner on the overlay, so a frame drawn over a view
// rectangle covers that rectangle on screen. Main thread only.
#pragma once

#include "inspection/analysis_display.h"

namespace q7n::boardview {

class AnalysisOverlay final : public inspection::AnalysisDisplay {
public:
    AnalysisOverlay() = default;
    AnalysisOverlay(const AnalysisOverlay&) = delete;
    AnalysisOverlay& operator=(const AnalysisOverlay&) = delete;
    ~AnalysisOverlay() override;

    void placeOverlay() override;
    void showFoundFrame(Rect found, short angle, unsigned long ticks) override;
    void showSearchPlace(Rect place, unsigned long ticks) override;
    bool showTrial(OBJ** obj, GWorldPtr capture, GWorldPtr picture, Rect rect, DiffCell* cells, long passMark,
                   unsigned long ticks) override;
    void showTrialCursor(short cursorId) override;
    void drawDebugCells(OBJ** obj, Rect best, DiffCell* cells) override;

    // The overlay window shown; null before the first check in analysis or after close.
    WindowRef window() const { return window_; }
    // Takes the overlay and its layer away (the next check in analysis opens them again).
    void close();

private:
    // The overlay laid over the live view and its layer, made when missing or when the live view
    // changed size; false when no overlay can be made (no window toolkit).
    bool ready();
    // What the layer holds shown on the overlay.
    void show();
    // A rectangle of the check's world in the layer's coordinates.
    Rect onLayer(Rect r, OBJ** obj) const;

    WindowRef window_ = nullptr;
    GWorldPtr layer_ = nullptr;
    Rect over_{};
    // The cells of the best trial are framed against the pass mark its trials were judged by.
    long passMark_ = 0;
};

// The overlay the application shows its analyses on.
AnalysisOverlay& analysisOverlay();
// Shows the checks' analyses on it from now on.
void registerAnalysisOverlay();

} // namespace q7n::boardview
