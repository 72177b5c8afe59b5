// The live view's screen tools answering the layers below: the offset between two grabs that
// places the crack picture, the show/hide panel's closing that the stamp cursor asks for, the
// stamp list's selection that the object editors follow, the board view's picture and block
// menus and mm-to-dot panel, the 1 cm scale, and the controller identification's camera flag.
#include "app/ports_board_map.h"

#include <QRect>
#include <QWidget>

#include <optional>

#include "app/main_window_functions.h"
#include "checks/matching/shell_port.h"
#include "editor/boardview/editor_dispatch.h"
#include "editor/boardview/handle_ops.h"
#include "editor/boardview/view_hooks.h"
#include "editor/globalview/grab_offset.h"
#include "editor/globalview/kind_counts.h"
#include "editor/globalview/panels/mm2dot_convert.h"
#include "editor/globalview/panels/popup_menu_view.h"
#include "editor/globalview/panels/set1cm_panel.h"
#include "editor/globalview/panels/stamp_list_entries.h"
#include "editor/globalview/screen_map.h"
#include "machine/machine_hooks.h"
#include "model/objects/dup_hooks.h"
#include "model/stamps/stamp_cursor.h"
#include "platform/cocoa/small_controls.h"
#include "platform/system/hooks.h"

namespace q7n::app {

void registerScreenToolPorts() {
    matching::shellPort().getMainImageOffset = [](GWorldPtr first, GWorldPtr second) {
        return globalview::getMainImageOffset(first, second);
    };
    hooks::Hooks<machine::IdentificationHooks>::get().SetCS5260Camera = [] { globalview::SetCS5260Camera(); };
    hooks::Hooks<model::StampCursorHooks>::get().closeVLList2 = [] { globalview::CloseVLList2(); };
    boardview::mouseEditHooks().doPopUpMenu_MENU156 = [](OBJ** obj, PicHandle picture) {
        return globalview::doPopUpMenu_MENU156(obj, picture);
    };
    boardview::viewHooks().doPopUpMenu_MENU159 = [](const char* title, const char* firstItem) {
        return globalview::showBlockMenu(title, firstItem);
    };
    boardview::viewHooks().Open_MM2DotConvert = [](char* text) {
        return short(globalview::Open_MM2DotConvert(text));
    };
    // The 1 cm scale is measured over the live view where the main window's frame lies now.
    model::dupHooks().scalePanel = [](long* dotsPerCm) {
        std::optional<CGRect> frame;
        if (const QWidget* main = getMainNSWindow()) {
            const QRect f = main->frameGeometry();
            frame = CGRect{{CGFloat(f.x()), CGFloat(f.y())}, {CGFloat(f.width()), CGFloat(f.height())}};
        }
        return globalview::Set1cmVuzo(dotsPerCm, globalview::set1cmLiveViewOnScreen(frame, tvRect));
    };
    boardview::editorDispatchPort().StampTouchEuroStampList = [](OBJ** stamp) {
        globalview::StampTouchEuroStampList(stamp);
    };
}

} // namespace q7n::app
