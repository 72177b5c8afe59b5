// The Z movement-limit windows: the movement-limit window with its drawing of the area, the four
// guide windows of the assistant that teaches the area's corners, the clear question, and the block
// height choice. They show the model of camera/z_limits.h and do what its actions answer.
//
// Movement-limit window ("ZAxisMoveLimit", not modal; 474 x 139 small, 474 x 358 expanded, the top
// edge kept): tag 0 OK, 1 Cancel, 2 the size toggle, 3 the rear-right and 4 the front-left corner
// from the stage (beside the drawing), 10 to 14 the left, right, front, rear edges and the height
// limit in mm. Guide windows ("ZLimitGuide1" to "ZLimitGuide4", ordinary windows, one shown at a
// time): tag 0 the page's main button, 1 close, 2 (page 1) clear, 3 (page 4) start again; pages 2
// and 3 show the corner being taught (tags 20, 21) refreshed by a 0.5 s timer. Closing any guide
// window closes the current page. The block height choice ("selectMovePointZ", modal): tag 1 OK,
// 2 Cancel, 3 the pop-up of heights. Main thread only.
#pragma once

#include <QImage>
#include <QWidget>

#include <array>

#include "camera/z_limits.h"

class QMessageBox;
class QTimer;

namespace q7n::camera {

inline constexpr int kZLimitWindowWidth = 474;
inline constexpr int kZLimitWindowSmallHeight = 139;
inline constexpr int kZLimitWindowHeight = 358;
// The first edge field's tag; the five fields follow in dictionary key order.
inline constexpr int kZLimitFirstFieldTag = 10;

// The drawing of the stage travel and the Z-movable area ("zMoveLimitView").
class ZMoveLimitView : public QWidget {
public:
    explicit ZMoveLimitView(QWidget* parent);

    void setValues(const ZLimitViewValues& values);
    long maxX() const { return values_.maxX; }
    long maxY() const { return values_.maxY; }
    long top() const { return values_.top; }
    long left() const { return values_.left; }
    long bottom() const { return values_.bottom; }
    long right() const { return values_.right; }
    // The area's top and bottom lines in the view's own coordinates (y upwards).
    long button1Y() const { return button1Y_; }
    long button2Y() const { return button2Y_; }
    ZLimitButtonYs getButtonYs() const;
    ZLimitViewGeometry geometryNow() const;
    // Whether the corner pictures were found (plain corner marks are drawn otherwise).
    bool hasCornerImages() const { return !corner1_.isNull() && !corner2_.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ZLimitViewValues values_;
    long button1Y_ = 0, button2Y_ = 0;
    QImage corner1_, corner2_;
};

// The limit windows of the Z axis panel, made once on first use.
class ZLimitWindows : public QObject {
public:
    // Null, with the log line, when the windows cannot be made (no window toolkit).
    static ZLimitWindows* shared();

    // Opens the movement-limit window in an expand state; 0.
    long openZAxisMoveLimitWin(long state);
    void zMoveLimitAction(long tag);
    void expandMoveLimitPanel(long state);
    // Shows assistant page 0 to 3.
    void openZAxisLimitAssistantWin(long page);
    void zMoveLimitAssistantAction(long tag);
    // Asks on the window whether to clear (the area is recomputed at once).
    void preZLimitClear(QWidget* window);

    ZMoveLimits& model() const { return zMoveLimits(); }
    QWidget* limitWindow() const { return limitWindow_; }
    ZMoveLimitView* limitView() const { return view_; }
    QWidget* guideWindow(int page) const { return guides_[std::size_t(page)]; }
    QWidget* currentWindow() const { return current_; }
    QTimer* positionTimer() const { return posTimer_; }
    // The clear question while it is up, else null.
    QMessageBox* clearSheet() const { return sheet_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ZLimitWindows();
    void buildLimitWindow();
    void buildGuideWindow(int page);
    void refreshLimitWindow();
    void refreshGuide();
    void showGuide(long page);
    void closeGuide();
    void runPositionTimer();

    QWidget* limitWindow_ = nullptr;
    ZMoveLimitView* view_ = nullptr;
    std::array<QWidget*, 4> guides_{};
    QWidget* current_ = nullptr;
    QTimer* posTimer_ = nullptr;
    QMessageBox* sheet_ = nullptr;
};

// Fills the board view's block height choice with selectMovePointZ.
void registerZLimitWindows();

} // namespace q7n::camera
