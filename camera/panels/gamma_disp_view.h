// The curve view of the capture-board panel: one of the pipeline's 768-byte tables drawn as three
// curves, one per 256-byte plane.
#pragma once

#include "platform/base/mac_types.h"

#include <QWidget>

namespace q7n::camera {

class HS_gammaDispView : public QWidget {
public:
    explicit HS_gammaDispView(QWidget* parent = nullptr);
    // The table to draw (owned by the pipeline model); null draws nothing.
    void setLUTkernel(const UInt8* table);
    const UInt8* LUTkernel() const { return table_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const UInt8* table_ = nullptr;
};

} // namespace q7n::camera
