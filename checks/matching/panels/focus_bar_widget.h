// The focus level bar as a Qt widget: a white panel framed black, a blue bar from the bottom as
// high as the focus level against the largest level seen, and a red line at the full scale. The
// levels and the geometry are FocusView's; this widget only paints them.
#pragma once

#include <QWidget>

#include "checks/matching/focus_view.h"

namespace q7n::matching {

class FocusBarWidget : public QWidget {
public:
    explicit FocusBarWidget(QWidget* parent = nullptr);
    FocusView& view() { return view_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FocusView view_;
};

// Fills the up-down camera window's focus-bar slots with this widget (once at start-up).
void registerFocusBar();

} // namespace q7n::matching
