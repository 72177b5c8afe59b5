#include <QPoint>
#include <QWidget>

#include "app/main_window_controller.h"
#include "app/ports_ocr.h"
#include "checks/matching/panels/ocr_text_input.h"
#include "inspection/marking/bad_marking.h"
#include "inspection/marking/review_editor.h"
#include "model/shell_state.h"

namespace q7n::app {

void registerOCRTextInputPorts() {
    // The NG review shows each point's object to the OCR text input and forwards its keys and the
    // clicks no control of its own took; the panel reads the mouse location itself.
    auto& review = marking::reviewEditorHooks();
    review.ocrObject = [](OBJ** obj) { ::ShowHideOCRTextInput(obj); };
    review.ocrKey = [](char c) { return ::OCR_CallFromInLine(c) != 0; };
    review.ocrClick = [](Point) { return ::OCR_CallFromInLine(SInt16(1)) == 0; };
    // The panel sits over the bottom of the board view's preview area.
    matching::ocrTextInputHooks().previewScreenRect = [] {
        QWidget* w = myMainWinQ7N == nullptr ? nullptr : myMainWinQ7N->window();
        if (w == nullptr) return Rect{0, 0, 0, 0};
        const Rect r = gPreviewRect;
        const QPoint tl = w->mapToGlobal(QPoint(r.left, r.top));
        return Rect{short(tl.y()), short(tl.x()), short(tl.y() + r.bottom - r.top),
                    short(tl.x() + r.right - r.left)};
    };
}

} // namespace q7n::app
