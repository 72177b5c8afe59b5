// The histogram editor's level graph without its widget: what one drawing shows for the selected
// frame's level table (histData) in the selected parameter set's channel, and the press, move and
// release state machine by which the window's edges, or the whole window, are dragged.
//
// Guarantees:
//  - Without a selected frame and parameter set the graph is dead: a drawing shows nothing of its
//    own and the mouse is ignored.
//  - While a drag is under way the parameter set is not touched; the drawn window follows the
//    mouse and the drawing view shows the frame's pixels inside it. The release writes the dragged
//    window into the selected set, and only a release after a drag does.
//  - Every press the graph accepts is matched by its release: the drawing view keeps its picture
//    and shows the plain image from the press, and gets the main image back from the release.
//
// Main thread only, like the editor it draws for.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "checks/learndiff/hist_graph_geometry.h"

namespace q7n::hist {

class HistEditorFrames;

// The cursors the graph asks for.
enum class GraphCursor { Arrow, ResizeLeftRight };

// What the graph asks of the rest of the editor window; each slot may stay empty.
struct GraphLinks {
    std::function<void()> redraw;               // the graph itself
    std::function<void()> redrawView;           // the drawing view (its picture changed)
    std::function<void(long)> setPercentageHC;  // the drawing view's copy of the percentage
    std::function<void(bool)> setNoRGBViewMode; // the drawing view shows the plain image
    std::function<void(GraphCursor)> setCursor; // the graph's cursor
};

// One drawing of the graph.
struct GraphPicture {
    bool live = false; // a frame and a set are selected; nothing else is filled otherwise
    GraphLayout layout;
    int channel = 0;                               // the set's channel: the bars
    std::optional<std::array<GraphRect, 32>> bars; // none when the channel is empty
    struct Curve {
        int channel = 0;
        std::array<GraphPoint, 32> points{};
    };
    std::vector<Curve> curves; // the other channels that hold pixels
    double lowerX = 0, upperX = 0;
    // The percentage, when the channel holds pixels.
    std::optional<int> percent;
    bool fails = false;
    std::string text;
    GraphPoint textOrigin;
};

class HistGraphModel {
public:
    explicit HistGraphModel(HistEditorFrames& frames);

    GraphLinks& links() { return links_; }

    // Lays out and reads the graph for a view of the given size (the drawing).
    GraphPicture draw(double viewWidth, double viewHeight);

    // The cursor over a point (the arrow when the graph is dead).
    void mouseMoved(double x);
    void mouseDown(double x);
    void mouseDragged(double x);
    void mouseUp();
    // Shows the set's inverted state and redraws.
    void setIsMatchNG(bool matchNG);

    // The displayed state.
    bool enableGraf() const { return enableGraf_; }
    bool dragging() const { return dragIsLower_ || dragIsUpper_ || dragIsMid_; }
    float lower() const { return myLower_; }
    float upper() const { return myUpper_; }
    bool isMatchNG() const { return isMatchNG_; }
    int channel() const { return itemRGB_; }

private:
    bool selectionLive() const;
    void showInnerZone();
    void redraw();

    HistEditorFrames& frames_;
    GraphLinks links_;
    bool dragIsLower_ = false, dragIsUpper_ = false, dragIsMid_ = false;
    bool pressed_ = false;
    double clickX_ = 0;
    GraphLayout layout_;
    double lowerX_ = 0, upperX_ = 0;
    float myLower_mem_ = 0, myUpper_mem_ = 0;
    bool enableGraf_ = false;
    // The displayed set.
    float myPercent_ = 0, myLower_ = 0, myUpper_ = 1;
    int itemRGB_ = 0;
    bool isMatchNG_ = false;
};

} // namespace q7n::hist
