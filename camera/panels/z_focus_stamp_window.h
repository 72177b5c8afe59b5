// The windows of the z-focus stamp panel ("zFocusStampSetting"): the manual and autofocus setting
// windows, the standard-height window and the block window, as one shared controller over the
// panel's logic (camera/z_focus_stamps.h). The windows show the panel's value dictionaries and
// hand each control's action back by tag; they hold no logic of their own.
//
// Tags. Manual window: 1 OK, 2 Cancel, 3 the height slider, 4 the height field, 5 the display
// control, 31 the settings button. Autofocus window: 1, 2, 3, 4, 5 as the manual one, 11 Auto,
// 12 Clear, 21 the upper limit, 22 the lower limit, 31 the settings button. Standard-height
// window: 1, 2, 3 the slider, 4 the field, 31 the standard-height button. Block window: 1, 2,
// 10 the height pop-up, 11 "setHeightEnable", 12 "replaceAuto", 13 "offsetHeightEnable",
// 14 "noOffsetAuto", 15 "height", 16 "offset".
//
// While a window runs, the live view is refreshed every 0.1 s; closing any window by its close box
// answers 2, as Cancel. Windows fade in over 0.25 s to alpha 0.8 and fade out when hidden.
#pragma once

#include <array>
#include <memory>

#include <QObject>
#include <QTimer>

#include "camera/z_focus_stamps.h"

class QEventLoop;
class QWidget;

namespace q7n::camera {

class ZFocusStampWindow final : public QObject, public ZFocusStampWindows {
public:
    // The shared controller; null (logged) when the window toolkit is not running.
    static ZFocusStampWindow* sharedController();

    bool hasWindow(ZFocusPanel panel) override;
    short runModal(ZFocusPanel panel) override;
    void valuesChanged(ZFocusPanel panel) override;
    void orderOut(ZFocusPanel panel) override;
    void orderFront(ZFocusPanel panel) override;
    int popUpSettingsMenu(ZFocusPanel panel, bool changeTypeEnable) override;

    QWidget* window(ZFocusPanel panel) const { return windows_[std::size_t(panel)].get(); }
    // The block window's size by state: 0 148, 1 190, 2 378 points high at width 506, the top
    // edge kept.
    void expandBlockPanel(int state);
    int expandStatusBlockWindow() const { return expandStatus_; }
    // Ends the running window with a reply (0 keeps it running).
    void endModal(short reply);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ZFocusStampWindow();
    void buildSettingWindow(ZFocusPanel panel);
    void buildZeroWindow();
    void buildBlockWindow();
    void fadeIn(QWidget* w);
    void fadeOut(QWidget* w);
    ZFocusStampSetting& model() const { return ZFocusStampSetting::getSharedController(); }

    std::array<std::unique_ptr<QWidget>, 4> windows_;
    QEventLoop* loop_ = nullptr;
    QTimer liveTimer_;
    bool filling_ = false;
    int expandStatus_ = 0;
};

} // namespace q7n::camera
