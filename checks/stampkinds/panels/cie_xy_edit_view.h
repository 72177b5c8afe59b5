// The colour-level editor: an image view that shows a chromaticity chart (checks/stampkinds/
// cie_chart.h renders one), plots the chromaticity points of its content, and lets the operator
// drag the lower and upper level of one colour as two dashed chords of the primaries' triangle.
//
// Coordinates: the view's own with y upward (the chart's orientation); mouse positions are turned
// into it from the toolkit's y-down ones. A chromaticity (x, y) lies at imageMargin + graphMargin
// + x · (imageSize − graphMargin), the same for y. The drag itself is CIExyLevelDrag; the view
// converts positions, logs and redraws.
//
// The view is a finished piece with no host yet: whoever places it provides its chart image and
// its content, and the levels it edits stay inside it. Main thread only.
#pragma once

#include <QColor>
#include <QPointF>
#include <QWidget>

#include <memory>
#include <vector>

#include "checks/stampkinds/cie_chart.h"
#include "platform/cocoa/bitmap_image.h"
#include "platform/system/property_list.h"

class QPainter;

namespace q7n::stampkinds {

// The points the view plots, as an array controller holds them: dictionaries with "x", "y"
// (chromaticity) and "A" (radius of a tolerance circle in chromaticity units), or "x", "y" and
// "L" for the end points of a level line, with the indexes of the selected ones.
struct CIExyContent {
    plist::Array arrangedObjects;
    std::vector<int> selectionIndexes;
    bool isSelected(int index) const;
};

class CIExyEditView : public QWidget {
public:
    explicit CIExyEditView(QWidget* parent = nullptr);

    // The defaults of a view loaded from its interface file: the geometry from the view's size,
    // levels −20 .. 80, no colour, editing allowed, no drag.
    void awakeFromNib();

    void setImage(NSImagePtr image);
    const NSImagePtr& image() const { return image_; }

    float imageSize() const { return frame_.imageSize; }
    void setImageSize(float v);
    float imageMargin() const { return frame_.imageMargin; }
    void setImageMargin(float v);
    float graphMargin() const { return frame_.graphMargin; }
    void setGraphMargin(float v);
    const CIExyChartFrame& chartFrame() const { return frame_; }

    // The content is shared with whoever fills it; the view keeps it until it is replaced or the
    // view goes.
    const std::shared_ptr<CIExyContent>& content() const { return content_; }
    void setContent(std::shared_ptr<CIExyContent> content);

    bool isEditThreshold() const { return isEditThreshold_; }
    void setIsEditThreshold(bool on) { isEditThreshold_ = on; }
    int thresholdMax() const { return levels_.thresholdMax; }
    void setThresholdMax(int v);
    int thresholdMin() const { return levels_.thresholdMin; }
    void setThresholdMin(int v);
    int colorIndex() const { return colorIndex_; }
    void setColorIndex(int v);

    // Lower and upper level of colour index 1 .. 3 (others read 0 and are not written).
    int lower(int colorIndex) const;
    int upper(int colorIndex) const;
    void setLevels(int colorIndex, int lower, int upper);
    const CIExyLevelDrag& drag() const { return drag_; }

    // The colour chosen by a control: its integer value.
    void takeIntValueFrom(int senderValue);
    // Adds the two end points of the level line of the control's value (for the current colour)
    // to the content.
    void calcPointOfRed(int senderValue);

    // A caption made from format with x and y (two floating-point conversions), in bold 11 pt
    // with a white halo, three quarters across the top of the image area moved by offset (dx
    // left, dy up), with a leader line from basePoint (view coordinates, y upward) to the text's
    // lower-left corner and along its bottom.
    void drawXY(QPainter& painter, float x, float y, const char* format, QPointF basePoint, QPointF offset,
                const QColor& color) const;

protected:
    void paintEvent(class QPaintEvent* event) override;
    void mousePressEvent(class QMouseEvent* event) override;
    void mouseMoveEvent(class QMouseEvent* event) override;
    void mouseReleaseEvent(class QMouseEvent* event) override;
    void keyPressEvent(class QKeyEvent* event) override;

private:
    // The view point (y upward) of a toolkit position, and back.
    NSPoint viewPoint(QPointF position) const;
    QPointF widgetPoint(NSPoint view) const;
    int levelAt(QPointF position) const;
    void logDrag(int level) const;

    NSImagePtr image_;
    CIExyChartFrame frame_;
    std::shared_ptr<CIExyContent> content_;
    bool isEditThreshold_ = true;
    CIExyLevels levels_;
    int colorIndex_ = 0;
    CIExyLevelDrag drag_;
};

} // namespace q7n::stampkinds
