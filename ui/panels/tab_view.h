// A tab view that slides the new tab in when the selection changes: the old and the new page
// are drawn into one picture side by side, and for 0.2 s (ease in, ease out) a window of the
// page's width moves across it, so the new page comes in from the right when a later tab is
// chosen and from the left for an earlier one (or the same one). The new page is hidden while
// the picture slides and shown again at the end.
//
// The slide runs on the event loop, so the idle timers keep running; a new selection while a
// slide runs finishes that slide first. Clicks on the tab bar select through selectTabViewItem,
// so choosing the tab already shown slides too.
#pragma once

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QTabWidget>
#include <QVariantAnimation>

#include <memory>

#include "platform/base/mac_types.h"

namespace q7n::ui {

class TabViewAnimation : public QVariantAnimation {
public:
    explicit TabViewAnimation(QObject* parent = nullptr);
    // 1 forward to a later tab, -1 back to an earlier one (or the same).
    SInt32 direction() const { return direction_; }
    void setDirection(SInt32 d) { direction_ = d; }
    double currentProgress() const { return progress_; }

protected:
    void updateCurrentValue(const QVariant& value) override;

private:
    SInt32 direction_ = 1;
    double progress_ = 0;
};

// The left edge of the visible window in the transition picture (2w wide) at progress 0 … 1.
double tabTransitionOffset(SInt32 direction, double width, double progress);

class PPMTabView : public QTabWidget {
public:
    explicit PPMTabView(QWidget* parent = nullptr);
    ~PPMTabView() override;

    void selectTabViewItem(int index);

    // While a slide runs: the animation and the picture; otherwise null.
    TabViewAnimation* animation() const { return animation_.get(); }
    const QImage* transitionImage() const { return transitionImage_.get(); }
    // The frame of the page being left, in the tab view's coordinates.
    QRect imageRect() const { return imageRect_; }
    // Ends a running slide at once (as if it had run to its end).
    void finishTransition();

    static constexpr int kDurationMs = 200;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect imageRect_;
    std::unique_ptr<TabViewAnimation> animation_;
    std::unique_ptr<QImage> transitionImage_;
    QPointer<QWidget> hiddenPage_;
};

} // namespace q7n::ui
