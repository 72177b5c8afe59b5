#include "app/ports_ocr.h"

#include "app/unbuilt_port.h"
#include "checks/matching/ocr_check.h"
#include "checks/matching/panels/ocr_setting_panel.h"
#include "checks/matching/picture_port.h"
#include "editor/params/filter_params.h"
#include "editor/params/filter_params_hooks.h"

namespace q7n::app {

void registerOCREditorPorts() {
    using matching::OCRSetting;
    auto& editor = matching::ocrEditorHooks();
    // The OCR check and the result texts ask the open setting editor for its object and filter set,
    // and show the read's confidences in it.
    editor.current_obj = [] {
        OCRSetting* e = OCRSetting::shared();
        return e ? e->current_obj() : static_cast<OBJ**>(nullptr);
    };
    editor.selectedFilterIndex = [] {
        OCRSetting* e = OCRSetting::shared();
        return e ? e->selectedFilterIndex() : INT_MAX;
    };
    editor.clearDebugLog = [] {
        if (OCRSetting* e = OCRSetting::shared()) e->showDebugLog({});
    };
    editor.showDebugLog = [](const plist::Array& results) {
        if (OCRSetting* e = OCRSetting::shared()) e->showDebugLog(results);
    };
    // The general filter editor the setting editor opens is the stamp editors' one.
    // A new lighting world or camera set of the edited object (the OCR setting editor, the
    // histogram editor and its extra settings) takes a new picture at once; it was taken when the
    // object holds one.
    matching::picturePort().TakeNewPicture = [](OBJ** obj) {
        params::TakeNewPicture(obj);
        return obj && *obj && (**obj).picNum > 0;
    };
}

} // namespace q7n::app
