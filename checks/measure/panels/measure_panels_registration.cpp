#include "checks/measure/panels/measure_panels_registration.h"

#include <QWidget>

#include "checks/measure/angle_check.h"
#include "checks/measure/area_check.h"
#include "checks/measure/panels/length_measurement.h"
#include "ui/panels/input_panels.h"
#include "ui/panels/overlay_window.h"

namespace q7n::measure {
namespace {

// The top-left of the live-view rectangle the area overlay was opened over: the found paste comes
// in main window coordinates.
Point gAreaOverlayOrigin{0, 0};

} // namespace

void registerMeasurePanels() {
    registerLengthMeasurementEditor();
    // The area check's overlay over the live view, opened in the current port (the main window's).
    auto& area = areaCheckHooks();
    area.openOverlayWindow = [](Rect view) -> WindowRef {
        WindowRef overlay = nullptr;
        if (ui::openOverlayWindow(&view, &overlay) != 0) return nullptr;
        gAreaOverlayOrigin = Point{view.top, view.left};
        return overlay;
    };
    area.closeOverlayWindow = [](WindowRef overlay) {
        if (QWidget* w = ui::overlayWidget(overlay)) w->hide();
        ui::disposeOverlayWindow(overlay);
    };
    area.paintOverlayRegion = [](WindowRef overlay, RgnHandle region, bool ng) {
        const RGBColor colour = ng ? RGBColor{0xFFFF, 0, 0} : RGBColor{0, 0, 0xFFFF};
        ui::paintOverlayRegion(overlay, region, gAreaOverlayOrigin, colour);
    };
}

} // namespace q7n::measure
