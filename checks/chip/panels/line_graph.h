// The waveform graph windows: the row spectra of the lead search plotted as two polylines (each
// row's norm in red, its frequency in green or cyan), with the values of the point under the mouse
// in a small label. Eight slots hold at most one window each; the lead editor's graph selector
// brings one slot's window over its picture and sends the others back.
//
// Invariants: a slot's window is made on its first openLineGraph and lives until the program ends;
// the opened-order list names every made window once, in the order they were made. The view's
// coordinates grow upward from its bottom-left corner; the mouse position (0, 0) means none, and it
// is cleared by the label it shows, so at most one label is drawn per mouse move. A line whose
// largest value is not above 0 is not drawn and its entries get no plotted point. Slot indexes
// outside 0..7 are ignored. Main thread only.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <optional>
#include <vector>

#include "checks/chip/ic_param.h"

class QPainter;

namespace q7n::chip {

inline constexpr int kLineGraphSlots = 8;

// One plotted row: its norm, its frequency, its position in the array ("Y") and its cluster ("c");
// drawing adds the points where its norm and its frequency were plotted (view coordinates).
struct LineGraphEntry {
    float norm = 0;
    int hz = 0;
    int Y = 0;
    int c = 0;
    std::optional<QPointF> normPt;
    std::optional<QPointF> hzPt;
};

class LineGraphView final : public QWidget {
public:
    explicit LineGraphView(QWidget* parent = nullptr);

    // Drops the old data and keeps the new with the direction.
    void setGraphData(std::vector<LineGraphEntry> entries, int direction);
    void clearGraph();
    // The position of the mouse (widget coordinates) in view coordinates, and a redraw.
    void mouseMoved(QPointF widgetPos);
    // The window over the lead editor's picture, when the editor shows one.
    void fit2picupView();

    // Draws the graph into the rectangle (view coordinates) with the painter of the widget.
    void drawRect(QPainter& painter, const QRectF& rect);
    // The label of one value when the mouse lies on its point; false (stop) when there is no
    // mouse position.
    bool displayValue(QPainter& painter, float value, int Y, QPointF point, int c, const QRectF& rect);

    const std::vector<LineGraphEntry>& lineArray() const { return lineArray_; }
    int direction() const { return direction_; }
    QPointF mouseLoc() const { return mouseLoc_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // A point of view coordinates in the widget's own (y down).
    QPointF toWidget(QPointF p) const;
    std::vector<LineGraphEntry> lineArray_;
    int direction_ = 0;
    QPointF mouseLoc_;
    QColor current_; // the colour labels are filled with
};

// One graph window and its view.
class LineGraph final {
public:
    // Makes the window "LineGraph" with the view filling its content.
    LineGraph();
    ~LineGraph();
    LineGraph(const LineGraph&) = delete;
    LineGraph& operator=(const LineGraph&) = delete;

    QWidget* window() const { return window_; }
    LineGraphView* lineView() const { return lineView_; }

    // Mouse moves reach the view; the window becomes key and front; the view redraws.
    void frontWindow();
    // Above the editor's window, key and front, over the editor's picture.
    void fitWindow();
    // Back to the normal level, behind the other windows.
    void backWindow();
    void clearGraph();
    // Placed one step down and right of the other graph's window.
    void cascadeWindow(const LineGraph& other);
    // The rows as plotted entries, the title "WaveResult %s(%d)" and a translucent window.
    void setWave(const WaveResult* wave, int size, int direction);
    void mouseMoved(QPointF widgetPos);
    // The zoom box fits the window over the editor's picture instead of zooming.
    bool windowShouldZoom();

private:
    QWidget* window_ = nullptr;
    LineGraphView* lineView_ = nullptr;
};

// Shows the rows in slot index's window, making it on first use (cascaded from the last made).
void openLineGraph(const WaveResult* wave, int count, int index);
// Slot index's window over the editor's picture; every other slot's window back.
void showFitLineGraph(int index);
// Every slot's window without data.
void clearLineGraph();
// The window of a slot, or null.
LineGraph* lineGraphAt(int index);

} // namespace q7n::chip
