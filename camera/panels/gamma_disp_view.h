// The curve view of the capture-board panel: one of the pipeline's 768-byte tables drawn as three
// curves, one per 256-byte plane (bytes 0-255 blue, 256-511 green, 512-767 red; red is drawn last
// and covers the others where they meet).
//
// The drawing is done in the view coordinates of the newer views (origin at the bottom-left
// corner, y growing upward) and flipped onto the widget (ui/panels/bezier_path_qt.h): a table byte
// of 0 lies at the bottom of the plot area, 255 at its top. Each curve is fitted to the plot area
// by NSMapPath, which scales uniformly: the curve fills the plot area exactly when the view is
// square. Main thread only.
#pragma once

#include "platform/base/mac_types.h"

#include <QWidget>

namespace q7n::camera {

class HS_gammaDispView : public QWidget {
public:
    explicit HS_gammaDispView(QWidget* parent = nullptr);
    // The table to draw (owned by the pipeline model, 768 bytes); null draws nothing, not even the
    // frame.
    void setLUTkernel(const UInt8* table);
    const UInt8* LUTkernel() const { return table_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const UInt8* table_ = nullptr;
};

} // namespace q7n::camera
