// The lighting selection sheet's entry in the OCR setting editor's bag, the solder-bridge editor's
// state for its check, and the replace-colour editor's window.
#include "checks/color/panels/color_panels_registration.h"

#include <QEventLoop>

#include "checks/color/panels/lighting_selection.h"
#include "checks/color/panels/replace_colour_window.h"
#include "checks/color/panels/solder_bridge_setting.h"
#include "checks/color/solder_bridge.h"
#include "checks/matching/panels/ocr_setting_panel.h"
#include "platform/cocoa/notification_center.h"

namespace q7n::color {

namespace {

// The kind chosen in the sheet opened on parent, -1 when it was cancelled: the sheet's notification
// is heard for the context of this opening alone, while a loop waits for the sheet to end.
int chosenLighting(QWidget* parent, int kind, Rect rect, bool zoomed, bool wantNone, short angle) {
    LightingSelection* sheet = LightingSelection::defaultObject();
    if (sheet == nullptr || sheet->window() == nullptr || sheet->isOpen()) return -1;
    static std::int64_t openings = 0;
    const plist::Value context = plist::Dict{{"LightingSelection_openEditor", ++openings}};
    int chosen = -1;
    auto& center = cocoa::NotificationCenter::defaultCenter();
    const auto token = center.addObserver(EndOfLightingSelectionNotification, [&](const plist::Value& info) {
        const plist::Value* from = info.find("contextInfo");
        const plist::Value* value = info.find("kindOfWorld");
        if (from && *from == context && value && value->number()) chosen = int(*value->number());
    });
    QEventLoop loop;
    QObject::connect(sheet->window(), &QDialog::finished, &loop, &QEventLoop::quit);
    sheet->openEditor(kind, rect, zoomed, parent, wantNone, float(angle), context);
    if (sheet->isOpen()) loop.exec();
    center.removeObserver(token);
    return chosen;
}

} // namespace

void registerColorPanels() {
    matching::ocrSettingPanelHooks().openLightingSelection = chosenLighting;
    // While the solder-bridge editor is visible the check judges with the list being edited.
    auto& bridge = solderBridgeHooks();
    bridge.SolderBridge_isWindowVisible = [] {
        const SolderBridgeSetting* editor = SolderBridgeSetting::shared();
        return editor && editor->isWindowVisible();
    };
    bridge.SolderBridge_spuitParams = [] {
        const SolderBridgeSetting* editor = SolderBridgeSetting::shared();
        return editor ? editor->spuitParams() : ColourList{};
    };
    // The replace-colour editor shows itself in its floating window.
    replaceColorEditHooks().Open_ReplaceColorEdit = [](OBJ** obj) -> ReplaceColorEditWindow* {
        return Open_ReplaceColorEdit(obj) != 0 ? getRCE() : nullptr;
    };
}

} // namespace q7n::color
