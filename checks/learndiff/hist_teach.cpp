#include "checks/learndiff/hist_teach.h"

#include "checks/learndiff/hist_editor.h"
#include "checks/learndiff/hist_editor_frames.h"
#include "checks/learndiff/hist_frame_masks.h"
#include "checks/learndiff/hist_object.h"
#include "platform/system/property_list.h"

namespace q7n::learndiff {

bool teachHistObj(OBJ** obj, const Rect& frame) {
    HistObject* controller = HistObject::shared();
    if (!obj || !*obj || !controller) return false;
    // The opening as the board view's command makes it: the object loaded, found where its pictures
    // match, its picture captured; then the window's own opening, modal.
    gParam = nullptr;
    gStamp = nullptr;
    gAngleToAll = false;
    HistDeEdit(obj, 1);
    HistEditor& e = histEditor();
    gParam = obj;
    e.controls.hasTempGain = (**obj).gainSet != 0 ? 1 : 0;
    e.controls.edited = 0;
    SetObjsParam(obj);
    hist::TestCarbon(controller->frames(), e.view);
    if (gStamp) {
        gParam = gStamp;
        SetObjsParam(gStamp);
    }
    if (!hist::histCurrentImage(e.view)) return false;

    // The rectangle drawn on the view, which shows the object's picture at its own size: the view's
    // coordinates run upwards from its bottom left corner.
    const Rect r = (**gParam).rect;
    const double w = r.right - r.left, h = r.bottom - r.top;
    const plist::Value header = plist::Array{0.0, 0.0, w, h, int(hist::kToolRect), 1.0, 0, 0};
    const plist::Value outline =
        plist::Array{double(frame.left), h - double(frame.bottom), double(frame.right - frame.left),
                     double(frame.bottom - frame.top)};
    bool added = false;
    {
        hist::HistEditorFrames frames(*controller);
        frames.setImageView(&e.view);
        added = frames.addFrameArray(plist::Value(plist::Array{header, outline}));
        if (added) frames.resistRGB();
    }
    if (added) {
        e.dialogMode = true;
        OkDeReturn(true);
        e.dialogMode = false;
    }
    gParam = nullptr;
    gStamp = nullptr;
    return added;
}

} // namespace q7n::learndiff
