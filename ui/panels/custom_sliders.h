// Three small custom controls of the newer panels: the range slider TwoSliderView (a middle value
// with a lower and an upper knob as offsets from it, a graduated scale and a coloured band between
// the knobs), the small slider TinySlider (horizontal, or vertical when taller than wide, integer
// steps, a signed value label on the knob), and the panel LeftBarCustomWin whose window buttons
// stand in a bar along its left edge and light up while the mouse is over the close button.
//
// The sliders keep the rectangles of their last drawing for hit testing, as they were drawn:
// a click is judged against what the operator saw. Their images come from resources/images
// ("slide_thumb.png", the rail pieces "slide_track_*.png", "knobNormal.png", "knobHover.png"),
// read by awakeFromNib, which the owner calls once the view has its size. Main thread only.
#pragma once

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class QPainter;
class QToolButton;

namespace q7n::ui {

// Draws a rail of the three pieces (start, middle, end) over r, the end pieces the size of the
// start piece and centred across r, the middle one stretched between them; answers the union of
// the end pieces, narrowed across the rail to 4 points when thicker.
QRectF drawRailPieces(QPainter& p, const QRectF& r, const QImage& start, const QImage& middle,
                      const QImage& end, bool vertical, double opacity);

class TwoSliderView : public QWidget {
public:
    explicit TwoSliderView(QWidget* parent = nullptr);

    // The setters only store; the owner redisplays.
    double knobValue1() const { return knobValue1_; }
    void setKnobValue1(double v) { knobValue1_ = v; }
    double knobValue2() const { return knobValue2_; }
    void setKnobValue2(double v) { knobValue2_ = v; }
    double min() const { return min_; }
    void setMin(double v) { min_ = v; }
    double max() const { return max_; }
    void setMax(double v) { max_ = v; }
    double mid() const { return mid_; }
    void setMid(double v) { mid_ = v; }
    bool showTickMark() const { return showTickMark_; }
    void setShowTickMark(bool on) { showTickMark_ = on; }
    bool showTickValue() const { return showTickValue_; }
    void setShowTickValue(bool on) { showTickValue_ = on; }
    int tickMarksLen() const { return tickMarksLen_; }
    void setTickMarksLen(int n) { tickMarksLen_ = n; }
    int maxStage() const { return maxStage_; }
    void setMaxStage(int n) { maxStage_ = n; }

    void awakeFromNib();
    // Keeps the knobs within min .. max and on their own side of the middle.
    void In_a_range();

    // The geometry and texts of the last drawing.
    const QRectF& knobRect1() const { return knobRect1_; }
    const QRectF& knobRect2() const { return knobRect2_; }
    const QRectF& barRect() const { return barRect_; }
    const QRectF& midRect() const { return midRect_; }
    // 0 nothing, 1 lower knob, 2 upper knob, 3 middle marker.
    int dragge() const { return dragge_; }
    const QString& label1() const { return label1_; }
    const QString& label2() const { return label2_; }
    // The scale's labels of the last drawing, left to right.
    const std::vector<QString>& scaleLabels() const { return scaleLabels_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRectF drawBar(QPainter& p, const QRectF& r);
    void drawGraduate(QPainter& p, std::vector<double> xs, double breakWidth, int stage, const QRectF& band);
    void drawGraduateValue(QPainter& p, double x, const QRectF& band);
    double valueAt(double x) const;

    double knobValue1_ = -25;
    double knobValue2_ = 25;
    double min_ = 0;
    double max_ = 100;
    double mid_ = 50;
    bool showTickMark_ = true;
    bool showTickValue_ = true;
    int tickMarksLen_ = 6;
    int maxStage_ = 2;
    QRectF knobRect1_, knobRect2_, barRect_, midRect_, barUpper_, barLower_;
    int dragge_ = 0;
    QPointF draggeOffset_;
    // slide_thumb, rail left, middle, right, knobHover, knobNormal.
    std::array<QImage, 6> images_;
    QString label1_, label2_;
    std::vector<QString> scaleLabels_;
};

class TinySlider : public QWidget {
public:
    explicit TinySlider(QWidget* parent = nullptr);

    double knobValue() const { return knobValue_; }
    void setKnobValue(double v) { knobValue_ = v; }
    double min() const { return min_; }
    void setMin(double v) { min_ = v; }
    double max() const { return max_; }
    void setMax(double v) { max_ = v; }
    int vertical() const { return vertical_; }
    void setVertical(int v) { vertical_ = v; }
    bool active() const { return active_; }
    // An inactive slider is drawn at half opacity and ignores the mouse.
    void setActive(bool on) {
        active_ = on;
        update();
    }
    bool stepInt() const { return stepInt_; }
    void setStepInt(bool on) { stepInt_ = on; }
    QObject* target() const { return target_; }
    void setTarget(QObject* target) { target_ = target; }
    // Sent with the slider while the value changes, when a target is set too.
    void setTheAction(std::function<void(TinySlider*)> action) { theAction_ = std::move(action); }

    // Becomes vertical when taller than wide now; reads the images.
    void awakeFromNib();
    void In_a_range();

    const QRectF& knobRect() const { return knobRect_; }
    const QRectF& barRect() const { return barRect_; }
    bool dragging() const { return dragge_ != 0; }
    // The knob's label of the last drawing and the opacity it was drawn with.
    const QString& label() const { return label_; }
    double drawnOpacity() const { return drawnOpacity_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRectF drawBar(QPainter& p, const QRectF& r);
    // The value at a point along the track, within the range, whole with stepInt.
    double valueAt(QPointF p) const;
    void sendAction();

    double knobValue_ = 0;
    double min_ = -50;
    double max_ = 50;
    bool active_ = true;
    bool stepInt_ = true;
    QRectF knobRect_, barRect_, track_;
    int dragge_ = 0;
    QPointF draggeOffset_;
    int vertical_ = 0;
    // slide_thumb, hleft, hmid, hright, vtop, vmid, vbottom.
    std::array<QImage, 7> images_;
    QObject* target_ = nullptr;
    std::function<void(TinySlider*)> theAction_;
    QString label_;
    double drawnOpacity_ = 1;
};

// The value of a TinySlider's label: "%+ld" of the rounded value, "0" for 0.
QString tinySliderLabel(double value);

class LeftBarCustomWin : public QWidget {
public:
    // The style the panel is always made with, whatever is asked.
    static constexpr int kStyleMask = 529;
    // The mark of the tracking areas of the window buttons.
    static constexpr int kBarButton = 2014;

    explicit LeftBarCustomWin(int styleMask = 0, QWidget* parent = nullptr);
    int styleMask() const { return kStyleMask; }

    void settingButtons();
    // A tracking area over r (window coordinates counted upwards from the bottom).
    void createTrackingArea(QRectF r);
    void mouseEntered();
    void mouseExited();
    void windowWillMiniaturize();
    // Moves the window buttons' tracking areas so that they keep their distance to the top; the
    // size is accepted as proposed. Called for every change of size.
    QSize windowWillResize(QSize proposed);

    QToolButton* closeButton() const { return closeButton_; }
    QToolButton* minimizeButton() const { return minimizeButton_; }
    QToolButton* zoomButton() const { return zoomButton_; }
    bool highlighted() const { return highlighted_; }
    // The tracking areas, counted upwards from the window's bottom.
    struct TrackingArea {
        QRectF rect;
        int barButton = 0;
    };
    const std::vector<TrackingArea>& trackingAreas() const { return areas_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void mouseAt(QPoint windowPoint);
    void setHighlight(bool on);

    QToolButton* closeButton_ = nullptr;
    QToolButton* minimizeButton_ = nullptr;
    QToolButton* zoomButton_ = nullptr;
    std::vector<TrackingArea> areas_;
    // The height the tracking areas are laid out for.
    int areasHeight_ = 0;
    bool inside_ = false;
    bool highlighted_ = false;
};

} // namespace q7n::ui
