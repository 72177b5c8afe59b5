// Scrollers of the newer windows.
//
// MyScroller reports its knob position (0 … 1) to its target about twenty times a second while
// the knob is held, and hides itself when there is nothing to scroll. A worker thread samples the
// position every 0.05 s while the knob is held; it shares only an atomic run flag and an atomic
// copy of the position with the main thread, and hands each new position to the main thread
// through the event queue without waiting. The worker ends (and is joined) when the knob is
// released or the scroller is destroyed; a position queued for a destroyed scroller is dropped.
//
// MyVScroller is a vertical scroller that carries the integer scroll model of the list it
// scrolls and an untyped pointer to that list.
#pragma once

#include <QScrollBar>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <typeinfo>

#include "platform/base/mac_types.h"

namespace q7n::ui {

class MyScroller : public QScrollBar {
public:
    // Called on the main thread with the target and the knob position.
    using Action = std::function<void(QObject* target, double value)>;

    explicit MyScroller(QWidget* parent = nullptr);
    explicit MyScroller(Qt::Orientation orientation, QWidget* parent = nullptr);
    ~MyScroller() override;

    // True only for MyScroller itself, not for a class derived from it.
    static bool isCompatibleWithOverlayScrollers(const std::type_info& cls);

    QObject* target_() const { return target__; }
    void setTarget_(QObject* target);
    const Action& theAction_() const { return theAction__; }
    void setTheAction_(Action action);

    // Knob position 0 … 1 and knob proportion 0 … 1.
    double doubleValue() const;
    void setDoubleValue(double v);
    double knobProportion() const { return knobProportion_; }
    void setKnobProportion(double p);

    double visible_real() const { return visible_.load(); }
    void setVisible_real(double v) { visible_.store(v); }
    double invisible_real() const { return invisible_.load(); }
    void setInvisible_real(double v) { invisible_.store(v); }

    // total, visible extent, start of the visible part, hidden extent. Hidden extent 0: the
    // scroller hides and the answer is true; otherwise it shows with value start / hidden and
    // knob proportion visible / total, and the answer is false.
    bool setParam(double total, double visible, double visible_start, double invisible);

    // True while the knob is held.
    bool run() const { return run_.load(); }

    // Sampling interval of the worker (seconds).
    static constexpr double kSampleInterval = 0.05;
    // Resolution of the knob position in the integer range of the scroll bar.
    static constexpr int kSteps = 1 << 20;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void startWorker();
    void stopWorker();
    void deliver(double value);
    bool hasTargetAndAction();
    void applyProportion();

    std::atomic<bool> run_{false};
    std::atomic<double> position_{0.0}; // the main thread's copy of the knob position
    std::atomic<double> visible_{0.0};
    std::atomic<double> invisible_{0.0};
    double knobProportion_ = 1.0;
    QObject* target__ = nullptr;
    Action theAction__;
    std::mutex mutex_;             // guards target__/theAction__ against the worker's check, and wake_
    std::condition_variable wake_; // ends the worker's wait early when the knob is released
    std::thread worker_;
};

class MyVScroller : public QScrollBar {
public:
    explicit MyVScroller(QWidget* parent = nullptr);

    SInt32 max() const { return max_; }
    void setMax(SInt32 v) { max_ = v; }
    SInt32 min() const { return min_; }
    void setMin(SInt32 v) { min_ = v; }
    SInt32 value() const { return value_; }
    void setValue(SInt32 v) { value_ = v; }
    SInt32 scrollPage() const { return scrollPage_; }
    void setScrollPage(SInt32 v) { scrollPage_ = v; }
    void* classPtr() const { return classPtr_; }
    void setClassPtr(void* p) { classPtr_ = p; }
    // The knob's share of the track (1 or more: everything is visible).
    double knobProportion() const { return knobProportion_; }
    void setKnobProportion(double p) { knobProportion_ = p; }

private:
    double knobProportion_ = 1.0;
    SInt32 max_ = 0;
    SInt32 min_ = 0;
    SInt32 value_ = 0;
    SInt32 scrollPage_ = 0;
    void* classPtr_ = nullptr;
};

// Fits a list's scroller to a page of `page` units: nothing for a null scroller; the scroll page
// is 0 first; a scroller with a maximum of 0 is disabled (its proportion untouched); otherwise the
// knob proportion becomes max(0, page / maximum) and the scroll page `page`, and the scroller is
// disabled at value 0 when the proportion is 1 or more (everything shows), enabled otherwise.
void setMyVScrollerViewSize(MyVScroller* scroller, int page);

} // namespace q7n::ui
