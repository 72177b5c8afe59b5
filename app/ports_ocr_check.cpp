#include "app/ports_ocr.h"

#include <string>

#include "app/program_commands.h"
#include "checks/matching/ocr_check.h"
#include "inspection/angle_world.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/view_zoom.h"

namespace q7n::app {

// The OCR check sits below the run: the run's result message table, its turned worlds and the
// main window's view conversion come to it from here. The review-server link is not built, so its
// three slots stay unset and no OCR picture is sent.
void registerOCRCheckPorts() {
    auto& run = matching::ocrRunHooks();
    run.resultMessage = [](int slot) {
        const char* text = getUniInspectionResultMessage(slot);
        return std::string(text ? text : "");
    };
    run.setResultMessage = [](int slot, const char* text) { setUniInspectionResultMessage(slot, text); };
    run.OCR_ForAngleWorld = [](OBJ** obj, GWorldPtr world, short dh, short dv) {
        return ForAngleWorld(obj, world, dh, dv);
    };
    run.OCR_RectToViewRect = [](Rect* rect, OBJ** obj) { return RectToViewRect(rect, obj); };
}

} // namespace q7n::app
