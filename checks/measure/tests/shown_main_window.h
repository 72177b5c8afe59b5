// The main window of one test, for checks that show their pictures there: its port a 32-bit world
// painted a ground colour that no picture of these tests holds, and the live view over the whole
// port, so that an object of the frame lies in view. What it changed comes back when it goes.
#pragma once

#include <opencv2/core.hpp>

#include "inspection/tests/scoped_live_view.h"
#include "inspection/view_zoom.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/dialog_items.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {

class ShownMainWindow {
public:
    // Alpha, red, green, blue, as the port keeps its pixels.
    static inline const cv::Vec4b kGround{255, 10, 200, 30};

    explicit ShownMainWindow(Rect bounds) : bounds_(bounds), liveView_(bounds) {
        NewGWorld(&port_, 32, &bounds, nullptr, nullptr, 0);
        window_ = ui::newWindow(Rect{100, 100, short(100 + bounds.bottom), short(100 + bounds.right)});
        mainWin_.set(window_);
        mainPort_.set(qd::MainWindowPort{window_, port_});
        clear();
    }
    ~ShownMainWindow() {
        mainPort_.set(mainPort_.saved());
        mainWin_.set(mainWin_.saved());
        ui::disposeWindow(window_);
        DisposeGWorld(port_);
    }
    ShownMainWindow(const ShownMainWindow&) = delete;
    ShownMainWindow& operator=(const ShownMainWindow&) = delete;

    // The ground everywhere: nothing shown.
    void clear() { pixels().setTo(cv::Scalar(kGround[0], kGround[1], kGround[2], kGround[3])); }
    // A copy of what the window shows in r (port coordinates).
    cv::Mat picture(const Rect& r) const {
        return pixels()(cv::Rect(r.left, r.top, r.right - r.left, r.bottom - r.top)).clone();
    }
    // Nothing shown in r; with `outside`, nothing shown anywhere but in r.
    bool blank(const Rect& r, bool outside = false) const {
        const cv::Mat all = pixels();
        const cv::Rect in(r.left, r.top, r.right - r.left, r.bottom - r.top);
        for (int y = 0; y < all.rows; ++y)
            for (int x = 0; x < all.cols; ++x)
                if (in.contains(cv::Point(x, y)) != outside && all.at<cv::Vec4b>(y, x) != kGround)
                    return false;
        return true;
    }
    // The object's rectangle where the main window shows it.
    static Rect viewOf(OBJ** obj) {
        Rect r = (**obj).rect;
        RectToViewRect(&r, obj);
        return r;
    }

private:
    cv::Mat pixels() const {
        PixMapHandle pm = GetGWorldPixMap(port_);
        return cv::Mat(bounds_.bottom - bounds_.top, bounds_.right - bounds_.left, CV_8UC4,
                       GetPixBaseAddr(pm), std::size_t(GetPixRowBytes(pm)));
    }

    Rect bounds_;
    ScopedLiveView liveView_;
    ScopedValue<WindowRef> mainWin_{gMainWin, gMainWin};
    ScopedValue<qd::MainWindowPort> mainPort_{qd::gMainWindowPort, qd::gMainWindowPort};
    GWorldPtr port_ = nullptr;
    WindowRef window_ = nullptr;
};

} // namespace q7n::test
