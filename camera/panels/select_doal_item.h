// The DOAL item selector's window "SelectDOALItem": the world kind rows, the two saturation boxes,
// their labels and the colour item button over the selector's logic (camera/doal_item_selector.h).
// Modal: a sheet on the caller's window when one is given, else a floating window; the lights
// follow the choice while it runs and a 0.1 s timer refreshes the live view.
#pragma once

#include <memory>

#include <QWidget>

#include "camera/doal_item_selector.h"
#include "platform/toolbox/quickdraw_types.h"
#include "ui/panels/my_ditl.h"

class QEventLoop;
class QTimer;

namespace q7n::camera {

class SelectDOALItem final : public ui::MyDITL, public DOALItemSelectorFace {
public:
    SelectDOALItem();
    ~SelectDOALItem() override;

    QWidget* window() const { return window_.get(); }
    QTimer* timer() const { return timer_; }
    DOALItemSelector& logic() { return logic_; }
    // Opens on the kind, runs until OK, Cancel or the close box and closes; the kind chosen.
    UInt8 run(QWidget* parent, UInt8 kind);
    // A control was hit (by tag); OK, Cancel and the close box end the run.
    void HandleItemHit(SInt32 tag);
    bool isRunning() const { return loop_ != nullptr; }

    // DOALItemSelectorFace
    bool isVisible() const override;
    void setEnabled(SInt32 tag, bool enabled) override;
    void setVisible(SInt32 tag, bool visible) override;
    bool isTicked(SInt32 tag) const override;
    void setTicked(SInt32 tag, bool ticked) override;
    SInt32 selectedRow() const override;
    void selectRow(SInt32 row) override;
    void showColourItem(UInt8 item) override;
    SInt32 popUpMenu(const char* const* items, SInt32 ticked) override;

private:
    void endRun(int code);

    std::unique_ptr<QWidget> window_;
    QTimer* timer_ = nullptr;
    QEventLoop* loop_ = nullptr;
    int code_ = kSelectDOALEndCancel;
    DOALItemSelector logic_{*this};
};

// The one selector; null before the first opening.
SelectDOALItem* sharedSelectDOALItem();
// The kind chosen in the selector opened on `kind`, as a sheet on parent or floating without one.
UInt8 Open_SelectDOALItem(QWidget* parent, unsigned char kind);
// For an older window: the selector as a sheet on a borderless strip 20 points high across the
// top of the window's content, at the menu level; floating without a window.
UInt8 Open_SelectDOALItem_WinRef(WindowRef window, unsigned char kind);

} // namespace q7n::camera
