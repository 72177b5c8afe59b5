// The threshold histogram sheet: per part of a colour-extraction object, the distribution of the
// percentages its judgements gave (101 counters, counter i = judgements of exactly i percent) as a
// bar graph whose y axis is the share of all judgements, with the part's pass threshold as a red
// vertical line the operator drags. A popup switches between the parts; each keeps its own line
// while the operator switches. OK posts "graphResultNotification" through the notification centre
// with {"resultArray": the entries with their thresholds}; Cancel, the close box and Escape post
// nothing, and neither does OK without entries (there is no result to hand back).
//
// The graph's rules (the counters, the y scale, the line and its drag) live in the plain class
// ThresholdGraphRules so that they hold without a window; hsGraphView draws them and feeds them
// the pointer, hsGraphWindow owns the sheet, the popup and the entries.
//
// Entries are the caller's own dictionaries, shared with the sheet while it is open:
//   "data"      404 bytes, 101 little-endian unsigned 32-bit counters (shown);
//   "threshold" integer 0..100 (shown as the line, written back from it);
//   "selected"  true for the entry shown first;
//   "name"      the popup's title; "name", "dataNum", "kind" are carried through unchanged.
// A threshold is written into the entry being left at every switch, so switches change the
// caller's entries even when the sheet is then cancelled. Main thread only.
#pragma once

#include <QDialog>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/mac_types.h"
#include "platform/system/property_list.h"
#include "ui/panels/my_ditl.h"
#include "ui/panels/panel_pieces.h"

class QComboBox;
class QPainter;
class QPushButton;

// The notification the sheet posts on OK.
extern const char* const graphResultNotification;

namespace q7n::color {

inline constexpr int kGraphCounters = 101;                         // 0 .. 100 percent
inline constexpr std::size_t kGraphDataBytes = kGraphCounters * 4; // the "data" of an entry
inline constexpr double kGraphInset = 42;                          // plot inside the view
inline constexpr double kGraphLineReach = 4;                       // the line's grip either side
inline constexpr int kGraphInitialThreshold = 50;

// The sheet's buttons: OK is tag 0, Cancel any other.
enum ThresholdGraphTag : SInt32 { kGraphOK = 0, kGraphCancel = 1 };

using GraphCounters = std::array<std::uint32_t, kGraphCounters>;

// The y axis for a distribution: one axis unit is 1/multiply percent, the axis runs 0..top with a
// grid line and label every step units (labels stop at 100 percent).
struct GraphYScale {
    double multiply = 1;
    int step = 10;
    int top = 10;
    bool operator==(const GraphYScale&) const = default;
};

// The graph without its window: counters, threshold, the plot rectangle and the line's drag. Its
// coordinates are the view's, y growing upward: a rectangle's y() is its bottom edge.
class ThresholdGraphRules {
public:
    // Copies at most 404 bytes of little-endian counters; counters past a shorter data's end are 0.
    void setData(const plist::Data& data);
    const GraphCounters& data() const { return data_; }
    int threshold() const { return threshold_; }
    void setThreshold(int threshold) { threshold_ = threshold; }

    // The sum of the counters (64-bit: 101 full counters pass 32 bits) and the largest counter.
    std::uint64_t total() const;
    std::uint32_t largest() const;
    // The largest bar in percent of all judgements; 0 without judgements.
    double largestShare() const;
    GraphYScale yScale() const;
    // The y-axis labels from the bottom ("%3.1f" of the percent of each grid line).
    std::vector<std::string> yLabels() const;
    // "TOTAL:" and the total in decimal.
    std::string totalText() const;

    // The plot rectangle for the view's area: inset by 42 on every side; xscale = its width / 101.
    void layOut(const QRectF& bounds);
    const QRectF& srcRect() const { return srcRect_; }
    double xscale() const { return xscale_; }
    // View units per axis unit for the plot's height and the current y scale.
    double yscale() const;
    // The bar of counter i (view coordinates, y up): a third of a step's width either side
    // trimmed, as tall as its share.
    QRectF barRect(int i) const;
    // The counter whose bar holds the point, -1 for none.
    int barAt(QPointF p) const;

    // The line's x position.
    double lineX() const { return srcRect_.left() + threshold_ * xscale_; }
    // Whether the pointer sits on the line's grip (open ends: the resize cursor is shown).
    bool overLine(double x) const;
    // A press: a drag of the line starts when x is within 4 units of it (ends included).
    bool press(double x);
    // A drag: while a drag of the line is under way, the threshold follows x, clamped to 0..100
    // and truncated. True when it was under way.
    bool drag(double x);
    void endDrag() { deaging_ = false; }
    bool dragging() const { return deaging_; }

private:
    GraphCounters data_{};
    int threshold_ = kGraphInitialThreshold;
    QRectF srcRect_;
    double xscale_ = 0;
    bool deaging_ = false;
};

// The graph view. Its coordinates grow upward from the bottom-left corner, as the rules' do. The
// pointer leaving the view ends a drag of the line, also while the button is held.
class hsGraphView final : public QWidget {
public:
    explicit hsGraphView(QWidget* parent = nullptr);

    // Keeps the data and copies its counters; does not redraw.
    void setData(const plist::Data& data);
    const plist::Data& arrayData() const { return arrayData_; }
    int threshold() const { return rules_.threshold(); }
    // Does not redraw.
    void setThreshold(int threshold) { rules_.setThreshold(threshold); }
    const ThresholdGraphRules& rules() const { return rules_; }

    // Draws the graph into rect (view coordinates), which is treated as the whole area.
    void drawRect(QPainter& painter, const QRectF& rect);

    QPointF mouseLoc() const { return mouseLoc_; }
    // The counter shown under the pointer by the last drawing (0 and false for none).
    std::uint32_t kosuuValue() const { return kosuuValue_; }
    bool kosuuWrite() const { return kosuuWrite_; }
    QPointF kosuuPoint() const { return kosuuPoint_; }

    // A widget position in view coordinates.
    QPointF toView(QPointF widgetPos) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPointF toWidget(QPointF viewPos) const;
    void drawText(QPainter& painter, const std::string& text, QPointF at, int style);

    ThresholdGraphRules rules_;
    plist::Data arrayData_;
    QPointF mouseLoc_;
    std::uint32_t kosuuValue_ = 0;
    QPointF kosuuPoint_;
    bool kosuuWrite_ = false;
};

// The entries the sheet shows and the one chosen in the popup.
struct GraphEntryController {
    std::shared_ptr<plist::Array> content;
    int selectionIndex = -1;

    std::size_t count() const { return content ? content->size() : 0; }
    plist::Dict* entry(int index) const;
    void clear() {
        content.reset();
        selectionIndex = -1;
    }
};

class hsGraphWindow final : public ui::MyDITL, public ui::SharedPanel<hsGraphWindow> {
public:
    // The shared controller, made on first use ("failed to load histGraphWindow xib" is logged
    // and it has no window when its window cannot be built).
    static hsGraphWindow* getSharedController() { return defaultObject(); }

    hsGraphWindow();
    ~hsGraphWindow() override;

    // Opens the sheet on parent with the entries (kept and changed in place until the sheet
    // ends); nothing without a window or while the sheet is already open.
    void openHistGraphWin(std::shared_ptr<plist::Array> entries, QWidget* parent);
    // Takes the entries and selects the first whose "selected" is true (else the first); the count
    // (0 for none, and the controller stays empty).
    int paramToArrayController(std::shared_ptr<plist::Array> entries);
    // Shows the selected entry in the view and redraws it.
    void updateData(int index);
    // The popup's choice: the line is stored into the entry left, the chosen entry is shown.
    void menuAction();
    // Tag 0 OK, any other Cancel.
    void buttonAction(SInt32 tag);
    void okAction();
    void cancelAction();
    // The sheet's end: put away; code 1 posts the result; the entries are let go either way.
    void didEndGraphSheet(int returnCode);
    // The close box and Escape: the sheet ends as Cancel; the window may close.
    bool windowShouldClose();
    const std::shared_ptr<plist::Array>& getResultArray() const { return dataArrayController_.content; }

    QDialog* window() const { return mWindow_; }
    void setWindow(QDialog* window) { mWindow_ = window; }
    QComboBox* popup() const { return mPopupMenu_; }
    hsGraphView* view() const { return mView_; }
    QPushButton* button(SInt32 tag) const;
    const GraphEntryController& dataArrayController() const { return dataArrayController_; }
    int nowIndex() const { return nowIndex_; }
    bool isOpen() const { return isSheet_; }

private:
    void build();
    void storeLine();
    void showPopup();
    void endSheet(int code);

    QPointer<QDialog> mWindow_;
    QComboBox* mPopupMenu_ = nullptr;
    hsGraphView* mView_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    GraphEntryController dataArrayController_;
    int nowIndex_ = 0;
    bool isSheet_ = false;
};

} // namespace q7n::color
