// The histogram editor's level graph as a widget: it paints what the graph model lays out for its
// size and feeds the model the mouse's presses, moves and releases (x only: the graph's lines are
// vertical). What the graph reads and writes lives in the model and the editor's frame operations.
#pragma once

#include <QWidget>

#include "checks/learndiff/hist_graph_model.h"

namespace q7n::hist {
class HistEditorFrames;
}

namespace q7n::learndiff {

class HistogramView : public QWidget {
public:
    explicit HistogramView(q7n::hist::HistEditorFrames& frames, QWidget* parent = nullptr);

    q7n::hist::HistGraphModel& graph() { return graph_; }
    // The slots the editor window fills (the drawing view's percentage and plain-image mode);
    // the redraw and cursor slots are the widget's own.
    q7n::hist::GraphLinks& links() { return graph_.links(); }
    void setIsMatchNG(bool matchNG) { graph_.setIsMatchNG(matchNG); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    q7n::hist::HistGraphModel graph_;
    bool pressed_ = false;
};

} // namespace q7n::learndiff
