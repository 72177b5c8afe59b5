// A histogram view with a draggable level range: bars of one histogram over the bins
// rangeMin..rangeMax, the selected bins histMin..histMax standing out under a white veil over the
// rest. A press on the range drags it (on its lower or upper end bin: that end alone); each press,
// drag and release of such a drag posts "HistgramViewAreaChangeNotification" through the
// notification centre with {"tag", "color", "min", "max", "status" (0 down, 1 drag, 2 up)}. A
// press outside the range posts nothing and changes nothing.
//
// The rules (levels, handles, bars) live in HistLevelRules (checks/color/colour_code_hist.h); the
// view feeds them the pointer in its own coordinates and draws them. Main thread only.
#pragma once

#include <QRectF>
#include <QWidget>

#include <cstdint>

#include "checks/color/colour_code_hist.h"

extern const char* const HistgramViewAreaChangeNotification;

namespace q7n::color {

class HistLevelView final : public QWidget {
public:
    explicit HistLevelView(QWidget* parent = nullptr);

    // Loads counts location..location + length into slot 0 and redraws (the count of histograms
    // is not read); available is how many counters the array holds.
    void setHistgram(const std::uint32_t* counts, std::size_t available, int numOfHistgram, unsigned location,
                     unsigned length);
    void clearHistram() { rules_.clearHistram(); }

    int histMin() const { return rules_.histMin(); }
    int histMax() const { return rules_.histMax(); }
    void setLevels(int min, int max);
    unsigned rangeMin() const { return rules_.rangeMin(); }
    void setRangeMin(unsigned v) { rules_.setRangeMin(v); }
    unsigned rangeMax() const { return rules_.rangeMax(); }
    void setRangeMax(unsigned v) { rules_.setRangeMax(v); }
    unsigned colorIndex() const { return rules_.colorIndex(); }
    void setColorIndex(unsigned v) { rules_.setColorIndex(v); }
    SInt32 tag() const { return tag_; }
    void setTag(SInt32 tag) { tag_ = tag; }
    const HistLevelRules& rules() const { return rules_; }

    // The bounds inset by 2 on every side.
    QRectF viewRect() const;
    // Posts the notification with the status unless no drag runs.
    void notifyAreaChange(int status);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    HistLevelRules rules_;
    SInt32 tag_ = 0;
};

} // namespace q7n::color
